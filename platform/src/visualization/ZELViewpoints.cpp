/*
 * Gives new viewpoints their starting values; the 3D one is a perspective view along negative z
 * with y up.
 */
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DViewpoint.h>

ZEL2DViewpoint::ZEL2DViewpoint() noexcept : origin_(0.0f, 0.0f), zoom_(1.0f) {}

ZEL3DViewpoint::ZEL3DViewpoint() noexcept
    : projectionType_(ZELPerspectiveProjection), origin_(0.0f, 0.0f, 0.0f),
      sight_(0.0f, 0.0f, -1.0f), up_(0.0f, 1.0f, 0.0f), target_(0.0f, 0.0f, -1.0f),
      fieldOfView_(45.0f), zoom_(1.0f), nearPlane_(0.1f), farPlane_(1000.0f) {}
