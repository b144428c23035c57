#ifndef ZEL3DViewpoint_h
#define ZEL3DViewpoint_h

/// @file

#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// How a 3D viewpoint projects the scene. The underlying type is int so that any number a host
/// stores is a value of the type; only 0 and 1 are projections.
enum ZELProjectionType : int {
    ZELParallelProjection = 0, ///< parallel rays: the visible height follows the zoom
    ZELPerspectiveProjection =
        1 ///< rays through the eye: the visible cone follows the field of view
};

/// A camera on a 3D scene: the eye position (origin), the line of sight, the up direction, the
/// target point it looks at, the field of view (perspective) or the zoom (parallel), and the near
/// and far plane distances. A value object: copy it freely.
///
/// A new viewpoint is perspective with the eye at (0, 0, 0), the sight (0, 0, -1), the up
/// direction (0, 1, 0), the target (0, 0, -1), the field of view 45, the zoom 1, the near plane
/// 0.1 and the far plane 1000. Values are stored as given: the directions are not made unit, the
/// target need not lie on the line of sight, and the field of view is kept in whatever unit the
/// host uses (degrees by the framework's habit), never converted.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZEL3DViewpoint {
public:
    /// A perspective viewpoint with the defaults above.
    ZEL3DViewpoint() noexcept;

    /// The projection type.
    ZELProjectionType GetProjectionType() const noexcept { return projectionType_; }
    /// Sets the projection type; any value is kept as given.
    void SetProjectionType(ZELProjectionType type) noexcept { projectionType_ = type; }

    /// The eye position.
    const ZELMathPointf& GetOrigin() const noexcept { return origin_; }
    /// Sets the eye position.
    void SetOrigin(const ZELMathPointf& origin) noexcept { origin_ = origin; }

    /// The line-of-sight direction.
    const ZELMathDirectionf& GetSight() const noexcept { return sight_; }
    /// Sets the line-of-sight direction.
    void SetSight(const ZELMathDirectionf& sight) noexcept { sight_ = sight; }

    /// The up direction.
    const ZELMathDirectionf& GetUpDirection() const noexcept { return up_; }
    /// Sets the up direction.
    void SetUpDirection(const ZELMathDirectionf& up) noexcept { up_ = up; }

    /// The target point.
    ZELMathPointf GetTarget() const noexcept { return target_; }
    /// Sets the target point.
    void SetTarget(const ZELMathPointf& target) noexcept { target_ = target; }

    /// The perspective angle.
    float GetFieldOfView() const noexcept { return fieldOfView_; }
    /// Sets the perspective angle.
    void SetFieldOfView(const float& fieldOfView) noexcept { fieldOfView_ = fieldOfView; }

    /// The zoom factor of a parallel projection.
    float GetZoom() const noexcept { return zoom_; }
    /// Sets the zoom factor.
    void SetZoom(const float& zoom) noexcept { zoom_ = zoom; }

    /// The distance from the eye to the near clipping plane.
    float GetNearPlane() const noexcept { return nearPlane_; }
    /// Sets the near plane distance.
    void SetNearPlane(const float& distance) noexcept { nearPlane_ = distance; }
    /// The distance from the eye to the far clipping plane.
    float GetFarPlane() const noexcept { return farPlane_; }
    /// Sets the far plane distance.
    void SetFarPlane(const float& distance) noexcept { farPlane_ = distance; }

private:
    ZELProjectionType projectionType_;
    ZELMathPointf origin_;
    ZELMathDirectionf sight_;
    ZELMathDirectionf up_;
    ZELMathPointf target_;
    float fieldOfView_;
    float zoom_;
    float nearPlane_;
    float farPlane_;
};

#endif
