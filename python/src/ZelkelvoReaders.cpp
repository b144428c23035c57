// The readers: one call per element family, each returning plain Python values (tuples, the
// named tuples and data classes of zelkelvo._values, numpy arrays), points() for all the
// coordinate children of an element at once, and read(), which takes the reader that the one
// reader table of `kelvo check` chooses by xsi:type or element name.

#include "ZelkelvoCommon.h"

#include "KelvoReaderTable.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELMathVector2D.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <cstring>
#include <memory>

namespace zelkelvo {

using Translator = ZELKelvoLightTranslatorServices;

// Fills the caller's buffer, which must have room for count doubles. The items are converted one
// at a time straight into it, so when item 2 of 3 is refused, the items before it have already
// been overwritten; a caller must not use the buffer after an exception.
void ReadNumbers(const py::handle& value, double* numbers, std::size_t count, const char* what) {
    // A str is itself a sequence, so without the second test "123" would pass as three items and
    // fail later with a less fitting message.
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(what) + " must be a sequence of " + std::to_string(count) +
                             " numbers");
    }
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(value);
    // The length is settled before any item is read, so the loop below can neither run past the
    // sequence nor leave the end of the buffer unset.
    if (sequence.size() != count) {
        throw py::value_error(std::string(what) + " must hold " + std::to_string(count) +
                              " numbers, not " + std::to_string(sequence.size()));
    }
    for (std::size_t index = 0; index < count; ++index) {
        // Held, not borrowed: indexing an array makes a new scalar object for each item.
        const py::object item = sequence[index];
        // PyNumber_Check accepts a complex number too, which has no single real value, hence the
        // second test. Numeric strings such as "1.5" are refused here instead of being parsed.
        if (!PyNumber_Check(item.ptr()) || PyComplex_Check(item.ptr())) {
            throw py::type_error(std::string(what) + " must hold real numbers");
        }
        numbers[index] = PyFloat_AsDouble(item.ptr());
        // PyFloat_AsDouble reports failure by returning -1.0, which is also a valid coordinate, so
        // the pending Python error is what tells them apart. An int too large for a double, such
        // as 10**400, ends here as OverflowError.
        if (PyErr_Occurred()) {
            throw py::error_already_set();
        }
    }
}

// Copies the doubles as they are. Callers that start from single-precision values pass them
// through Widen first, since the shortest decimal can no longer be found once a float has been
// cast.
py::tuple NumberTuple(const double* numbers, std::size_t count) {
    py::tuple tuple(count);
    for (std::size_t index = 0; index < count; ++index) {
        tuple[index] = py::float_(numbers[index]);
    }
    return tuple;
}

namespace {

// "Position (line 12): TranslateKelvo3DPoint" for the message of a failed reader.
std::string Describe(const Element& element, const char* reader) {
    std::string text = FromUnicode(element.Itf()->GetName());
    // A line number of 0 or less is left out, which gives "Position: TranslateKelvo3DPoint". Check
    // then appends " failed (...)" with the result's name, so the text must read on from the
    // reader's name.
    if (element.Itf()->GetLine() > 0) {
        text += " (line " + std::to_string(element.Itf()->GetLine()) + ")";
    }
    return text + ": " + reader;
}

// Single-precision values come back as the shortest decimal of the float (Widen).
template <typename Triple> py::tuple TupleOf(const Triple& value) {
    const double numbers[3] = {Widen(value.x), Widen(value.y), Widen(value.z)};
    return NumberTuple(numbers, 3);
}

// A plain cast of the float 0.1 would show in Python as 0.10000000149011612; through Widen it
// comes back as 0.1.
py::tuple ColorTuple(const float color[3]) {
    const double numbers[3] = {Widen(color[0]), Widen(color[1]), Widen(color[2])};
    return NumberTuple(numbers, 3);
}

// Any dimension other than 2 or 3 ends in ValueError before the library is called.
py::tuple ReadPoint(const Element& element, int dimension) {
    if (dimension == 2) {
        ZELMathPoint2D point;
        // Check throws on negative results alone, so a positive success code counts as success
        // here. The point is read only after Check has returned.
        Check(Translator::TranslateKelvo2DPoint(element.Itf(), point),
              Describe(element, "TranslateKelvo2DPoint"));
        const double numbers[2] = {point.x, point.y};
        return NumberTuple(numbers, 2);
    }
    if (dimension != 3) {
        throw py::value_error("dimension must be 2 or 3");
    }
    ZELMathPoint point;
    Check(Translator::TranslateKelvo3DPoint(element.Itf(), point),
          Describe(element, "TranslateKelvo3DPoint"));
    return TupleOf(point);
}

// Three combinations are valid: (3, not unit), (3, unit) and (2, not unit). A request for a 2D
// unit vector misses the first branch because of unit and is then refused by the test for 3, which
// is why that message names both cases.
py::tuple ReadVector(const Element& element, int dimension, bool unit) {
    if (dimension == 2 && !unit) {
        ZELMathVector2D vector;
        Check(Translator::TranslateKelvo2DVector(element.Itf(), vector),
              Describe(element, "TranslateKelvo2DVector"));
        const double numbers[2] = {vector.x, vector.y};
        return NumberTuple(numbers, 2);
    }
    if (dimension != 3) {
        throw py::value_error("dimension must be 3, or 2 for a vector that is not unit");
    }
    if (unit) {
        // The type of the second argument selects the overload of TranslateKelvo3DVector: a
        // direction here, a plain vector below. Merging the two branches on one variable type
        // would lose that difference.
        ZELMathDirection direction;
        Check(Translator::TranslateKelvo3DVector(element.Itf(), direction),
              Describe(element, "TranslateKelvo3DVector"));
        return TupleOf(direction);
    }
    ZELMathVector vector;
    Check(Translator::TranslateKelvo3DVector(element.Itf(), vector),
          Describe(element, "TranslateKelvo3DVector"));
    return TupleOf(vector);
}

py::object ReadColor(const Element& element) {
    float red = 0, green = 0, blue = 0, alpha = 0;
    // All four components come from one call and are used only if it succeeded; a failure raises
    // instead of returning the zeros set above.
    Check(Translator::TranslateKelvoRGBAColor(element.Itf(), red, green, blue, alpha),
          Describe(element, "TranslateKelvoRGBAColor"));
    return ValueType("RGBA")(Widen(red), Widen(green), Widen(blue), Widen(alpha));
}

py::object ReadPlane(const Element& element) {
    ZELMathPlane plane;
    Check(Translator::TranslateKelvoPlane(element.Itf(), plane),
          Describe(element, "TranslateKelvoPlane"));
    ZELMathPoint origin;
    ZELMathVector normal;
    plane.GetOrigin(origin);
    plane.GetNormal(normal);
    return ValueType("Plane")(TupleOf(origin), TupleOf(normal));
}

// The four triples of a 4x3 matrix element in the order the element holds them.
py::array_t<double> MatrixArray(const ZELMathVector (&rows)[4]) {
    // The array is created at exactly the 4 by 3 size that the loop covers. The unchecked view
    // verifies the number of dimensions once and then skips bounds checks, so the loop limits and
    // this shape must change together.
    py::array_t<double> array({4, 3});
    auto view = array.mutable_unchecked<2>();
    for (py::ssize_t row = 0; row < 4; ++row) {
        view(row, 0) = rows[row].x;
        view(row, 1) = rows[row].y;
        view(row, 2) = rows[row].z;
    }
    return array;
}

// The meaning of the four rows depends on kind. With unit directions along x, y and z and an
// offset of (10, 0, 0), "transformation" gives (1,0,0), (0,1,0), (0,0,1), (10,0,0), while "axis"
// gives (10,0,0), (1,0,0), (0,1,0), (0,0,1). Code that uses the array must know which kind it
// asked for.
py::array_t<double> ReadMatrix(const Element& element, const std::string& kind) {
    ZELMathVector rows[4];
    if (kind == "transformation") {
        ZELMathTransformation transformation;
        Check(Translator::TranslateKelvo4x3Matrix(element.Itf(), transformation),
              Describe(element, "TranslateKelvo4x3Matrix"));
        ZELMath3x3Matrix matrix;
        transformation.GetMatrix(matrix);
        // The columns of the 3x3 matrix become rows of the result, so the first three rows are the
        // transpose of that matrix; the vector follows as the last row.
        matrix.GetFirstColumn(rows[0]);
        matrix.GetSecondColumn(rows[1]);
        matrix.GetThirdColumn(rows[2]);
        transformation.GetVector(rows[3]);
    } else if (kind == "axis") {
        ZELMathAxis axis;
        Check(Translator::TranslateKelvo4x3Matrix(element.Itf(), axis),
              Describe(element, "TranslateKelvo4x3Matrix"));
        const ZELMathPoint& origin = axis.GetOrigin();
        // The origin is a point and rows holds vectors, so it is rebuilt from its coordinates. It
        // goes first, unlike the vector of a transformation.
        rows[0] = ZELMathVector(origin.x, origin.y, origin.z);
        rows[1] = axis.GetFirstDirection();
        rows[2] = axis.GetSecondDirection();
        rows[3] = axis.GetThirdDirection();
    } else {
        throw py::value_error("kind must be 'transformation' or 'axis'");
    }
    return MatrixArray(rows);
}

py::object ReadViewpoint(const Element& element) {
    // Only the presence of xsi:type matters here, not its value: without the attribute the element
    // is read as a 2D viewpoint, with it as a 3D one.
    if (!element.Itf()->HasAttribute(XSI_TYPE_S)) {
        ZEL2DViewpoint viewpoint;
        Check(Translator::TranslateKelvo2DViewpoint(element.Itf(), viewpoint),
              Describe(element, "TranslateKelvo2DViewpoint"));
        const double origin[2] = {Widen(viewpoint.GetOrigin().x), Widen(viewpoint.GetOrigin().y)};
        return ValueType("Viewpoint2D")(NumberTuple(origin, 2), Widen(viewpoint.GetZoom()));
    }
    ZEL3DViewpoint viewpoint;
    Check(Translator::TranslateKelvo3DViewpoint(element.Itf(), viewpoint),
          Describe(element, "TranslateKelvo3DViewpoint"));
    return ValueType("Viewpoint")(
        viewpoint.GetProjectionType() == ZELParallelProjection ? "parallel" : "perspective",
        TupleOf(viewpoint.GetOrigin()), TupleOf(viewpoint.GetSight()),
        TupleOf(viewpoint.GetUpDirection()), TupleOf(viewpoint.GetTarget()),
        Widen(viewpoint.GetFieldOfView()), Widen(viewpoint.GetZoom()),
        Widen(viewpoint.GetNearPlane()), Widen(viewpoint.GetFarPlane()));
}

py::object ReadLight(const Element& element) {
    ZEL3DLightSourceRep* created = nullptr;
    const long result = Translator::TranslateKelvoLightSource(element.Itf(), &created);
    // The holder takes the pointer before Check can throw, so an object created along with a
    // failing result still has an owner. The call's result is kept in a variable for that reason
    // instead of being passed straight to Check.
    const Held<ZEL3DLightSourceRep> light(created);
    Check(result, Describe(element, "TranslateKelvoLightSource"));
    float ambient[3], diffuse[3], specular[3];
    light->GetColorParameters(ambient, diffuse, specular);
    ZELMathPointf position;
    ZELMathDirectionf direction;
    light->GetLocationParameters(position, direction);
    float outerAngle = 0, exponent = 0, constant = 0, linear = 0, quadratic = 0;
    light->GetSpotLightParameters(outerAngle, exponent);
    light->GetAttenuationParameters(constant, linear, quadratic);
    // The order of the tests matters: a directional light is named by its type whatever its angle,
    // and only then does the special angle PointLightAngle separate a point light from a spot. The
    // comparison uses the raw float, before Widen, so that it matches the constant exactly.
    const char* kind = light->GetType() == ZELDirectionalLight              ? "directional"
                       : outerAngle == ZEL3DLightSourceRep::PointLightAngle ? "point"
                                                                            : "spot";
    const double attenuation[3] = {Widen(constant), Widen(linear), Widen(quadratic)};
    // The arguments are positional, so their order must stay that of the fields of Light in
    // zelkelvo._values.
    return ValueType("Light")(kind, light->isOn != 0, ColorTuple(ambient), ColorTuple(diffuse),
                              ColorTuple(specular), TupleOf(position), TupleOf(direction),
                              Widen(outerAngle), Widen(exponent), NumberTuple(attenuation, 3));
}

// Copies the pixels into an array of its own, so the result does not depend on how long the image
// lives. Height comes first: an image 640 wide and 480 high with 3 bytes per pixel gives the shape
// (480, 640, 3).
py::array_t<std::uint8_t> ImageArray(const ZELPixelImage& image) {
    int width = 0, height = 0;
    image.GetSize(width, height);
    const int channels = image.GetbytesPerPixel();
    py::array_t<std::uint8_t> array({height, width, channels});
    const unsigned char* pixels = image.GetPixelsToRead();
    // Each factor is widened before multiplying because the product can exceed an int: 30000 x
    // 30000 x 3 is 2,700,000,000, above the 2,147,483,647 of a 32-bit int. The copy below takes
    // the pixels as one block of this size, with no padding between rows.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels);
    if (pixels != nullptr && size != 0) {
        std::memcpy(array.mutable_data(), pixels, size);
    }
    return array;
}

py::array_t<std::uint8_t> ReadImage(const Element& element) {
    ZELPixelImage* created = nullptr;
    const long result = Translator::TranslateKelvoPixelImage(element.Itf(), &created);
    // Owned before the result is checked, as in ReadLight, and released only after ImageArray has
    // copied the pixels.
    const HeldImage<ZELPixelImage> image(created);
    Check(result, Describe(element, "TranslateKelvoPixelImage"));
    return ImageArray(*image);
}

// The pixel image a texture material names ("...#ID"): the ImageSet image of that id in the
// material's own document.
ZELLightXmlElementItf* TextureImageOf(const Element& material) {
    const ZELUnicodeString& texture = material.Itf()->GetAttribute(TEXTURE_S);
    // The last '#' is the separator, so one earlier in the reference does no harm: in "a#b#7" it
    // is found at index 3 and the id is "7". The length given to SubString is that of the whole
    // text, an upper bound for what follows the '#'.
    const int hash = texture.SearchSubString("#", 0, ZELUnicodeString::SearchLast);
    const ZELUnicodeString id = texture.SubString(hash + 1, texture.GetLengthInChar());
    ZELLightXmlElementItf* images = nullptr;
    ZELLightXmlElementItf* image = nullptr;
    // The second search starts from the image set that the first one found, so it relies on ||
    // stopping at a failure. Both results are compared with S_OK itself, stricter than Check: a
    // positive code also counts as not found.
    if (Translator::GetChildNodeFromName(material.root.GetItf(), IMAGE_SET_S, &images) != S_OK ||
        Translator::GetChildNodeFromTypeAndAttributeValue(images, PIXEL_IMAGE_TYPE_S, ID_S, id,
                                                          &image) != S_OK) {
        throw LibraryError{E_FAIL, Describe(material, "TranslateKelvoTextureMaterial") +
                                       ": its texture '" + FromUnicode(texture) +
                                       "' names no pixel image of this document"};
    }
    return image;
}

py::object MaterialObject(const ZELGraphicMaterial& material) {
    // The colour type serves directly as the row index, so the enumerators from ambient to
    // specular must be consecutive and lie within 0 to 2.
    float colors[3][3];
    for (int type = ZELAmbientColor; type <= ZELSpecularColor; ++type) {
        material.GetColor(static_cast<ZELColorType>(type), colors[type][0], colors[type][1],
                          colors[type][2]);
    }
    auto coefficient = [&material](ZELCoefficientType type) {
        return Widen(material.GetCoefficient(type));
    };
    // A material without a texture image gets None for its pixels; otherwise they are copied, so
    // the Python object does not need the material afterwards.
    const ZELTexturePixelImage* texture = material.GetTextureImage();
    py::object pixels = texture != nullptr ? py::object(ImageArray(*texture)) : py::none();
    py::tuple wrapping =
        py::make_tuple(static_cast<int>(material.GetTextureWrapping(ZELComposanteS)),
                       static_cast<int>(material.GetTextureWrapping(ZELComposanteT)));
    // Builds the Python value by position: three colours, six coefficients, then the texture's
    // pixels, function and wrapping. A field added to Material must be added at the same place
    // here.
    return ValueType("Material")(
        ColorTuple(colors[ZELAmbientColor]), ColorTuple(colors[ZELDiffuseColor]),
        ColorTuple(colors[ZELSpecularColor]), coefficient(ZELAmbientCoefficient),
        coefficient(ZELDiffuseCoefficient), coefficient(ZELSpecularCoefficient),
        coefficient(ZELTransparencyCoefficient), coefficient(ZELSpecularExponent),
        coefficient(ZELReflectivityCoefficient), pixels,
        static_cast<int>(material.GetTextureFunction()), wrapping);
}

py::object ReadMaterial(const Element& element, const py::object& imageElement) {
    ZELGraphicMaterial* created = nullptr;
    // Anything that is not typed as a texture material is read as a basic one, an element without
    // xsi:type included. The image argument is then neither used nor checked.
    if (element.Itf()->GetAttribute(XSI_TYPE_S) != TEXTURE_MATERIAL_TYPE_S) {
        const long result = Translator::TranslateKelvoBasicMaterial(element.Itf(), &created);
        const Held<ZELGraphicMaterial> material(created);
        Check(result, Describe(element, "TranslateKelvoBasicMaterial"));
        return MaterialObject(*material);
    }
    if (!imageElement.is_none() && !py::isinstance<Element>(imageElement)) {
        throw py::type_error("image must be the pixel image Element or None");
    }
    // An explicit image element takes the place of the search, which is the way to use an image
    // that the material's own document does not hold.
    ZELLightXmlElementItf* imageItf = imageElement.is_none()
                                          ? TextureImageOf(element)
                                          : imageElement.cast<const Element&>().Itf();
    ZELPixelImage* createdImage = nullptr;
    const long imageResult = Translator::TranslateKelvoPixelImage(imageItf, &createdImage);
    // Declared before the material and so destroyed after it, since locals go in reverse order:
    // the image is still there while MaterialObject reads the texture below.
    const HeldImage<ZELPixelImage> image(createdImage);
    // The message names the material, which is the element the caller passed, and then the step
    // that failed, because the image may have been found without the caller's knowledge.
    Check(imageResult, Describe(element, "TranslateKelvoTextureMaterial: its image: "
                                         "TranslateKelvoPixelImage"));
    const long result =
        Translator::TranslateKelvoTextureMaterial(element.Itf(), image.get(), &created);
    const Held<ZELGraphicMaterial> material(created);
    Check(result, Describe(element, "TranslateKelvoTextureMaterial"));
    return MaterialObject(*material);
}

// The flags are handed back as the library gives them, without checking them against a list of
// known values.
unsigned int ReadRenderStyle(const Element& element) {
    unsigned int style = 0;
    Check(Translator::TranslateKelvoRenderStyle(element.Itf(), style),
          Describe(element, "TranslateKelvoRenderStyle"));
    return style;
}

// Every child called name as one row of x, y, z; one pass counts them, the next reads them
// straight into the array.
py::array_t<double> Points(const Element& parent, const std::string& name) {
    // Converted once, outside the loops, so that comparing each child's name costs no new
    // conversion.
    const ZELUnicodeString wanted = ToUnicode(name);
    ZELLightXmlElementItf* itf = parent.Itf();
    py::ssize_t count = 0;
    // GetNextChild moves position on by itself, so the loop has no step of its own; adding one
    // would skip children.
    for (ZELXmlPosition position = itf->GetFirstChildPosition(); position != 0;) {
        ZELLightXmlElementItf* child = itf->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        count += child->GetName() == wanted ? 1 : 0;
    }
    // With no matching child this is an empty (0, 3) array and the second pass does not start, so
    // the caller need not treat that case apart.
    py::array_t<double> array({count, py::ssize_t(3)});
    double* out = array.mutable_data();
    py::ssize_t row = 0;
    // The row limit keeps writes inside the array and also ends the pass early: for children A, P,
    // P, B with name P, count is 2 and B is not visited again.
    for (ZELXmlPosition position = itf->GetFirstChildPosition(); position != 0 && row < count;) {
        ZELLightXmlElementItf* child = itf->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        // Other children may stand between the points; skipping one leaves row alone, so the rows
        // stay dense and in document order.
        if (child->GetName() != wanted) {
            continue;
        }
        ZELMathPoint point;
        const long result = Translator::TranslateKelvo3DPoint(child, point);
        // Tested here first so that the message, which needs an Element for the child and several
        // strings, is built only on failure and not for every point. The number in it counts
        // matching children from 0, so a failure at the third one says "(point 2)".
        if (result < 0) {
            Check(result, Describe(parent.Child(child), "TranslateKelvo3DPoint") + " (point " +
                              std::to_string(row) + ")");
        }
        // The array is contiguous with three doubles per row, so row 2 fills items 6, 7 and 8.
        out[3 * row] = point.x;
        out[3 * row + 1] = point.y;
        out[3 * row + 2] = point.z;
        ++row;
    }
    return array;
}

// The reader that the check's table chooses for the element (by xsi:type, else by name), with
// the surroundings it needs: a point below a 2D viewpoint has two coordinates.
py::object Read(const Element& element) {
    // No row means that the table knows neither the type nor the name. This is a ValueError about
    // the argument, unlike the LibraryError raised when a reader itself fails.
    const KelvoReaderRow* row = KelvoReaderOf(element.Itf());
    if (row == nullptr) {
        const ZELUnicodeString& type = element.Itf()->GetAttribute(XSI_TYPE_S);
        throw py::value_error("no reader for element '" + FromUnicode(element.Itf()->GetName()) +
                              "'" +
                              (type.IsEmpty() ? "" : " of xsi:type '" + FromUnicode(type) + "'"));
    }
    // There is no default case, so that a compiler can warn about a family added to the
    // enumeration but not handled here; at run time such a family reaches the throw after the
    // switch.
    switch (row->family) {
    case KelvoElementFamily::Color:
        return ReadColor(element);
    case KelvoElementFamily::Viewpoint:
        return ReadViewpoint(element);
    case KelvoElementFamily::Light:
        return ReadLight(element);
    // Both families share a call because ReadMaterial tells them apart by xsi:type itself. None
    // makes a texture material look up its image in its own document.
    case KelvoElementFamily::BasicMaterial:
    case KelvoElementFamily::TextureMaterial:
        return ReadMaterial(element, py::none());
    case KelvoElementFamily::PixelImage:
        return ReadImage(element);
    case KelvoElementFamily::RenderStyle:
        return py::int_(ReadRenderStyle(element));
    case KelvoElementFamily::Point:
        // The element alone does not show how many coordinates it has, so the parent decides.
        return ReadPoint(element, KelvoIs2DViewpoint(element.parent.GetItf()) ? 2 : 3);
    case KelvoElementFamily::Direction:
        // Directions are read as unit vectors; a caller who needs the original length, or a 2D
        // vector, has to use read_vector.
        return ReadVector(element, 3, true);
    case KelvoElementFamily::Transformation:
        return ReadMatrix(element, "transformation");
    case KelvoElementFamily::Axis:
        return ReadMatrix(element, "axis");
    case KelvoElementFamily::Plane:
        return ReadPlane(element);
    }
    throw LibraryError{E_NOTIMPL, "no reader for the family of '" +
                                      FromUnicode(element.Itf()->GetName()) + "'"};
}

} // namespace

// The defaults given here are what Python callers get, while C++ callers such as Read pass every
// argument. A LibraryError thrown by any of these functions reaches Python through the translator
// that the module registers before calling this.
void BindReaders(py::module_& module) {
    module.def("read_point", &ReadPoint, py::arg("element"), py::arg("dimension") = 3,
               "The coordinates of a coordinate element as a tuple of 2 or 3 floats.");
    module.def("read_vector", &ReadVector, py::arg("element"), py::arg("dimension") = 3,
               py::arg("unit") = false,
               "A vector element as a tuple; unit=True reads a direction, made unit.");
    module.def("read_color", &ReadColor, py::arg("element"),
               "A colour element as RGBA(red, green, blue, alpha), each 0 to 1.");
    module.def("read_plane", &ReadPlane, py::arg("element"),
               "A plane element as Plane(origin, normal).");
    module.def("read_matrix", &ReadMatrix, py::arg("element"), py::arg("kind") = "transformation",
               "A 4x3 matrix element as a numpy (4, 3) float64 array of its four triples.");
    module.def("read_viewpoint", &ReadViewpoint, py::arg("element"),
               "A viewpoint element as Viewpoint, or Viewpoint2D without xsi:type.");
    module.def("read_light", &ReadLight, py::arg("element"), "A light element as Light.");
    module.def("read_material", &ReadMaterial, py::arg("element"), py::arg("image") = py::none(),
               "A basic or texture material element as Material.");
    module.def("read_image", &ReadImage, py::arg("element"),
               "A pixel image element as a numpy uint8 array (height, width, channels).");
    module.def("read_render_style", &ReadRenderStyle, py::arg("element"),
               "A render style element as its flags (16, 1, 3, 2 or 128).");
    module.def("points", &Points, py::arg("parent"), py::arg("name"),
               "Every child of parent called name as a numpy (N, 3) float64 array.");
    // Takes no options: the choices that the single readers leave to the caller, such as
    // dimension, kind or image, are fixed by Read.
    module.def("read", &Read, py::arg("element"),
               "Reads the element with the reader its xsi:type or name selects.");
}

} // namespace zelkelvo
