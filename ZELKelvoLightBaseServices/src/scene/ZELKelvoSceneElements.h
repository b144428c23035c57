#ifndef ZELKelvoSceneElements_h
#define ZELKelvoSceneElements_h

// What the scene elements (viewpoints and light sources) share: single-precision attribute
// numbers written with ten significant digits and read back to the nearest float, and
// coordinate children.

#include "core/ZELKelvoNumberText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELUnicodeString.h>

// The "%.10g" text of value (floats are widened to double, so every float reads back to itself).
inline ZELUnicodeString ZELKelvoSceneNumberText(double value) {
    ZELUnicodeString text;
    text.BuildFromNum(value, "%.10g");
    return text;
}

// The number that text starts with, read as "%le" and rounded to the nearest float; fallback
// when the text is empty or does not start with a number.
inline float ZELKelvoSceneNumber(const ZELUnicodeString& text, float fallback) {
    double number = 0.0;
    if (text.ConvertToNum(&number, "%le") == 0) {
        return fallback;
    }
    return ZELKelvoNearestFloat(number);
}

// Appends to element a single-precision 3D coordinate child called name holding (x, y, z); the
// position, sight, right, up and direction children all take this one form. Returns false when
// the child cannot be written.
inline bool ZELKelvoAppendCoordinateChild(float x, float y, float z, const ZELUnicodeString& name,
                                          ZELLightXmlElement& element) {
    ZELLightXmlElement child;
    return ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(ZELMathPointf(x, y, z), name,
                                                              child) == S_OK &&
           element.AddChild(child) != 0;
}

#endif
