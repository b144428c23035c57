#ifndef ZELKelvoNumberText_h
#define ZELKelvoNumberText_h

// The number text of the elements: numbers in an element's text value, each formatted with one
// printf format and joined by one space (coordinates, planes, 4x3 matrices; written and read in
// geometry/ZELKelvoPoints.cpp), and the rounding to float that every float reader uses.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cfloat>
#include <cmath>
#include <limits>

struct ZELKelvoNumberListReport;

// The most numbers that one element holds (a 4x3 matrix).
constexpr int ZELKelvoMaximumNumbers = 12;

// Names element and sets its value to the count numbers (at most ZELKelvoMaximumNumbers)
// formatted with format and joined by one space. S_OK; E_FAIL for an empty name, E_INVALIDARG
// for more numbers or a wider format than an element holds (element untouched either way);
// E_OUTOFMEMORY when a number cannot be had; E_FAIL when the value cannot be set.
long ZELKelvoWriteNumberElement(const double* numbers, int count, const char* format,
                                const ZELUnicodeString& name, ZELLightXmlElement& element);

// Reads count numbers from element's value by the value-list reading rule into numbers (a
// number text that is not a number gives 0). S_OK; E_INVALIDARG for a null element; E_FAIL for
// an empty value or fewer numbers than count (numbers then unspecified).
// report, when not null, is emptied first and filled once the value is read.
long ZELKelvoReadNumberElement(ZELLightXmlElementItf* element, double* numbers, int count,
                               ZELKelvoNumberListReport* report = nullptr);

// The float nearest to value, overflowing to an infinity where IEEE rounding does; a plain cast
// of a double beyond the float range is undefined behaviour.
inline float ZELKelvoNearestFloat(double value) {
    // FLT_MAX plus half its last place: from here on the nearest float is the infinity.
    constexpr double overflow = 0x1.ffffffp127;
    if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
        const float limit =
            std::fabs(value) >= overflow ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return value < 0.0 ? -limit : limit;
    }
    return static_cast<float>(value);
}

#endif
