// The colour element: xsi:type "RGBAColorType" and one attribute per component on the scale 0
// to 1. The four writers and the four readers each go through one function over the
// components, so integer and floating, RGB and RGBA forms keep one behaviour.

#include "core/ZELKelvoNumberText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>

#include <climits>
#include <cmath>

namespace {

// At most four significant digits per component.
constexpr const char* ComponentFormat = "%.4g";

// The component names in the order in which they are written and read.
const ZELUnicodeString* const ComponentNames[4] = {&RED_S, &GREEN_S, &BLUE_S, &ALPHA_S};

// An integer component on the scale 0 to 255, divided in single precision as the format has it
// (so 128 is written 0.502, and every integer 0 to 255 reads back unchanged).
double FromIntegerScale(int component) {
    return static_cast<double>(static_cast<float>(component) / 255.0f);
}

// The integer on the scale 0 to 255: the product truncated toward zero, plus 1 when what was
// cut off is more than a half (so an exact half rounds down). A product beyond the int range
// saturates to INT_MIN or INT_MAX, and a NaN gives 0, where a plain cast would be undefined.
int ToIntegerScale(double component) {
    const double product = component * 255.0;
    if (std::isnan(product)) {
        return 0;
    }
    double rounded = std::trunc(product);
    if (product - rounded > 0.5) {
        rounded += 1.0;
    }
    if (rounded >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (rounded <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(rounded);
}

// Names element, adds xsi:type and then the count components (red, green, blue, alpha) in
// order. A refused component stops the writing with E_FAIL, the attributes before it kept.
long WriteColor(const double* components, int count, const ZELUnicodeString& name,
                ZELLightXmlElement& element) {
    element.SetName(name); // an empty name is the caller's choice: the element stays unnamed
    if (element.AddAttribute(XSI_TYPE_S, RGBA_COLOR_TYPE_S) == 0) {
        return E_FAIL;
    }
    ZELUnicodeString text;
    for (int index = 0; index < count; ++index) {
        if (text.BuildFromNum(components[index], ComponentFormat) == 0 ||
            element.AddAttribute(*ComponentNames[index], text) == 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Reads red, green and blue, then alpha when alpha is not null, through convert, storing each
// component at once. A missing or empty red, green or blue gives E_FAIL, the components before
// it stored; a missing or empty alpha gives fullAlpha. A text that is not a number reads as 0.
template <typename Component, typename Convert>
long ReadColor(ZELLightXmlElementItf* element, Component& red, Component& green, Component& blue,
               Component* alpha, Component fullAlpha, Convert convert) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    Component* const components[4] = {&red, &green, &blue, alpha};
    const int count = alpha != nullptr ? 4 : 3;
    for (int index = 0; index < count; ++index) {
        const ZELUnicodeString& text = element->GetAttribute(*ComponentNames[index]);
        if (text.GetLengthInByte() == 0) {
            if (index == 3) {
                *alpha = fullAlpha;
                break;
            }
            return E_FAIL;
        }
        double number = 0.0;
        text.ConvertToNum(&number, "%le");
        *components[index] = convert(number);
    }
    return S_OK;
}

long ReadIntegerColor(ZELLightXmlElementItf* element, int& red, int& green, int& blue, int* alpha) {
    return ReadColor(element, red, green, blue, alpha, 255, ToIntegerScale);
}

long ReadFloatColor(ZELLightXmlElementItf* element, float& red, float& green, float& blue,
                    float* alpha) {
    return ReadColor(element, red, green, blue, alpha, 1.0f, ZELKelvoNearestFloat);
}

} // namespace

// ---- Writers ----------------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::CreateKelvoRGBAColor(int red, int green, int blue, int alpha,
                                                          const ZELUnicodeString& name,
                                                          ZELLightXmlElement& element) {
    // -1 in red, green or blue is a marker that documents carry as -1 itself; alpha has none.
    const auto colorComponent = [](int component) {
        return component == -1 ? -1.0 : FromIntegerScale(component);
    };
    const double components[4] = {colorComponent(red), colorComponent(green), colorComponent(blue),
                                  FromIntegerScale(alpha)};
    return WriteColor(components, 4, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvoRGBAColor(float red, float green, float blue,
                                                          float alpha, const ZELUnicodeString& name,
                                                          ZELLightXmlElement& element) {
    if (name.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    const double components[4] = {static_cast<double>(red), static_cast<double>(green),
                                  static_cast<double>(blue), static_cast<double>(alpha)};
    return WriteColor(components, 4, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvoRGBColor(int red, int green, int blue,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    const double components[3] = {FromIntegerScale(red), FromIntegerScale(green),
                                  FromIntegerScale(blue)};
    return WriteColor(components, 3, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvoRGBColor(float red, float green, float blue,
                                                         const ZELUnicodeString& name,
                                                         ZELLightXmlElement& element) {
    const double components[3] = {static_cast<double>(red), static_cast<double>(green),
                                  static_cast<double>(blue)};
    return WriteColor(components, 3, name, element);
}

// ---- Readers ----------------------------------------------------------------------------------

long ZELKelvoLightTranslatorServices::TranslateKelvoRGBAColor(ZELLightXmlElementItf* element,
                                                              int& red, int& green, int& blue,
                                                              int& alpha) {
    return ReadIntegerColor(element, red, green, blue, &alpha);
}

long ZELKelvoLightTranslatorServices::TranslateKelvoRGBAColor(ZELLightXmlElementItf* element,
                                                              float& red, float& green, float& blue,
                                                              float& alpha) {
    return ReadFloatColor(element, red, green, blue, &alpha);
}

long ZELKelvoLightTranslatorServices::TranslateKelvoRGBColor(ZELLightXmlElementItf* element,
                                                             int& red, int& green, int& blue) {
    return ReadIntegerColor(element, red, green, blue, nullptr);
}

long ZELKelvoLightTranslatorServices::TranslateKelvoRGBColor(ZELLightXmlElementItf* element,
                                                             float& red, float& green,
                                                             float& blue) {
    return ReadFloatColor(element, red, green, blue, nullptr);
}
