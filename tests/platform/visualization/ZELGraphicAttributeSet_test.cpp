/*
 * Checks how display attributes share one 32-bit word and how a true colour is kept beside it.
 * Values are set through the setters and compared with the whole word, so a field that strays into
 * its neighbour's bits shows. Refused values must leave both the word and the stored colour alone.
 */
#include <ZELPlatform/ZELGraphicAttributeSet.h>

#include <gtest/gtest.h>

namespace {

TEST(ZELGraphicAttributeSet, PacksEachFieldAtItsBitsAndRefusesValuesThatDoNotFit) {
    ZELGraphicAttributeSet attributes;
    EXPECT_EQ(0u, attributes.GetWord());
    attributes.SetNotSelectable(true);
    attributes.SetHidden(true);
    EXPECT_EQ(S_OK, attributes.SetThicknessIndex(63));
    EXPECT_EQ(S_OK, attributes.SetLineType(5));
    EXPECT_EQ(S_OK, attributes.SetColorIndex(242));
    // Thickness takes bits 12 to 17, line type 18 to 23 and colour index 24 to 31; 63 fills its
    // six bits, so 64 would spill into the line type.
    EXPECT_EQ(0x01u | 0x08u | (63u << 12) | (5u << 18) | (242u << 24), attributes.GetWord());

    const std::uint32_t before = attributes.GetWord();
    EXPECT_EQ(E_INVALIDARG, attributes.SetThicknessIndex(64));
    EXPECT_EQ(E_INVALIDARG, attributes.SetLineType(-1));
    EXPECT_EQ(E_INVALIDARG, attributes.SetColorIndex(256));
    EXPECT_EQ(before, attributes.GetWord());

    attributes.SetHidden(false);
    EXPECT_FALSE(attributes.IsHidden());
    EXPECT_TRUE(attributes.IsNotSelectable());
    EXPECT_EQ(63, attributes.GetThicknessIndex());
    EXPECT_EQ(5, attributes.GetLineType());
    EXPECT_EQ(242, attributes.GetColorIndex());

    // Bits without a meaning here are kept as given.
    ZELGraphicAttributeSet raw(0xFFFFFFFFu);
    EXPECT_EQ(S_OK, raw.SetLineType(0));
    // Clearing the six line type bits of a full word leaves 0xFF03FFFF.
    EXPECT_EQ(0xFFFFFFFFu & ~(0x3Fu << 18), raw.GetWord());
}

TEST(ZELGraphicAttributeSet, TrueColourIsSelectedByIndex255) {
    ZELGraphicAttributeSet attributes;
    int red = -1, green = -1, blue = -1, alpha = -1;
    attributes.GetColorRGBA(&red, &green, &blue, &alpha);
    EXPECT_EQ(0, red + green + blue);
    EXPECT_EQ(255, alpha);

    EXPECT_EQ(S_OK, attributes.SetColorRGBA(1, 2, 3, 4));
    EXPECT_EQ(255, attributes.GetColorIndex());
    attributes.GetColorRGBA(&red, nullptr, nullptr, &alpha);
    EXPECT_EQ(1, red);
    EXPECT_EQ(4, alpha);

    EXPECT_EQ(E_INVALIDARG, attributes.SetColorRGBA(0, 0, 256, 0));
    // Leaving index 255 keeps the stored colour: the refused call must neither bring 255 back nor
    // replace the 2 and 3 read below.
    attributes.SetColorIndex(3);
    EXPECT_EQ(E_INVALIDARG, attributes.SetColorRGBA(-1, 0, 0, 0));
    EXPECT_EQ(3, attributes.GetColorIndex());
    attributes.GetColorRGBA(nullptr, &green, &blue, nullptr);
    EXPECT_EQ(2, green);
    EXPECT_EQ(3, blue);
}

} // namespace
