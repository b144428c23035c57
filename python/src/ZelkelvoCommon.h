#ifndef ZelkelvoCommon_h
#define ZelkelvoCommon_h

// What the units of the zelkelvo module share: the element handle that Python holds, the
// library failure that becomes zelkelvo.Error, and the conversions between Python values and
// the framework's strings.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>

namespace py = pybind11;

namespace zelkelvo {

// An element as Python holds it: a handle to its node, and handles to the root of the tree it
// was reached from and to its parent (when it was reached through one), so that an element
// keeps its whole tree alive and readers that need the surroundings (a texture material's image,
// the position of a 2D viewpoint) find them. Nothing of the tree is copied.
struct Element {
    ZELLightXmlElement node;
    ZELLightXmlElement root;
    ZELLightXmlElement parent; // designates no node for a root

    ZELLightXmlElementItf* Itf() const noexcept { return node.GetItf(); }
    // The element that child, a child of this one, is as Python holds it.
    Element Child(ZELLightXmlElementItf* child) const;
    // A new root element of a tree of its own.
    static Element Root(const ZELLightXmlElement& node);
};

// A failure reported by the library: raised in Python as zelkelvo.Error with the result code,
// its name and the message (line and column for a document that is not well formed).
struct LibraryError {
    long code;
    std::string message;
    int line = 0;
    int column = 0;
};

// The caller's hold on a framework object a reader creates or a writer is given: Release gives
// up a reference-counted object (light, material), Destroy an image.
struct CallRelease {
    template <typename Object> void operator()(Object* object) const noexcept { object->Release(); }
};
struct CallDestroy {
    template <typename Image> void operator()(Image* image) const noexcept { image->Destroy(); }
};
template <typename Object> using Held = std::unique_ptr<Object, CallRelease>;
template <typename Image> using HeldImage = std::unique_ptr<Image, CallDestroy>;

// "S_OK", "E_FAIL" ... for the framework's result codes, else the code in hexadecimal.
std::string ResultName(long result);
// Throws LibraryError when result is a failure; what names the call that failed.
void Check(long result, const std::string& what);

// Python text and the framework string, both UTF-8.
ZELUnicodeString ToUnicode(const std::string& text);
std::string FromUnicode(const ZELUnicodeString& text);

// A path argument (str, bytes or os.PathLike) as text; TypeError for anything else.
std::string PathText(const py::object& path);

// The Python helper types of zelkelvo._values (RGBA, Plane, Viewpoint, Light, Material ...).
py::object ValueType(const char* name);

// The root element of the XML text of size bytes at data, parsed with the GIL released (data
// stays alive and unchanged meanwhile). Throws LibraryError with "where:line:column: what".
Element ParseBytes(const char* data, std::size_t size, const std::string& where);

// A sequence of count numbers as doubles: TypeError for another type, ValueError for another
// length; what names the argument.
void ReadNumbers(const py::handle& value, double* numbers, std::size_t count, const char* what);
// A tuple of count numbers.
py::tuple NumberTuple(const double* numbers, std::size_t count);

// Registration of each unit's part of the module.
void BindElements(py::module_& module);
void BindReaders(py::module_& module);
void BindWriters(py::module_& module);
void BindArchives(py::module_& module);

} // namespace zelkelvo

#endif
