/*
 * Checks the writers that turn display attributes (visibility, colour, line type, thickness, point
 * symbol, render style) into XML elements. The tests are mainly tables: a row gives the input, one
 * writer fills a fresh element and the texts are compared, with SCOPED_TRACE naming the failing
 * row in the longer ones. Surface, line and point elements carry an xsi:type and a single Color
 * child, which ColorChild fetches and checks. Two tests go on through XML text and the reader, to
 * show what survives the trip.
 */
#include "ZELKelvoAppearanceTestSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELGraphicAttributeSet.h>

#include <gtest/gtest.h>

#include <climits>

using appearance_test::Attribute;
using appearance_test::AttributeNames;
using appearance_test::ChildrenOf;
using appearance_test::Text;
using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;

namespace {

// EXPECT is used here because a fatal ASSERT returns without a value and does not compile in a
// function that returns one.
ZELGraphicAttributeSet WithColorIndex(int index) {
    ZELGraphicAttributeSet attributes;
    EXPECT_EQ(S_OK, attributes.SetColorIndex(index));
    return attributes;
}

// The single "Color" child of a written element.
ZELLightXmlElementItf* ColorChild(const ZELLightXmlElement& element) {
    const auto children = ChildrenOf(element.GetItf());
    EXPECT_EQ(1u, children.size());
    // The failure is already recorded at this point; null lets the caller stop with ASSERT_NE
    // instead of reading past the end of the list.
    if (children.empty()) {
        return nullptr;
    }
    EXPECT_EQ("Color", Text(children[0]->GetName()));
    EXPECT_EQ("RGBAColorType", Attribute(children[0], "xsi:type"));
    return children[0];
}

// One flag is enough to write both attributes, so the property that is still on appears as "true"
// beside the "false". With neither flag set the result is S_FALSE, which counts as success under
// SUCCEEDED, so a caller has to compare with S_OK to learn whether there is an element to add.
TEST(ZELKelvoGeneralAttributes, WritesVisibilityAndSelectabilityOnlyWhenOneIsOff) {
    const struct {
        bool hidden;
        bool notSelectable;
        const char* visible;
        const char* selectable;
    } cases[] = {{true, false, "false", "true"},
                 {false, true, "true", "false"},
                 {true, true, "false", "false"}};
    for (const auto& c : cases) {
        ZELGraphicAttributeSet attributes;
        attributes.SetHidden(c.hidden);
        attributes.SetNotSelectable(c.notSelectable);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK,
                  Gen::CreateKelvoGeneralAttributes(attributes, GENERAL_ATTRIBUTES_S, element));
        const ZELLightXmlElementItf* node = element.GetItf();
        EXPECT_EQ("GeneralAttributes", Text(node->GetName()));
        EXPECT_EQ((std::vector<std::string>{"xsi:type", "visible", "selectable"}),
                  AttributeNames(node));
        EXPECT_EQ("GeneralAttributesType", Attribute(node, "xsi:type"));
        EXPECT_EQ(c.visible, Attribute(node, "visible"));
        EXPECT_EQ(c.selectable, Attribute(node, "selectable"));
    }

    // Shown and selectable: nothing to say, not even the name. Other bits do not count.
    ZELGraphicAttributeSet plain(0xFFFFFFF6u);
    // 0xFFFFFFF6 has bits 0 and 3 clear and the other 30 set, so the result shows that none of
    // those 30 is taken for hidden or not selectable.
    ZELLightXmlElement element;
    EXPECT_EQ(S_FALSE, Gen::CreateKelvoGeneralAttributes(plain, GENERAL_ATTRIBUTES_S, element));
    EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
    EXPECT_EQ(0, element.GetItf()->GetAttributeCount());
}

// Indices 242 to 248 are looked up one by one, with 242 and 246 giving the same colour; the tested
// indices below and above them give black. Index 255 belongs to the next test, as it marks a true
// colour. An indexed colour gets the alpha "0".
TEST(ZELKelvoSurfaceAttributes, MapsEveryColorIndexByTheTable) {
    const struct {
        int index;
        const char* red;
        const char* green;
        const char* blue;
    } cases[] = {{0, "0", "0", "0"},   {100, "0", "0", "0"}, {241, "0", "0", "0"},
                 {242, "0", "1", "1"}, {243, "1", "0", "1"}, {244, "1", "1", "0"},
                 {245, "0", "0", "1"}, {246, "0", "1", "1"}, {247, "1", "0", "0"},
                 {248, "1", "1", "1"}, {249, "0", "0", "0"}, {254, "0", "0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoSurfaceAttributes(WithColorIndex(c.index),
                                                          SURFACE_ATTRIBUTES_S, element));
        EXPECT_EQ("SurfaceAttributes", Text(element.GetItf()->GetName()));
        EXPECT_EQ((std::vector<std::string>{"xsi:type"}), AttributeNames(element.GetItf()));
        EXPECT_EQ("SurfaceAttributesType", Attribute(element.GetItf(), "xsi:type"));
        const ZELLightXmlElementItf* color = ColorChild(element);
        ASSERT_NE(nullptr, color);
        EXPECT_EQ(c.red, Attribute(color, "red"));
        EXPECT_EQ(c.green, Attribute(color, "green"));
        EXPECT_EQ(c.blue, Attribute(color, "blue"));
        EXPECT_EQ("0", Attribute(color, "alpha"));
    }
}

TEST(ZELKelvoSurfaceAttributes, TakesTheTrueColorAtIndex255AndReadsBackThroughXml) {
    ZELGraphicAttributeSet attributes;
    ASSERT_EQ(S_OK, attributes.SetColorRGBA(255, 128, 1, 64));
    // SetColorRGBA moves the index to 255, the value that makes the writer take the stored
    // components instead of the table.
    ASSERT_EQ(255, attributes.GetColorIndex());
    ZELLightXmlElement root;
    ZELLightXmlElement surface;
    root.SetName("Root");
    // The child is linked before it is filled; what the writer puts into surface afterwards still
    // shows up under root.
    root.AddChild(surface);
    ASSERT_EQ(S_OK, Gen::CreateKelvoSurfaceAttributes(attributes, SURFACE_ATTRIBUTES_S, surface));

    const ZELLightXmlElement parsed = appearance_test::ThroughXmlText(root);
    const auto surfaces = ChildrenOf(parsed.GetItf());
    ASSERT_EQ(1u, surfaces.size());
    const auto colors = ChildrenOf(surfaces[0]);
    ASSERT_EQ(1u, colors.size());
    int red = 0, green = 0, blue = 0, alpha = 0;
    // The components come back whole although the texts are rounded: 64 / 255 = 0.25098 is written
    // as 0.251, and 0.251 * 255 = 64.005 rounds to 64.
    ASSERT_EQ(S_OK, Tr::TranslateKelvoRGBAColor(colors[0], red, green, blue, alpha));
    EXPECT_EQ(255, red);
    EXPECT_EQ(128, green);
    EXPECT_EQ(1, blue);
    EXPECT_EQ(64, alpha);
}

// Types 2 to 7 have texts of their own; 0, 1 and the tested values 8 and 63 become SOLID, so a
// type past the table is not an error. Thickness behaves alike at its ends: index 0 gives the text
// of index 1, and 63 that of index 9.
TEST(ZELKelvoLineAttributes, WritesRgbColorLineTypeAndThickness) {
    const struct {
        int lineType;
        const char* text;
    } lineTypes[] = {{0, "SOLID"},      {1, "SOLID"},   {2, "DOTTED"},       {3, "DASHED"},
                     {4, "DOT-DASHED"}, {5, "PHANTOM"}, {6, "SMALL-DOTTED"}, {7, "JIS-AXIS"},
                     {8, "SOLID"},      {63, "SOLID"}};
    for (const auto& c : lineTypes) {
        SCOPED_TRACE(c.lineType);
        ZELGraphicAttributeSet attributes = WithColorIndex(245);
        ASSERT_EQ(S_OK, attributes.SetLineType(c.lineType));
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoLineAttributes(attributes, LINE_ATTRIBUTES_S, element));
        EXPECT_EQ((std::vector<std::string>{"xsi:type", "lineType", "thickness"}),
                  AttributeNames(element.GetItf()));
        EXPECT_EQ("LineAttributesType", Attribute(element.GetItf(), "xsi:type"));
        EXPECT_EQ(c.text, Attribute(element.GetItf(), "lineType"));
    }

    const struct {
        int index;
        const char* text;
    } thicknesses[] = {{0, "0.13"}, {1, "0.13"}, {4, "0.35"}, {7, "1"}, {9, "2"}, {63, "2"}};
    for (const auto& c : thicknesses) {
        SCOPED_TRACE(c.index);
        ZELGraphicAttributeSet attributes;
        ASSERT_EQ(S_OK, attributes.SetThicknessIndex(c.index));
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoLineAttributes(attributes, LINE_ATTRIBUTES_S, element));
        EXPECT_EQ(c.text, Attribute(element.GetItf(), "thickness"));
    }

    // The line colour has no alpha, even for a true colour that has one.
    ZELGraphicAttributeSet attributes;
    attributes.SetColorRGBA(0, 255, 0, 128);
    ZELLightXmlElement element;
    ASSERT_EQ(S_OK, Gen::CreateKelvoLineAttributes(attributes, LINE_ATTRIBUTES_S, element));
    // The Color child still has the type RGBAColorType, which ColorChild checks, even though its
    // alpha attribute is missing.
    const ZELLightXmlElementItf* color = ColorChild(element);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ((std::vector<std::string>{"xsi:type", "red", "green", "blue"}),
              AttributeNames(color));
    EXPECT_EQ("1", Attribute(color, "green"));
}

// Symbols 0, 6, 10 and UINT_MAX have no text, and 6 is a gap inside the range, not its end. Such a
// symbol still gives S_OK with the colour written; symbolType is left out instead of being added
// empty, which HasAttribute tells apart.
TEST(ZELKelvoPointAttributes, WritesTheSymbolTextOnlyForSymbolsThatHaveOne) {
    const struct {
        unsigned int symbol;
        const char* text; // null: no symbolType
    } cases[] = {{0, nullptr},      {1, "CROSS"},      {2, "PLUS"},   {3, "CONCENTRIC"},
                 {4, "COINCIDENT"}, {5, "FULLCIRCLE"}, {6, nullptr},  {7, "STAR"},
                 {8, "DOT"},        {9, "SMALLDOT"},   {10, nullptr}, {UINT_MAX, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoPointAttributes(WithColorIndex(247), c.symbol,
                                                        POINT_ATTRIBUTES_S, element));
        EXPECT_EQ("PointAttributesType", Attribute(element.GetItf(), "xsi:type"));
        if (c.text == nullptr) {
            EXPECT_FALSE(element.GetItf()->HasAttribute(SYMBOL_TYPE_S));
        } else {
            EXPECT_EQ(c.text, Attribute(element.GetItf(), "symbolType"));
        }
        const ZELLightXmlElementItf* color = ColorChild(element);
        ASSERT_NE(nullptr, color);
        EXPECT_EQ("1", Attribute(color, "red"));
        EXPECT_EQ("0", Attribute(color, "alpha"));
    }
}

// The low byte alone counts, so 0x112 is treated as 0x12. In it 0x10 wins first (0x90 gives HLR),
// then 0x80 (0x82 gives WIREFRAME). After these, 0x02 gives SHADING_WITH_EDGES together with 0x01
// or 0x08, and EDGES without them; the rest, 0 included, is SHADING. Reading gives one fixed value
// per text, so 0x0A comes back as 3.
TEST(ZELKelvoRenderStyle, WritesTheTextOfTheLowByteByPrecedence) {
    const struct {
        unsigned int style;
        const char* text;
        unsigned int readBack;
    } cases[] = {{0x00, "SHADING", 1},
                 {0x01, "SHADING", 1},
                 {0x09, "SHADING", 1},
                 {0x12, "HLR", 16},
                 {0x90, "HLR", 16},
                 {0x82, "WIREFRAME", 128},
                 {0x80, "WIREFRAME", 128},
                 {0x0A, "SHADING_WITH_EDGES", 3},
                 {0x03, "SHADING_WITH_EDGES", 3},
                 {0x02, "EDGES", 2},
                 {0x100, "SHADING", 1},
                 {0x112, "HLR", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoRenderStyle(c.style, "RenderStyle", element));
        EXPECT_EQ("RenderStyle", Text(element.GetItf()->GetName()));
        EXPECT_EQ(c.text, Text(element.GetItf()->GetValue()));
        EXPECT_EQ(0, element.GetItf()->GetAttributeCount());

        const ZELLightXmlElement parsed = appearance_test::ThroughXmlText(element);
        unsigned int style = 0xDEAD;
        ASSERT_EQ(S_OK, Tr::TranslateKelvoRenderStyle(parsed.GetItf(), style));
        EXPECT_EQ(c.readBack, style);
    }
}

// Texts are compared exactly, including case and trailing space. An unknown or empty text does not
// fail but gives 3, the value of SHADING_WITH_EDGES, so the caller cannot tell the two apart. A
// null element does fail, and leaves the output at 77.
TEST(ZELKelvoRenderStyle, ReadsAnyOtherTextAsShadingWithEdges) {
    for (const char* text : {"", "shading", "HLR ", "OTHER"}) {
        SCOPED_TRACE(text);
        ZELLightXmlElement element;
        element.SetName("RenderStyle");
        element.SetValue(text);
        unsigned int style = 0;
        ASSERT_EQ(S_OK, Tr::TranslateKelvoRenderStyle(element.GetItf(), style));
        EXPECT_EQ(3u, style);
    }
    unsigned int style = 77;
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoRenderStyle(nullptr, style));
    EXPECT_EQ(77u, style);
}

} // namespace
