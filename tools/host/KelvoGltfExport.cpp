// The export of an archive to glTF: the product structure as nodes, the session's lights and the
// default view, then each representation document in turn as a mesh; the asset is assembled
// once everything is read.

#include "KelvoGltfExport.h"

#include "KelvoArchiveReader.h"
#include "KelvoFiles.h"
#include "KelvoGltfJson.h"
#include "KelvoGltfModel.h"
#include "KelvoReportText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELMath3x3Matrix.h>
#include <ZELPlatform/ZELMathTransformation.h>

#include <ZELPlatform/ZELLightXmlFileOutputStream.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

using Reader = ZELKelvoLightTranslatorServices;

constexpr double PI = 3.14159265358979323846;

// A node as it will stand in glTF's nodes array, kept in memory until Assemble writes it. The
// numbers are indices, not pointers: mesh, camera and light count in the model's arrays, children
// in nodes_. A negative index means the node has none, and WriteNode then leaves the key out.
struct Node {
    std::string name;
    std::vector<double> matrix; // 16 numbers, column-major; empty for the identity
    int mesh = -1, camera = -1, light = -1;
    std::vector<int> children;
    std::string extras; // JSON object text, or empty
};

// A vector of zero length comes back as exact zeros, and so does one whose length is NaN, since
// the comparison is false for it. LookMatrix relies on this: it tests for exact zeros to learn
// that a direction is missing.
KelvoGltfVec Normalised(const KelvoGltfVec& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? KelvoGltfVec{v.x / length, v.y / length, v.z / length}
                      : KelvoGltfVec{0, 0, 0};
}

// Right-handed, so Cross of X and Y is +Z. The order of the arguments sets the sign, and
// LookMatrix needs up before z and z before x.
KelvoGltfVec Cross(const KelvoGltfVec& a, const KelvoGltfVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The matrix of a node at position whose local -Z looks along sight with local +Y towards up,
// as glTF places cameras and lights. An up along the sight, or none, takes another.
std::vector<double> LookMatrix(const KelvoGltfVec& position, const KelvoGltfVec& sight,
                               const KelvoGltfVec& up) {
    // Local +Z is the reverse of the sight, because the node looks along its local -Z.
    KelvoGltfVec z = Normalised({-sight.x, -sight.y, -sight.z});
    if (z.x == 0 && z.y == 0 && z.z == 0) {
        // With no usable sight the node keeps the default orientation and looks down -Z.
        z = {0, 0, 1};
    }
    KelvoGltfVec x = Normalised(Cross(up, z));
    // The product vanishes when up is missing or parallel to z. The substitute axis is Y unless z
    // lies close to Y. For sight {0, -1, 0} and up {0, 1, 0}, z is {0, 1, 0}, so {1, 0, 0} is
    // taken; x becomes {0, 0, 1} and y {1, 0, 0}.
    if (x.x == 0 && x.y == 0 && x.z == 0) {
        x = Normalised(
            Cross(std::fabs(z.y) < 0.9 ? KelvoGltfVec{0, 1, 0} : KelvoGltfVec{1, 0, 0}, z));
    }
    // z and x are unit vectors at right angles, so their product has length 1 already and needs no
    // normalising.
    const KelvoGltfVec y = Cross(z, x);
    return {x.x, x.y, x.z, 0, y.x,        y.y,        y.z,        0,
            z.x, z.y, z.z, 0, position.x, position.y, position.z, 1};
}

KelvoGltfVec Vec(const ZELMathPointf& p) {
    return {p.x, p.y, p.z};
}

// Good for a single Run: the fields fill up as the archive is read and are not reset. The reading
// steps gather elements by id, MakeNodes joins them into a tree, and Assemble turns nodes and
// model into JSON.
class Exporter {
public:
    // The options are kept by reference, so the caller's object has to outlive the exporter. The
    // unit goes to the model at once and is read back from there through MetresPerUnit.
    Exporter(const KelvoGltfOptions& options) : options_(options), model_(options.metresPerUnit) {}

    // Reads everything and makes json and bin; binUri names the buffer's file ("" inside a
    // .glb). Returns 0, 1 or 2 as KelvoExportGltf.
    int Run(const std::string& path, const std::string& binUri, std::string& json, std::string& bin,
            std::string& report, std::string& error) {
        // Set before Open, so that the limit is in force from the first read of the archive.
        archive_.SetMaxEntrySize(options_.maxEntrySize);
        // The steps stop at the first failure, and error then comes from the step that failed. The
        // main document is found before it can be parsed, and mainDocument_ also supplies the name
        // at the front of later problem lines.
        if (!archive_.Open(path, error) || !archive_.FindMainDocument(mainDocument_, error) ||
            !archive_.ParseDocument(mainDocument_, main_, error)) {
            return 2;
        }
        ZELLightXmlElementItf* root = main_.GetItf();
        ReadMain(root);
        KelvoGltfAddMaterials(root, mainDocument_, archive_, model_, problems_);
        // This has to come before MakeNodes, which looks up in meshOf_ the mesh that each
        // InstanceRep shows.
        ReadRepresentations();
        // Here the export ends with error alone: the problems gathered so far do not reach report,
        // and json and bin stay as they were.
        if (!MakeNodes(error)) {
            return 2;
        }
        // Assemble has to run before the swap below. It takes the buffer's byteLength from
        // model_.Bin(), and with the bytes already moved out it would find an empty buffer and
        // write no buffers entry.
        Assemble(binUri, json);
        bin.swap(model_.Bin());
        for (const std::string& problem : problems_) {
            report += problem + "\n";
        }
        // One line sums up what was left aside, in the form "not mapped to glTF: 3 A, 1 B". It has
        // no effect on the result, which is 1 for problems but stays 0 when there are merely
        // unmapped kinds.
        if (!model_.UnmappedKinds().empty()) {
            std::string line = "not mapped to glTF:";
            bool first = true;
            for (const auto& [kind, count] : model_.UnmappedKinds()) {
                line += (first ? " " : ", ") + std::to_string(count) + " " + kind;
                first = false;
            }
            report += line + "\n";
        }
        return problems_.empty() ? 0 : 1;
    }

private:
    // An Instance3D or InstanceRep, filed under the id of the reference that aggregates it. The
    // element belongs to main_'s tree; target is the id it instantiates, empty if the element has
    // no such child, and is not resolved until the nodes are made.
    struct Instance {
        ZELLightXmlElementItf* element;
        std::string target;
    };

    // Makes a line such as "name:42: what". The name put in front is the main document's, so the
    // element has to come from that document; problems inside a representation document are pushed
    // to problems_ directly.
    void Problem(ZELLightXmlElementItf* element, const std::string& what) {
        problems_.push_back(mainDocument_ + ":" + std::to_string(element->GetLine()) + ": " + what);
    }

    // The main document's parts, top-level element by element.
    void ReadMain(ZELLightXmlElementItf* root) {
        // GetNextChild moves the position on and gives null after the last child, which ends the
        // loop. The other loops over children work the same way.
        ZELXmlPosition position = root->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = root->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            if (name == HEADER_S) {
                // Just the pointer is kept; Assemble writes the header's attributes into the
                // asset's extras at the end.
                header_ = child;
            } else if (name == PRODUCT_STRUCTURE_S) {
                ReadStructure(child);
            } else if (name == DEFAULT_SESSION_PROPERTIES_S) {
                ReadSession(child);
            } else if (name == DEFAULT_VIEW_S) {
                ReadView(child);
            } else if (name == GRAPHIC_MATERIAL_SET_S || name == IMAGE_SET_S) {
                // Read by KelvoGltfAddMaterials.
            } else if (name == SPECIFIC_EXTENSION_SET_S) {
                // Extensions are counted under their own names, so the report tells which ones
                // were present and not merely that there was a set of them.
                ZELXmlPosition at = child->GetFirstChildPosition();
                while (ZELLightXmlElementItf* extension = child->GetNextChild(at)) {
                    model_.Unmapped(extension->GetName().ConvertToChar());
                }
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
    }

    void ReadStructure(ZELLightXmlElementItf* structure) {
        // Lets MakeNodes tell an archive with no product structure, which is no problem, from one
        // whose root id matches nothing, which is reported.
        structureFound_ = true;
        rootId_ = structure->GetAttribute(ROOT_S).ConvertToChar();
        ZELXmlPosition position = structure->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = structure->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            const std::string id = child->GetAttribute(ID_S).ConvertToChar();
            // Both links are read for whatever the child is, and are empty where it has none. They
            // are stored as ids and followed later, so an instance may stand before the reference
            // it names.
            const std::string parent = ChildText(child, IS_AGGREGATED_BY_S);
            const std::string target = ChildText(child, IS_INSTANCE_OF_S);
            if (name == REFERENCE_3D_S) {
                // emplace keeps the first reference of an id; a later one with the same id does
                // not replace it.
                references_.emplace(id, child);
            } else if (name == INSTANCE_3D_S) {
                // Within a parent the instances keep their document order, which becomes the order
                // of the node's children.
                instancesOf_[parent].push_back({child, target});
            } else if (name == REFERENCE_REP_S) {
                // A list and not a map: it keeps document order, in which the meshes are made, and
                // it keeps repeated ids, which ReadRepresentations reports.
                representations_.emplace_back(id, child);
            } else if (name == INSTANCE_REP_S) {
                representationInstancesOf_[parent].push_back({child, target});
            } else if (name == REP_FORMAT_S) {
                // The format and file of a ReferenceRep, which that element carries too.
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
    }

    // The text of the named child. A missing child and an empty one both give the empty string, so
    // callers cannot tell the two apart.
    static std::string ChildText(ZELLightXmlElementItf* element, const ZELUnicodeString& name) {
        ZELLightXmlElementItf* child = nullptr;
        if (Reader::GetChildNodeFromName(element, name, &child) == S_OK && child != nullptr) {
            return child->GetValue().ConvertToChar();
        }
        return std::string();
    }

    void ReadSession(ZELLightXmlElementItf* session) {
        ZELXmlPosition position = session->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = session->GetNextChild(position)) {
            const ZELUnicodeString& name = child->GetName();
            if (name == BACKGROUND_COLOR_S) {
                float c[4] = {0, 0, 0, 1};
                const long result = Reader::TranslateKelvoRGBAColor(child, c[0], c[1], c[2], c[3]);
                if (result < 0) {
                    Problem(child, "TranslateKelvoRGBAColor failed (" + KelvoResultName(result) +
                                       "); no background colour");
                } else {
                    // All four components are stored together, so background_ is either empty or
                    // holds exactly four numbers. Assemble takes empty to mean that no colour was
                    // given.
                    background_.assign(c, c + 4);
                }
            } else if (name == RENDERING_STYLE_S) {
                // The translated number is not used; the call serves to check the value. When it
                // succeeds the element's own text is kept, and Assemble writes that into the
                // scene's extras.
                unsigned int style = 0;
                if (Reader::TranslateKelvoRenderStyle(child, style) >= 0) {
                    renderingStyle_ = child->GetValue().ConvertToChar();
                }
            } else if (name == LIGHT_S) {
                AddLight(child);
            } else {
                model_.Unmapped(name.ConvertToChar());
            }
        }
    }

    // Makes two things from one element: the light's definition, added to the model as JSON, and a
    // node that refers to it by index and gives it place and direction. The library's light object
    // has to be released on each way out.
    void AddLight(ZELLightXmlElementItf* element) {
        ZEL3DLightSourceRep* light = nullptr;
        const long result = Reader::TranslateKelvoLightSource(element, &light);
        if (result < 0 || light == nullptr) {
            Problem(element, "TranslateKelvoLightSource failed (" + KelvoResultName(result) +
                                 "); the light is left out");
            // A failing call may still have handed over an object, so the pointer is tested apart
            // from the result.
            if (light != nullptr) {
                light->Release();
            }
            return;
        }
        // The kind comes from the element's xsi:type and not from the translated object. A type
        // other than these three is counted as unmapped and gets no node.
        const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
        const char* kind = type == SPOT_LIGHT_SOURCE_TYPE_S          ? "spot"
                           : type == POINT_LIGHT_SOURCE_TYPE_S       ? "point"
                           : type == DIRECTIONAL_LIGHT_SOURCE_TYPE_S ? "directional"
                                                                     : nullptr;
        if (kind == nullptr) {
            model_.Unmapped(std::string("Light of xsi:type '") + type.ConvertToChar() + "'");
            light->Release();
            return;
        }
        float ambient[3], diffuse[3], specular[3];
        // The diffuse colour becomes glTF's one light colour. Ambient and specular have no
        // counterpart there and go into the extras.
        light->GetColorParameters(ambient, diffuse, specular);
        ZELMathPointf where;
        ZELMathDirectionf direction;
        light->GetLocationParameters(where, direction);
        // These starting values mean no attenuation: for 1, 0, 0 Range gives 0, and no range is
        // written.
        float angle = 0, exponent = 0, constant = 1, linear = 0, quadratic = 0;
        light->GetSpotLightParameters(angle, exponent);
        light->GetAttenuationParameters(constant, linear, quadratic);
        // Read while the object is still held. After the Release below light must not be touched;
        // the rest of the method works on the copies.
        const bool on = light->isOn != 0;
        light->Release();

        // The count goes up only for lights that are exported, so the names run 1, 2, 3 without
        // gaps even when some were left out. The light and its node share the name.
        const std::string name = "Light " + std::to_string(++lightCount_);
        KelvoGltfJson json;
        json.BeginObject();
        json.Key("name").String(name);
        json.Key("type").String(kind);
        float color[3];
        for (int i = 0; i < 3; ++i) {
            // glTF's colour components run from 0 to 1: 1.5 becomes 1, -0.2 becomes 0, and NaN
            // becomes 0.
            color[i] = std::isnan(diffuse[i]) ? 0.0f : std::fmin(std::fmax(diffuse[i], 0.0f), 1.0f);
        }
        json.Key("color").Numbers(color, 3);
        // The format gives a light's colours, not its power: one unit of glTF's (lux for a
        // directional light, candela for the others) when on, nothing when off.
        json.Key("intensity").Number(on ? 1.0 : 0.0);
        // A directional light has neither place nor falloff, so range, attenuation and position
        // are all skipped for it.
        const bool positional = std::string(kind) != "directional";
        if (positional) {
            const double range = Range(constant, linear, quadratic);
            // Leaving the key out is how glTF states an unlimited range; 0 would not be a valid
            // value. The distance is in the archive's unit until it is multiplied here.
            if (range > 0) {
                json.Key("range").Number(range * model_.MetresPerUnit());
            }
        }
        // The angle is held between 1e-4 and a quarter turn: 30 degrees gives 0.5236, while 180
        // gives 3.1416 and is cut to 1.5708.
        if (std::string(kind) == "spot") {
            // The outer angle is the cone's half angle in degrees (180 would light everything);
            // glTF's cone ends at a quarter turn.
            const double outer =
                std::fmin(std::fmax(static_cast<double>(angle) * PI / 180.0, 1e-4), PI / 2);
            json.Key("spot").BeginObject();
            // An inner angle of 0 makes the light fade from the axis outwards. glTF wants the
            // inner angle below the outer one, which the lower bound of 1e-4 ensures.
            json.Key("innerConeAngle").Number(0.0);
            json.Key("outerConeAngle").Number(outer);
            json.EndObject();
        }
        // What glTF cannot express is kept here as read, without the clamping applied to the
        // colour.
        json.Key("extras").BeginObject();
        json.Key("active").Bool(on);
        json.Key("ambient").Numbers(ambient, 3);
        json.Key("specular").Numbers(specular, 3);
        if (positional) {
            const float attenuation[3] = {constant, linear, quadratic};
            json.Key("attenuation").Numbers(attenuation, 3);
        }
        json.EndObject();
        json.EndObject();
        // glTF requires an extension in use to be named in extensionsUsed; Assemble fills that
        // list from the model.
        model_.Uses("KHR_lights_punctual");

        Node node;
        node.name = name;
        node.light = model_.AddLight(json.Text());
        // The origin stands in for a directional light's position, which has no meaning.
        const KelvoGltfVec at = positional ? model_.Point(Vec(where)) : KelvoGltfVec{0, 0, 0};
        const KelvoGltfVec along = model_.Direction({direction.x, direction.y, direction.z});
        // Any up will do, since a light looks the same however it is rolled about its axis. For a
        // light that points straight up or down LookMatrix picks another up.
        node.matrix = LookMatrix(at, along, {0, 1, 0});
        node.extras = "{\"kind\":\"Light\"}";
        // Held apart from nodes_ until Assemble, because nodes_[0] has to be the product's root,
        // which does not exist yet.
        sceneNodes_.push_back(std::move(node));
    }

    // The distance at which the attenuation 1 / (c + l d + q d^2) has fallen to 1/256, beyond
    // which the light adds nothing to an 8-bit colour: glTF's range. 0 when it never falls.
    static double Range(double c, double l, double q) {
        // The attenuation is 1/256 where l d + q d^2 equals 256 - c. With c at 256 or more it is
        // that weak already at distance 0, and the result is 0 in that case too.
        const double target = 256.0 - c;
        if (target <= 0) {
            return 0;
        }
        if (q > 0) {
            // The positive root of the quadratic. For c = 1, l = 0, q = 1 it is sqrt(4 * 255) / 2,
            // about 15.97. As q and target are above 0, the square root exceeds the size of l and
            // the result is positive.
            return (-l + std::sqrt(l * l + 4 * q * target)) / (2 * q);
        }
        // Without a quadratic part the falloff is linear: c = 1 and l = 0.5 give 255 / 0.5 = 510.
        return l > 0 ? target / l : 0;
    }

    void ReadView(ZELLightXmlElementItf* view) {
        ZELXmlPosition position = view->GetFirstChildPosition();
        while (ZELLightXmlElementItf* child = view->GetNextChild(position)) {
            const ZELUnicodeString& type = child->GetAttribute(XSI_TYPE_S);
            if (child->GetName() == VIEWPOINT_S &&
                (type == PERSPECTIVE_VIEWPOINT_TYPE_S || type == PARALLEL_VIEWPOINT_TYPE_S)) {
                AddCamera(child);
            } else {
                // Gives the bare element name, or the name followed by its quoted xsi:type when
                // there is one, so that different types are counted apart.
                model_.Unmapped(std::string(child->GetName().ConvertToChar()) +
                                (type.IsEmpty() ? "" : " of xsi:type '") + type.ConvertToChar() +
                                (type.IsEmpty() ? "" : "'"));
            }
        }
    }

    // Like AddLight, this adds a definition to the model and a node that places it. Distances are
    // worked out in the archive's unit and multiplied by unit when written, while positions and
    // directions go through the model's Point and Direction.
    void AddCamera(ZELLightXmlElementItf* element) {
        ZEL3DViewpoint viewpoint;
        const long result = Reader::TranslateKelvo3DViewpoint(element, viewpoint);
        if (result < 0) {
            Problem(element, "TranslateKelvo3DViewpoint failed (" + KelvoResultName(result) +
                                 "); the viewpoint is left out");
            return;
        }
        const double unit = model_.MetresPerUnit();
        const KelvoGltfVec eye = Vec(viewpoint.GetOrigin());
        const KelvoGltfVec target = Vec(viewpoint.GetTarget());
        const double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        double znear = viewpoint.GetNearPlane() * unit;
        double zfar = viewpoint.GetFarPlane() * unit;
        // Written as a negation so that NaN is caught as well as zero and negative values. The
        // substitute is a thousandth of the distance to the target: 2000 units of 0.001 m give
        // 0.002 m. If eye and target coincide it is 0.001 m.
        if (!(znear > 0)) {
            znear = distance > 0 ? distance * unit / 1000 : 0.001;
        }
        const bool perspective = viewpoint.GetProjectionType() == ZELPerspectiveProjection;
        const std::string name = "View " + std::to_string(++cameraCount_);
        KelvoGltfJson json;
        json.BeginObject();
        json.Key("name").String(name);
        if (perspective) {
            // The field of view is the vertical angle in degrees.
            const double yfov = std::fmin(
                std::fmax(static_cast<double>(viewpoint.GetFieldOfView()) * PI / 180.0, 1e-3),
                PI - 1e-3);
            json.Key("type").String("perspective");
            json.Key("perspective").BeginObject();
            // The limits keep the angle strictly between 0 and a half turn, where a perspective
            // projection is defined. 45 degrees becomes 0.7854.
            json.Key("yfov").Number(yfov);
            json.Key("znear").Number(znear);
            // For a perspective camera glTF lets zfar be absent, which means an unlimited view, so
            // a far plane that is not beyond the near one is simply dropped.
            if (zfar > znear) {
                json.Key("zfar").Number(zfar);
            }
            json.EndObject();
        } else {
            // The zoom is the reciprocal of the visualized height; a viewer fits the width to
            // its own aspect ratio.
            // In single precision, as the reader made the zoom from the height: the height
            // comes back as written.
            const float zoom = viewpoint.GetZoom();
            // A height of 100 arrives as the zoom 0.01f. Dividing in float gives 100 again,
            // whereas dividing in double would give about 100.000002. A zoom that is zero,
            // negative, infinite or NaN counts as a height of 1.
            const double height = zoom > 0 && std::isfinite(zoom) ? 1.0f / zoom : 1.0;
            // glTF's magnifications are half the visible extent: a height of 100 units of 0.001 m
            // gives 0.05.
            const double magnification = height / 2 * unit;
            // Unlike the perspective case, an orthographic camera must have a zfar, and it must
            // exceed znear. Twice the target's distance, and at least 1 m, is added to znear, so
            // the target lies in front of the far plane.
            if (!(zfar > znear)) {
                zfar = znear + std::fmax(2 * distance * unit, 1.0);
            }
            json.Key("type").String("orthographic");
            json.Key("orthographic").BeginObject();
            json.Key("xmag").Number(magnification);
            json.Key("ymag").Number(magnification);
            json.Key("znear").Number(znear);
            json.Key("zfar").Number(zfar);
            json.EndObject();
        }
        json.EndObject();

        const ZELMathDirectionf& sight = viewpoint.GetSight();
        const ZELMathDirectionf& up = viewpoint.GetUpDirection();
        Node node;
        node.name = name;
        node.camera = model_.AddCamera(json.Text());
        // The matrix is in glTF's frame and in metres already, since this node will not hang below
        // the root that converts the product.
        node.matrix = LookMatrix(model_.Point(eye), model_.Direction({sight.x, sight.y, sight.z}),
                                 model_.Direction({up.x, up.y, up.z}));
        // Where the view turns about, for a viewer's orbit.
        const KelvoGltfVec turn = model_.Point(target);
        KelvoGltfJson extras;
        extras.BeginObject();
        extras.Key("kind").String("Viewpoint");
        // Numbers reads three values in a row starting at x, so KelvoGltfVec has to keep x, y and
        // z next to each other in that order.
        extras.Key("target").Numbers(&turn.x, 3);
        extras.Key("targetDistance").Number(distance * unit);
        extras.EndObject();
        node.extras = extras.Text();
        sceneNodes_.push_back(std::move(node));
    }

    // Each representation that an InstanceRep shows, one document at a time.
    void ReadRepresentations() {
        // The ids that some InstanceRep names. A representation that is missing here is not parsed
        // at all.
        std::unordered_map<std::string, bool> shown;
        for (const auto& [parent, list] : representationInstancesOf_) {
            for (const Instance& instance : list) {
                shown[instance.target] = true;
            }
        }
        std::size_t read = 0;
        for (const auto& [id, element] : representations_) {
            // Reserving once spares the growing buffer repeated moves. If the buffer holds 2 MB
            // after the first representation and 9 are shown, 20 MB are reserved. It is an
            // estimate only; the buffer can still grow past it.
            if (read == 1) {
                // Representations are alike: the first tells about what the buffer will need.
                model_.Bin().reserve(model_.Bin().size() * (shown.size() + 1));
            }
            if (meshOf_.count(id) != 0) {
                Problem(element, "ReferenceRep id '" + id + "' is not unique; the first is used");
                continue;
            }
            // Entered before anything can go wrong, so that each known id is in the map whatever
            // happens next. MakeNodes reads a missing entry as an id that names no ReferenceRep,
            // and a negative one as a representation without a mesh.
            meshOf_[id] = -1;
            if (shown.count(id) == 0) {
                model_.Unmapped("ReferenceRep that no InstanceRep shows");
                continue;
            }
            const std::string file = element->GetAttribute(ASSOCIATED_FILE_S).ConvertToChar();
            // Lives for one turn of the loop, so a single representation document is held at a
            // time beside the main one. The mesh data must be in the model before the turn ends.
            ZELLightXmlElement document;
            std::string error;
            if (!archive_.ParseDocument(file, document, error)) {
                problems_.push_back(error + "; skipped");
                continue;
            }
            std::string reason;
            ++read;
            const int mesh = KelvoGltfAddRepresentation(document.GetItf(), element, model_, reason);
            // Only -1 counts as a failure and is reported with its reason. Another negative result
            // is stored silently, and MakeNodes treats it as no mesh too.
            if (mesh == -1) {
                problems_.push_back(file + ":" + reason + "; skipped");
            }
            meshOf_[id] = mesh;
        }
    }

    // Makes a node that carries its element's attributes in the extras, and the reference's as
    // well if one is given. Matrix, mesh and children are left to the caller.
    Node ExtrasNode(const std::string& kind, ZELLightXmlElementItf* element,
                    ZELLightXmlElementItf* reference) {
        Node node;
        node.name = element->GetAttribute(NAME_S).ConvertToChar();
        KelvoGltfJson extras;
        extras.BeginObject();
        extras.Key("kind").String(kind);
        extras.Key("instance").BeginObject();
        // The three names are of what the glTF tree expresses by itself: the parent, the thing
        // instantiated and the node's matrix.
        KelvoGltfAttributes(extras, element, {"IsAggregatedBy", "IsInstanceOf", "RelativeMatrix"});
        extras.EndObject();
        if (reference != nullptr) {
            extras.Key("reference").BeginObject();
            KelvoGltfAttributes(extras, reference);
            extras.EndObject();
        }
        extras.EndObject();
        node.extras = extras.Text();
        return node;
    }

    // The matrix of an instance's RelativeMatrix, read with the library's reader; empty for the
    // identity or when the instance has none.
    std::vector<double> InstanceMatrix(ZELLightXmlElementItf* instance) {
        ZELLightXmlElementItf* element = nullptr;
        // An instance without a matrix is an ordinary case, placed like its parent, and is not
        // reported.
        if (Reader::GetChildNodeFromName(instance, RELATIVE_MATRIX_S, &element) != S_OK ||
            element == nullptr) {
            return {};
        }
        ZELMathTransformation transformation;
        const long result = Reader::TranslateKelvo4x3Matrix(element, transformation);
        if (result < 0) {
            Problem(element, "TranslateKelvo4x3Matrix failed (" + KelvoResultName(result) +
                                 "); the instance is placed as its parent");
            return {};
        }
        ZELMath3x3Matrix matrix;
        ZELMathVector vector;
        transformation.GetMatrix(matrix);
        transformation.GetVector(vector);
        std::vector<double> m(16, 0.0);
        // Compared exactly and not within a tolerance, so that a tiny displacement is kept. For a
        // true identity the empty vector is returned and WriteNode writes no matrix.
        bool identity = vector.x == 0 && vector.y == 0 && vector.z == 0;
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) {
                // Column-major: the entry in row 0 of column 1 goes to m[4], and the translation
                // fills m[12] to m[14]. Nothing is scaled or turned here, because the root node's
                // matrix does that for the whole tree below it.
                m[4 * column + row] = matrix.GetEntry(row, column);
                identity = identity && m[4 * column + row] == (row == column ? 1.0 : 0.0);
            }
        }
        m[12] = vector.x;
        m[13] = vector.y;
        m[14] = vector.z;
        m[15] = 1;
        return identity ? std::vector<double>() : m;
    }

    // Adds a node and returns its index; false in ok once the nodes would exceed the limit.
    int Add(Node&& node, bool& ok) {
        // Occurrences multiply from level to level: 100 instances of a reference that itself has
        // 100 make 10000 nodes. With a limit of 3 the root and two more nodes fit and the next is
        // refused. ok is never set back to true here, so the caller starts it as true.
        if (nodes_.size() >= options_.maxNodes) {
            ok = false;
            return -1;
        }
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }

    // The occurrence tree: from the root reference down, one node per occurrence of an
    // instance, and under it one per representation instance of its reference. A reference on
    // the path to itself (a cycle) is reported once per instance and not followed.
    bool MakeNodes(std::string& error) {
        bool ok = true;
        ZELLightXmlElementItf* rootReference = nullptr;
        // An empty rootId_, left when there is no structure or no root attribute, is looked up
        // like any other id.
        const auto found = references_.find(rootId_);
        if (found != references_.end()) {
            rootReference = found->second;
        } else if (structureFound_) {
            problems_.push_back(mainDocument_ + ": the product structure's root '" + rootId_ +
                                "' names no Reference3D; the scene has no product");
        }
        // Z up to Y up and the unit to metres, once for the whole product; the unit is stated in
        // the root's extras beside the reference's attributes.
        const double s = model_.MetresPerUnit();
        Node root;
        root.name = rootReference != nullptr ? rootReference->GetAttribute(NAME_S).ConvertToChar()
                                             : mainDocument_;
        // Takes (x, y, z) to (s x, s z, -s y). With s = 0.001 the point (1000, 2000, 3000) becomes
        // (1, 3, -2).
        root.matrix = {s, 0, 0, 0, 0, 0, -s, 0, 0, s, 0, 0, 0, 0, 0, 1};
        KelvoGltfJson extras;
        extras.BeginObject();
        extras.Key("kind").String("Reference3D");
        if (rootReference != nullptr) {
            extras.Key("reference").BeginObject();
            KelvoGltfAttributes(extras, rootReference);
            extras.EndObject();
        }
        extras.Key("metresPerUnit").Number(s);
        extras.Key("upAxis").String("Z, turned to glTF's Y by this node");
        extras.EndObject();
        root.extras = extras.Text();
        // The first node added, so it gets index 0. The first Frame below and Assemble both count
        // on that.
        Add(std::move(root), ok);
        // Having no product is not a failure: the scene keeps this single root node, and the
        // lights and cameras are still exported.
        if (rootReference == nullptr) {
            return true;
        }

        // One occurrence that is being expanded: the reference's id, the index of its node and how
        // far its two lists have been worked through. Keeping these on a vector instead of
        // recursing means that a deep structure does not use up the call stack.
        struct Frame {
            std::string reference;
            int node;
            std::size_t nextInstance = 0, nextRepresentation = 0;
        };
        std::vector<Frame> stack{{rootId_, 0}};
        // How often each reference stands on the path from the root to the current frame, raised
        // on push and lowered on pop. A reference used twice side by side is expanded twice, as
        // its count is back at 0 in between; one that turns up below itself still has 1 and is a
        // cycle.
        std::unordered_map<std::string, int> onPath{{rootId_, 1}};
        // Keyed by element, since an instance is visited again for each occurrence of its parent
        // and would otherwise repeat its message.
        std::unordered_map<ZELLightXmlElementItf*, bool> reported;
        // Stands in for the list of a reference that has no instances. Looking up with find and
        // falling back to this avoids adding empty entries to the maps.
        static const std::vector<Instance> none;
        while (!stack.empty() && ok) {
            // A reference into stack, which the push_back further down can invalidate. That is why
            // the turn ends right after the push.
            Frame& frame = stack.back();
            const auto instances = instancesOf_.find(frame.reference);
            const std::vector<Instance>& children =
                instances == instancesOf_.end() ? none : instances->second;
            if (frame.nextInstance < children.size()) {
                // The counter moves on before the instance is examined, so the continue for a
                // rejected instance cannot meet the same one again.
                const Instance& instance = children[frame.nextInstance++];
                const auto target = references_.find(instance.target);
                if (target == references_.end() || onPath[instance.target] > 0) {
                    if (!reported[instance.element]) {
                        reported[instance.element] = true;
                        Problem(instance.element,
                                target == references_.end()
                                    ? "Instance3D is an instance of '" + instance.target +
                                          "', which is no Reference3D; left out"
                                    : "Instance3D makes a cycle: its reference '" +
                                          instance.target + "' contains it; not followed");
                    }
                    continue;
                }
                Node node = ExtrasNode("Instance3D", instance.element, target->second);
                node.matrix = InstanceMatrix(instance.element);
                const int parent = frame.node;
                const int index = Add(std::move(node), ok);
                if (!ok) {
                    break;
                }
                // The parent is reached by index because Add may have moved the nodes to new
                // storage. The child's index is entered only once the child is known to exist.
                nodes_[parent].children.push_back(index);
                ++onPath[instance.target];
                // The new frame is on top, so its whole subtree is finished before the next
                // sibling is begun.
                stack.push_back({instance.target, index});
                continue;
            }
            const auto representations = representationInstancesOf_.find(frame.reference);
            const std::vector<Instance>& shown = representations == representationInstancesOf_.end()
                                                     ? none
                                                     : representations->second;
            // Reached once the child instances are used up, so a node lists its sub-products first
            // and its representations after them.
            if (frame.nextRepresentation < shown.size()) {
                const Instance& instance = shown[frame.nextRepresentation++];
                const auto mesh = meshOf_.find(instance.target);
                if (mesh == meshOf_.end()) {
                    if (!reported[instance.element]) {
                        reported[instance.element] = true;
                        Problem(instance.element, "InstanceRep is an instance of '" +
                                                      instance.target +
                                                      "', which is no ReferenceRep; left out");
                    }
                    continue;
                }
                // The representation's attributes are its mesh's extras, once.
                Node node = ExtrasNode("InstanceRep", instance.element, nullptr);
                // A representation without a mesh still gets its node, so the instance's name and
                // attributes are not lost. Occurrences that show the same representation share one
                // mesh index.
                node.mesh = mesh->second >= 0 ? mesh->second : -1;
                const int parent = frame.node;
                const int index = Add(std::move(node), ok);
                if (!ok) {
                    break;
                }
                nodes_[parent].children.push_back(index);
                continue;
            }
            // Both lists are done. The count has to be lowered before the pop, while frame still
            // refers to a live element.
            --onPath[frame.reference];
            stack.pop_back();
        }
        if (!ok) {
            error = "the product structure expands to more than " +
                    std::to_string(options_.maxNodes) + " nodes";
            return false;
        }
        return true;
    }

    // Writes just the keys that have a value. glTF does not allow an empty children array, so a
    // leaf has no such key.
    void WriteNode(KelvoGltfJson& json, const Node& node) {
        json.BeginObject();
        json.Key("name").String(node.name);
        if (!node.matrix.empty()) {
            json.Key("matrix").Numbers(node.matrix.data(), node.matrix.size());
        }
        if (node.mesh >= 0) {
            json.Key("mesh").Integer(node.mesh);
        }
        if (node.camera >= 0) {
            json.Key("camera").Integer(node.camera);
        }
        if (node.light >= 0) {
            // Lights are not part of core glTF: the index goes below the extension's name, while
            // mesh and camera are plain keys of the node.
            json.Key("extensions").BeginObject();
            json.Key("KHR_lights_punctual").BeginObject();
            json.Key("light").Integer(node.light);
            json.EndObject();
            json.EndObject();
        }
        if (!node.children.empty()) {
            json.Key("children").BeginArray();
            for (const int child : node.children) {
                json.Integer(child);
            }
            json.EndArray();
        }
        if (!node.extras.empty()) {
            // The extras were made as JSON text when the node was built, so they go in raw; String
            // would quote them.
            json.Key("extras").Raw(node.extras);
        }
        json.EndObject();
    }

    void Assemble(const std::string& binUri, std::string& text) {
        // The camera and light nodes follow the product's, at the top of the scene: they are
        // placed in glTF's frame already, outside the root's scale.
        std::vector<int> top{0};
        // Appending leaves the product's indices as they are, so the children entries stay right.
        // These nodes are not counted against maxNodes.
        for (Node& node : sceneNodes_) {
            top.push_back(static_cast<int>(nodes_.size()));
            nodes_.push_back(std::move(node));
        }
        KelvoGltfJson json;
        // A rough guess at the text's length, about 200 characters a node, to save regrowing. It
        // limits nothing.
        json.Text().reserve(256 + nodes_.size() * 200);
        json.BeginObject();
        json.Key("asset").BeginObject();
        json.Key("version").String("2.0");
        json.Key("generator").String("kelvo export");
        if (header_ != nullptr) {
            json.Key("extras").BeginObject();
            KelvoGltfAttributes(json, header_);
            json.EndObject();
        }
        json.EndObject();
        const std::set<std::string>& extensions = model_.Extensions();
        if (!extensions.empty()) {
            json.Key("extensionsUsed").BeginArray();
            for (const std::string& extension : extensions) {
                json.String(extension);
            }
            json.EndArray();
        }
        json.Key("scene").Integer(0);
        json.Key("scenes").BeginArray();
        json.BeginObject();
        // The scene takes the root's name: the product's, or the main document's when no root
        // reference was found.
        json.Key("name").String(nodes_[0].name);
        json.Key("nodes").BeginArray();
        for (const int node : top) {
            json.Integer(node);
        }
        json.EndArray();
        if (!background_.empty() || !renderingStyle_.empty()) {
            json.Key("extras").BeginObject();
            if (!background_.empty()) {
                json.Key("backgroundColor").Numbers(background_.data(), background_.size());
            }
            if (!renderingStyle_.empty()) {
                json.Key("renderingStyle").String(renderingStyle_);
            }
            json.EndObject();
        }
        json.EndObject();
        json.EndArray();
        json.Key("nodes").BeginArray();
        for (const Node& node : nodes_) {
            WriteNode(json, node);
        }
        json.EndArray();
        // Done before the arrays are asked for below, and after the last addition to the model:
        // meshes, materials, lights and cameras must all be in by now.
        model_.CloseArrays();
        // These names serve both as keys into the model and as glTF's own top-level keys. Empty
        // arrays are passed over, since glTF requires at least one element.
        for (const char* array : {"meshes", "materials", "textures", "images", "samplers",
                                  "cameras", "accessors", "bufferViews"}) {
            const std::string& items = model_.Array(array);
            if (!items.empty()) {
                json.Key(array).Raw(items);
            }
        }
        if (!model_.Bin().empty()) {
            json.Key("buffers").BeginArray();
            json.BeginObject();
            json.Key("byteLength").Integer(static_cast<long long>(model_.Bin().size()));
            // A buffer without a uri is how a .glb refers to its own binary chunk. In a .gltf the
            // uri names the file beside it.
            if (!binUri.empty()) {
                json.Key("uri").String(binUri);
            }
            json.EndObject();
            json.EndArray();
        }
        // Left out of the loop above because glTF wants this array inside the root's extensions
        // object and not at the top level.
        const std::string& lights = model_.Array("lights");
        if (!lights.empty()) {
            json.Key("extensions").BeginObject();
            json.Key("KHR_lights_punctual").BeginObject();
            json.Key("lights").Raw(lights);
            json.EndObject();
            json.EndObject();
        }
        json.EndObject();
        text.swap(json.Text());
    }

    const KelvoGltfOptions& options_;
    KelvoGltfModel model_;
    KelvoArchiveReader archive_;
    std::string mainDocument_;
    // Owns the elements that header_ and the maps and lists below point into, so it must not be
    // parsed anew or cleared while those are in use.
    ZELLightXmlElement main_;
    ZELLightXmlElementItf* header_ = nullptr;
    bool structureFound_ = false;
    std::string rootId_;
    std::unordered_map<std::string, ZELLightXmlElementItf*> references_;
    std::unordered_map<std::string, std::vector<Instance>> instancesOf_;
    std::vector<std::pair<std::string, ZELLightXmlElementItf*>> representations_;
    std::unordered_map<std::string, std::vector<Instance>> representationInstancesOf_;
    // From a ReferenceRep's id to its mesh index, negative for none.
    std::unordered_map<std::string, int> meshOf_;
    // The root is at index 0, and children refer to positions here, so nodes may be appended but
    // not removed or reordered.
    std::vector<Node> nodes_;
    std::vector<Node> sceneNodes_; // cameras and lights
    std::vector<float> background_;
    std::string renderingStyle_;
    std::vector<std::string> problems_;
    int lightCount_ = 0, cameraCount_ = 0;
};

// A file name as a relative URI: unreserved characters as they are, every other byte
// percent-encoded.
std::string UriOf(const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string uri;
    for (const char c : name) {
        // Through unsigned char, so that a byte of 0x80 or above gives an index from 0 to 15 even
        // where char is signed. A space becomes %20 and the bytes C3 BC become %C3%BC. Slashes are
        // encoded too, so the argument has to be a bare file name.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    return uri;
}

// Writes the pieces one after another to path, as KelvoWriteFile writes one: beside it, then
// renamed over it once complete. A .glb is written so without a copy of its buffer.
bool WritePieces(const std::string& path, const std::vector<std::string_view>& pieces,
                 std::string& error) {
    ZELLightXmlFileOutputStream file{ZELUnicodeString(path.c_str())};
    // Cleared so that the message does not show an error left over from some earlier call.
    errno = 0;
    if (file.Open() != 1) {
        error = path + ": cannot be created: " + std::strerror(errno);
        return false;
    }
    constexpr std::size_t CHUNK = 1 << 30; // the stream takes at most INT_MAX bytes a call
    for (const std::string_view piece : pieces) {
        // A piece of 2.5 GiB is written in three calls, of 1, 1 and 0.5 GiB. An empty piece causes
        // no call at all.
        for (std::size_t at = 0; at < piece.size(); at += CHUNK) {
            const int length = static_cast<int>(std::min(CHUNK, piece.size() - at));
            if (file.Write(const_cast<char*>(piece.data() + at), length) != length) {
                // The message is made before Abandon, which might change errno. Abandoning keeps
                // the incomplete file from taking the place of path.
                error = path + ": cannot be written: " + std::strerror(errno);
                file.Abandon();
                return false;
            }
        }
    }
    errno = 0;
    if (file.Close() != 1) {
        error = path + ": cannot be completed: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is tested first, because the unsigned subtraction would wrap round for a text
    // shorter than the ending. Case counts: "part.GLTF" does not end with ".gltf".
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs an export inside a guard: the libraries throw nothing, but the containers here may fail
// to allocate.
template <typename Body> int Guarded(std::string& error, Body body) {
    try {
        // The body's own result passes straight through. Of the exceptions only the two below are
        // turned into the result 2; others go on to the caller.
        return body();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::length_error&) {
        // Strings and vectors throw this when asked for more than they can ever hold, which is
        // reported the same way as a failed allocation.
        error = "out of memory";
    }
    return 2;
}

} // namespace

int KelvoExportGlb(const std::string& archive, std::string& glb, const KelvoGltfOptions& options,
                   std::string& report, std::string& error) {
    // Emptied first, so a caller does not find an earlier export in it when Run fails.
    glb.clear();
    return Guarded(error, [&] {
        // Made inside the guard, so that allocations of the exporter itself are covered as well.
        Exporter exporter(options);
        std::string json, bin;
        // The empty uri makes Assemble leave the buffer unnamed, as a .glb needs.
        const int result = exporter.Run(archive, "", json, bin, report, error);
        if (result == 2) {
            return 2;
        }
        // The container states its length in 32 bits, hence the limit. JSON, buffer and the joined
        // result are in memory together here; KelvoExportGltf writes the pieces without joining
        // them.
        if (!KelvoGltfGlb(json, bin, glb)) {
            glb.clear();
            error = "the export is larger than the 4 GiB a .glb can hold";
            return 2;
        }
        return result;
    });
}

// The ending of out selects the form: ".gltf" gives JSON with a separate buffer file, and any
// other name gives one .glb.
int KelvoExportGltf(const std::string& archive, const std::string& out,
                    const KelvoGltfOptions& options, std::string& report, std::string& error) {
    return Guarded(error, [&] {
        if (!EndsWith(out, ".gltf")) {
            Exporter exporter(options);
            std::string json, bin;
            const int result = exporter.Run(archive, "", json, bin, report, error);
            if (result == 2) {
                return 2;
            }
            // The container's header and chunk headers, then the chunks as they are.
            std::string head, binHead;
            // The sizes are checked before the output is opened, so an export that is too large
            // does not touch an existing file.
            if (!KelvoGltfGlbHeads(json.size(), bin.size(), head, binHead)) {
                error = "the export is larger than the 4 GiB a .glb can hold";
                return 2;
            }
            // glTF wants each chunk to end on a multiple of 4 bytes, with the JSON filled up by
            // spaces and the buffer by zero bytes. A JSON text of 10 bytes needs 2 spaces.
            const std::string jsonPadding = KelvoGltfGlbPadding(json.size(), ' ');
            const std::string binPadding = KelvoGltfGlbPadding(bin.size(), '\0');
            if (!WritePieces(out, {head, json, jsonPadding, binHead, bin, binPadding}, error)) {
                return 2;
            }
            return result;
        }
        // OUT.gltf and OUT.bin beside it, which the JSON names by its file name.
        const std::string binPath = out.substr(0, out.size() - 5) + ".bin";
        // For "a/part.gltf" the buffer goes to "a/part.bin" and the uri is "part.bin": a relative
        // uri is resolved against the .gltf's own folder. Either kind of slash ends the folder
        // part.
        const std::size_t slash = binPath.find_last_of("/\\");
        const std::string binUri =
            UriOf(slash == std::string::npos ? binPath : binPath.substr(slash + 1));
        Exporter exporter(options);
        std::string json, bin;
        const int result = exporter.Run(archive, binUri, json, bin, report, error);
        // The buffer is written first, so the new .gltf is not put in place unless its buffer was
        // written. An empty buffer makes no .bin file, which agrees with Assemble leaving out
        // buffers in that case.
        if (result == 2 || (!bin.empty() && !KelvoWriteFile(binPath, bin, error)) ||
            !KelvoWriteFile(out, json, error)) {
            return 2;
        }
        return result;
    });
}
