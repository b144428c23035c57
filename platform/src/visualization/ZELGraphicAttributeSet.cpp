/*
 * Keeps flags and small numeric fields packed in one word, beside a separate four-component color.
 * Each setter changes its own bits and preserves the rest.
 */
#include <ZELPlatform/ZELGraphicAttributeSet.h>

void ZELGraphicAttributeSet::SetNotSelectable(bool notSelectable) noexcept {
    word_ = notSelectable ? (word_ | NotSelectableBit) : (word_ & ~NotSelectableBit);
}

void ZELGraphicAttributeSet::SetHidden(bool hidden) noexcept {
    word_ = hidden ? (word_ | HiddenBit) : (word_ & ~HiddenBit);
}

// The mask is unshifted, so it is also the largest value allowed. With shift 8, mask 0xFF and
// value 5, bits 8 to 15 are cleared and 0x500 is put in.
long ZELGraphicAttributeSet::SetField(int shift, std::uint32_t mask, int value) noexcept {
    if (value < 0 || static_cast<std::uint32_t>(value) > mask) {
        return E_INVALIDARG;
    }
    word_ = (word_ & ~(mask << shift)) | (static_cast<std::uint32_t>(value) << shift);
    return S_OK;
}

void ZELGraphicAttributeSet::GetColorRGBA(int* red, int* green, int* blue,
                                          int* alpha) const noexcept {
    int* const targets[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
        if (targets[i] != nullptr) {
            *targets[i] = color_[i];
        }
    }
}

// All components are checked before any is stored, so a refused color leaves the old one whole.
long ZELGraphicAttributeSet::SetColorRGBA(int red, int green, int blue, int alpha) noexcept {
    const int components[4] = {red, green, blue, alpha};
    for (int component : components) {
        if (component < 0 || component > 255) {
            return E_INVALIDARG;
        }
    }
    for (int i = 0; i < 4; ++i) {
        color_[i] = static_cast<unsigned char>(components[i]);
    }
    return SetColorIndex(TrueColorIndex);
}
