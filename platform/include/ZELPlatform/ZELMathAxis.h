#ifndef ZELMathAxis_h
#define ZELMathAxis_h

/// @file

#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// An axis system: an origin and three directions. The directions are kept as given (not made
/// unit or orthogonal), but they always span space. The default axis is the canonical one at the
/// origin: (1, 0, 0), (0, 1, 0), (0, 0, 1).
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZELMathAxis {
public:
    /// The canonical axis at the origin.
    ZELMathAxis() noexcept;

    /// The origin.
    const ZELMathPoint& GetOrigin() const noexcept { return origin_; }
    /// The first direction.
    const ZELMathVector& GetFirstDirection() const noexcept { return first_; }
    /// The second direction.
    const ZELMathVector& GetSecondDirection() const noexcept { return second_; }
    /// The third direction.
    const ZELMathVector& GetThirdDirection() const noexcept { return third_; }

    /// Replaces the origin.
    void SetOrigin(const ZELMathPoint& origin) noexcept;
    /// Replaces the three directions.
    /// @returns 1; 0, axis unchanged, when they do not span space (one of them zero, all three in
    /// one
    ///     plane, or a NaN or infinite coordinate).
    unsigned char SetDirections(const ZELMathVector& first, const ZELMathVector& second,
                                const ZELMathVector& third) noexcept;

private:
    ZELMathPoint origin_;
    ZELMathVector first_;
    ZELMathVector second_;
    ZELMathVector third_;
};

#endif
