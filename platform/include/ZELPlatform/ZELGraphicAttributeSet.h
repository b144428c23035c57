#ifndef ZELGraphicAttributeSet_h
#define ZELGraphicAttributeSet_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELResult.h>

#include <cstdint>

/// The graphic attributes of a shown object, packed in one 32-bit word as the framework keeps
/// them, beside a true colour:
///
///   bit  0      not-selectable flag (set: the object cannot be picked)
///   bit  3      hidden flag (set: the object is not shown)
///   bits 12-17  thickness index (0 to 63, see ZELGetMMThickness)
///   bits 18-23  line type (0 to 63; 2 dotted, 3 dashed, 4 dot-dashed, 5 phantom, 6 small
///               dotted, 7 axis; the others solid)
///   bits 24-31  colour index (0 to 255; 255 selects the true colour)
///
/// The other bits are kept as given but have no meaning here. A new set is shown, selectable,
/// of index 0 in every field, with an opaque black true colour.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZELGraphicAttributeSet {
public:
    /// The colour index that selects the true colour of GetColorRGBA.
    static constexpr int TrueColorIndex = 255;

    ZELGraphicAttributeSet() noexcept = default;
    /// A set with the given packed word and an opaque black true colour.
    explicit ZELGraphicAttributeSet(std::uint32_t word) noexcept : word_(word) {}

    /// The packed word.
    std::uint32_t GetWord() const noexcept { return word_; }
    /// Replaces the packed word; the true colour is kept.
    void SetWord(std::uint32_t word) noexcept { word_ = word; }

    /// True when the not-selectable flag (bit 0) is set.
    bool IsNotSelectable() const noexcept { return (word_ & NotSelectableBit) != 0; }
    /// Sets or clears the not-selectable flag.
    void SetNotSelectable(bool notSelectable) noexcept;
    /// True when the hidden flag (bit 3) is set.
    bool IsHidden() const noexcept { return (word_ & HiddenBit) != 0; }
    /// Sets or clears the hidden flag.
    void SetHidden(bool hidden) noexcept;

    /// The thickness index, 0 to 63.
    int GetThicknessIndex() const noexcept { return GetField(ThicknessShift, 0x3F); }
    /// Sets the thickness index.
    /// @returns S_OK; E_INVALIDARG outside 0 to 63 (set unchanged).
    long SetThicknessIndex(int index) noexcept { return SetField(ThicknessShift, 0x3F, index); }
    /// The line type, 0 to 63.
    int GetLineType() const noexcept { return GetField(LineTypeShift, 0x3F); }
    /// Sets the line type.
    /// @returns S_OK; E_INVALIDARG outside 0 to 63 (set unchanged).
    long SetLineType(int lineType) noexcept { return SetField(LineTypeShift, 0x3F, lineType); }
    /// The colour index, 0 to 255.
    int GetColorIndex() const noexcept { return GetField(ColorIndexShift, 0xFF); }
    /// Sets the colour index.
    /// @returns S_OK; E_INVALIDARG outside 0 to 255 (set unchanged).
    long SetColorIndex(int index) noexcept { return SetField(ColorIndexShift, 0xFF, index); }

    /// Fills the true colour on the scale 0 to 255; a null pointer skips its component.
    void GetColorRGBA(int* red, int* green, int* blue, int* alpha) const noexcept;
    /// Sets the true colour (each component 0 to 255) and selects it with colour index 255.
    /// @returns S_OK; E_INVALIDARG for a component outside 0 to 255 (set unchanged).
    long SetColorRGBA(int red, int green, int blue, int alpha) noexcept;

private:
    static constexpr std::uint32_t NotSelectableBit = 1u << 0;
    static constexpr std::uint32_t HiddenBit = 1u << 3;
    static constexpr int ThicknessShift = 12;
    static constexpr int LineTypeShift = 18;
    static constexpr int ColorIndexShift = 24;

    int GetField(int shift, std::uint32_t mask) const noexcept {
        return static_cast<int>((word_ >> shift) & mask);
    }
    long SetField(int shift, std::uint32_t mask, int value) noexcept;

    std::uint32_t word_ = 0;
    unsigned char color_[4] = {0, 0, 0, 255}; ///< red, green, blue, alpha
};

#endif
