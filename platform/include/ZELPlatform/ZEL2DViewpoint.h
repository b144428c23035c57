#ifndef ZEL2DViewpoint_h
#define ZEL2DViewpoint_h

/// @file

#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// A camera on a 2D view: the origin it looks at and a zoom factor (2 shows things twice as
/// large). A new viewpoint has the origin (0, 0) and the zoom 1. A value object: copy it freely.
/// Values are stored as given (a zoom of 0 or an infinite zoom included).
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZEL2DViewpoint {
public:
    /// The origin (0, 0) with the zoom 1.
    ZEL2DViewpoint() noexcept;

    /// The zoom factor.
    float GetZoom() const noexcept { return zoom_; }
    /// Sets the zoom factor.
    void SetZoom(const float& zoom) noexcept { zoom_ = zoom; }

    /// The origin.
    ZELMathPoint2Df GetOrigin() const noexcept { return origin_; }
    /// Sets the origin.
    void SetOrigin(const ZELMathPoint2Df& origin) noexcept { origin_ = origin; }

private:
    ZELMathPoint2Df origin_;
    float zoom_;
};

#endif
