// Light source elements: directional, point and spot lights with their colours, location and
// attenuation.

#include "scene/ZELKelvoSceneElements.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELMathVectorf.h>

namespace {

// What the element holds beyond the common part (colours and active), by kind of light.
struct LightKindForm {
    const ZELUnicodeString* type; // the xsi:type text
    bool position;                // a Position child
    bool direction;               // a Direction child
    bool outerAngle;              // the outerAngle attribute
    bool attenuations;            // the three attenuation attributes
};

const LightKindForm directionalForm = {&DIRECTIONAL_LIGHT_SOURCE_TYPE_S, false, true, false, false};
const LightKindForm pointForm = {&POINT_LIGHT_SOURCE_TYPE_S, true, false, false, true};
const LightKindForm spotForm = {&SPOT_LIGHT_SOURCE_TYPE_S, true, true, true, true};

// The form of a light, or null when it has none: a positional light whose outer angle is above
// 180 (or not a number), or a type that is no kind of light, writes only the common part.
const LightKindForm* FormOf(const ZEL3DLightSourceRep& light, float outerAngle) {
    if (light.GetType() == ZELDirectionalLight) {
        return &directionalForm;
    }
    if (light.GetType() == ZELPositionalLight) {
        if (outerAngle < ZEL3DLightSourceRep::PointLightAngle) {
            return &spotForm;
        }
        if (outerAngle == ZEL3DLightSourceRep::PointLightAngle) {
            return &pointForm;
        }
    }
    return nullptr;
}

// The colour children in the order in which they are written, with their index in the
// light's colour triples.
struct ColorChild {
    const ZELUnicodeString* name;
    int index;
};
const ColorChild colorChildren[] = {{&AMBIENT_S, 0}, {&DIFFUSE_S, 1}, {&SPECULAR_S, 2}};

// The colour triple that a child called name holds, or -1 when the name is no colour's.
int ColorIndexOf(const ZELUnicodeString& name) {
    for (const ColorChild& color : colorChildren) {
        if (name == *color.name) {
            return color.index;
        }
    }
    return -1;
}

// The attenuation attributes in the order in which they are written.
const ZELUnicodeString* const attenuationNames[] = {&CONSTANTE_ATTENUATION_S, &LINEAR_ATTENUATION_S,
                                                    &QUADRATIC_ATTENUATION_S};

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoLightSource(ZEL3DLightSourceRep* light,
                                                            const ZELUnicodeString& name,
                                                            ZELLightXmlElement& element) {
    if (light == nullptr) {
        return E_INVALIDARG;
    }
    element.SetName(name);
    float colors[3][3];
    light->GetColorParameters(colors[0], colors[1], colors[2]);
    for (const ColorChild& color : colorChildren) {
        const float* rgb = colors[color.index];
        ZELLightXmlElement child;
        if (CreateKelvoRGBColor(rgb[0], rgb[1], rgb[2], *color.name, child) != S_OK ||
            element.AddChild(child) == 0) {
            return E_FAIL;
        }
    }
    if (element.AddAttribute(ACTIVE_S, light->isOn != 0 ? TRUE_S : FALSE_S) == 0) {
        return E_FAIL;
    }

    float outerAngle = 0.0f;
    float exponent = 0.0f;
    light->GetSpotLightParameters(outerAngle, exponent);
    const LightKindForm* form = FormOf(*light, outerAngle);
    if (form == nullptr) {
        return S_OK;
    }
    if (element.AddAttribute(XSI_TYPE_S, *form->type) == 0) {
        return E_FAIL;
    }
    ZELMathPointf position;
    ZELMathDirectionf direction;
    light->GetLocationParameters(position, direction);
    if (form->position &&
        !ZELKelvoAppendCoordinateChild(position.x, position.y, position.z, POSITION_S, element)) {
        return E_FAIL;
    }
    if (form->direction && !ZELKelvoAppendCoordinateChild(direction.x, direction.y, direction.z,
                                                          DIRECTION_S, element)) {
        return E_FAIL;
    }
    // A number text that cannot be had is empty; the attribute is then refused.
    const auto addNumber = [&](const ZELUnicodeString& attribute, float value) {
        const ZELUnicodeString text = ZELKelvoSceneNumberText(value);
        return !text.IsEmpty() && element.AddAttribute(attribute, text) != 0;
    };
    if (form->outerAngle && !addNumber(OUTER_ANGLE_S, outerAngle)) {
        return E_FAIL;
    }
    if (form->attenuations) {
        float attenuations[3];
        light->GetAttenuationParameters(attenuations[0], attenuations[1], attenuations[2]);
        for (int i = 0; i < 3; ++i) {
            if (!addNumber(*attenuationNames[i], attenuations[i])) {
                return E_FAIL;
            }
        }
    }
    return S_OK;
}

long ZELKelvoLightTranslatorServices::TranslateKelvoLightSource(ZELLightXmlElementItf* element,
                                                                ZEL3DLightSourceRep** light) {
    if (element == nullptr || light == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString& typeText = element->GetAttribute(XSI_TYPE_S);
    const bool isPoint = typeText == POINT_LIGHT_SOURCE_TYPE_S;
    const bool isSpot = typeText == SPOT_LIGHT_SOURCE_TYPE_S;

    ZEL3DLightSourceRep* created = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    *light = created;
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    const bool positional = isPoint || isSpot;
    created->SetType(positional ? ZELPositionalLight : ZELDirectionalLight);

    ZELMathPointf position(0.0f, 0.0f, 0.0f);
    ZELMathVectorf direction(1.0f, 0.0f, 0.0f);
    float colors[3][3] = {};
    ZELXmlPosition at = element->GetFirstChildPosition();
    while (at != 0) {
        const ZELXmlPosition before = at;
        ZELLightXmlElementItf* child = element->GetNextChild(at);
        if (child == nullptr) {
            // A child that cannot be had is passed over; when the scan cannot move past it,
            // the scan ends there instead of asking for it again and again.
            if (at == before) {
                break;
            }
            continue;
        }
        const ZELUnicodeString& childName = child->GetName();
        long read = S_OK;
        const int colorIndex = ColorIndexOf(childName);
        if (colorIndex >= 0) {
            float* rgb = colors[colorIndex];
            read = TranslateKelvoRGBColor(child, rgb[0], rgb[1], rgb[2]);
        } else if (childName == POSITION_S) {
            if (positional) {
                read = TranslateKelvo3DPoint(child, position);
            }
        } else if (childName == DIRECTION_S) {
            read = TranslateKelvo3DVector(child, direction);
        }
        if (read < 0) {
            return E_FAIL;
        }
    }
    created->SetColorParameters(colors[0], colors[1], colors[2]);
    created->isOn = element->GetAttribute(ACTIVE_S) == TRUE_S ? 1 : 0;

    if (positional) {
        // An attenuation or angle that is missing or not a number keeps the new light's own
        // value (attenuations 1, 0, 0 and the angle 180), never a neighbour's.
        float attenuations[3];
        created->GetAttenuationParameters(attenuations[0], attenuations[1], attenuations[2]);
        for (int i = 0; i < 3; ++i) {
            attenuations[i] =
                ZELKelvoSceneNumber(element->GetAttribute(*attenuationNames[i]), attenuations[i]);
        }
        created->SetAttenuationParameters(attenuations[0], attenuations[1], attenuations[2]);
        if (isSpot) {
            float outerAngle = 0.0f;
            float exponent = 0.0f;
            created->GetSpotLightParameters(outerAngle, exponent);
            created->SetSpotLightParameters(
                ZELKelvoSceneNumber(element->GetAttribute(OUTER_ANGLE_S), outerAngle), 0.0f);
        }
    }
    created->SetLocationParameters(position, ZELMathDirectionf(direction));
    return S_OK;
}
