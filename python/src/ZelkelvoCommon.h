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

// "S_OK", "E_FAIL" ... for the framework's result codes (ZELResultName), else the code in
// hexadecimal.
std::string ResultName(long result);
// Throws LibraryError when result is a failure; what names the call that failed.
void Check(long result, const std::string& what);

// Python text and the framework string, both UTF-8.
ZELUnicodeString ToUnicode(const std::string& text);
std::string FromUnicode(const ZELUnicodeString& text);

// A path argument (str, bytes or os.PathLike) as text; TypeError for anything else, ValueError
// for a path holding a NUL (the C API would take the path before it: another file).
std::string PathText(const py::handle& path);
// An entry or resource name argument (str only) as UTF-8 text; TypeError for anything else,
// ValueError for a name holding a NUL. what names the argument in the message.
std::string NameText(const py::handle& name, const char* what = "name");

// The float as the shortest decimal that reads back as the same float, widened to double
// (0.1255f gives 0.1255, not 0.12549999356269836).
double Widen(float value) noexcept;
inline double Widen(double value) noexcept {
    return value;
}

// Raises (as py::error_already_set) the OSError subclass of the system's error number for the
// file at path, as Python's own file calls do: FileNotFoundError, PermissionError,
// IsADirectoryError ..., with errno, strerror and filename.
[[noreturn]] void RaiseSystemError(int error, const std::string& path);
// After the library failed to create or complete a new file at path (which gives no error
// number): raises the OSError that keeps a file from being put there (a missing or read-only
// folder, a directory at path), and returns when none does (then the library's failure stands).
void RaiseIfUnwritable(const std::string& path);
// After the library failed to open the file at path for reading without an error number (a
// directory): raises what Python's open(path, "rb") raises, and returns when it opens.
void RaiseIfUnreadable(const std::string& path);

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
