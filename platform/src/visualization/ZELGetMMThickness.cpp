/*
 * Turns a pen thickness index into millimetres through a fixed table, with index and scale clamped
 * into range.
 */
#include <ZELPlatform/ZELGetMMThickness.h>

namespace {

// Pen widths in millimetres of thickness indices 1 to 9.
constexpr float kPenWidths[] = {0.13f, 0.18f, 0.25f, 0.35f, 0.5f, 0.7f, 1.0f, 1.4f, 2.0f};
constexpr int kPenWidthCount = static_cast<int>(sizeof kPenWidths / sizeof kPenWidths[0]);

} // namespace

// Index 12 with scale 0 counts as index 9 and scale 1, giving 2.0.
float ZELGetMMThickness(int index, int scale) {
    const int clamped = index < 1 ? 1 : (index > kPenWidthCount ? kPenWidthCount : index);
    return kPenWidths[clamped - 1] * static_cast<float>(scale < 1 ? 1 : scale);
}
