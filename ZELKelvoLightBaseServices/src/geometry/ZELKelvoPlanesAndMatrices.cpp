// The 4x3 matrix element (an axis system or an affine transformation, twelve numbers) and the
// plane element (its equation, four numbers), written and read by the coordinate element's
// number-text rules.

#include "core/ZELKelvoNumberText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMath3x3Matrix.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELMathVector.h>

namespace {

// An axis keeps ten significant digits, a transformation fifteen; a plane ten.
constexpr const char* AxisFormat = "%.10g";
constexpr const char* TransformationFormat = "%.15g";
constexpr const char* PlaneFormat = "%.10g";

void StoreVector(const ZELMathVector& vector, double* numbers) {
    numbers[0] = vector.x;
    numbers[1] = vector.y;
    numbers[2] = vector.z;
}

ZELMathVector VectorAt(const double* numbers) {
    return ZELMathVector(numbers[0], numbers[1], numbers[2]);
}

// The nine numbers of matrix, column by column, replaced first by the nearest isometry when the
// matrix is none: the element only ever holds an isometry.
void StoreIsometryColumns(const ZELMath3x3Matrix& matrix, double* numbers) {
    ZELMath3x3Matrix written = matrix;
    if (!matrix.IsIsometry()) {
        matrix.MakeIsometry(written);
    }
    ZELMathVector column;
    written.GetFirstColumn(column);
    StoreVector(column, numbers);
    written.GetSecondColumn(column);
    StoreVector(column, numbers + 3);
    written.GetThirdColumn(column);
    StoreVector(column, numbers + 6);
}

} // namespace

// ---- Writers ----------------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::CreateKelvo4x3Matrix(const ZELMathAxis& axis,
                                                          const ZELUnicodeString& name,
                                                          ZELLightXmlElement& element) {
    const ZELMathPoint& origin = axis.GetOrigin();
    double numbers[12] = {origin.x, origin.y, origin.z};
    StoreIsometryColumns(ZELMath3x3Matrix(axis.GetFirstDirection(), axis.GetSecondDirection(),
                                          axis.GetThirdDirection()),
                         numbers + 3);
    return ZELKelvoWriteNumberElement(numbers, 12, AxisFormat, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvo4x3Matrix(
    const ZELMathTransformation& transformation, const ZELUnicodeString& name,
    ZELLightXmlElement& element) {
    ZELMath3x3Matrix matrix;
    ZELMathVector translation;
    transformation.GetMatrix(matrix);
    transformation.GetVector(translation);
    double numbers[12];
    StoreIsometryColumns(matrix, numbers);
    StoreVector(translation, numbers + 9);
    return ZELKelvoWriteNumberElement(numbers, 12, TransformationFormat, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvoPlane(const ZELMathPlane& plane,
                                                      const ZELUnicodeString& name,
                                                      ZELLightXmlElement& element) {
    ZELMathVector normal;
    ZELMathPoint origin;
    plane.GetNormal(normal);
    plane.GetOrigin(origin);
    // The sum is negated as a whole (not summed from negated products), so a plane through the
    // origin has the offset -0, written "-0".
    const double offset = -((origin.x * normal.x + origin.y * normal.y) + origin.z * normal.z);
    const double numbers[4] = {normal.x, normal.y, normal.z, offset};
    return ZELKelvoWriteNumberElement(numbers, 4, PlaneFormat, name, element);
}

// ---- Readers ----------------------------------------------------------------------------------

namespace {

long ReadAxis(ZELLightXmlElementItf* element, ZELMathAxis& axis, ZELKelvoNumberListReport* report) {
    double numbers[12];
    const long result = ZELKelvoReadNumberElement(element, numbers, 12, report);
    if (result != S_OK) {
        return result;
    }
    axis.SetOrigin(ZELMathPoint(numbers[0], numbers[1], numbers[2]));
    // Directions that do not span space are refused by the axis, which then keeps its own.
    axis.SetDirections(VectorAt(numbers + 3), VectorAt(numbers + 6), VectorAt(numbers + 9));
    return S_OK;
}

long ReadTransformation(ZELLightXmlElementItf* element, ZELMathTransformation& transformation,
                        ZELKelvoNumberListReport* report) {
    double numbers[12];
    const long result = ZELKelvoReadNumberElement(element, numbers, 12, report);
    if (result != S_OK) {
        return result;
    }
    ZELMath3x3Matrix matrix;
    matrix.SetFirstColumn(VectorAt(numbers));
    matrix.SetSecondColumn(VectorAt(numbers + 3));
    matrix.SetThirdColumn(VectorAt(numbers + 6));
    transformation.SetMatrix(matrix);
    transformation.SetVector(VectorAt(numbers + 9));
    return S_OK;
}

long ReadPlane(ZELLightXmlElementItf* element, ZELMathPlane& plane,
               ZELKelvoNumberListReport* report) {
    double numbers[4];
    const long result = ZELKelvoReadNumberElement(element, numbers, 4, report);
    if (result != S_OK) {
        return result;
    }
    const double a = numbers[0];
    const double b = numbers[1];
    const double c = numbers[2];
    const double d = numbers[3];
    if (a == 0.0 && b == 0.0 && c == 0.0) {
        return E_FAIL; // a zero normal is no plane
    }
    ZELMathPoint origin;
    if (c != 0.0) {                                // a NaN counts as not 0
        origin = ZELMathPoint(0.0, 0.0, -(d / c)); // where the plane meets the z axis
    } else {
        // The plane is parallel to the z axis: take its point nearest the origin, -d n / |n|^2.
        const double factor = -d / (a * a + b * b);
        origin = ZELMathPoint(a * factor, b * factor, 0.0);
    }
    plane = ZELMathPlane(origin, ZELMathVector(a, b, c));
    return S_OK;
}

} // namespace

long ZELKelvoLightTranslatorServices::TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element,
                                                              ZELMathAxis& axis) {
    return ReadAxis(element, axis, nullptr);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo4x3Matrix(
    ZELLightXmlElementItf* element, ZELMathTransformation& transformation) {
    return ReadTransformation(element, transformation, nullptr);
}

long ZELKelvoLightTranslatorServices::TranslateKelvoPlane(ZELLightXmlElementItf* element,
                                                          ZELMathPlane& plane) {
    return ReadPlane(element, plane, nullptr);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element,
                                                              ZELMathAxis& axis,
                                                              ZELKelvoNumberListReport& report) {
    return ReadAxis(element, axis, &report);
}

long ZELKelvoLightTranslatorServices::TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element,
                                                              ZELMathTransformation& transformation,
                                                              ZELKelvoNumberListReport& report) {
    return ReadTransformation(element, transformation, &report);
}

long ZELKelvoLightTranslatorServices::TranslateKelvoPlane(ZELLightXmlElementItf* element,
                                                          ZELMathPlane& plane,
                                                          ZELKelvoNumberListReport& report) {
    return ReadPlane(element, plane, &report);
}
