// One representation document as one glTF mesh: coordinates with their directions as POINTS,
// axis systems as LINES triads, planes as LINES squares, coloured by the graphic attributes.

#include "KelvoGltfModel.h"
#include "KelvoReportText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Reader = ZELKelvoLightTranslatorServices;

// These are the values glTF itself assigns to a primitive's mode. In mode 1 every two vertices
// form a separate segment, with no strip or loop, so the triads and squares below are pushed as
// pairs of end points.
constexpr int MODE_POINTS = 0;
constexpr int MODE_LINES = 1;

// A colour and what glTF cannot say about the look (line type, thickness, point symbol).
struct Look {
    // The grey stays in force when the document gives no colour; its alpha of 1 keeps the material
    // opaque.
    float rgba[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    std::vector<std::pair<std::string, std::string>> extras;
};

// What a representation document holds, gathered before anything goes into the model.
struct Gathered {
    // These two run in step: ReadGeometry pushes to both at once, so entry i of one belongs to
    // entry i of the other. glTF requires the attributes of a primitive to have equal counts,
    // which is why points without a direction need a list and a primitive of their own.
    std::vector<float> positions, normals; // points that came with a direction
    std::vector<float> barePositions;      // points without one
    std::vector<ZELMathAxis> axes;
    std::vector<ZELMathPlane> planes;
    // The lines look colours the planes' squares only; the triads carry their own vertex colours.
    Look points, lines;
    std::vector<std::pair<std::string, std::string>> general; // visible, selectable
    // The bounds start inverted, so the first Extend sets both to that point, and low above high
    // means that nothing has been added yet.
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void Extend(double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    // The length of the triads' axes and half the side of the planes' squares: a tenth of the
    // document's extent, so that they stay in scale with what they annotate.
    double FeatureSize() const {
        // A document with planes only gets here, since planes do not call Extend.
        if (!(low[0] <= high[0])) {
            return 1.0;
        }
        const double dx = high[0] - low[0], dy = high[1] - low[1], dz = high[2] - low[2];
        const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Points at (0, 0, 0) and (30, 40, 0) have a diagonal of 50, giving triad arms of 5 and
        // squares 10 wide. A single point has a diagonal of 0 and falls back to 1, or its triad
        // would shrink to nothing.
        return diagonal > 0 ? diagonal / 10 : 1.0;
    }
};

void Push(std::vector<float>& values, const KelvoGltfVec& v) {
    values.push_back(static_cast<float>(v.x));
    values.push_back(static_cast<float>(v.y));
    values.push_back(static_cast<float>(v.z));
}

// Positions of the model are in the format's frame and unit: the root node turns and scales them.
KelvoGltfVec Vec(const ZELMathPoint& p) {
    return {p.x, p.y, p.z};
}

std::string Line(ZELLightXmlElementItf* element, const std::string& what) {
    return std::to_string(element->GetLine()) + ": " + what;
}

// Fills gathered from the document and touches the model only through Unmapped. That is what lets
// the caller undo a failed read by restoring the counts alone. It holds references, so the model
// and the reason string must outlive it.
class RepresentationReader {
public:
    RepresentationReader(KelvoGltfModel& model, std::string& reason)
        : model_(model), reason_(reason) {}

    // Sections may come in any order, and several of the same kind add to the same lists. The
    // first failure ends the walk with gathered partly filled, so its contents are to be used only
    // after true.
    bool Read(ZELLightXmlElementItf* root) {
        ZELXmlPosition position = root->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = root->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            if (name == GEOMETRIC_REPRESENTATION_SET_S) {
                if (!ReadGeometry(child)) {
                    return false;
                }
            } else if (name == GRAPHIC_PROPERTIES_S) {
                if (!ReadProperties(child)) {
                    return false;
                }
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
        return true;
    }

    Gathered gathered;

private:
    // Returns false in every case, so that a caller can record the reason and stop in one
    // statement.
    bool Fail(ZELLightXmlElementItf* element, const char* reader, long result) {
        reason_ = Line(element, std::string("/") + element->GetName().ConvertToChar() + ": " +
                                    reader + " failed (" + KelvoResultName(result) + ")");
        return false;
    }

    bool ReadGeometry(ZELLightXmlElementItf* set) {
        // A direction belongs to the position before it, which is therefore held back until the
        // next one is known. For position A, position B, direction d: A goes to barePositions when
        // B arrives, then B and d go to positions and normals. The state is local to one set, so a
        // pair cannot span two sets.
        bool pending = false; // a position waits for its direction
        ZELMathPoint last;
        ZELXmlPosition position = set->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = set->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            if (name == POSITION_S) {
                ZELMathPoint point;
                const long result = Reader::TranslateKelvo3DPoint(child, point);
                if (result < 0) {
                    return Fail(child, "TranslateKelvo3DPoint", result);
                }
                // The held position got no direction; it must be stored before last is
                // overwritten, or the point would be lost.
                if (pending) {
                    Push(gathered.barePositions, Vec(last));
                }
                last = point;
                pending = true;
                gathered.Extend(point.x, point.y, point.z);
            } else if (name == DIRECTION_S) {
                ZELMathDirection direction;
                const long result = Reader::TranslateKelvo3DVector(child, direction);
                if (result < 0) {
                    return Fail(child, "TranslateKelvo3DVector", result);
                }
                const double length =
                    std::sqrt(direction.x * direction.x + direction.y * direction.y +
                              direction.z * direction.z);
                // Written as a negation so that a length that is not a number is refused too, and
                // the division below never yields an unusable normal.
                if (!pending || !(length > 0)) {
                    // A direction of no point, or of no length, has no NORMAL form.
                    model_.Unmapped(pending ? "Direction of length 0"
                                            : "Direction without a Position before it");
                    // A position that was waiting still waits: a later direction may pair with it,
                    // otherwise it is stored without one.
                    continue;
                }
                Push(gathered.positions, Vec(last));
                // glTF wants normals of unit length: (0, 3, 4) has length 5 and is stored as (0,
                // 0.6, 0.8).
                Push(gathered.normals,
                     {direction.x / length, direction.y / length, direction.z / length});
                // The position is used up, so a second direction straight after this one is
                // counted as unmapped.
                pending = false;
            } else if (name == RELATIVE_POSITION_S) {
                ZELMathAxis axis;
                const long result = Reader::TranslateKelvo4x3Matrix(child, axis);
                if (result < 0) {
                    return Fail(child, "TranslateKelvo4x3Matrix", result);
                }
                const ZELMathPoint& o = axis.GetOrigin();
                // Only the origin counts towards the extent; the arms cannot, as their length is
                // derived from it.
                gathered.Extend(o.x, o.y, o.z);
                gathered.axes.push_back(axis);
            } else if (name == "Plane") {
                ZELMathPlane plane;
                const long result = Reader::TranslateKelvoPlane(child, plane);
                if (result < 0) {
                    return Fail(child, "TranslateKelvoPlane", result);
                }
                gathered.planes.push_back(plane);
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
        // The last position of the set has no successor to push it out.
        if (pending) {
            Push(gathered.barePositions, Vec(last));
        }
        return true;
    }

    bool ReadColor(ZELLightXmlElementItf* attributes, Look& look) {
        ZELLightXmlElementItf* color = nullptr;
        if (Reader::GetChildNodeFromName(attributes, COLOR_S, &color) != S_OK || color == nullptr) {
            return true; // no colour: the default look
        }
        float* c = look.rgba;
        // The components land directly in the look and may lie outside 0 to 1 here; FlatMaterial
        // clamps them.
        const long result = Reader::TranslateKelvoRGBAColor(color, c[0], c[1], c[2], c[3]);
        if (result < 0) {
            return Fail(color, "TranslateKelvoRGBAColor", result);
        }
        return true;
    }

    // An absent attribute leaves no entry at all, so the extras tell it apart from one that is
    // present but empty.
    static void Keep(ZELLightXmlElementItf* element, const ZELUnicodeString& attribute,
                     std::vector<std::pair<std::string, std::string>>& extras) {
        if (element->HasAttribute(attribute)) {
            extras.emplace_back(attribute.ConvertToChar(),
                                element->GetAttribute(attribute).ConvertToChar());
        }
    }

    // General attributes end up in the extras of the mesh, while those of lines and points go with
    // the material made from their look.
    bool ReadProperties(ZELLightXmlElementItf* properties) {
        ZELXmlPosition position = properties->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = properties->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            if (name == GENERAL_ATTRIBUTES_S) {
                Keep(child, VISIBLE_S, gathered.general);
                Keep(child, SELECTABLE_S, gathered.general);
            } else if (name == LINE_ATTRIBUTES_S) {
                if (!ReadColor(child, gathered.lines)) {
                    return false;
                }
                Keep(child, LINE_TYPE_S, gathered.lines.extras);
                Keep(child, THICKNESS_S, gathered.lines.extras);
            } else if (name == POINT_ATTRIBUTES_S) {
                if (!ReadColor(child, gathered.points)) {
                    return false;
                }
                Keep(child, SYMBOL_TYPE_S, gathered.points.extras);
            } else if (name == SURFACE_ATTRIBUTES_S) {
                model_.Unmapped("SurfaceAttributes (no surface to colour)");
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
        return true;
    }

    KelvoGltfModel& model_;
    std::string& reason_;
};

// An unlit material of one colour, for points and lines, which have no surface to shade.
int FlatMaterial(KelvoGltfModel& model, const char* name, const Look& look) {
    // AddMaterial shares materials whose text is equal, so the members are written in a fixed
    // order: the same name, colour and extras give the same index, across documents as well.
    KelvoGltfJson material;
    material.BeginObject();
    material.Key("name").String(name);
    material.Key("pbrMetallicRoughness").BeginObject();
    float rgba[4];
    for (int i = 0; i < 4; ++i) {
        rgba[i] = std::clamp(look.rgba[i], 0.0f, 1.0f);
    }
    material.Key("baseColorFactor").Numbers(rgba, 4);
    // glTF takes a missing metallicFactor as 1, which would look dark in a viewer that does not
    // know the unlit extension.
    material.Key("metallicFactor").Number(0.0);
    material.EndObject();
    // Without this member the mode is OPAQUE and viewers ignore the alpha: a colour with alpha 0.5
    // would be drawn solid.
    if (rgba[3] < 1) {
        material.Key("alphaMode").String("BLEND");
    }
    material.Key("extensions").BeginObject();
    // The extension has no members; the presence of the empty object is what switches shading off.
    material.Key("KHR_materials_unlit").BeginObject();
    material.EndObject();
    material.EndObject();
    if (!look.extras.empty()) {
        material.Key("extras").BeginObject();
        for (const auto& [key, value] : look.extras) {
            material.Key(key).String(value);
        }
        material.EndObject();
    }
    material.EndObject();
    model.Uses("KHR_materials_unlit");
    return model.AddMaterial(material.Text());
}

// Writes one object into the primitives array, which the caller must have open. The count is how
// the caller learns at the end whether the mesh has any primitive.
void Primitive(KelvoGltfJson& mesh, int& count, int mode, int material,
               const std::vector<std::pair<const char*, int>>& attributes) {
    ++count;
    mesh.BeginObject();
    mesh.Key("attributes").BeginObject();
    for (const auto& [name, accessor] : attributes) {
        mesh.Key(name).Integer(accessor);
    }
    mesh.EndObject();
    mesh.Key("mode").Integer(mode);
    mesh.Key("material").Integer(material);
    mesh.EndObject();
}

// Two unit vectors that span the plane perpendicular to n.
void Span(const KelvoGltfVec& n, KelvoGltfVec& u, KelvoGltfVec& v) {
    // n must be of unit length. The helper axis is chosen so that it is never nearly parallel to
    // n, which keeps the cross product well away from length 0. For n = (0, 0, 1) the helper is
    // (1, 0, 0), giving u = (0, 1, 0) and v = (-1, 0, 0).
    const KelvoGltfVec a = std::fabs(n.x) < 0.9 ? KelvoGltfVec{1, 0, 0} : KelvoGltfVec{0, 1, 0};
    u = {n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
    const double length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / length, u.y / length, u.z / length};
    // No division is needed here: n and u are perpendicular and of length 1, so their cross
    // product is too.
    v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
}

} // namespace

int KelvoGltfAddRepresentation(ZELLightXmlElementItf* root, ZELLightXmlElementItf* reference,
                               KelvoGltfModel& model, std::string& reason) {
    // Unmapped kinds are counted as they are met; a damaged document takes its counts back.
    const std::map<std::string, unsigned long long> countsBefore = model.UnmappedKinds();
    RepresentationReader reader(model, reason);
    if (!reader.Read(root)) {
        model.RestoreUnmapped(countsBefore);
        return -1;
    }
    const Gathered& g = reader.gathered;
    // The size depends on the whole extent, so it can be taken only after the read is complete.
    const double size = g.FeatureSize();

    KelvoGltfJson mesh;
    mesh.BeginObject();
    mesh.Key("name").String(reference->GetAttribute(NAME_S).ConvertToChar());
    mesh.Key("primitives").BeginArray();
    int primitives = 0;
    model.BeginVertices();
    // The -1 is never written: both primitives that would use it are skipped in that case, and no
    // unused material is added.
    const int pointMaterial = g.positions.empty() && g.barePositions.empty()
                                  ? -1
                                  : FlatMaterial(model, "Points", g.points);
    if (!g.positions.empty()) {
        const int positions = model.AddVec3(g.positions, true);
        const int normals = model.AddVec3(g.normals, false);
        Primitive(mesh, primitives, MODE_POINTS, pointMaterial,
                  {{"POSITION", positions}, {"NORMAL", normals}});
    }
    if (!g.barePositions.empty()) {
        const int positions = model.AddVec3(g.barePositions, true);
        Primitive(mesh, primitives, MODE_POINTS, pointMaterial, {{"POSITION", positions}});
    }
    // The triads' primitive is written only after EndVertices, because its colours need another
    // buffer view; these variables carry its parts until then.
    int triadPositions = -1, triadMaterial = -1;
    std::vector<unsigned char> triadColors;
    if (!g.axes.empty()) {
        // Each axis of a triad in the usual colours: first red, second green, third blue.
        std::vector<float> positions;
        for (const ZELMathAxis& axis : g.axes) {
            const KelvoGltfVec o = Vec(axis.GetOrigin());
            const ZELMathVector* directions[3] = {
                &axis.GetFirstDirection(), &axis.GetSecondDirection(), &axis.GetThirdDirection()};
            for (int i = 0; i < 3; ++i) {
                const ZELMathVector& d = *directions[i];
                const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // Directions of different lengths are all drawn size long: (0, 2, 0) with size 5
                // gets scale 2.5. One of length 0 collapses onto the origin but keeps its two
                // vertices, so positions and colours stay in step.
                const double scale = length > 0 ? size / length : 0;
                Push(positions, o);
                Push(positions, {o.x + d.x * scale, o.y + d.y * scale, o.z + d.z * scale});
                // One colour for each end of the arm: a triad has 6 vertices and 24 colour bytes.
                for (int end = 0; end < 2; ++end) {
                    const unsigned char rgba[4] = {static_cast<unsigned char>(i == 0 ? 255 : 0),
                                                   static_cast<unsigned char>(i == 1 ? 255 : 0),
                                                   static_cast<unsigned char>(i == 2 ? 255 : 0),
                                                   255};
                    triadColors.insert(triadColors.end(), rgba, rgba + 4);
                }
            }
        }
        Look white;
        // Viewers multiply the vertex colour by the base colour, so anything but white would tint
        // the red, green and blue.
        white.rgba[0] = white.rgba[1] = white.rgba[2] = 1;
        const int material = FlatMaterial(model, "Axis systems", white);
        triadPositions = model.AddVec3(positions, true);
        triadMaterial = material;
    }
    if (!g.planes.empty()) {
        // A square about the point of the plane nearest the document's origin.
        std::vector<float> positions;
        for (const ZELMathPlane& plane : g.planes) {
            ZELMathVector normal;
            ZELMathPoint origin;
            plane.GetNormal(normal);
            plane.GetOrigin(origin);
            const double length =
                std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            if (!(length > 0)) {
                model.Unmapped("Plane without a normal");
                continue;
            }
            const KelvoGltfVec n{normal.x / length, normal.y / length, normal.z / length};
            // The signed distance of the plane from the document's origin, along n. A plane
            // through (7, 3, 5) with normal (0, 0, 2) has n = (0, 0, 1) and distance 5, so its
            // square is centred on (0, 0, 5).
            const double along = origin.x * n.x + origin.y * n.y + origin.z * n.z;
            const KelvoGltfVec c{n.x * along, n.y * along, n.z * along};
            KelvoGltfVec u, v;
            Span(n, u, v);
            // The first corner is repeated as the fifth so that i + end closes the square on its
            // last edge; four edges make 8 vertices.
            const double corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
            for (int i = 0; i < 4; ++i) {
                for (int end = 0; end < 2; ++end) {
                    const double a = corners[i + end][0] * size, b = corners[i + end][1] * size;
                    Push(positions, {c.x + u.x * a + v.x * b, c.y + u.y * a + v.y * b,
                                     c.z + u.z * a + v.z * b});
                }
            }
        }
        // Every plane may have been skipped for want of a normal, and glTF does not allow an
        // accessor with no elements.
        if (!positions.empty()) {
            const int material = FlatMaterial(model, "Planes", g.lines);
            const int position = model.AddVec3(positions, true);
            Primitive(mesh, primitives, MODE_LINES, material, {{"POSITION", position}});
        }
    }
    model.EndVertices();
    if (triadPositions >= 0) {
        // The colours are bytes, in a view of their own: the vertex view holds floats only.
        const int color = model.AddColors(triadColors);
        Primitive(mesh, primitives, MODE_LINES, triadMaterial,
                  {{"POSITION", triadPositions}, {"COLOR_0", color}});
    }
    mesh.EndArray();
    mesh.Key("extras").BeginObject();
    KelvoGltfAttributes(mesh, reference);
    for (const auto& [key, value] : g.general) {
        mesh.Key(key).String(value);
    }
    mesh.EndObject();
    mesh.EndObject();
    // Without a primitive no accessor or material was added either, so the model needs no undoing.
    // The unmapped counts stay, unlike after a damaged document.
    if (primitives == 0) {
        // glTF wants at least one primitive a mesh: an empty representation has no mesh.
        model.Unmapped("Representation without geometry");
        return -2;
    }
    return model.AddMesh(mesh.Text());
}
