// The coordinate element of points, vectors and directions: "x y" or "x y z" in the element's
// text value. Every writer of one dimension goes through one function over doubles, so float
// and double types, points, vectors and directions can never drift apart.

#include "core/ZELKelvoNumberText.h"
#include "core/ZELKelvoValueList.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELMathVector2D.h>
#include <ZELPlatform/ZELMathVector2Df.h>
#include <ZELPlatform/ZELMathVectorf.h>

#include <cmath>
#include <cstring>

namespace {

// Ten significant digits for every coordinate, single-precision ones widened first.
constexpr const char* CoordinateFormat = "%.10g";

// There is no general body, only the two specialisations below, so reading into a coordinate type
// other than double or float does not build.
template <typename Scalar> Scalar FromNumber(double number);
template <> double FromNumber<double>(double number) {
    return number;
}
// The narrowing must not be a plain cast: a text of "1e39" is a valid double beyond the float
// range, and here it becomes infinity.
template <> float FromNumber<float>(double number) {
    return ZELKelvoNearestFloat(number);
}

// Works for a type with x and y members convertible to double. Widening a float is exact, so
// rounding happens only when the format is applied.
template <typename Coordinates>
long Write2D(const Coordinates& value, const ZELUnicodeString& name, ZELLightXmlElement& element) {
    const double numbers[2] = {static_cast<double>(value.x), static_cast<double>(value.y)};
    return ZELKelvoWriteNumberElement(numbers, 2, CoordinateFormat, name, element);
}

// The three-number counterpart of Write2D, also used for directions, whose components are written
// as they stand, without normalising them here.
template <typename Coordinates>
long Write3D(const Coordinates& value, const ZELUnicodeString& name, ZELLightXmlElement& element) {
    const double numbers[3] = {static_cast<double>(value.x), static_cast<double>(value.y),
                               static_cast<double>(value.z)};
    return ZELKelvoWriteNumberElement(numbers, 3, CoordinateFormat, name, element);
}

// The object is stored only once every number it needs has been read.
template <typename Scalar, int Count>
long ReadCoordinates(ZELLightXmlElementItf* element, Scalar* const (&coordinates)[Count],
                     ZELKelvoNumberListReport* report) {
    // A failed read may leave some of these numbers set, which is why they go into a local array
    // and not straight through the coordinate pointers.
    double numbers[Count];
    const long result = ZELKelvoReadNumberElement(element, numbers, Count, report);
    if (result != S_OK) {
        return result;
    }
    for (int index = 0; index < Count; ++index) {
        *coordinates[index] = FromNumber<Scalar>(numbers[index]);
    }
    return S_OK;
}

// Hands ReadCoordinates pointers to the members of value. Their type gives Scalar and the array's
// length gives Count, so the number of values read always matches the number of pointers.
template <typename Coordinates>
long Read2D(ZELLightXmlElementItf* element, Coordinates& value,
            ZELKelvoNumberListReport* report = nullptr) {
    // decltype takes the declared type of x, so y has to be of that same type for the array to
    // compile.
    decltype(value.x)* const coordinates[2] = {&value.x, &value.y};
    return ReadCoordinates(element, coordinates, report);
}

template <typename Coordinates>
long Read3D(ZELLightXmlElementItf* element, Coordinates& value,
            ZELKelvoNumberListReport* report = nullptr) {
    decltype(value.x)* const coordinates[3] = {&value.x, &value.y, &value.z};
    return ReadCoordinates(element, coordinates, report);
}

// Reads into a vector first, so direction keeps its old value when the read fails, and then
// normalises. For example "3 0 4" has the square 25 and the factor 0.2, giving about (0.6, 0,
// 0.8).
long ReadDirection(ZELLightXmlElementItf* element, ZELMathDirection& direction,
                   ZELKelvoNumberListReport* report) {
    ZELMathVector read;
    const long result = Read3D(element, read, report);
    if (result != S_OK) {
        return result;
    }
    // The documents' own normalisation, step for step, so that a direction reads back to the
    // same bits everywhere: an exact unit vector stays as it is, a zero vector becomes the
    // first axis, anything else (a NaN included) is scaled by the reciprocal square root.
    const double square = (read.x * read.x + read.y * read.y) + read.z * read.z;
    // The comparison is exact on purpose. "0 0 1" is kept unchanged, while "0.7071067812
    // 0.7071067812 0" has a square slightly above 1 and is rescaled. A tolerance here would change
    // the bits that such texts read back to.
    if (square == 1.0) {
        direction.x = read.x;
        direction.y = read.y;
        direction.z = read.z;
    } else if (square == 0.0) {
        // Components so small that their squares underflow, such as 1e-200, also end up here, not
        // only an exact "0 0 0".
        direction.x = 1.0;
        direction.y = 0.0;
        direction.z = 0.0;
    } else {
        // One reciprocal multiplied three times can differ in the last bit from three divisions,
        // so the two forms are not interchangeable. A NaN fails both comparisons above and makes
        // all three components NaN.
        const double factor = 1.0 / std::sqrt(square);
        direction.x = read.x * factor;
        direction.y = read.y * factor;
        direction.z = read.z * factor;
    }
    return S_OK;
}

} // namespace

long ZELKelvoWriteNumberElement(const double* numbers, int count, const char* format,
                                const ZELUnicodeString& name, ZELLightXmlElement& element) {
    // Checked before count, so an empty name gives E_FAIL even when count is out of range too.
    if (name.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    // The text is put together on the stack and handed to the element as a borrowed view, so
    // that the element's own copy is the only allocation: documents hold millions of these.
    // "%.Ng" gives at most 24 bytes for a double, so the room is ample for every caller.
    char text[ZELKelvoMaximumNumbers * 32];
    // A count of 0 passes and produces an empty value, which ZELKelvoReadNumberElement later
    // answers with E_FAIL.
    if (count < 0 || count > ZELKelvoMaximumNumbers) {
        return E_INVALIDARG;
    }
    std::size_t length = 0;
    ZELUnicodeString number;
    for (int index = 0; index < count; ++index) {
        if (number.BuildFromNum(numbers[index], format) == 0) {
            return E_OUTOFMEMORY;
        }
        const auto numberLength = static_cast<std::size_t>(number.GetLengthInByte());
        // The 2 reserves the separating space and the final terminator, so neither needs a check
        // of its own. Twelve numbers of 24 bytes need 12 * 24 + 11 + 1 = 300 of the 384 bytes.
        if (length + numberLength + 2 > sizeof text) {
            return E_INVALIDARG; // a format far wider than the geometry formats
        }
        // The space goes in front of every number but the first, so the text has no leading or
        // trailing space.
        if (index > 0) {
            text[length++] = ' ';
        }
        std::memcpy(text + length, number.ConvertToChar(), numberLength);
        length += numberLength;
    }
    text[length] = '\0';
    ZELUnicodeString value;
    // value points into text, so it must not be used beyond this function. The length passed
    // leaves out the terminator.
    value.Borrow(text, length);
    // The element is first touched here, after every check on the numbers, so the earlier returns
    // leave it as it was. When SetValue fails, the new name has already been set.
    element.SetName(name);
    return element.SetValue(value) != 0 ? S_OK : E_FAIL;
}

long ZELKelvoReadNumberElement(ZELLightXmlElementItf* element, double* numbers, int count,
                               ZELKelvoNumberListReport* report) {
    // This comes before the null check so that a reused report never shows the counts of an
    // earlier element, even when this read ends early.
    if (report != nullptr) {
        *report = ZELKelvoNumberListReport();
    }
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString& text = element->GetValue();
    // Only a text of zero length is caught here; one made of spaces alone goes on to
    // ZELKelvoReadNumbers.
    if (text.GetLengthInByte() == 0) {
        return E_FAIL;
    }
    // The report is filled there even when too few numbers are found, so it can be consulted after
    // that E_FAIL.
    return ZELKelvoReadNumbers(text, numbers, count, report);
}

// ---- Writers ----------------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::CreateKelvo2DPoint(const ZELMathPoint2D& point,
                                                        const ZELUnicodeString& name,
                                                        ZELLightXmlElement& element) {
    return Write2D(point, name, element);
}

// A vector gets the same text as a point with the same numbers; only the name supplied by the
// caller tells the elements apart.
long ZELKelvoLightGeneratorServices::CreateKelvo2DVector(const ZELMathVector2D& vector,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write2D(vector, name, element);
}

// Ten digits show the widened value: 0.1f is written as "0.1000000015", which reads back to the
// same float.
long ZELKelvoLightGeneratorServices::CreateKelvo2DPoint(const ZELMathPoint2Df& point,
                                                        const ZELUnicodeString& name,
                                                        ZELLightXmlElement& element) {
    return Write2D(point, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo2DVector(const ZELMathVector2Df& vector,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write2D(vector, name, element);
}

// A point (1, 2.5, -3) gives the text "1 2.5 -3".
long ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(const ZELMathPoint& point,
                                                        const ZELUnicodeString& name,
                                                        ZELLightXmlElement& element) {
    return Write3D(point, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo3DVector(const ZELMathVector& vector,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write3D(vector, name, element);
}

// Rounding to ten digits can move the length slightly off 1; ReadDirection corrects that when the
// element is read.
long ZELKelvoLightGeneratorServices::CreateKelvo3DVector(const ZELMathDirection& direction,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write3D(direction, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(const ZELMathPointf& point,
                                                        const ZELUnicodeString& name,
                                                        ZELLightXmlElement& element) {
    return Write3D(point, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo3DVector(const ZELMathVectorf& vector,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write3D(vector, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo3DVector(const ZELMathDirectionf& direction,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    return Write3D(direction, name, element);
}

// ---- Readers ----------------------------------------------------------------------------------

long ZELKelvoLightTranslatorServices::TranslateKelvo2DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPoint2D& point) {
    // "1 2 3" succeeds with x = 1 and y = 2, while "1" alone fails and leaves point unchanged. "1
    // abc" succeeds with y = 0.
    return Read2D(element, point);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo2DVector(ZELLightXmlElementItf* element,
                                                             ZELMathVector2D& vector) {
    return Read2D(element, vector);
}

// Numbers are read as doubles and then rounded to float, so one that is too large gives an
// infinity and still S_OK.
long ZELKelvoLightTranslatorServices::TranslateKelvo2DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPoint2Df& point) {
    return Read2D(element, point);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo2DVector(ZELLightXmlElementItf* element,
                                                             ZELMathVector2Df& vector) {
    return Read2D(element, vector);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPoint& point) {
    return Read3D(element, point);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                                             ZELMathVector& vector) {
    return Read3D(element, vector);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                                             ZELMathDirection& direction) {
    return ReadDirection(element, direction, nullptr);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPointf& point) {
    return Read3D(element, point);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                                             ZELMathVectorf& vector) {
    return Read3D(element, vector);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                                             ZELMathDirectionf& direction) {
    // The three numbers are stored as rounded to float, without the normalisation that the
    // ZELMathDirection overload applies.
    return Read3D(element, direction);
}

// The result and the point are the same as without a report. The report shows surplus numbers,
// counted as one at most: "1 2 3 4" gives numbers = 2 + 1 = 3.
long ZELKelvoLightTranslatorServices::TranslateKelvo2DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPoint2D& point,
                                                            ZELKelvoNumberListReport& report) {
    return Read2D(element, point, &report);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(ZELLightXmlElementItf* element,
                                                            ZELMathPoint& point,
                                                            ZELKelvoNumberListReport& report) {
    return Read3D(element, point, &report);
}

// The report describes the text, not the normalisation: "0 0 0" returns S_OK with the direction
// (1, 0, 0), and the report does not mark the replacement.
long ZELKelvoLightTranslatorServices::TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                                             ZELMathDirection& direction,
                                                             ZELKelvoNumberListReport& report) {
    return ReadDirection(element, direction, &report);
}
