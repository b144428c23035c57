// 2D and 3D viewpoint elements: a camera as attributes and coordinate children.

#include "scene/ZELKelvoSceneElements.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELMathPointf.h>

namespace {

// The element stores the reciprocal of the zoom, computed on the widened zoom; a zoom of 0 has
// no reciprocal and is stored as a visualized height of 1.
ZELUnicodeString VisualizedHeightText(float zoom) {
    if (zoom == 0.0f) {
        return ZELUnicodeString("1.0");
    }
    return ZELKelvoSceneNumberText(1.0 / static_cast<double>(zoom));
}

// The zoom of a visualized height, divided in single precision as the element's readers always
// have (a height of 0 gives an infinite zoom).
float ZoomOfVisualizedHeight(float visualizedHeight) {
    return 1.0f / visualizedHeight;
}

// Adds the attribute with a number's text, which is empty only when it could not be had.
// Returns false when the attribute is not written.
bool AddNumberAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                        const ZELUnicodeString& text) {
    return !text.IsEmpty() && element.AddAttribute(name, text) != 0;
}

} // namespace

// ---- 2D viewpoint -----------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::CreateKelvo2DViewpoint(const ZEL2DViewpoint& viewpoint,
                                                            const ZELUnicodeString& name,
                                                            ZELLightXmlElement& element) {
    if (name.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    element.SetName(name);
    if (!AddNumberAttribute(element, VISUALIZED_HEIGHT_S,
                            VisualizedHeightText(viewpoint.GetZoom()))) {
        return E_FAIL;
    }
    ZELLightXmlElement position;
    if (CreateKelvo2DPoint(viewpoint.GetOrigin(), POSITION_S, position) != S_OK ||
        element.AddChild(position) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightTranslatorServices::TranslateKelvo2DViewpoint(ZELLightXmlElementItf* element,
                                                                ZEL2DViewpoint& viewpoint) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    // A Position child whose text cannot be read leaves the origin as it was.
    ZELMathPoint2Df origin(0.0f, 0.0f);
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = element->GetNextChild(position);
        if (child == nullptr) {
            return E_FAIL;
        }
        if (child->GetName() == POSITION_S) {
            TranslateKelvo2DPoint(child, origin);
        }
    }
    viewpoint.SetOrigin(origin);

    const ZELUnicodeString& visualizedHeight = element->GetAttribute(VISUALIZED_HEIGHT_S);
    if (visualizedHeight.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    viewpoint.SetZoom(ZoomOfVisualizedHeight(ZELKelvoSceneNumber(visualizedHeight, 0.0f)));
    return S_OK;
}

// ---- 3D viewpoint -----------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::CreateKelvo3DViewpoint(const ZEL3DViewpoint& viewpoint,
                                                            const ZELUnicodeString& name,
                                                            ZELLightXmlElement& element) {
    if (name.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    element.SetName(name);
    const ZELProjectionType projection = viewpoint.GetProjectionType();
    if ((projection == ZELPerspectiveProjection &&
         element.AddAttribute(XSI_TYPE_S, PERSPECTIVE_VIEWPOINT_TYPE_S) == 0) ||
        (projection == ZELParallelProjection &&
         element.AddAttribute(XSI_TYPE_S, PARALLEL_VIEWPOINT_TYPE_S) == 0)) {
        return E_FAIL;
    }

    const ZELMathPointf& eye = viewpoint.GetOrigin();
    const ZELMathDirectionf& sight = viewpoint.GetSight();
    const ZELMathDirectionf& up = viewpoint.GetUpDirection();
    const ZELMathDirectionf right(sight ^ up);

    bool added = false;
    if (projection == ZELPerspectiveProjection) {
        added = AddNumberAttribute(element, FIELD_OF_VIEW_S,
                                   ZELKelvoSceneNumberText(viewpoint.GetFieldOfView()));
    } else if (projection == ZELParallelProjection) {
        added = AddNumberAttribute(element, VISUALIZED_HEIGHT_S,
                                   VisualizedHeightText(viewpoint.GetZoom()));
    }
    if (!added) {
        return E_FAIL;
    }
    const float targetDistance = viewpoint.GetTarget().DistanceTo(eye);
    if (!AddNumberAttribute(element, TARGET_DISTANCE_S, ZELKelvoSceneNumberText(targetDistance)) ||
        !AddNumberAttribute(element, NEAR_PLANE_DISTANCE_S,
                            ZELKelvoSceneNumberText(viewpoint.GetNearPlane())) ||
        !AddNumberAttribute(element, FAR_PLANE_DISTANCE_S,
                            ZELKelvoSceneNumberText(viewpoint.GetFarPlane()))) {
        return E_FAIL;
    }

    // The cross product gives -0 for some zero coordinates (0 * -1 - 0 * 0); adding 0 makes
    // them the "0" that the direction is.
    if (!ZELKelvoAppendCoordinateChild(eye.x, eye.y, eye.z, POSITION_S, element) ||
        !ZELKelvoAppendCoordinateChild(sight.x, sight.y, sight.z, SIGHT_S, element) ||
        !ZELKelvoAppendCoordinateChild(right.x + 0.0f, right.y + 0.0f, right.z + 0.0f, RIGHT_S,
                                       element) ||
        !ZELKelvoAppendCoordinateChild(up.x, up.y, up.z, UP_S, element)) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightTranslatorServices::TranslateKelvo3DViewpoint(ZELLightXmlElementItf* element,
                                                                ZEL3DViewpoint& viewpoint) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
    if (type == PERSPECTIVE_VIEWPOINT_TYPE_S) {
        viewpoint.SetProjectionType(ZELPerspectiveProjection);
    } else if (type == PARALLEL_VIEWPOINT_TYPE_S) {
        viewpoint.SetProjectionType(ZELParallelProjection);
    } else {
        // Missing, empty, CustomViewpoint3DType or anything else: no element form we can read.
        return E_FAIL;
    }

    // Children whose text cannot be read leave these starting values as they are.
    ZELMathPointf eye(0.0f, 0.0f, 0.0f);
    ZELMathDirectionf sight;
    ZELMathDirectionf up;
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = element->GetNextChild(position);
        if (child == nullptr) {
            return E_FAIL;
        }
        const ZELUnicodeString& childName = child->GetName();
        if (childName == POSITION_S) {
            TranslateKelvo3DPoint(child, eye);
        } else if (childName == SIGHT_S) {
            TranslateKelvo3DVector(child, sight);
        } else if (childName == UP_S) {
            TranslateKelvo3DVector(child, up);
        }
    }

    const ZELUnicodeString& targetDistanceText = element->GetAttribute(TARGET_DISTANCE_S);
    if (targetDistanceText.GetLengthInChar() == 0) {
        return E_FAIL;
    }
    const float targetDistance = ZELKelvoSceneNumber(targetDistanceText, 0.0f);
    viewpoint.SetOrigin(eye);
    viewpoint.SetSight(sight);
    viewpoint.SetUpDirection(up);
    // The sight is kept as read, but the target is put at targetDistance from the eye along its
    // unit direction: a hand-written sight of another length would otherwise move the target
    // off the distance the element gives.
    viewpoint.SetTarget(eye + ZELMathDirectionf(sight.GetVector()) * targetDistance);

    if (viewpoint.GetProjectionType() == ZELPerspectiveProjection) {
        const ZELUnicodeString& fieldOfView = element->GetAttribute(FIELD_OF_VIEW_S);
        if (fieldOfView.GetLengthInChar() == 0) {
            return E_FAIL;
        }
        viewpoint.SetFieldOfView(ZELKelvoSceneNumber(fieldOfView, 0.0f));
    } else {
        const ZELUnicodeString& visualizedHeightText = element->GetAttribute(VISUALIZED_HEIGHT_S);
        if (visualizedHeightText.GetLengthInChar() == 0) {
            return E_FAIL;
        }
        // A height of 0 has no zoom: the viewpoint keeps its own (a NaN is not 0 and is used).
        const float visualizedHeight = ZELKelvoSceneNumber(visualizedHeightText, 0.0f);
        if (visualizedHeight != 0.0f) {
            viewpoint.SetZoom(ZoomOfVisualizedHeight(visualizedHeight));
        }
    }

    // The clipping planes are optional; a viewpoint keeps its own where the element gives none
    // or gives a text that is not a number.
    viewpoint.SetNearPlane(ZELKelvoSceneNumber(element->GetAttribute(NEAR_PLANE_DISTANCE_S),
                                               viewpoint.GetNearPlane()));
    viewpoint.SetFarPlane(
        ZELKelvoSceneNumber(element->GetAttribute(FAR_PLANE_DISTANCE_S), viewpoint.GetFarPlane()));
    return S_OK;
}
