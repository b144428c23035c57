// The writers, the mirror of the readers: each takes plain Python values (sequences of numbers,
// the value classes of zelkelvo._values, numpy arrays) and returns a new element, or fills or
// appends to the element it is given, as the library's writer does.

#include "ZelkelvoCommon.h"

#include "KelvoPng.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicAttributeSet.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELMathVector2D.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTexturePixelImage.h>
#include <ZELPlatform/ZELTime.h>

#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelkelvo {

namespace {

using Generator = ZELKelvoLightGeneratorServices;

// A new element filled by a writer; Error when the writer fails.
template <typename Write> Element NewElement(const char* writer, Write write) {
    // The element is tested before the writer sees it, so a failed allocation of its node is
    // reported as such and not as a failure of the writer.
    ZELLightXmlElement element;
    if (!element.IsValid()) {
        throw LibraryError{E_OUTOFMEMORY, std::string(writer) + ": no memory for a new node"};
    }
    // The callable hands back the library's result code, and Check gets the library function's
    // name with it so that an error can say which writer failed. The element is wrapped for Python
    // only once Check has returned.
    Check(write(element), writer);
    return Element::Root(element);
}

// Wraps the single value in a one-item tuple so that scalars go through the same ReadNumbers
// conversion and error wording as sequences do.
double Number(const py::handle& value, const char* what) {
    double number = 0;
    ReadNumbers(py::make_tuple(value), &number, 1, what);
    return number;
}

// Stricter than Number: a float is refused even when it is whole, because the callers turn the
// result into an enumeration value.
int Integer(const py::handle& value, const char* what) {
    // Python's bool is a subclass of int, so without the second test True would pass as 1.
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value)) {
        throw py::type_error(std::string(what) + " must be an int");
    }
    // The cast throws for a Python int that does not fit a C++ int; it does not cut off the high
    // bits.
    return value.cast<int>();
}

// Reads one attribute of a Python value object. The attribute's name doubles as the name in error
// messages, so the two cannot drift apart. The number is read as a double and narrowed afterwards.
float Float(const py::handle& owner, const char* field) {
    return static_cast<float>(Number(owner.attr(field), field));
}

// A struct around the array, because C++ functions cannot return a bare array by value.
struct Triple {
    double values[3];
};

// The common step of the point, vector, direction and colour helpers below: they differ only in
// the library type they build and in whether they narrow to float.
Triple Numbers3(const py::handle& value, const char* what) {
    Triple triple{};
    ReadNumbers(value, triple.values, 3, what);
    return triple;
}

// Keeps double precision, for elements whose content is the coordinates themselves. Viewpoints and
// lights use Pointf, because their setters work in float.
ZELMathPoint Point(const py::handle& value, const char* what) {
    const Triple t = Numbers3(value, what);
    return ZELMathPoint(t.values[0], t.values[1], t.values[2]);
}

ZELMathVector Vector(const py::handle& value, const char* what) {
    const Triple t = Numbers3(value, what);
    return ZELMathVector(t.values[0], t.values[1], t.values[2]);
}

// The float counterpart of Point. Components are read as doubles first, so the checks in
// ReadNumbers see the caller's numbers before any rounding.
ZELMathPointf Pointf(const py::handle& value, const char* what) {
    const Triple t = Numbers3(value, what);
    return ZELMathPointf(static_cast<float>(t.values[0]), static_cast<float>(t.values[1]),
                         static_cast<float>(t.values[2]));
}

// The numbers stored as given: a direction built from components would be made unit.
ZELMathDirectionf Directionf(const py::handle& value, const char* what) {
    const Triple t = Numbers3(value, what);
    // Default-constructed and then overwritten in all three components, so nothing of the default
    // value remains.
    ZELMathDirectionf direction;
    direction.x = static_cast<float>(t.values[0]);
    direction.y = static_cast<float>(t.values[1]);
    direction.z = static_cast<float>(t.values[2]);
    return direction;
}

// Like Triple but in float. Its array can be handed directly to library calls that take a pointer
// to three floats.
struct Color3 {
    float values[3];
};

// Sets no range of its own: WriteLight also uses it for the three attenuation factors, which are
// not colour components.
Color3 Colorf(const py::handle& value, const char* what) {
    const Triple t = Numbers3(value, what);
    return Color3{{static_cast<float>(t.values[0]), static_cast<float>(t.values[1]),
                   static_cast<float>(t.values[2])}};
}

// Lets a writer choose between the two- and three-number forms, or between colours with and
// without alpha, before it reads any number.
std::size_t LengthOf(const py::handle& value, const char* what) {
    // A str is a sequence in Python too, so "12" would otherwise count as two items and select the
    // two-number form.
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(what) + " must be a sequence of numbers");
    }
    return py::len(value);
}

// Guards the writers that read named attributes. A wrong argument then gives a message such as
// "expected a zelkelvo.Light, not dict" instead of an error about the first missing attribute.
void RequireInstance(const py::handle& value, const char* type) {
    if (!py::isinstance(value, ValueType(type))) {
        throw py::type_error(std::string("expected a zelkelvo.") + type + ", not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    }
}

// The number of coordinates selects the element: two give a 2D point. Every other length takes the
// 3D path, where ReadNumbers is asked for three numbers, so this function needs no length test of
// its own for them.
Element WritePoint(const py::object& coordinates, const std::string& name) {
    const ZELUnicodeString text = ToUnicode(name);
    if (LengthOf(coordinates, "point") == 2) {
        double xy[2];
        ReadNumbers(coordinates, xy, 2, "point");
        // The lambda captures locals by reference. That holds because NewElement calls it before
        // returning; it must not be stored for later.
        return NewElement("CreateKelvo2DPoint", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvo2DPoint(ZELMathPoint2D(xy[0], xy[1]), text, element);
        });
    }
    const ZELMathPoint point = Point(coordinates, "point");
    return NewElement("CreateKelvo3DPoint", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvo3DPoint(point, text, element);
    });
}

// Follows WritePoint step by step, with the vector types and writers. A change to how the length
// selects the form belongs in both.
Element WriteVector(const py::object& coordinates, const std::string& name) {
    const ZELUnicodeString text = ToUnicode(name);
    if (LengthOf(coordinates, "vector") == 2) {
        double xy[2];
        ReadNumbers(coordinates, xy, 2, "vector");
        return NewElement("CreateKelvo2DVector", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvo2DVector(ZELMathVector2D(xy[0], xy[1]), text, element);
        });
    }
    const ZELMathVector vector = Vector(coordinates, "vector");
    return NewElement("CreateKelvo3DVector", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvo3DVector(vector, text, element);
    });
}

Element WriteColor(const py::object& color, const std::string& name) {
    const ZELUnicodeString text = ToUnicode(name);
    double c[4] = {0, 0, 0, 1};
    const std::size_t count = LengthOf(color, "color");
    // Three numbers select a different library writer instead of being filled up with an alpha of
    // 1: (1, 0, 0) goes to CreateKelvoRGBColor and (1, 0, 0, 1) to CreateKelvoRGBAColor.
    if (count == 3) {
        ReadNumbers(color, c, 3, "color");
        return NewElement("CreateKelvoRGBColor", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvoRGBColor(static_cast<float>(c[0]),
                                                  static_cast<float>(c[1]),
                                                  static_cast<float>(c[2]), text, element);
        });
    }
    // Reached for every length other than three. Four numbers are asked for, so the length is
    // judged by ReadNumbers.
    ReadNumbers(color, c, 4, "color");
    return NewElement("CreateKelvoRGBAColor", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoRGBAColor(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                               static_cast<float>(c[2]), static_cast<float>(c[3]),
                                               text, element);
    });
}

Element WritePlane(const py::object& plane, const std::string& name) {
    if (!py::isinstance<py::sequence>(plane) || py::len(plane) != 2) {
        throw py::type_error("plane must be a Plane or an (origin, normal) pair");
    }
    // The parts are taken by position, origin first and normal second, so a plain pair works as
    // well as a Plane. Each part has its own name in errors, which tells the caller which half was
    // wrong.
    const ZELMathPlane value(Point(plane[py::int_(0)], "plane origin"),
                             Vector(plane[py::int_(1)], "plane normal"));
    return NewElement("CreateKelvoPlane", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoPlane(value, ToUnicode(name), element);
    });
}

// The same (4, 3) array is read in two ways. For a transformation, rows 0 to 2 form the 3x3 matrix
// and row 3 is the vector beside it; for an axis, row 0 is the origin and rows 1 to 3 are the
// directions. Both end in CreateKelvo4x3Matrix, whose overload follows from the type passed.
Element WriteMatrix(const py::object& matrix, const std::string& name, const std::string& kind) {
    // Accepts nested lists and other number types as well as arrays: ensure converts them to
    // doubles in row order and gives an empty handle when it cannot.
    const auto array =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(matrix);
    if (!array) {
        // No Python error may stay pending while another exception is raised, so whatever the
        // failed conversion left is dropped first.
        PyErr_Clear();
        throw py::type_error("matrix must be an array of numbers of shape (4, 3)");
    }
    // This must come before the element access below, which does no bounds checking on its
    // indices.
    if (array.ndim() != 2 || array.shape(0) != 4 || array.shape(1) != 3) {
        throw py::value_error("matrix must have the shape (4, 3)");
    }
    const auto m = array.unchecked<2>();
    ZELMathVector rows[4];
    for (py::ssize_t row = 0; row < 4; ++row) {
        rows[row] = ZELMathVector(m(row, 0), m(row, 1), m(row, 2));
    }
    const ZELUnicodeString text = ToUnicode(name);
    if (kind == "transformation") {
        // A pure shift by (5, 6, 7) is therefore given as the rows (1, 0, 0), (0, 1, 0), (0, 0,
        // 1), (5, 6, 7).
        const ZELMathTransformation transformation(ZELMath3x3Matrix(rows[0], rows[1], rows[2]),
                                                   rows[3]);
        return NewElement("CreateKelvo4x3Matrix", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvo4x3Matrix(transformation, text, element);
        });
    }
    // The transformation case has already returned, so whatever is not "axis" here is an unknown
    // kind. The comparison is exact, including case.
    if (kind != "axis") {
        throw py::value_error("kind must be 'transformation' or 'axis'");
    }
    ZELMathAxis axis;
    axis.SetOrigin(ZELMathPoint(rows[0].x, rows[0].y, rows[0].z));
    // A return of 0 means the directions were not accepted. Three vectors in one plane, such as
    // (1, 0, 0), (0, 1, 0) and (1, 1, 0), cannot form an axis system.
    if (axis.SetDirections(rows[1], rows[2], rows[3]) == 0) {
        throw py::value_error("the axis directions do not span space");
    }
    return NewElement("CreateKelvo4x3Matrix", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvo4x3Matrix(axis, text, element);
    });
}

// The Python class selects the element. Viewpoint2D is tried first and returns from its own
// branch; everything else must be a Viewpoint, which is why the error names that class alone.
Element WriteViewpoint(const py::object& viewpoint, const std::string& name) {
    const ZELUnicodeString text = ToUnicode(name);
    if (py::isinstance(viewpoint, ValueType("Viewpoint2D"))) {
        ZEL2DViewpoint value;
        double origin[2];
        ReadNumbers(viewpoint.attr("origin"), origin, 2, "origin");
        value.SetOrigin(
            ZELMathPoint2Df(static_cast<float>(origin[0]), static_cast<float>(origin[1])));
        value.SetZoom(Float(viewpoint, "zoom"));
        return NewElement("CreateKelvo2DViewpoint", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvo2DViewpoint(value, text, element);
        });
    }
    RequireInstance(viewpoint, "Viewpoint");
    const std::string projection = py::str(viewpoint.attr("projection")).cast<std::string>();
    // Both accepted words are checked before the viewpoint is built, so the two-way choice below
    // can treat "not parallel" as perspective.
    if (projection != "perspective" && projection != "parallel") {
        throw py::value_error("projection must be 'perspective' or 'parallel'");
    }
    ZEL3DViewpoint value;
    value.SetProjectionType(projection == "parallel" ? ZELParallelProjection
                                                     : ZELPerspectiveProjection);
    value.SetOrigin(Pointf(viewpoint.attr("origin"), "origin"));
    // Sight and up are stored with the lengths the caller gave. How they relate to each other, or
    // to origin and target, is not examined here.
    value.SetSight(Directionf(viewpoint.attr("sight"), "sight"));
    value.SetUpDirection(Directionf(viewpoint.attr("up"), "up"));
    value.SetTarget(Pointf(viewpoint.attr("target"), "target"));
    value.SetFieldOfView(Float(viewpoint, "field_of_view"));
    value.SetZoom(Float(viewpoint, "zoom"));
    value.SetNearPlane(Float(viewpoint, "near_plane"));
    value.SetFarPlane(Float(viewpoint, "far_plane"));
    return NewElement("CreateKelvo3DViewpoint", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvo3DViewpoint(value, text, element);
    });
}

// The kind decides the type and must agree with the outer angle, which is what tells a point
// light (exactly 180) from a spot light when the element is read back.
Element WriteLight(const py::object& light, const std::string& name) {
    RequireInstance(light, "Light");
    const std::string kind = py::str(light.attr("kind")).cast<std::string>();
    const float outerAngle = Float(light, "outer_angle");
    // Exact comparison works because 180 has an exact float value, so 180 and 180.0 both match.
    // The angle is already narrowed: 179.99999999 rounds to 180 as a float, so it passes for a
    // point light and is refused for a spot light.
    if (kind == "point" && outerAngle != ZEL3DLightSourceRep::PointLightAngle) {
        throw py::value_error("a point light has the outer angle 180");
    }
    // Written as a negated "less than" so that NaN, for which every comparison is false, is
    // refused together with 180 and above.
    if (kind == "spot" && !(outerAngle < ZEL3DLightSourceRep::PointLightAngle)) {
        throw py::value_error("a spot light has an outer angle below 180");
    }
    // An unknown kind passes the two angle tests above, since each names its own kind, and is
    // caught here before anything is allocated. The outer angle of a directional light is not
    // restricted.
    if (kind != "directional" && kind != "point" && kind != "spot") {
        throw py::value_error("kind must be 'directional', 'point' or 'spot'");
    }
    // The rep stays held by this function until NewElement has run the writer, which gets the bare
    // pointer. The test that follows covers an allocation that answers with null.
    const Held<ZEL3DLightSourceRep> rep(new (nullptr, nullptr, 0) ZEL3DLightSourceRep);
    if (!rep) {
        throw LibraryError{E_OUTOFMEMORY, "ZEL3DLightSourceRep: no memory"};
    }
    // Point and spot lights share the positional type; from here on the outer angle alone keeps
    // them apart.
    rep->SetType(kind == "directional" ? ZELDirectionalLight : ZELPositionalLight);
    // Python truth decides, so any truthy value switches the light on; the field itself receives
    // exactly 1 or 0.
    rep->isOn = py::bool_(light.attr("on")) ? 1 : 0;
    // The three colours are kept in named locals because SetColorParameters takes pointers into
    // their arrays, which have to be alive during the call.
    const Color3 ambient = Colorf(light.attr("ambient"), "ambient");
    const Color3 diffuse = Colorf(light.attr("diffuse"), "diffuse");
    const Color3 specular = Colorf(light.attr("specular"), "specular");
    rep->SetColorParameters(ambient.values, diffuse.values, specular.values);
    rep->SetLocationParameters(Pointf(light.attr("position"), "position"),
                               Directionf(light.attr("direction"), "direction"));
    rep->SetSpotLightParameters(outerAngle, Float(light, "exponent"));
    const Color3 attenuation = Colorf(light.attr("attenuation"), "attenuation");
    rep->SetAttenuationParameters(attenuation.values[0], attenuation.values[1],
                                  attenuation.values[2]);
    return NewElement("CreateKelvoLightSource", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoLightSource(rep.get(), ToUnicode(name), element);
    });
}

// The flags go to the library unchanged. Negative numbers and those too large for an unsigned int
// are refused by pybind11's argument conversion before this runs.
Element WriteRenderStyle(unsigned int style, const std::string& name) {
    return NewElement("CreateKelvoRenderStyle", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoRenderStyle(style, ToUnicode(name), element);
    });
}

// The pixels of an image array: uint8, (height, width) for luminance or (height, width,
// channels) with 1 to 4 channels, rows top to bottom without padding.
struct ImagePixels {
    // Holds a reference to the numpy buffer, so the pointer from data() stays valid as long as
    // this struct lives.
    py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> array;
    int width;
    int height;
    int channels;
};

ImagePixels PixelsOf(const py::object& pixels) {
    // The type is tested before the conversion below because forcecast would quietly accept other
    // types: a float image with values from 0 to 1 would turn almost entirely into zeros, 0.7
    // becoming 0.
    if (!py::isinstance<py::array>(pixels) || !py::array(py::reinterpret_borrow<py::array>(pixels))
                                                   .dtype()
                                                   .is(py::dtype::of<std::uint8_t>())) {
        throw py::type_error("an image must be a numpy uint8 array");
    }
    // With the type settled, this copies only when the layout requires it, for instance for a
    // transposed array or a slice with steps. The result has its rows one after another without
    // gaps.
    auto array =
        py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>::ensure(pixels);
    // Shape (480, 640) gives 1 channel and (480, 640, 3) gives 3. Any other number of dimensions
    // gives 0, which the next test refuses, as it does a channels-first (3, 480, 640), read here
    // as 640 channels.
    const py::ssize_t channels = array.ndim() == 2 ? 1 : array.ndim() == 3 ? array.shape(2) : 0;
    if (channels < 1 || channels > 4) {
        throw py::value_error("an image has the shape (height, width) or (height, width, C) "
                              "with C from 1 to 4");
    }
    // numpy sizes are wider than int, so the limit has to be checked before the casts below. A
    // size of zero passes; SavePng deals with that case itself.
    if (array.shape(0) > INT32_MAX || array.shape(1) > INT32_MAX) {
        throw py::value_error("the image is too large");
    }
    // Sizes are copied out before the array is moved into the result, since a moved-from array no
    // longer has a shape to ask for.
    const int width = static_cast<int>(array.shape(1));
    const int height = static_cast<int>(array.shape(0));
    return {std::move(array), width, height, static_cast<int>(channels)};
}

// An image array as a texture.
HeldImage<ZELTexturePixelImage> TextureOf(const py::object& pixels) {
    // Indexed by channel count minus one, so the order matters: 1 is L, 2 is LA, 3 is RGB, 4 is
    // RGBA. PixelsOf guarantees 1 to 4, which keeps the index within 0 to 3.
    static const ZELPixelImageFormat formats[] = {ZELPixelFormatL, ZELPixelFormatLA,
                                                  ZELPixelFormatRGB, ZELPixelFormatRGBA};
    const ImagePixels given = PixelsOf(pixels);
    const int height = given.height;
    const int width = given.width;
    HeldImage<ZELTexturePixelImage> image(
        new ZELTexturePixelImage(width, height, formats[given.channels - 1], given.array.data()));
    if (!image) {
        throw LibraryError{E_OUTOFMEMORY, "ZELTexturePixelImage: no memory"};
    }
    // A constructor returns no result code, so success is judged by asking the image for its size.
    // A size other than the requested one is treated as a failed allocation.
    int madeWidth = 0, madeHeight = 0;
    image->GetSize(madeWidth, madeHeight);
    if (madeWidth != width || madeHeight != height) {
        throw LibraryError{E_OUTOFMEMORY, "ZELTexturePixelImage: the image cannot be made"};
    }
    return image;
}

// The id given here is the one that a textured material's reference names after its '#', so
// callers must use the same number in both places.
Element WriteImage(const py::object& pixels, const std::string& name, unsigned int id) {
    const auto image = TextureOf(pixels);
    return NewElement("CreateKelvoPixelImage", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoPixelImage(image.get(), ToUnicode(name), id, element);
    });
}

// Writes the image array as a PNG file with the PNG writer of `kelvo image`.
void SavePng(const py::object& pixels, const py::object& pathArgument) {
    const ImagePixels image = PixelsOf(pixels);
    const std::string path = PathText(pathArgument);
    // PixelsOf lets empty arrays through, so the refusal is made here, before the file writer is
    // involved.
    if (image.width == 0 || image.height == 0) {
        throw py::value_error("an image without pixels cannot be saved as PNG");
    }
    // Declared outside the block because the outcome is examined after the lock is held again.
    bool written;
    std::string error;
    {
        // Other Python threads can run during compression and file output. Nothing inside this
        // block may touch Python objects: the path is already a C++ string, and image keeps the
        // pixel buffer alive.
        py::gil_scoped_release unlocked;
        written = KelvoWritePng(path, image.width, image.height, image.channels, image.array.data(),
                                error);
    }
    if (!written) {
        // Gets the first chance to raise an error about the path itself. If it returns, the PNG
        // writer's own text is reported. Both need the interpreter lock, which the end of the
        // block above has taken back.
        RaiseIfUnwritable(path);
        throw LibraryError{E_FAIL, error};
    }
}

// The material's own texture attribute decides between the basic and the textured element. The
// texture argument is the reference text for the second form and plays no part in the first.
Element WriteMaterial(const py::object& material, const std::string& name,
                      const std::optional<std::string>& texture) {
    RequireInstance(material, "Material");
    const Color3 ambient = Colorf(material.attr("ambient"), "ambient");
    const Color3 diffuse = Colorf(material.attr("diffuse"), "diffuse");
    const Color3 specular = Colorf(material.attr("specular"), "specular");
    // The last six arguments are all plain floats, so the compiler would not notice two of them
    // swapped; their order has to follow the constructor's.
    const Held<ZELGraphicMaterial> value(new ZELGraphicMaterial(
        ambient.values, diffuse.values, specular.values, Float(material, "specular_exponent"),
        Float(material, "ambient_coefficient"), Float(material, "diffuse_coefficient"),
        Float(material, "specular_coefficient"), Float(material, "transparency"),
        Float(material, "reflectivity")));
    if (!value) {
        throw LibraryError{E_OUTOFMEMORY, "ZELGraphicMaterial: no memory"};
    }
    const ZELUnicodeString text = ToUnicode(name);
    const py::object pixels = material.attr("texture");
    if (pixels.is_none()) {
        return NewElement("CreateKelvoBasicMaterialType", [&](ZELLightXmlElement& element) {
            return Generator::CreateKelvoBasicMaterialType(value.get(), text, element);
        });
    }
    // The reference cannot be worked out from the pixels: it names a pixel image element that the
    // caller writes separately, with an id of the caller's choosing.
    if (!texture) {
        throw py::value_error("a material with a texture needs the texture reference "
                              "('...#ID' of its pixel image)");
    }
    // Kept in a local until the function returns, so the pointer set on the material is still good
    // when the writer runs.
    const auto image = TextureOf(pixels);
    value->SetTextureImage(image.get());
    // Integer keeps True and 1.0 out, which a plain numeric conversion would let through as
    // enumeration values.
    value->SetTextureFunction(static_cast<ZELTextureFunction>(
        Integer(material.attr("texture_function"), "texture_function")));
    const py::object wrapping = material.attr("texture_wrapping");
    if (!py::isinstance<py::sequence>(wrapping) || py::len(wrapping) != 2) {
        throw py::type_error("texture_wrapping must be an (s, t) pair");
    }
    // Item 0 of the pair is for S and item 1 for T; each direction is set by its own call.
    value->SetTextureWrapping(ZELComposanteS, static_cast<ZELTextureWrapping>(Integer(
                                                  wrapping[py::int_(0)], "texture_wrapping")));
    value->SetTextureWrapping(ZELComposanteT, static_cast<ZELTextureWrapping>(Integer(
                                                  wrapping[py::int_(1)], "texture_wrapping")));
    return NewElement("CreateKelvoTextureMaterialType", [&](ZELLightXmlElement& element) {
        return Generator::CreateKelvoTextureMaterialType(value.get(), text, ToUnicode(*texture),
                                                         element);
    });
}

// The four graphic attribute writers, one table: the packed word and true colour of a
// ZELGraphicAttributeSet, the element name, and a symbol that only point attributes use.
Element WriteAttributes(const std::string& kind, const std::string& name, std::uint32_t word,
                        const py::object& color, unsigned int symbol) {
    // Without a colour, the word alone determines the attributes. A colour is checked before the
    // kind is looked up, so when both are wrong the error is about the colour.
    ZELGraphicAttributeSet attributes(word);
    if (!color.is_none()) {
        double rgba[4];
        // All four components are required, and they run from 0 to 255, unlike in write_color,
        // where alpha may be left out and components run from 0 to 1.
        ReadNumbers(color, rgba, 4, "color");
        int components[4];
        for (int index = 0; index < 4; ++index) {
            // The negated range test also refuses NaN, which must not reach the conversion to int
            // below.
            if (!(rgba[index] >= 0 && rgba[index] <= 255)) {
                throw py::value_error("color components must be 0 to 255");
            }
            // The fraction is dropped, not rounded: 127.9 becomes 127.
            components[index] = static_cast<int>(rgba[index]);
        }
        attributes.SetColorRGBA(components[0], components[1], components[2], components[3]);
        // Setting the colour also selects it by its index; the caller's word has the last say.
        attributes.SetWord(word);
    }
    using Write = long (*)(const ZELGraphicAttributeSet&, unsigned int, const ZELUnicodeString&,
                           ZELLightXmlElement&);
    // Each lambda captures nothing, so it converts to the common function pointer type. Three of
    // them ignore the symbol, which lets the loop below call all rows alike. A new kind needs a
    // row here and a mention in the error text at the end.
    static const struct {
        const char* kind;
        const char* writer;
        Write write;
    } writers[] = {
        {"general", "CreateKelvoGeneralAttributes",
         [](const ZELGraphicAttributeSet& set, unsigned int, const ZELUnicodeString& text,
            ZELLightXmlElement& element) {
             return Generator::CreateKelvoGeneralAttributes(set, text, element);
         }},
        {"line", "CreateKelvoLineAttributes",
         [](const ZELGraphicAttributeSet& set, unsigned int, const ZELUnicodeString& text,
            ZELLightXmlElement& element) {
             return Generator::CreateKelvoLineAttributes(set, text, element);
         }},
        {"point", "CreateKelvoPointAttributes",
         [](const ZELGraphicAttributeSet& set, unsigned int pointSymbol,
            const ZELUnicodeString& text, ZELLightXmlElement& element) {
             return Generator::CreateKelvoPointAttributes(set, pointSymbol, text, element);
         }},
        {"surface", "CreateKelvoSurfaceAttributes",
         [](const ZELGraphicAttributeSet& set, unsigned int, const ZELUnicodeString& text,
            ZELLightXmlElement& element) {
             return Generator::CreateKelvoSurfaceAttributes(set, text, element);
         }},
    };
    const ZELUnicodeString text = ToUnicode(name);
    // The first row with a matching kind returns at once; running through the table without a
    // match leads to the error below.
    for (const auto& row : writers) {
        if (kind == row.kind) {
            return NewElement(row.writer, [&](ZELLightXmlElement& element) {
                return row.write(attributes, symbol, text, element);
            });
        }
    }
    throw py::value_error("kind must be 'general', 'line', 'point' or 'surface'");
}

Element WriteHeader(const std::string& title, const std::string& generator,
                    const std::optional<std::int64_t>& created,
                    const std::optional<std::string>& author, const std::string& name) {
    // Does not go through NewElement, because the element needs the caller's name before the
    // library writer fills it in.
    ZELLightXmlElement header;
    if (header.SetName(ToUnicode(name)) == 0) {
        throw py::value_error("'" + name + "' is not an element name XML can carry");
    }
    // With neither value given, the shorter overload is used and the library supplies both. As
    // soon as one is given, the longer overload is needed and the other has to be filled in here.
    if (!created && !author) {
        Check(Generator::CreateKelvoHeader(header, ToUnicode(title), ToUnicode(generator)),
              "CreateKelvoHeader");
    } else {
        // When only the author is given, a default-constructed ZELTime stands in for the creation
        // time.
        const ZELTime now = created ? ZELTime(*created) : ZELTime();
        // Built even when there is no author, so that its address can be taken below. An absent
        // author is passed as a null pointer, which keeps it distinct from an author text that
        // happens to be empty.
        const ZELUnicodeString authorText = ToUnicode(author.value_or(std::string()));
        Check(Generator::CreateKelvoHeader(header, ToUnicode(title), ToUnicode(generator), now,
                                           author ? &authorText : nullptr),
              "CreateKelvoHeader");
    }
    return Element::Root(header);
}

// The last child of parent, which an appending writer has just added.
Element LastChild(const Element& parent) {
    ZELLightXmlElementItf* itf = parent.Itf();
    ZELLightXmlElementItf* last = nullptr;
    // GetNextChild moves position on by itself, which is why the loop has no step expression; 0
    // marks the end.
    for (ZELXmlPosition position = itf->GetFirstChildPosition(); position != 0;) {
        ZELLightXmlElementItf* child = itf->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        last = child;
    }
    // last is null only when the parent has no children. The callers get here after Check has
    // accepted an append.
    return parent.Child(last);
}

// The product-structure writers that take a link to another object accept it as an id or, for
// instances, as the text of a reference.
template <typename Write> Element WithLink(const py::object& link, const char* what, Write write) {
    // Must stand before the int test, since a bool is an int to Python and True would become the
    // id 1.
    if (py::isinstance<py::bool_>(link)) {
        throw py::type_error(std::string(what) + " must be an id (int) or a str");
    }
    if (py::isinstance<py::int_>(link)) {
        // Negative or oversized ids make the cast throw, so they never wrap round to another
        // object's id.
        return write(link.cast<unsigned int>());
    }
    if (py::isinstance<py::str>(link)) {
        return write(ToUnicode(link.cast<std::string>()));
    }
    throw py::type_error(std::string(what) + " must be an id (int) or a str");
}

// Fills the node of the element it is given and returns that element, so calls can be chained in
// Python. WriteReference and WriteInstance work the same way.
Element WriteEntity(Element& element, const std::string& name, unsigned int id) {
    Check(Generator::CreateKelvoEntityType(element.node, ToUnicode(name), id),
          "CreateKelvoEntityType");
    return element;
}

Element WriteReference(Element& element, const std::string& name, unsigned int id) {
    Check(Generator::CreateKelvoReferenceType(element.node, ToUnicode(name), id),
          "CreateKelvoReferenceType");
    return element;
}

Element WriteInstance(Element& element, const std::string& name, unsigned int aggregatedBy,
                      const py::object& instanceOf, unsigned int id) {
    // target is either the numeric id or the reference text, as decided by WithLink; the remaining
    // arguments are the same for both overloads.
    return WithLink(instanceOf, "instance_of", [&](const auto& target) {
        Check(Generator::CreateKelvoInstanceType(element.node, ToUnicode(name), aggregatedBy,
                                                 target, id),
              "CreateKelvoInstanceType");
        return element;
    });
}

// Differs from WriteInstance in what it is given and returns: the library adds a child to parent,
// and that child is the result, not parent.
Element WriteInstanceRep(Element& parent, const std::string& name, unsigned int aggregatedBy,
                         const py::object& instanceOf, unsigned int id) {
    return WithLink(instanceOf, "instance_of", [&](const auto& target) {
        Check(Generator::CreateKelvoInstanceRepType(parent.node, ToUnicode(name), aggregatedBy,
                                                    target, id),
              "CreateKelvoInstanceRepType");
        return LastChild(parent);
    });
}

Element WriteReferenceRep(Element& parent, const std::string& name, unsigned int id,
                          const std::string& format, const std::string& associatedFile,
                          const std::optional<std::string>& version, const std::string& discipline,
                          const std::string& usage, const std::string& nature) {
    // The version selects the overload. The longer one takes the version before the associated
    // file, then discipline, usage and nature; the shorter one has no parameters for those last
    // three.
    if (version) {
        Check(Generator::CreateKelvoReferenceRepType(
                  parent.node, ToUnicode(name), id, ToUnicode(format), ToUnicode(*version),
                  ToUnicode(associatedFile), ToUnicode(discipline), ToUnicode(usage),
                  ToUnicode(nature)),
              "CreateKelvoReferenceRepType");
    } else {
        Check(Generator::CreateKelvoReferenceRepType(parent.node, ToUnicode(name), id,
                                                     ToUnicode(format), ToUnicode(associatedFile)),
              "CreateKelvoReferenceRepType");
    }
    return LastChild(parent);
}

// owner is passed ahead of the two texts, as a plain number; unlike in the instance writers, a
// reference text is not accepted here.
Element WriteRepFormat(Element& parent, unsigned int owner, const std::string& format,
                       const std::string& associatedFile) {
    Check(Generator::CreateKelvoRepFormatType(parent.node, owner, ToUnicode(format),
                                              ToUnicode(associatedFile)),
          "CreateKelvoRepFormatType");
    return LastChild(parent);
}

} // namespace

// The argument names and defaults given here are the Python interface: renaming one breaks callers
// that pass it by keyword. A default of None arrives as an empty std::optional, or as a None
// object where the parameter is a py::object.
void BindWriters(py::module_& module) {
    module.def("write_point", &WritePoint, py::arg("coordinates"), py::arg("name"),
               "A coordinate element of 2 or 3 numbers.");
    module.def("write_vector", &WriteVector, py::arg("coordinates"), py::arg("name"),
               "A vector element of 2 or 3 numbers.");
    module.def("write_color", &WriteColor, py::arg("color"), py::arg("name"),
               "A colour element of (red, green, blue[, alpha]), each 0 to 1.");
    module.def("write_plane", &WritePlane, py::arg("plane"), py::arg("name"),
               "A plane element of Plane(origin, normal).");
    module.def("write_matrix", &WriteMatrix, py::arg("matrix"), py::arg("name"),
               py::arg("kind") = "transformation",
               "A 4x3 matrix element of a (4, 3) array, rows as read_matrix gives them.");
    module.def("write_viewpoint", &WriteViewpoint, py::arg("viewpoint"), py::arg("name"),
               "A viewpoint element of a Viewpoint or a Viewpoint2D.");
    module.def("write_light", &WriteLight, py::arg("light"), py::arg("name"),
               "A light element of a Light.");
    module.def("write_render_style", &WriteRenderStyle, py::arg("style"), py::arg("name"),
               "A render style element of its flags.");
    module.def("write_material", &WriteMaterial, py::arg("material"), py::arg("name"),
               py::arg("texture") = py::none(),
               "A basic material element, or a texture material when material.texture is set "
               "(texture is then the reference to its pixel image).");
    module.def("write_image", &WriteImage, py::arg("pixels"), py::arg("name"), py::arg("id"),
               "A pixel image element of a uint8 array (height, width[, channels]).");
    module.def("save_png", &SavePng, py::arg("array"), py::arg("path"),
               "Writes a uint8 array (height, width[, channels]) as a PNG file, as `kelvo image` "
               "does; the file at path is replaced only once the PNG is complete.");
    module.def("write_attributes", &WriteAttributes, py::arg("kind"), py::arg("name"),
               py::arg("word"), py::arg("color") = py::none(), py::arg("symbol") = 0u,
               "A general, line, point or surface graphic attributes element of a packed "
               "attribute word and an optional true colour (0 to 255 each).");
    // Everything after kw_only must be named by the caller, so created and author cannot be mixed
    // up by position.
    module.def("write_header", &WriteHeader, py::arg("title"), py::arg("generator"), py::kw_only(),
               py::arg("created") = py::none(), py::arg("author") = py::none(),
               py::arg("name") = "Header",
               "A document header; created (seconds since 1970) and author default to now and "
               "the current user.");
    module.def("write_entity", &WriteEntity, py::arg("element"), py::arg("name"), py::arg("id"),
               "Adds id and name to element; returns it.");
    module.def("write_reference", &WriteReference, py::arg("element"), py::arg("name"),
               py::arg("id"), "Makes element a reference (id, name, external id); returns it.");
    module.def("write_instance", &WriteInstance, py::arg("element"), py::arg("name"),
               py::arg("aggregated_by"), py::arg("instance_of"), py::arg("id"),
               "Makes element an instance with its links; returns it.");
    module.def("write_instance_rep", &WriteInstanceRep, py::arg("parent"), py::arg("name"),
               py::arg("aggregated_by"), py::arg("instance_of"), py::arg("id"),
               "Appends an InstanceRep to parent; returns it.");
    // The optional texts are keyword-only: they are all strings, and a swapped pair would go
    // unnoticed.
    module.def("write_reference_rep", &WriteReferenceRep, py::arg("parent"), py::arg("name"),
               py::arg("id"), py::arg("format"), py::arg("associated_file"), py::kw_only(),
               py::arg("version") = py::none(), py::arg("discipline") = "", py::arg("usage") = "",
               py::arg("nature") = "", "Appends a ReferenceRep to parent; returns it.");
    module.def("write_rep_format", &WriteRepFormat, py::arg("parent"), py::arg("owner"),
               py::arg("format"), py::arg("associated_file"),
               "Appends a RepFormat to parent; returns it.");
}

} // namespace zelkelvo
