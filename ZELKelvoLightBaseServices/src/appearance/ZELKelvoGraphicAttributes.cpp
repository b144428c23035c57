// Graphic attributes (general, line, point, surface) written from a ZELGraphicAttributeSet, and
// the render style written from and read into a word of flags. Every enumerated text comes
// from one table, so the writers share the colour, line type and symbol rules.

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELGetMMThickness.h>
#include <ZELPlatform/ZELGraphicAttributeSet.h>

namespace {

struct RgbaColor {
    int red;
    int green;
    int blue;
    int alpha;
};

// The colours of colour indices 242 to 248; every other index below 255 is black. Alpha is 0
// for all of them: only the true colour (index 255) carries one.
constexpr int FirstNamedColorIndex = 242;
constexpr RgbaColor NamedColors[] = {
    {0, 255, 255, 0},   // 242
    {255, 0, 255, 0},   // 243
    {255, 255, 0, 0},   // 244
    {0, 0, 255, 0},     // 245
    {0, 255, 255, 0},   // 246, the same as 242
    {255, 0, 0, 0},     // 247
    {255, 255, 255, 0}, // 248
};
constexpr int NamedColorCount = static_cast<int>(sizeof NamedColors / sizeof NamedColors[0]);

// The lineType text of line types 0 to 7; every later type is solid.
const ZELUnicodeString* const LineTypeTexts[] = {&SOLID_S,        &SOLID_S,      &DOTTED_S,
                                                 &DASHED_S,       &DOT_DASHED_S, &PHANTOM_S,
                                                 &SMALL_DOTTED_S, &JIS_AXIS_S};
constexpr int LineTypeCount = static_cast<int>(sizeof LineTypeTexts / sizeof LineTypeTexts[0]);

// The symbolType text of point symbols 0 to 9; null: no attribute (so 0, 6 and 10 and above).
const ZELUnicodeString* const SymbolTexts[] = {nullptr,       &CROSS_S,      &PLUS_S, &CONCENTRIC_S,
                                               &COINCIDENT_S, &FULLCIRCLE_S, nullptr, &STAR_S,
                                               &DOT_S,        &SMALLDOT_S};
constexpr unsigned int SymbolCount = sizeof SymbolTexts / sizeof SymbolTexts[0];

// Render style flags; only the low byte of a style counts.
constexpr unsigned int StyleShading = 0x01;
constexpr unsigned int StyleEdges = 0x02;
constexpr unsigned int StyleShadingToo = 0x08;
constexpr unsigned int StyleHlr = 0x10;
constexpr unsigned int StyleWireframe = 0x80;

// The render style texts in the order the reader compares them, with the value each reads as.
struct RenderStyleText {
    const ZELUnicodeString* text;
    unsigned int style;
};
const RenderStyleText RenderStyleTexts[] = {{&HLR_S, StyleHlr},
                                            {&SHADING_S, StyleShading},
                                            {&SHADING_WITH_EDGES_S, StyleShading | StyleEdges},
                                            {&EDGES_S, StyleEdges},
                                            {&WIREFRAME_S, StyleWireframe}};
// What the reader gives for a text that is none of the five.
constexpr unsigned int UnknownRenderStyle = StyleShading | StyleEdges;

RgbaColor ColorOf(const ZELGraphicAttributeSet& attributes) {
    const int index = attributes.GetColorIndex();
    RgbaColor color{0, 0, 0, 0};
    if (index == ZELGraphicAttributeSet::TrueColorIndex) {
        attributes.GetColorRGBA(&color.red, &color.green, &color.blue, &color.alpha);
    } else if (index >= FirstNamedColorIndex && index < FirstNamedColorIndex + NamedColorCount) {
        color = NamedColors[index - FirstNamedColorIndex];
    }
    return color;
}

// Names element, adds its type and appends the "Color" child of the set's colour index, with
// alpha or without. E_FAIL, nothing appended, when the colour cannot be written.
long WriteColoredAttributes(const ZELGraphicAttributeSet& attributes, const ZELUnicodeString& type,
                            bool withAlpha, const ZELUnicodeString& name,
                            ZELLightXmlElement& element) {
    element.SetName(name);
    if (element.AddAttribute(XSI_TYPE_S, type) == 0) {
        return E_FAIL;
    }
    const RgbaColor color = ColorOf(attributes);
    ZELLightXmlElement colorElement;
    const long written =
        withAlpha ? ZELKelvoLightGeneratorServices::CreateKelvoRGBAColor(
                        color.red, color.green, color.blue, color.alpha, COLOR_S, colorElement)
                  : ZELKelvoLightGeneratorServices::CreateKelvoRGBColor(
                        color.red, color.green, color.blue, COLOR_S, colorElement);
    if (written < 0 || element.AddChild(colorElement) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoGeneralAttributes(
    const ZELGraphicAttributeSet& attributes, const ZELUnicodeString& name,
    ZELLightXmlElement& element) {
    if (!attributes.IsHidden() && !attributes.IsNotSelectable()) {
        return S_FALSE;
    }
    element.SetName(name);
    if (element.AddAttribute(XSI_TYPE_S, GENERAL_ATTRIBUTES_TYPE_S) == 0 ||
        element.AddAttribute(VISIBLE_S, attributes.IsHidden() ? FALSE_S : TRUE_S) == 0 ||
        element.AddAttribute(SELECTABLE_S, attributes.IsNotSelectable() ? FALSE_S : TRUE_S) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightGeneratorServices::CreateKelvoLineAttributes(
    const ZELGraphicAttributeSet& attributes, const ZELUnicodeString& name,
    ZELLightXmlElement& element) {
    const long written =
        WriteColoredAttributes(attributes, LINE_ATTRIBUTES_TYPE_S, false, name, element);
    if (written < 0) {
        return written;
    }
    const int lineType = attributes.GetLineType();
    ZELUnicodeString thickness;
    if (element.AddAttribute(LINE_TYPE_S,
                             lineType < LineTypeCount ? *LineTypeTexts[lineType] : SOLID_S) == 0 ||
        thickness.BuildFromNum(
            static_cast<double>(ZELGetMMThickness(attributes.GetThicknessIndex(), 1)), "%g") == 0 ||
        element.AddAttribute(THICKNESS_S, thickness) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightGeneratorServices::CreateKelvoPointAttributes(
    const ZELGraphicAttributeSet& attributes, unsigned int symbol, const ZELUnicodeString& name,
    ZELLightXmlElement& element) {
    const long written =
        WriteColoredAttributes(attributes, POINT_ATTRIBUTES_TYPE_S, true, name, element);
    if (written < 0) {
        return written;
    }
    if (symbol < SymbolCount && SymbolTexts[symbol] != nullptr &&
        element.AddAttribute(SYMBOL_TYPE_S, *SymbolTexts[symbol]) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightGeneratorServices::CreateKelvoSurfaceAttributes(
    const ZELGraphicAttributeSet& attributes, const ZELUnicodeString& name,
    ZELLightXmlElement& element) {
    return WriteColoredAttributes(attributes, SURFACE_ATTRIBUTES_TYPE_S, true, name, element);
}

long ZELKelvoLightGeneratorServices::CreateKelvoRenderStyle(unsigned int style,
                                                            const ZELUnicodeString& name,
                                                            ZELLightXmlElement& element) {
    element.SetName(name);
    const unsigned int flags = style & 0xFF;
    const ZELUnicodeString* text = &SHADING_S;
    if (flags & StyleHlr) {
        text = &HLR_S;
    } else if (flags & StyleWireframe) {
        text = &WIREFRAME_S;
    } else if (flags & StyleEdges) {
        text = (flags & (StyleShading | StyleShadingToo)) ? &SHADING_WITH_EDGES_S : &EDGES_S;
    }
    return element.SetValue(*text) != 0 ? S_OK : E_FAIL;
}

long ZELKelvoLightTranslatorServices::TranslateKelvoRenderStyle(ZELLightXmlElementItf* element,
                                                                unsigned int& style) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString& text = element->GetValue();
    style = UnknownRenderStyle;
    for (const RenderStyleText& known : RenderStyleTexts) {
        if (text == *known.text) {
            style = known.style;
            break;
        }
    }
    return S_OK;
}
