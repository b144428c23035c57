// The whole road of a document at several scales (default 100, 1000 and 3000): `kelvo sample
// --scale N` writes the archive with the Kelvo libraries and `kelvo check -j 1` reads every
// document back and every element through its reader on one thread; beside them, a peer writes
// the same documents with pugixml's DOM, snprintf and minizip, and reads and checks them with
// minizip, pugixml and strtod. Then `kelvo check -j N` at some scales for several N (by paths of
// several lengths, if asked), and `kelvo
// repack` of our archive beside the peer's pugixml + minizip rewrite of the same archive. Each
// side runs as a process of its own (the peer is this program, started again with --peer-write,
// --peer-read or --peer-repack), so that the wall time and the peak resident memory (wait4) of
// each are measured alike. Before anything is timed, a small archive shows that both sides read
// and keep the same elements.
//
// The program ends with the ratios (peer time over ours: above 1 means we are faster), the cost
// per element of each side at each scale and its spread, the -j speedups beside the cores this run
// may use, the repack ratio, and each goal with its measured figure. The kelvo binary is taken
// from KELVO_BINARY, else from ../tools/kelvo/kelvo beside this program's folder. The options
// are in USAGE below and in bench/README.md.

#include "KelvoSampleModel.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn in Spawn, so that both sides run with the environment of this program. The
// peer's writer reads USER from it.
extern char** environ;

namespace {

using KelvoSample::Layout;

// ---- The peer's writer ----------------------------------------------------------------------

// Significant digits of the number texts: G, G4, G10 and G15.
constexpr int G = 6;
// The precision goes by the kind of value: G4 for colours, G10 for geometry, lights and the
// viewpoint, G15 for the matrices of instances. G serves the material coefficients and the line
// thickness.
constexpr int G4 = 4;
constexpr int G10 = 10;
constexpr int G15 = 15;

// Numbers joined by one space, each formatted by snprintf as "%.<digits>g".
std::string Numbers(int digits, const double* values, int count) {
    // Three values 1, 0.5 and -2 give "1 0.5 -2": %g drops trailing zeros, and the space goes
    // before each number but the first. A count of 0 gives an empty text. At 15 digits the longest
    // number has a sign, a point and an exponent beside its digits and stays well below 40
    // characters.
    std::string text;
    char number[40];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%.*g", digits, values[i]);
        if (i > 0) {
            text += ' ';
        }
        text += number;
    }
    return text;
}

// The text is formatted here and not by pugixml's own overload for double, which would choose the
// number of digits itself.
void SetNumber(pugi::xml_attribute attribute, int digits, double value) {
    char number[40];
    std::snprintf(number, sizeof number, "%.*g", digits, value);
    attribute.set_value(number);
}

// The attribute is appended, so the order of the calls is the order of the attributes in the
// document.
void SetNumber(pugi::xml_node node, const char* name, int digits, double value) {
    SetNumber(node.append_attribute(name), digits, value);
}

// The value is stored as plain text and pugixml escapes it when the document is saved, so callers
// pass names and titles as they are.
pugi::xml_node Child(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node child = parent.append_child(name);
    child.text().set(value.c_str());
    return child;
}

// Components run from 0 to 1 and are cut to four significant digits: 128 / 255 is written as
// 0.502. The alpha flag changes the text but not the meaning, since the value written is 1 and
// ReadColor takes a missing alpha as 1 too.
void Color(pugi::xml_node parent, const char* name, const float* rgb, bool alpha) {
    pugi::xml_node color = parent.append_child(name);
    color.append_attribute("xsi:type") = "RGBAColorType";
    const char* const components[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        SetNumber(color, components[i], G4, static_cast<double>(rgb[i]));
    }
    if (alpha) {
        color.append_attribute("alpha") = "1";
    }
}

// The floats are widened to double before they are formatted, so ten digits show the float's own
// rounding: 0.1f comes out as 0.1000000015.
void Float3(pugi::xml_node parent, const char* name, const float* xyz) {
    const double values[3] = {xyz[0], xyz[1], xyz[2]};
    Child(parent, name, Numbers(G10, values, 3));
}

// Packs three bytes into a 24-bit group and writes it as four digits of six bits. A short last
// group is filled with zero bits and marked with '=': the single byte 0x4D gives the digits 19 and
// 16, so "TQ==". The pixels passed here are three bytes each, so their text ends without '='.
std::string Base64(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < count; i += 3) {
        const unsigned int b0 = bytes[i];
        const unsigned int b1 = i + 1 < count ? bytes[i + 1] : 0;
        const unsigned int b2 = i + 2 < count ? bytes[i + 2] : 0;
        const unsigned int group = (b0 << 16) | (b1 << 8) | b2;
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += i + 1 < count ? digits[(group >> 6) & 63] : '=';
        text += i + 2 < count ? digits[group & 63] : '=';
    }
    return text;
}

// Declares the xsi prefix on the root, because the xsi:type attributes set further down would
// otherwise use an undeclared prefix, which a namespace-aware parser refuses.
pugi::xml_node NewRoot(pugi::xml_document& document, const char* name) {
    pugi::xml_node root = document.append_child(name);
    root.append_attribute("xmlns:xsi") = KelvoSample::XSI_NAMESPACE;
    return root;
}

// pugixml hands over a saved document in pieces, so write appends and must not replace. The whole
// text is gathered first because minizip is then given it in one call.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// Saves the document as UTF-8 with one space of indentation and deflates it at level 5. That level
// is fixed: --level governs the repack runs alone. The calls are chained, so a step that fails
// skips those after it and the result is false. The size goes to minizip as an unsigned int, which
// limits one document to less than 4 GiB.
bool AddEntry(zipFile zip, const std::string& name, const pugi::xml_document& document) {
    StringWriter writer;
    document.save(writer, " ", pugi::format_indent, pugi::encoding_utf8);
    zip_fileinfo info{};
    return zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, 5, 1) == ZIP_OK &&
           zipWriteInFileInZip(zip, writer.text.data(),
                               static_cast<unsigned int>(writer.text.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

// Appends the elements kind by kind: references, instances, ReferenceRep, InstanceRep and
// RepFormat. Ids come from the layout and tie them together: IsAggregatedBy holds the id of the
// parent, IsInstanceOf the id of what is placed there. PeerRead later finds the representation
// files through the ReferenceRep elements written here.
void PeerStructure(pugi::xml_node root, const Layout& layout) {
    pugi::xml_node structure = root.append_child("ProductStructure");
    structure.append_attribute("root") = layout.RootId();
    auto reference = [&](const std::string& name, unsigned int id) {
        pugi::xml_node node = structure.append_child("Reference3D");
        node.append_attribute("xsi:type") = "Reference3DType";
        node.append_attribute("id") = id;
        node.append_attribute("name") = name.c_str();
        Child(node, "PLM_ExternalID", name);
    };
    auto instance = [&](const std::string& name, unsigned int parent, unsigned int target,
                        unsigned int id, const KelvoSample::Placement& placement) {
        pugi::xml_node node = structure.append_child("Instance3D");
        node.append_attribute("xsi:type") = "Instance3DType";
        node.append_attribute("id") = id;
        node.append_attribute("name") = name.c_str();
        Child(node, "IsAggregatedBy", std::to_string(parent));
        Child(node, "IsInstanceOf", std::to_string(target));
        // Twelve numbers, column by column, with the translation last: component r of column c
        // goes to 3 * c + r, so row 2 of column 1 is values[5], and the y translation is
        // values[10]. RelativePosition in PeerRepresentation puts its origin first instead.
        double values[12];
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) {
                values[3 * c + r] = placement.columns[c][r];
            }
            values[9 + c] = placement.translation[c];
        }
        Child(node, "RelativeMatrix", Numbers(G15, values, 12));
    };
    reference(Layout::RootName(), layout.RootId());
    for (int a = 0; a < layout.AssemblyCount(); ++a) {
        reference(Layout::AssemblyName(a), layout.AssemblyId(a));
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        reference(Layout::PartName(p), layout.PartId(p));
    }
    for (int a = 0; a < layout.AssemblyCount(); ++a) {
        instance(Layout::AssemblyInstanceName(a), layout.RootId(), layout.AssemblyId(a),
                 layout.AssemblyInstanceId(a), KelvoSample::AssemblyPlacement(a));
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        // Each copy of a part has an id, a name and a placement of its own, but points to the same
        // reference, so the geometry is stored once however many copies are placed.
        for (int copy = 0; copy < KelvoSample::INSTANCES_PER_PART; ++copy) {
            instance(Layout::PartInstanceName(p, copy), layout.AssemblyId(layout.AssemblyOfPart(p)),
                     layout.PartId(p), layout.PartInstanceId(p, copy),
                     KelvoSample::PartPlacement(p, copy));
        }
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        // The reader takes what follows the last ':' as the name of the zip entry, so the file
        // name must be the last piece of this text and match the name under which PeerWrite adds
        // the representation.
        const std::string file = "urn:KELVO:Representation:loc:" + Layout::RepresentationFile(p);
        pugi::xml_node node = structure.append_child("ReferenceRep");
        node.append_attribute("xsi:type") = "ReferenceRepType";
        node.append_attribute("id") = layout.RepresentationId(p);
        node.append_attribute("name") = Layout::RepresentationName(p).c_str();
        node.append_attribute("format") = "TESSELLATED";
        // Even parts carry a version and the three V_ texts, odd parts neither, so both forms of
        // ReferenceRep occur: part 0 has them, part 1 does not. They match the nine-argument and
        // five-argument writers of the library. The same test below must agree with this one.
        if (p % 2 == 0) {
            node.append_attribute("version") = "2.2";
        }
        node.append_attribute("associatedFile") = file.c_str();
        Child(node, "PLM_ExternalID", Layout::RepresentationName(p));
        if (p % 2 == 0) {
            Child(node, "V_discipline", "Design");
            Child(node, "V_usage", "3D");
            Child(node, "V_nature", "Definition");
        }
    }
    // Joins a part to its shape: the InstanceRep is aggregated by the part's reference and is an
    // instance of the representation written in the loop above.
    for (int p = 0; p < layout.PartCount(); ++p) {
        pugi::xml_node node = structure.append_child("InstanceRep");
        node.append_attribute("xsi:type") = "InstanceRepType";
        node.append_attribute("id") = layout.RepresentationInstanceId(p);
        node.append_attribute("name") = (Layout::RepresentationName(p) + ".1").c_str();
        Child(node, "IsAggregatedBy", std::to_string(layout.PartId(p)));
        Child(node, "IsInstanceOf", std::to_string(layout.RepresentationId(p)));
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        pugi::xml_node node = structure.append_child("RepFormat");
        node.append_attribute("xsi:type") = "RepFormatType";
        node.append_attribute("owner") = layout.RepresentationId(p);
        node.append_attribute("format") = "TESSELLATED";
        node.append_attribute("associatedFile") =
            ("urn:KELVO:Representation:loc:" + Layout::RepresentationFile(p)).c_str();
    }
}

// Scales v in place to length 1. The vector must not be zero, since its length is the divisor; the
// callers pass light directions and the axes of the viewpoint.
void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) {
        v[i] /= length;
    }
}

void PeerSession(pugi::xml_node root) {
    pugi::xml_node session = root.append_child("DefaultSessionProperties");
    float background[3];
    for (int i = 0; i < 3; ++i) {
        // Bytes of 0 to 255 become fractions, so 51 is written as 0.2.
        background[i] = static_cast<float>(KelvoSample::BACKGROUND[i]) / 255.0f;
    }
    Color(session, "BackgroundColor", background, true);
    Child(session, "RenderingStyle", "SHADING_WITH_EDGES");
    // Indexed by light.kind: 0 is directional, 1 a point light, 2 a spot light. The tests in the
    // loop rest on the same numbers: outerAngle is for kind 2, attenuation and Position are left
    // out for kind 0, and Direction is left out for kind 1.
    static const char* const types[] = {"DirectionalLightSourceType", "PointLightSourceType",
                                        "SpotLightSourceType"};
    int count = 0;
    const KelvoSample::Light* lights = KelvoSample::Lights(count);
    for (int i = 0; i < count; ++i) {
        const KelvoSample::Light& light = lights[i];
        pugi::xml_node node = session.append_child("Light");
        node.append_attribute("active") = "true";
        node.append_attribute("xsi:type") = types[light.kind];
        if (light.kind == 2) {
            SetNumber(node, "outerAngle", G10, static_cast<double>(light.outerAngle));
        }
        if (light.kind != 0) {
            // These names are part of the format as spelled here, "constanteAttenuation" included:
            // ReadLight looks them up letter by letter.
            const char* const names[] = {"constanteAttenuation", "linearAttenuation",
                                         "quadraticAttenuation"};
            for (int a = 0; a < 3; ++a) {
                SetNumber(node, names[a], G10, static_cast<double>(light.attenuation[a]));
            }
        }
        Color(node, "Ambient", light.ambient, false);
        Color(node, "Diffuse", light.diffuse, false);
        Color(node, "Specular", light.specular, false);
        if (light.kind != 0) {
            Float3(node, "Position", light.position);
        }
        if (light.kind != 1) {
            // A copy, because Normalise works in place and the table of lights is constant.
            float direction[3] = {light.direction[0], light.direction[1], light.direction[2]};
            Normalise(direction);
            Float3(node, "Direction", direction);
        }
    }
    pugi::xml_node view = root.append_child("DefaultView");
    pugi::xml_node viewpoint = view.append_child("Viewpoint");
    // From the eye towards the target. Once it has unit length, up and right are derived from it,
    // so it must be normalised first.
    float sight[3];
    for (int i = 0; i < 3; ++i) {
        sight[i] = KelvoSample::TARGET[i] - KelvoSample::EYE[i];
    }
    Normalise(sight);
    // The z axis less its part along the sight, which leaves the upward direction at right angles
    // to the sight. For a sight of (0.6, 0, -0.8) this is (0.48, 0, 0.36), and (0.8, 0, 0.6) once
    // normalised. A sight along the z axis would leave nothing to normalise, so the eye must not
    // be straight above or below the target.
    float up[3] = {-sight[2] * sight[0], -sight[2] * sight[1], 1.0f - sight[2] * sight[2]};
    Normalise(up);
    // The cross product of sight and up. With the sight (0.6, 0, -0.8) and up (0.8, 0, 0.6) it is
    // (0, -1, 0), which is to the right when looking along x with z upwards. Exchanging the
    // factors would point it to the left.
    float right[3] = {sight[1] * up[2] - sight[2] * up[1], sight[2] * up[0] - sight[0] * up[2],
                      sight[0] * up[1] - sight[1] * up[0]};
    Normalise(right);
    const float* eye = KelvoSample::EYE;
    viewpoint.append_attribute("xsi:type") = "PerspectiveViewpointType";
    SetNumber(viewpoint, "fieldOfView", G10, static_cast<double>(KelvoSample::FIELD_OF_VIEW));
    SetNumber(viewpoint, "targetDistance", G10,
              std::sqrt(static_cast<double>(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2])));
    SetNumber(viewpoint, "nearPlaneDistance", G10, static_cast<double>(KelvoSample::NEAR_PLANE));
    SetNumber(viewpoint, "farPlaneDistance", G10, static_cast<double>(KelvoSample::FAR_PLANE));
    Float3(viewpoint, "Position", eye);
    Float3(viewpoint, "Sight", sight);
    Float3(viewpoint, "Right", right);
    Float3(viewpoint, "Up", up);
}

// Writes two materials and one image. The second material refers to the image by its id, so the
// reader has to resolve that link before it can check the material.
void PeerAppearance(pugi::xml_node root) {
    pugi::xml_node materials = root.append_child("GraphicMaterialSet");
    auto material = [&](const KelvoSample::Material& m, const char* type, const char* id) {
        pugi::xml_node node = materials.append_child("GraphicMaterial");
        node.append_attribute("xsi:type") = type;
        const double coefficients[] = {m.ambientCoef,      m.diffuseCoef,      m.specularCoef,
                                       m.specularExponent, m.transparencyCoef, m.reflectivityCoef};
        const char* const names[] = {"ambientCoef",      "diffuseCoef",      "specularCoef",
                                     "specularExponent", "transparencyCoef", "reflectivityCoef"};
        for (int i = 0; i < 6; ++i) {
            SetNumber(node, names[i], G, coefficients[i]);
        }
        Color(node, "Ambient", m.ambient, false);
        Color(node, "Diffuse", m.diffuse, false);
        Color(node, "Specular", m.specular, false);
        // pugixml keeps attributes apart from child elements, so an attribute may still be added
        // after the colours. Its place among the attributes is last of those set so far, and the
        // texture attributes of the second material follow it.
        node.append_attribute("id") = id;
        return node;
    };
    material(KelvoSample::BASIC_MATERIAL, "BasicMaterialType", "1");
    pugi::xml_node textured = material(KelvoSample::TEXTURE_MATERIAL, "TextureMaterialType", "2");
    // The reader cuts the id out after '#' and looks it up in the ImageSet of the same document,
    // so the number must be the id given to the Image element below.
    textured.append_attribute("texture") =
        ("urn:KELVO:Image:loc:Product.kelvo#" + std::to_string(KelvoSample::IMAGE_ID)).c_str();
    textured.append_attribute("textureDimension") = "2D";
    textured.append_attribute("textureFunction") = "MODULATE";
    textured.append_attribute("wrappingModeS") = "REPEAT";
    textured.append_attribute("wrappingModeT") = "REPEAT";

    // Three bytes for each pixel, row after row without padding: pixel x = 2 of row 1 starts at 3
    // * (IMAGE_SIZE + 2). ReadImage checks that the decoded size is width times height times 3 for
    // the format "RGB", so buffer, format and sizes must be changed together.
    std::vector<unsigned char> pixels(3 * KelvoSample::IMAGE_SIZE * KelvoSample::IMAGE_SIZE);
    for (int y = 0; y < KelvoSample::IMAGE_SIZE; ++y) {
        for (int x = 0; x < KelvoSample::IMAGE_SIZE; ++x) {
            KelvoSample::ImagePixel(x, y, &pixels[3 * (y * KelvoSample::IMAGE_SIZE + x)]);
        }
    }
    pugi::xml_node image = root.append_child("ImageSet").append_child("Image");
    image.append_attribute("id") = KelvoSample::IMAGE_ID;
    image.append_attribute("xsi:type") = "PixelImageType";
    Child(image, "Pixels", Base64(pixels.data(), pixels.size()));
    image.append_attribute("format") = "RGB";
    image.append_attribute("width") = KelvoSample::IMAGE_SIZE;
    image.append_attribute("height") = KelvoSample::IMAGE_SIZE;
}

// Builds one representation: a Position and a Direction for each vertex, a Plane and a
// RelativePosition for each feature, then the graphic properties. The values are computed from the
// part number by KelvoSample, so a part gives the same text each time.
void PeerRepresentation(pugi::xml_document& document, const Layout& layout, int part) {
    pugi::xml_node root = NewRoot(document, "Representation");
    root.append_attribute("id") = layout.RepresentationId(part);
    root.append_attribute("name") = Layout::RepresentationName(part).c_str();
    root.append_attribute("format") = "TESSELLATED";
    pugi::xml_node geometry = root.append_child("GeometricRepresentationSet");
    for (int v = 0; v < KelvoSample::VERTICES_PER_PART; ++v) {
        const KelvoSample::Vertex vertex = KelvoSample::PartVertex(part, v);
        Child(geometry, "Position", Numbers(G10, vertex.position, 3));
        Child(geometry, "Direction", Numbers(G10, vertex.normal, 3));
    }
    for (int f = 0; f < KelvoSample::FEATURES_PER_PART; ++f) {
        const KelvoSample::Vertex through = KelvoSample::PartPlane(part, f);
        const double* n = through.normal;
        const double* o = through.position;
        // The plane as a, b, c, d with ax + by + cz + d = 0, so d is minus the dot product of the
        // normal and a point on the plane. The normal (0, 0, 1) through (5, 5, 2) gives 0, 0, 1,
        // -2.
        const double plane[4] = {n[0], n[1], n[2], -(o[0] * n[0] + o[1] * n[1] + o[2] * n[2])};
        Child(geometry, "Plane", Numbers(G10, plane, 4));
        const KelvoSample::Frame frame = KelvoSample::PartFrame(part, f);
        // Here the origin comes first, in places 0 to 2, and the three directions follow from
        // place 3: component i = 2 of direction d = 1 is axis[8].
        double axis[12];
        for (int i = 0; i < 3; ++i) {
            axis[i] = frame.origin[i];
            for (int d = 0; d < 3; ++d) {
                axis[3 + 3 * d + i] = frame.directions[d][i];
            }
        }
        Child(geometry, "RelativePosition", Numbers(G10, axis, 12));
    }
    const KelvoSample::PartLook look = KelvoSample::PartAttributes(part);
    const float rgb[3] = {static_cast<float>(look.red) / 255.0f,
                          static_cast<float>(look.green) / 255.0f,
                          static_cast<float>(look.blue) / 255.0f};
    // Indexed by three bits of look.word. Values 0 and 1 both stand for SOLID, so the table has
    // eight entries for seven names.
    static const char* const lineTypes[] = {"SOLID",      "SOLID",   "DOTTED",       "DASHED",
                                            "DOT-DASHED", "PHANTOM", "SMALL-DOTTED", "JIS-AXIS"};
    // Indexed by look.symbol, which must be 0 to 9. A null entry means that the symbolType
    // attribute is left out, as for 0 and 6.
    static const char* const symbols[] = {nullptr,      "CROSS", "PLUS", "CONCENTRIC", "COINCIDENT",
                                          "FULLCIRCLE", nullptr, "STAR", "DOT",        "SMALLDOT"};
    pugi::xml_node properties = root.append_child("GraphicProperties");
    properties.append_attribute("xsi:type") = "GraphicPropertiesType";
    pugi::xml_node general = properties.append_child("GeneralAttributes");
    general.append_attribute("xsi:type") = "GeneralAttributesType";
    // The bits say what is switched off: 8 set hides the part and 1 set makes it unselectable, so
    // a word of 0 gives a part that is visible and selectable.
    general.append_attribute("visible") = (look.word & 8u) != 0 ? "false" : "true";
    general.append_attribute("selectable") = (look.word & 1u) != 0 ? "false" : "true";
    pugi::xml_node line = properties.append_child("LineAttributes");
    line.append_attribute("xsi:type") = "LineAttributesType";
    Color(line, "Color", rgb, false);
    // Bits 18 to 20 of the word. The mask keeps the index from 0 to 7, within the table: a word of
    // 0x80000 gives 2, which is DOTTED.
    line.append_attribute("lineType") = lineTypes[(look.word >> 18) & 7u];
    // Bits 12 to 17 count steps of 0.05 above 0.13, so the thickness runs from 0.13 for 0 to 3.28
    // for 63.
    SetNumber(line, "thickness", G, 0.13 + 0.05 * ((look.word >> 12) & 63u));
    pugi::xml_node point = properties.append_child("PointAttributes");
    point.append_attribute("xsi:type") = "PointAttributesType";
    Color(point, "Color", rgb, true);
    if (symbols[look.symbol] != nullptr) {
        point.append_attribute("symbolType") = symbols[look.symbol];
    }
    pugi::xml_node surface = properties.append_child("SurfaceAttributes");
    surface.append_attribute("xsi:type") = "SurfaceAttributesType";
    Color(surface, "Color", rgb, true);
}

// Runs in a process of its own, started with --peer-write. Returns 0 when all entries and the
// closing of the archive succeed, else 2. Each document has a scope of its own, so its tree is
// freed before the next one is built and the peak memory is not the sum of them all.
int PeerWrite(const char* path, int scale) {
    const Layout layout(scale);
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return 2;
    }
    bool written = true;
    {
        pugi::xml_document manifest;
        // The manifest names the main document. PeerRead opens the manifest by its fixed name and
        // finds everything else from there.
        Child(NewRoot(manifest, KelvoSample::MANIFEST_ROOT_NAME), "Root", "Product.kelvo");
        written = AddEntry(zip, "Manifest.xml", manifest);
    }
    {
        pugi::xml_document main;
        pugi::xml_node root = NewRoot(main, KelvoSample::MAIN_ROOT_NAME);
        pugi::xml_node header = root.append_child("Header");
        Child(header, "SchemaVersion", "4.3");
        Child(header, "Title", KelvoSample::TITLE);
        // With no USER in the environment the author is "Unknown".
        const char* user = std::getenv("USER");
        Child(header, "Author", user != nullptr ? user : "Unknown");
        Child(header, "Generator", "peer");
        char date[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
        Child(header, "Created", date);
        PeerStructure(root, layout);
        PeerSession(root);
        PeerAppearance(root);
        written = written && AddEntry(zip, "Product.kelvo", main);
    }
    // Stops at the first entry that cannot be written. One tree is built, saved and freed for each
    // part.
    for (int part = 0; part < layout.PartCount() && written; ++part) {
        pugi::xml_document representation;
        PeerRepresentation(representation, layout, part);
        written = AddEntry(zip, Layout::RepresentationFile(part), representation);
    }
    // zipClose stands first so that it runs after a failed entry too: it releases the handle and
    // writes the directory of the zip file. The archive counts as written when both it and the
    // entries succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && written ? 0 : 2;
}

// ---- The peer's reader and checker ------------------------------------------------------------

struct PeerReader {
    // Opened by Open and closed by PeerRead at its end; the struct has no destructor that would do
    // it.
    unzFile zip = nullptr;
    // From entry name to its place in the archive, filled once by Open, so that Load jumps
    // straight to an entry and does not search the zip directory for each document.
    std::unordered_map<std::string, unz64_file_pos> entries;
    // Elements of the known kinds that Walk has visited. The total has to equal the figure of
    // kelvo check, which SameWork compares on a small archive.
    long read = 0;
    // Elements whose values could not be read, and documents that could not be loaded or parsed.
    long failed = 0;

    bool Open(const char* path) {
        zip = unzOpen64(path);
        if (zip == nullptr) {
            return false;
        }
        char name[1024];
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz64_file_pos position;
            if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) !=
                    UNZ_OK ||
                unzGetFilePos64(zip, &position) != UNZ_OK) {
                return false;
            }
            // emplace keeps the position already stored, so of two entries with one name the first
            // is the one read. PeerRepack keeps the first too.
            entries.emplace(name, position);
        }
        return true;
    }

    // The entry that a resource name names: what follows its last ':'.
    bool Load(const std::string& resource, std::string& bytes) {
        // "urn:KELVO:Representation:loc:A.3DRep" leads to the entry "A.3DRep". A name without a
        // colon, such as "Manifest.xml", is looked up whole.
        const std::size_t colon = resource.rfind(':');
        const auto found =
            entries.find(colon == std::string::npos ? resource : resource.substr(colon + 1));
        unz_file_info64 info;
        if (found == entries.end() || unzGoToFilePos64(zip, &found->second) != UNZ_OK ||
            unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            return false;
        }
        // Sized from the zip directory so that one read fetches the entire entry. The caller's
        // string keeps its capacity from one document to the next, which spares most allocations.
        bytes.resize(info.uncompressed_size);
        const int got = unzReadCurrentFile(zip, &bytes[0], static_cast<unsigned>(bytes.size()));
        // Closing comes first in the test so that the entry is closed even when the count is
        // wrong. minizip checks the CRC on closing, once all bytes have been read, so damaged
        // content fails here as well.
        return unzCloseCurrentFile(zip) == UNZ_OK && got == static_cast<int>(bytes.size());
    }

    // The tree is parsed in place: its names and values point into bytes. The caller must
    // therefore keep bytes alive and unchanged for as long as it reads the document. A failure is
    // counted once here, so callers do not count it again.
    bool Parse(const std::string& resource, std::string& bytes, pugi::xml_document& document) {
        if (!Load(resource, bytes) ||
            !document.load_buffer_inplace(&bytes[0], bytes.size(), pugi::parse_default)) {
            ++failed;
            return false;
        }
        return true;
    }

    // strtod skips the white space between numbers. A text with fewer than count numbers fails,
    // whereas anything after the last wanted number is not looked at: "1 2 3 4" read for three
    // numbers succeeds.
    static bool ReadNumbers(const char* text, double* values, int count) {
        for (int i = 0; i < count; ++i) {
            char* end = nullptr;
            values[i] = std::strtod(text, &end);
            if (end == text) {
                return false;
            }
            text = end;
        }
        return true;
    }
    static bool ReadNumbers(pugi::xml_node node, int count) {
        // Room for the longest list, the 12 numbers of a matrix or an axis system, so count must
        // not be above 12. The values are dropped: what matters is that they can be read.
        double values[12];
        return ReadNumbers(node.child_value(), values, count);
    }
    // False for a missing attribute, and value then stays as it was. ReadColor relies on that for
    // its default, and other callers ignore the result where an attribute is optional.
    static bool Attribute(pugi::xml_node node, const char* name, double& value) {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute && ReadNumbers(attribute.value(), &value, 1);
    }
    static bool ReadColor(pugi::xml_node node) {
        double red, green, blue, alpha = 1; // a missing alpha is opaque
        // The result is ignored on purpose: alpha may be missing, while red, green and blue may
        // not.
        Attribute(node, "alpha", alpha);
        return Attribute(node, "red", red) && Attribute(node, "green", green) &&
               Attribute(node, "blue", blue);
    }
    // Reads a direction and makes it a unit vector, as the library's direction reader does.
    static bool ReadDirection(pugi::xml_node node) {
        double v[3];
        if (!ReadNumbers(node.child_value(), v, 3)) {
            return false;
        }
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays zero and does not become a division by zero.
        for (double& component : v) {
            component = length > 0 ? component / length : 0;
        }
        // Nothing uses the unit vector afterwards, so without this the compiler could drop the
        // square root and the divisions, and the peer would be timed for less work than it is
        // meant to do.
        benchmark::DoNotOptimize(v);
        return true;
    }
    static bool ReadColors(pugi::xml_node node) {
        return ReadColor(node.child("Ambient")) && ReadColor(node.child("Diffuse")) &&
               ReadColor(node.child("Specular"));
    }
    // Attributes and the two vectors differ by kind of light, so a missing one is no failure. The
    // three colours must be there, and a Position or Direction that is present must be readable.
    static bool ReadLight(pugi::xml_node node) {
        double value;
        Attribute(node, "outerAngle", value);
        Attribute(node, "constanteAttenuation", value);
        Attribute(node, "linearAttenuation", value);
        Attribute(node, "quadraticAttenuation", value);
        return ReadColors(node) &&
               (!node.child("Position") || ReadNumbers(node.child("Position"), 3)) &&
               (!node.child("Direction") || ReadDirection(node.child("Direction")));
    }
    static bool ReadViewpoint(pugi::xml_node node) {
        double value;
        // A perspective viewpoint has fieldOfView and a parallel one visualizedHeight, so one of
        // the two is enough. Right is not asked for here; Walk reads it as an element of its own.
        return Attribute(node, "targetDistance", value) &&
               (Attribute(node, "fieldOfView", value) ||
                Attribute(node, "visualizedHeight", value)) &&
               ReadNumbers(node.child("Position"), 3) && ReadDirection(node.child("Sight")) &&
               ReadDirection(node.child("Up"));
    }
    static bool ReadMaterial(pugi::xml_node node) {
        const char* const names[] = {"ambientCoef",      "diffuseCoef",      "specularCoef",
                                     "specularExponent", "transparencyCoef", "reflectivityCoef"};
        double value;
        // The coefficients are read for the sake of the work and may be missing; a material fails
        // by its colours alone.
        for (const char* name : names) {
            Attribute(node, name, value);
        }
        return ReadColors(node);
    }
    static bool ReadImage(pugi::xml_node node) {
        static const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string format = node.attribute("format").value();
        // Formats other than L, LA and RGB count as four bytes per pixel, a missing format
        // included.
        const int bytesPerPixel = format == "L" ? 1 : format == "LA" ? 2 : format == "RGB" ? 3 : 4;
        std::vector<unsigned char> bytes;
        unsigned int group = 0;
        int bits = 0;
        // Reads six bits per digit up to the first '=' or the end. For "TQ==" the digits are 19
        // and 16: the group becomes 19 * 64 + 16 = 1232 with 12 bits, of which the upper 8 give
        // 77, or 0x4D, and the 4 left over are fill. A character outside the alphabet, white space
        // included, makes the image fail.
        for (const char* c = node.child_value("Pixels"); *c != '\0' && *c != '='; ++c) {
            const std::size_t digit = digits.find(*c);
            if (digit == std::string::npos) {
                return false;
            }
            // Bits already turned into bytes stay in the group and are pushed out at the top in
            // time. That does no harm: the type is unsigned, and the mask below takes just the 8
            // bits that are new.
            group = (group << 6) | static_cast<unsigned int>(digit);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes.push_back(static_cast<unsigned char>((group >> bits) & 0xFF));
            }
        }
        // The size must match exactly: a 2 by 2 RGB image needs 12 bytes. Missing sizes read as 0
        // and so match an empty image alone.
        return bytes.size() ==
               static_cast<std::size_t>(node.attribute("width").as_int() *
                                        node.attribute("height").as_int() * bytesPerPixel);
    }

    // Reads every element of the kinds kelvo check reads, by xsi:type, else by name.
    void Walk(pugi::xml_node root) {
        // The numbers are the cases of the switch below and are shared by the two maps, so a new
        // kind needs an entry here or in names and a case there. Viewpoints, lights and plain
        // elements that lead to the same reader share a number.
        static const std::map<std::string, int> kinds = {
            {"RGBAColorType", 0},         {"PerspectiveViewpointType", 1},
            {"ParallelViewpointType", 1}, {"DirectionalLightSourceType", 2},
            {"PointLightSourceType", 2},  {"SpotLightSourceType", 2},
            {"BasicMaterialType", 3},     {"TextureMaterialType", 4},
            {"PixelImageType", 5}};
        static const std::map<std::string, int> names = {{"RenderingStyle", 6},
                                                         {"Position", 7},
                                                         {"Sight", 8},
                                                         {"Right", 8},
                                                         {"Up", 8},
                                                         {"Direction", 8},
                                                         {"RelativeMatrix", 9},
                                                         {"RelativePosition", 9},
                                                         {"Plane", 10},
                                                         {"Light", 2},
                                                         {"Viewpoint", 1},
                                                         {"BackgroundColor", 0},
                                                         {"Color", 0},
                                                         {"Ambient", 0},
                                                         {"Diffuse", 0},
                                                         {"Specular", 0},
                                                         {"GraphicMaterial", 3},
                                                         {"Image", 5}};
        // A list of nodes still to visit replaces recursion, so the depth of a document does not
        // use up the call stack.
        std::vector<pugi::xml_node> pending{root};
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            // Children go on the stack from last to first, so that they come off in document
            // order. This is done before the kind is looked up, because an element of no known
            // kind, such as a set or a group, still holds elements that have to be read.
            for (pugi::xml_node child = node.last_child(); child;
                 child = child.previous_sibling()) {
                if (child.type() == pugi::node_element) {
                    pending.push_back(child);
                }
            }
            // A missing xsi:type reads as an empty text, which is not in kinds, so the element
            // name decides. With both present the type wins: a GraphicMaterial of type
            // TextureMaterialType is case 4, not case 3.
            auto kind = kinds.find(node.attribute("xsi:type").value());
            if (kind == kinds.end()) {
                kind = names.find(node.name());
                if (kind == names.end()) {
                    continue;
                }
            }
            // An element inside another is counted as well as its parent, and its values are read
            // twice: a light reads its Ambient colour, and the colour then has its own turn as
            // case 0.
            ++read;
            bool ok = true;
            switch (kind->second) {
            case 0:
                ok = ReadColor(node);
                break;
            case 1:
                ok = ReadViewpoint(node);
                break;
            case 2:
                ok = ReadLight(node);
                break;
            case 3:
                ok = ReadMaterial(node);
                break;
            // A textured material is readable when its image is too, so the image is decoded here
            // and once more in its own turn as case 5. With no '#' in the text, rfind gives npos,
            // adding 1 wraps round to 0, and the whole text is taken as the id.
            case 4: {
                const std::string texture = node.attribute("texture").value();
                const std::string id = texture.substr(texture.rfind('#') + 1);
                const pugi::xml_node image =
                    root.child("ImageSet").find_child_by_attribute("id", id.c_str());
                ok = ReadMaterial(node) && image && ReadImage(image);
                break;
            }
            case 5:
                ok = ReadImage(node);
                break;
            case 6: {
                static const char* const styles[] = {"HLR", "WIREFRAME", "EDGES",
                                                     "SHADING_WITH_EDGES", "SHADING"};
                // The style must equal one of the names exactly, so surrounding spaces would make
                // it fail.
                ok = false;
                for (const char* style : styles) {
                    ok = ok || std::strcmp(node.child_value(), style) == 0;
                }
                break;
            }
            case 7:
                ok = ReadNumbers(node, 3);
                break;
            case 8:
                ok = ReadDirection(node);
                break;
            case 9:
                ok = ReadNumbers(node, 12);
                break;
            // Kind 10, the Plane with its four numbers.
            default:
                ok = ReadNumbers(node, 4);
                break;
            }
            failed += ok ? 0 : 1;
        }
    }
};

// Follows the archive from the manifest to the main document and from there to each
// representation. Returns 2 when the archive cannot be opened, 1 when a document or an element
// fails and 0 otherwise, so that Spawn's caller can tell from the exit code.
int PeerRead(const char* path) {
    PeerReader reader;
    if (!reader.Open(path)) {
        return 2;
    }
    std::string bytes;
    pugi::xml_document manifest;
    if (!reader.Parse("Manifest.xml", bytes, manifest)) {
        return 1;
    }
    // The main document needs a buffer of its own. It was parsed in place and is still read after
    // the walk, while bytes is reused for each representation. The manifest may lose its buffer,
    // as its one value is used before that.
    std::string mainBytes;
    pugi::xml_document main;
    if (!reader.Parse(manifest.document_element().child_value("Root"), mainBytes, main)) {
        return 1;
    }
    reader.Walk(main.document_element());
    std::vector<std::string> files;
    for (pugi::xml_node node : main.document_element().child("ProductStructure").children()) {
        // RepFormat elements name the same files, so following them too would read each
        // representation twice.
        if (std::strcmp(node.name(), "ReferenceRep") == 0) {
            files.emplace_back(node.attribute("associatedFile").value());
        }
    }
    for (const std::string& file : files) {
        pugi::xml_document representation;
        // A representation that fails has been counted by Parse, and the loop goes on, so the
        // summary tells how many failed and not just that one did.
        if (reader.Parse(file, bytes, representation)) {
            reader.Walk(representation.document_element());
        }
    }
    unzClose(reader.zip);
    // ElementsRead looks for the words " elements read" with the number before them, in this
    // output as in that of kelvo check. Changing the wording here would make the peer's count read
    // as 0.
    std::printf("%ld elements read, %ld failed\n", reader.read, reader.failed);
    return reader.failed == 0 ? 0 : 1;
}

// ---- The peer's repack --------------------------------------------------------------------------

bool IsXmlDocument(const std::string& name) {
    // The ending is compared with its case. The length test comes first because the subtraction
    // would otherwise wrap round for a short name: "a.kelvo" has 7 characters and the suffix 6, so
    // the comparison starts at 1.
    for (const char* suffix : {".xml", ".kelvo", ".3DRep"}) {
        const std::size_t length = std::strlen(suffix);
        if (name.size() >= length && name.compare(name.size() - length, length, suffix) == 0) {
            return true;
        }
    }
    return false;
}

// The work of kelvo repack done with minizip and pugixml: every entry read whole in archive
// order, the first of each name kept, XML documents parsed and saved again with one space of
// indentation (copied when not well formed), every entry written at the given level.
int PeerRepack(const char* in, const char* out, int level) {
    unzFile source = unzOpen64(in);
    if (source == nullptr) {
        return 2;
    }
    zipFile target = zipOpen64(out, APPEND_STATUS_CREATE);
    if (target == nullptr) {
        // The source is already open here and would stay open on an early return.
        unzClose(source);
        return 2;
    }
    std::unordered_set<std::string> seen;
    std::string bytes;
    char name[1024];
    bool copied = true;
    // The loop ends with UNZ_END_OF_LIST_OF_FILE when it has gone through the whole archive.
    // Another status, or copied being false, means that it stopped early, and the result at the
    // end tests both.
    int status = unzGoToFirstFile(source);
    for (; status == UNZ_OK && copied; status = unzGoToNextFile(source)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(source, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            copied = false;
            break;
        }
        // insert reports false for a name already seen, and continue still moves to the next
        // entry. A second entry of that name is not even opened.
        if (!seen.insert(name).second) {
            continue;
        }
        if (unzOpenCurrentFile(source) != UNZ_OK) {
            copied = false;
            break;
        }
        bytes.resize(info.uncompressed_size);
        // An empty entry has nothing to read, so minizip is not asked and the count is 0, which
        // equals the size.
        const int got = bytes.empty() ? 0
                                      : unzReadCurrentFile(source, &bytes[0],
                                                           static_cast<unsigned>(bytes.size()));
        copied = unzCloseCurrentFile(source) == UNZ_OK && got == static_cast<int>(bytes.size());
        if (copied && IsXmlDocument(name)) {
            pugi::xml_document document;
            // load_buffer parses a copy, unlike the in-place parsing elsewhere. When the text is
            // not well formed, bytes is therefore still as it was read and goes into the target
            // unchanged.
            if (document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) {
                StringWriter writer;
                // The same form as in AddEntry. parse_default drops text that is nothing but white
                // space, so the old indentation does not pile up with the new.
                document.save(writer, " ", pugi::format_indent, pugi::encoding_utf8);
                // Swapping hands the new text over without copying it, and the write below is the
                // same for a saved document and a copied entry.
                bytes.swap(writer.text);
            }
        }
        // Left at zero, so the dates of the source entries are not carried over. At level 0 the
        // call below names method 0, so the entry is stored and not run through deflate.
        zip_fileinfo fileInfo{};
        copied = copied &&
                 zipOpenNewFileInZip64(target, name, &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                                       level == 0 ? 0 : Z_DEFLATED, level, 1) == ZIP_OK &&
                 zipWriteInFileInZip(target, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                     ZIP_OK &&
                 zipCloseFileInZip(target) == ZIP_OK;
    }
    unzClose(source);
    // zipClose comes first so that the target is finished and released whatever happened before.
    return zipClose(target, nullptr) == ZIP_OK && copied && status == UNZ_END_OF_LIST_OF_FILE ? 0
                                                                                              : 2;
}

// ---- The physical floor -------------------------------------------------------------------------

// Every number in text, read with from_chars as far as it reads one; returns their count and
// adds them to sum (so that nothing is left unread).
long FromCharsAll(const char* text, double& sum) {
    long count = 0;
    const char* const end = text + std::strlen(text);
    while (text < end) {
        // from_chars does not skip leading spaces by itself, as strtod does.
        while (text < end && *text == ' ') {
            ++text;
        }
        double value = 0;
        const std::from_chars_result read = std::from_chars(text, end, value);
        if (read.ec == std::errc() && read.ptr != text) {
            sum += value;
            ++count;
            text = read.ptr;
        }
        // Skips what is left of the current word, so each word gives one number at most and the
        // loop moves on even where none was read. "1 2.5x abc 3" gives 1, 2.5 and 3: the x is
        // passed over after 2.5, and abc gives nothing.
        while (text < end && *text != ' ') {
            ++text;
        }
    }
    return count;
}

// What no reader of our archive can do without, on one core: every entry's bytes inflated by
// libdeflate, every XML document parsed by pugixml, and every number in its texts and attribute
// values read by from_chars. Prints the counts; 0 when every entry was read.
int Floor(const char* path) {
    unzFile zip = unzOpen64(path);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (zip == nullptr || inflater == nullptr) {
        return 2;
    }
    // raw and bytes live outside the loop so that their memory is reused from entry to entry.
    std::string raw;
    std::string bytes;
    long entries = 0;
    long numbers = 0;
    long failed = 0;
    double sum = 0;
    char name[1024];
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        int method = 0;
        int level = 0;
        // The last argument asks minizip for the compressed bytes as they stand. The inflating is
        // left to libdeflate, and method tells below whether there is any to do.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
            ++failed;
            continue;
        }
        raw.resize(info.compressed_size);
        const int got =
            raw.empty() ? 0 : unzReadCurrentFile(zip, &raw[0], static_cast<unsigned>(raw.size()));
        unzCloseCurrentFile(zip);
        if (got != static_cast<int>(raw.size())) {
            ++failed;
            continue;
        }
        // Counted once the compressed bytes are in memory, so an entry that then fails to inflate
        // or parse appears under failed as well.
        ++entries;
        if (method == Z_DEFLATED) {
            // libdeflate gets the whole output size at once. With a null pointer for the produced
            // length it also demands that exactly this many bytes come out, so a wrong size in the
            // directory is an error.
            bytes.resize(info.uncompressed_size);
            if (libdeflate_deflate_decompress(inflater, raw.data(), raw.size(), &bytes[0],
                                              bytes.size(), nullptr) != LIBDEFLATE_SUCCESS) {
                ++failed;
                continue;
            }
        } else {
            // A stored entry holds its text already; swapping avoids a copy.
            bytes.swap(raw);
        }
        // The entry has been read and inflated by now, which is part of the floor; there is just
        // nothing in it to parse.
        if (!IsXmlDocument(name)) {
            continue;
        }
        pugi::xml_document document;
        if (!document.load_buffer_inplace(&bytes[0], bytes.size(), pugi::parse_default)) {
            ++failed;
            continue;
        }
        // pugixml calls for_each for each node of the tree. Numbers in plain text are taken from
        // the text nodes, those in attributes from the elements, and the pointers lead to the
        // totals in Floor, which run over all documents.
        struct Walker : pugi::xml_tree_walker {
            long* numbers;
            double* sum;
            bool for_each(pugi::xml_node& node) override {
                if (node.type() == pugi::node_pcdata) {
                    *numbers += FromCharsAll(node.value(), *sum);
                }
                for (const pugi::xml_attribute attribute : node.attributes()) {
                    *numbers += FromCharsAll(attribute.value(), *sum);
                }
                // Returning false would end the walk of this document.
                return true;
            }
        } walker;
        walker.numbers = &numbers;
        walker.sum = &sum;
        // The tree points into bytes, so the walk must be over before the next entry fills that
        // buffer.
        document.traverse(walker);
    }
    unzClose(zip);
    libdeflate_free_decompressor(inflater);
    // This text has no " elements read", so ElementsRead gives 0 for a floor run, and Road then
    // sets no cost per element for it.
    std::printf("%ld entries, %ld numbers (sum %g), %ld failed\n", entries, numbers, sum, failed);
    return failed == 0 ? 0 : 1;
}

// ---- Running both sides as processes ----------------------------------------------------------

struct Measure {
    // Wall time, from before the process is started until it has ended.
    double seconds = 0;
    double cpuSeconds = 0; // user and system time: what the load of other programs changes least
    double peakMiB = 0;
    // The exit code, or -1 when the process could not be started or was ended by a signal. Callers
    // treat anything but 0 as a failure.
    int code = -1;
    std::string out;
    std::string err;
};

// Main sets these three before the first Spawn. The path of this program is needed because the
// peer and the floor are run by starting it again.
std::string self;   // this program
std::string kelvo;  // the kelvo binary
std::string folder; // scratch folder for the archives

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            text.append(chunk, n);
        }
        std::fclose(file);
    }
    return text;
}

// Runs the command with its standard output and error in files of the scratch folder, so that a
// terminal draws no progress and a failure can be shown whole.
Measure Spawn(const std::vector<std::string>& arguments) {
    // The same two files serve each run and are emptied when opened, so runs must follow one
    // another. Spawn waits for the process and reads both files before it returns.
    const std::string outPath = folder + "/spawn.out";
    const std::string errPath = folder + "/spawn.err";
    // posix_spawn wants pointers to writable characters, so the arguments are copied. The pointers
    // are taken once the vector is complete, and it must live until the call is made.
    std::vector<std::string> strings(arguments);
    std::vector<char*> argv;
    for (std::string& text : strings) {
        argv.push_back(&text[0]);
    }
    // The null pointer marks the end of the argument list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Measure measure;
    // The clock starts before the process does, so starting and loading the program count towards
    // the time on both sides.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. On
    // failure the measure goes back with its code still at -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return measure;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one process. The usage of all children together would make the
    // peak memory of a large run stick to the smaller ones after it.
    wait4(pid, &status, 0, &usage);
    measure.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // Linux gives the peak in KiB, so 2048 is 2 MiB.
    measure.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measure.cpuSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    measure.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the clock has been stopped, so the size of the output does not enter the time.
    measure.out = ReadFile(outPath);
    measure.err = ReadFile(errPath);
    return measure;
}

// The number before " elements read" in a check's summary.
long ElementsRead(const std::string& out) {
    // From "345 elements read, 0 failed" the search finds the words, steps back over the digits
    // and returns 345. Output without the words gives 0, which callers take as having no count.
    const std::size_t at = out.find(" elements read");
    if (at == std::string::npos) {
        return 0;
    }
    std::size_t begin = at;
    while (begin > 0 && out[begin - 1] >= '0' && out[begin - 1] <= '9') {
        --begin;
    }
    return std::atol(out.substr(begin, at - begin).c_str());
}

// 0 when the file is not there.
double FileMiB(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1048576.0 : 0;
}

// ---- What is run, and what it gave --------------------------------------------------------------

// The smallest archive, one of everything: what it costs, every archive costs whatever its scale.
constexpr int BASELINE_SCALE = 1;

struct Options {
    std::vector<int> scales{100, 1000, 3000};
    int repetitions = 3;
    std::vector<int> jobs{1, 2, 4, 8};
    std::vector<int> jobsScales; // empty: the largest of the scales
    int jobsPaths = 1;           // paths of different lengths the -j runs read the archive by
    int repackScale = 0;         // 0: the largest of the scales
    int level = ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL;
    std::string cpus; // empty: not pinned
};
// Filled by ParseOptions, then completed by Register, which replaces an empty jobsScales and a
// repackScale of 0. Road and Summary rely on those being set.
Options options;

struct Result {
    // 0 also means that no run has succeeded yet: Road then takes the next time as the fastest,
    // and Find reports the step as not run.
    double seconds = 0;          // fastest run
    double cpuSeconds = 0;       // least cpu time of the runs
    // Ratio pairs the runs of two sides by their place in this list, so times are added in run
    // order and not sorted.
    std::vector<double> runs;    // wall time of each run, in run order
    std::vector<double> cpuRuns; // cpu time of each run
    double peakMiB = 0;
    long elements = 0;
    double archiveMiB = 0; // the archive written or read
    std::string out;       // standard output of the last run
};
// Road keeps a reference to its entry while it runs. Entries of a std::map do not move when others
// are added.
std::map<std::string, Result> results; // by "side/step/scale" (and "/jobs" for the -j runs)

// The values are indexes into the names in Key, so the two orders must stay the same.
enum Step { Write, Read, CheckJobs, Repack, FloorRead };

// One file for each side and scale, such as kelvo1000.kelvo. The steps share it, so what a write
// run leaves is what the read runs open.
std::string Archive(bool peer, int scale) {
    return folder + "/" + (peer ? "peer" : "kelvo") + std::to_string(scale) + ".kelvo";
}

// The -j runs also read the archive through hard links of these lengths of name (the first is
// the archive's own): what a thread allocates, and so where its memory lands, depends on them.
constexpr int MAX_JOBS_PATHS = 4;
// Numbers of letters put before the name: path 1 at scale 1000 is nine times 'p' followed by
// "-kelvo1000.kelvo".
const int kJobsPathPads[MAX_JOBS_PATHS] = {0, 9, 38, 87};

std::string JobsArchive(int scale, int path) {
    return path == 0
               ? Archive(false, scale)
               : folder + "/" + std::string(static_cast<std::size_t>(kJobsPathPads[path]), 'p') +
                     "-kelvo" + std::to_string(scale) + ".kelvo";
}

// The -j run of our side at scale 3000 with 4 threads by path 1 is "kelvo/jobs/3000/4/path1".
// Threads and path are left out when 0, so the keys of the other steps have three pieces.
std::string Key(bool peer, Step step, int scale, int jobs = 0, int path = 0) {
    static const char* const steps[] = {"/write/", "/read/", "/jobs/", "/repack/", "/floor/"};
    return std::string(peer ? "peer" : "kelvo") + steps[step] + std::to_string(scale) +
           (jobs > 0 ? "/" + std::to_string(jobs) : "") +
           (path > 0 ? "/path" + std::to_string(path) : "");
}

// The archive of one side at scale, written (untimed) when no earlier step has written it: a
// filtered run may read what it did not write.
bool EnsureArchive(bool peer, int scale, std::string& error) {
    const std::string archive = Archive(peer, scale);
    // A readable file is taken as complete. In a full run the write step comes first, so this is
    // the usual way out.
    if (access(archive.c_str(), R_OK) == 0) {
        return true;
    }
    const std::string scaleText = std::to_string(scale);
    const Measure written =
        Spawn(peer ? std::vector<std::string>{self, "--peer-write", archive, scaleText}
                   : std::vector<std::string>{kelvo, "sample", archive, "--scale", scaleText});
    // Set whatever the outcome; callers read it when the result is false.
    error = "writing " + archive + " failed: " + written.out + written.err;
    return written.code == 0;
}

// Where either side's repack of our archive goes.
std::string Repacked(bool peer) {
    // The name has no scale in it, so each repack run overwrites the file of the run before. Road
    // takes its size after the last one.
    return folder + (peer ? "/peer" : "/kelvo") + "-repacked.kelvo";
}

// The command of a step other than the -j runs, which Road makes.
std::vector<std::string> Command(bool peer, Step step, int scale) {
    const std::string archive = Archive(peer, scale);
    const std::string scaleText = std::to_string(scale);
    switch (step) {
    case Write:
        return peer ? std::vector<std::string>{self, "--peer-write", archive, scaleText}
                    : std::vector<std::string>{kelvo, "sample", archive, "--scale", scaleText};
    case Read:
        return peer ? std::vector<std::string>{self, "--peer-read", archive}
                    : std::vector<std::string>{kelvo, "check", archive, "-j", "1"};
    case CheckJobs:
        return {}; // made by Road, which names the path
    case FloorRead:
        // The floor reads our archive, whichever side is passed.
        return {self, "--floor", Archive(false, scale)};
    case Repack:
        break;
    }
    // Both sides repack our archive, so that they read the same bytes.
    const std::string level = std::to_string(options.level);
    const std::string out = Repacked(peer);
    return peer ? std::vector<std::string>{self, "--peer-repack", Archive(false, scale), out, level}
                : std::vector<std::string>{kelvo, "repack",  Archive(false, scale),
                                           out,   "--level", level};
}

// The body of each benchmark: makes sure its archive is there, runs the command as a process and
// adds the figures to the result under its key. Summary works from these results and not from what
// Google Benchmark prints.
void Road(benchmark::State& state, bool peer, Step step) {
    // The arguments are those given in Register: scale first, then threads and path for the -j
    // runs. The run number comes last and is not read.
    const int scale = static_cast<int>(state.range(0));
    const int jobs = step == CheckJobs ? static_cast<int>(state.range(1)) : 0;
    const int path = step == CheckJobs ? static_cast<int>(state.range(2)) : 0;
    std::string error;
    // Every step but writing reads an archive: our own, but for the peer's read.
    if (step != Write && !EnsureArchive(peer && step == Read, scale, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string linked = JobsArchive(scale, path);
    // An earlier run may have made the link already, and making it again would fail. A hard link
    // shares the file's data, so the paths differ in nothing but their names.
    if (step == CheckJobs && path > 0 && access(linked.c_str(), R_OK) != 0 &&
        link(Archive(false, scale).c_str(), linked.c_str()) != 0) {
        state.SkipWithError(("cannot link " + linked + ": " + std::strerror(errno)).c_str());
        return;
    }
    const std::vector<std::string> command =
        step == CheckJobs
            ? std::vector<std::string>{kelvo, "check", linked, "-j", std::to_string(jobs)}
            : Command(peer, step, scale);
    // Made before the first run, so a step that fails leaves an entry with 0 seconds, which Find
    // treats as absent.
    Result& result = results[Key(peer, step, scale, jobs, path)];
    // Goes round once, as Register sets one iteration; the repetitions are benchmarks of their
    // own.
    for (auto _ : state) {
        const Measure measure = Spawn(command);
        if (measure.code != 0) {
            state.SkipWithError((command[1] + " failed: " + measure.out + measure.err).c_str());
            return;
        }
        // Gives Google Benchmark the time Spawn measured. Its own clock would include the reading
        // of the output files.
        state.SetIterationTime(measure.seconds);
        if (result.seconds == 0 || measure.seconds < result.seconds) {
            result.seconds = measure.seconds;
        }
        if (result.cpuSeconds == 0 || measure.cpuSeconds < result.cpuSeconds) {
            result.cpuSeconds = measure.cpuSeconds;
        }
        result.runs.push_back(measure.seconds);
        result.cpuRuns.push_back(measure.cpuSeconds);
        // The highest peak of the runs is kept, whereas the times keep the lowest.
        result.peakMiB = std::max(result.peakMiB, measure.peakMiB);
        result.elements = ElementsRead(measure.out);
        result.out = measure.out;
        state.counters["peak_MiB"] = measure.peakMiB;
        if (result.elements > 0) {
            state.counters["elements"] = static_cast<double>(result.elements);
            state.counters["ns_per_element"] =
                1e9 * measure.seconds / static_cast<double>(result.elements);
        }
    }
    // A read step shows the size of the archive it read, a repack that of the one it wrote. The
    // links of the -j runs have the size of the archive itself.
    result.archiveMiB = FileMiB(step == Repack ? Repacked(peer) : Archive(peer, scale));
}

// Runs of the write and read steps at a scale: those of the scales up to SMALL_SCALE take a few
// tens of milliseconds, over which the start of a process varies by a millisecond or more, so
// they run SMALL_SCALE_RUNS times at least and their fastest is not a matter of luck.
constexpr int SMALL_SCALE = 100;
constexpr int SMALL_SCALE_RUNS = 10;

int RunsAt(int scale) {
    // With the default of 3 repetitions, scales 1 and 100 run 10 times and scale 1000 runs 3
    // times. With --repetitions 20 they all run 20 times.
    return scale <= SMALL_SCALE ? std::max(options.repetitions, SMALL_SCALE_RUNS)
                                : options.repetitions;
}

// One benchmark per run, the two sides of a step taking turns, so that a change in the load of a
// shared machine falls on both alike; the summary takes the fastest run of each.
void Register() {
    // The list has at least one scale, since ParseList refuses an empty one.
    const int largest = *std::max_element(options.scales.begin(), options.scales.end());
    if (options.jobsScales.empty()) {
        options.jobsScales.push_back(largest);
    }
    options.repackScale = options.repackScale > 0 ? options.repackScale : largest;
    auto add = [](const char* name, bool peer, Step step, std::vector<int64_t> arguments) {
        // The -j runs carry two more arguments than the others, so they need other names for them;
        // the names must match the count. The run number has no effect beyond giving each
        // repetition a name of its own.
        const bool jobs = step == CheckJobs;
        // The side and the step are captured by value because the function is called later, from
        // RunSpecifiedBenchmarks, when this scope is gone.
        benchmark::RegisterBenchmark(name,
                                     [peer, step](benchmark::State& s) { Road(s, peer, step); })
            ->Args(arguments)
            ->ArgNames(jobs ? std::vector<std::string>{"scale", "j", "path", "run"}
                            : std::vector<std::string>{"scale", "run"})
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    // Writing comes before reading for each scale, so each read finds its archive. The baseline
    // archive comes first: it gives the fixed cost that the spread of the cost per element is
    // measured net of.
    std::vector<int> scales = options.scales;
    // Added to a local copy, so the baseline is run but gets no row of its own in the tables,
    // which go by options.scales.
    if (std::find(scales.begin(), scales.end(), BASELINE_SCALE) == scales.end()) {
        scales.insert(scales.begin(), BASELINE_SCALE);
    }
    for (const int scale : scales) {
        const int runs = RunsAt(scale);
        for (int run = 1; run <= runs; ++run) {
            add("KelvoWrite", false, Write, {scale, run});
            add("PeerWrite", true, Write, {scale, run});
        }
        for (int run = 1; run <= runs; ++run) {
            add("KelvoCheck_j1", false, Read, {scale, run});
            add("PeerRead", true, Read, {scale, run});
            // The floor takes its turn with the two reads, so that its ratios pair runs made close
            // together as well.
            add("Floor", false, FloorRead, {scale, run});
        }
    }
    // -j 1 and the others in turn, at each scale and path, so that both sides of each ratio
    // meet the same load.
    for (int run = 1; run <= options.repetitions; ++run) {
        for (const int scale : options.jobsScales) {
            for (int path = 0; path < options.jobsPaths; ++path) {
                for (const int jobs : options.jobs) {
                    add("KelvoCheckJobs", false, CheckJobs, {scale, jobs, path, run});
                }
            }
        }
    }
    for (int run = 1; run <= options.repetitions; ++run) {
        // The repack runs read our archive at this scale. Where the scale is not among those
        // written above, EnsureArchive writes it first.
        add("KelvoRepack", false, Repack, {options.repackScale, run});
        add("PeerRepack", true, Repack, {options.repackScale, run});
    }
}

// ---- The summary ------------------------------------------------------------------------------

const Result* Find(bool peer, Step step, int scale, int jobs = 0, int path = 0) {
    // A null result means that the step was filtered out or failed. Summary then leaves out the
    // row or prints a dash, so a partial run still gives a report.
    const auto found = results.find(Key(peer, step, scale, jobs, path));
    return found == results.end() || found->second.seconds == 0 ? nullptr : &found->second;
}

// The median over runs of a's time over b's in the same run. Runs of the two take turns, so each
// pair met the same load; on a shared machine whose speed drifts over minutes this is steadier
// than the ratio of the two fastest runs, which may come from different moments.
double Ratio(const Result& a, const Result& b, bool cpu) {
    // With runs of 2, 4 and 9 over 1, 1 and 3 the ratios are 2, 4 and 3 and the median is 3, while
    // the two fastest runs would give 2. Runs beyond the shorter list have no partner and are left
    // out; with no pair at all the result is 0.
    const std::vector<double>& over = cpu ? a.cpuRuns : a.runs;
    const std::vector<double>& under = cpu ? b.cpuRuns : b.runs;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < over.size() && i < under.size(); ++i) {
        if (under[i] > 0) {
            ratios.push_back(over[i] / under[i]);
        }
    }
    if (ratios.empty()) {
        return 0;
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    // An even number of ratios has two in the middle, and their mean is taken.
    return ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

// A goal is judged on the wall time; the same figure in cpu time follows when there is one.
void Goal(const char* what, double value, double cpuValue, const char* relation, double goal,
          const char* note) {
    // The first character of the relation decides the comparison: ">=" asks for at least the goal,
    // "<=" for at most. Equality meets either. A cpuValue below 0 means that there is no cpu
    // figure to print.
    const bool met = relation[0] == '>' ? value >= goal : value <= goal;
    std::printf("  %-50s %7.2f  (goal %s %.2f) %-7s", what, value, relation, goal,
                met ? "met" : "NOT MET");
    if (cpuValue >= 0) {
        std::printf("  cpu time: %.2f", cpuValue);
    }
    std::printf("%s\n", note);
}

// Largest over smallest cost per element, less 1, over the scales of 100 and more; -1 when
// fewer than two of them were measured. Net of the fixed cost, the time and elements of the
// scale-1 archive (one of everything: the start of a process, the texture, the main document's
// fixed part, the final sync) are taken off those of each scale first, so that the figure is
// the cost of the elements alone; otherwise that fixed cost, which no scale changes, weighs on
// the small scales only.
double Spread(bool peer, Step step, bool cpu, bool net) {
    // Also needed for its element count: the write steps print none, so the elements of each scale
    // are those our read step counted, for both sides and both steps.
    const Result* fixed = Find(peer, step, BASELINE_SCALE);
    const Result* fixedRead = Find(false, Read, BASELINE_SCALE);
    if (net && (fixed == nullptr || fixedRead == nullptr)) {
        return -1;
    }
    const auto seconds = [cpu](const Result& result) {
        return cpu ? result.cpuSeconds : result.seconds;
    };
    double low = 0;
    double high = 0;
    int count = 0;
    for (const int scale : options.scales) {
        const Result* result = Find(peer, step, scale);
        const Result* read = Find(false, Read, scale);
        if (scale < 100 || result == nullptr || read == nullptr || read->elements == 0) {
            continue;
        }
        // If the baseline takes 10 ms for 100 elements and a scale 110 ms for 1100, the net cost
        // is 100 ms over 1000 elements. Taking the baseline off the time but not off the elements
        // would make small scales look cheap.
        const long elements = read->elements - (net ? fixedRead->elements : 0);
        if (elements <= 0) {
            continue;
        }
        const double cost =
            (seconds(*result) - (net ? seconds(*fixed) : 0)) / static_cast<double>(elements);
        // The first scale sets both ends, since 0 as a starting value would stay the lowest.
        low = count == 0 ? cost : std::min(low, cost);
        high = count == 0 ? cost : std::max(high, cost);
        ++count;
    }
    // Costs of 100, 104 and 102 give 0.04; callers multiply by 100 to show percent.
    return count < 2 ? -1 : high / low - 1;
}

int CoresAvailable() {
    // The affinity mask already reflects --cpus, because main calls Pin before this. If it cannot
    // be read, the number of processors online stands in.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof set, &set) == 0
                    ? CPU_COUNT(&set)
                    : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // A cgroup quota of "QUOTA PERIOD" microseconds allows QUOTA / PERIOD cores.
    long quota = 0;
    long period = 0;
    if (std::FILE* file = std::fopen("/sys/fs/cgroup/cpu.max", "r")) {
        // Without a limit the file begins with "max", which does not read as a number, so the
        // count of cores stays as it is.
        if (std::fscanf(file, "%ld %ld", &quota, &period) == 2 && quota > 0 && period > 0) {
            // Rounded up: a quota of 150000 in a period of 100000 counts as 2 cores. It can lower
            // the count but not raise it.
            cores = std::min(cores, static_cast<int>((quota + period - 1) / period));
        }
        std::fclose(file);
    }
    return cores;
}

// Works from results and options alone and prints what it finds: a table for each group of steps,
// then the goals. It must run after the benchmarks, and the spreads computed for the table are
// used again for the goals.
void Summary() {
    std::printf(
        "\nThe whole road. Times: the fastest of %d runs (%d at scales up to %d). Ratios: the "
        "peer's time over ours (above 1: we are faster), the median over the runs of the two "
        "sides' times in the same run; (cpu): the same in cpu time.\n",
        options.repetitions, RunsAt(SMALL_SCALE), SMALL_SCALE);
    std::printf(
        "scale  write: kelvo ms  peer ms  peer/kelvo (cpu) | read+check -j 1: kelvo ms  "
        "peer ms  peer/kelvo (cpu) | archive MiB kelvo/peer | peak MiB kelvo w/r, peer w/r\n");
    for (const int scale : options.scales) {
        const Result* kw = Find(false, Write, scale);
        const Result* pw = Find(true, Write, scale);
        const Result* kr = Find(false, Read, scale);
        const Result* pr = Find(true, Read, scale);
        if (kw == nullptr || pw == nullptr || kr == nullptr || pr == nullptr) {
            continue;
        }
        std::printf("%5d  %14.1f %8.1f %10.2f (%4.2f) | %24.1f %8.1f %10.2f (%4.2f) | "
                    "%10.1f/%-10.1f | %.0f/%.0f, %.0f/%.0f\n",
                    scale, 1e3 * kw->seconds, 1e3 * pw->seconds, Ratio(*pw, *kw, false),
                    Ratio(*pw, *kw, true), 1e3 * kr->seconds, 1e3 * pr->seconds,
                    Ratio(*pr, *kr, false), Ratio(*pr, *kr, true), kw->archiveMiB, pw->archiveMiB,
                    kw->peakMiB, kr->peakMiB, pw->peakMiB, pr->peakMiB);
        // The cost per element divides the times of both sides by our count, so a difference would
        // make those figures incomparable. It is reported and the row still stands.
        if (kr->elements != pr->elements) {
            std::printf("       elements read differ: kelvo %ld, peer %ld\n", kr->elements,
                        pr->elements);
        }
    }

    // The columns of the cost tables; a step that did not run (a filtered run) shows "-".
    const std::pair<bool, Step> columns[] = {
        {false, Write}, {false, Read}, {true, Write}, {true, Read}};
    // One width for each column in the same order, matched to the headings printed below. The
    // spread goals further down also rely on the first two columns being our write and our read.
    const int widths[] = {13, 12, 12, 11};
    auto cell = [](int width, double value) {
        if (value < 0) {
            // A negative value stands for nothing measured, as callers pass -1 for a step that did
            // not run.
            std::printf("%*s", width, "-");
        } else {
            std::printf("%*.0f", width, value);
        }
    };
    std::printf("\nCost per element in ns (elements: those kelvo check reads at the scale).\n");
    std::printf("scale        elements  kelvo write  kelvo read  peer write  peer read\n");
    for (const int scale : options.scales) {
        const Result* read = Find(false, Read, scale);
        if (read == nullptr || read->elements == 0) {
            continue;
        }
        std::printf("%5d     %11ld", scale, read->elements);
        for (int k = 0; k < 4; ++k) {
            const Result* result = Find(columns[k].first, columns[k].second, scale);
            cell(widths[k], result != nullptr
                                ? 1e9 * result->seconds / static_cast<double>(read->elements)
                                : -1);
        }
        std::printf("\n");
    }
    // The cost of the elements a larger scale adds, which leaves out what every archive costs
    // whatever its scale (the start of the process, the image, the main document's fixed part).
    std::printf("marginal ns per element added from one scale to the next:\n");
    // Works on neighbours in the sorted list. From 20 ms and 10,000 elements to 110 ms and
    // 100,000, the 90 ms over 90,000 elements give 1000 ns. What both archives cost alike drops
    // out of the difference.
    for (std::size_t i = 1; i < options.scales.size(); ++i) {
        const int from = options.scales[i - 1];
        const int to = options.scales[i];
        const Result* readFrom = Find(false, Read, from);
        const Result* readTo = Find(false, Read, to);
        // Without added elements there is nothing to divide by.
        if (readFrom == nullptr || readTo == nullptr || readTo->elements <= readFrom->elements) {
            continue;
        }
        const double added = static_cast<double>(readTo->elements - readFrom->elements);
        std::printf("%5d-%-5d %10s", from, to, "");
        for (int k = 0; k < 4; ++k) {
            const Result* a = Find(columns[k].first, columns[k].second, from);
            const Result* b = Find(columns[k].first, columns[k].second, to);
            // Should the larger scale have been the faster one, the negative cost shows as a dash
            // too.
            cell(widths[k], a && b ? 1e9 * (b->seconds - a->seconds) / added : -1);
        }
        std::printf("\n");
    }
    std::printf("fixed cost, the scale-%d archive, in ms:", BASELINE_SCALE);
    for (int k = 0; k < 4; ++k) {
        const Result* fixed = Find(columns[k].first, columns[k].second, BASELINE_SCALE);
        std::printf(" %s %s %.2f%s", columns[k].first ? "peer" : "kelvo",
                    columns[k].second == Write ? "write" : "read",
                    fixed != nullptr ? 1e3 * fixed->seconds : 0, k < 3 ? "," : "\n");
    }
    // By column, in wall and cpu time, whole and net of the fixed cost: spreads[net][cpu][k].
    double spreads[2][2][4];
    for (int net = 0; net < 2; ++net) {
        // The first of the two formats has no %d, and printf ignores an argument beyond those its
        // format uses.
        std::printf(net == 0 ? "spread in %% over scales of 100 and more (largest cost over "
                               "smallest, less 1), whole:\n"
                             : "the same net of the fixed cost (the scale-%d archive's time and "
                               "elements taken off):\n",
                    BASELINE_SCALE);
        for (int cpu = 0; cpu < 2; ++cpu) {
            std::printf("%-5s time%11s", cpu == 1 ? "cpu" : "wall", "");
            for (int k = 0; k < 4; ++k) {
                const double spread =
                    Spread(columns[k].first, columns[k].second, cpu == 1, net == 1);
                // Kept for the goals below, the -1 for too few scales included.
                spreads[net][cpu][k] = spread;
                if (spread < 0) {
                    std::printf("%*s", widths[k], "-");
                } else {
                    std::printf("%*.1f", widths[k], 100 * spread);
                }
            }
            std::printf("\n");
        }
    }

    const int cores = CoresAvailable();
    // Stays 0 when getloadavg cannot tell the load.
    double loads[1] = {0};
    getloadavg(loads, 1);
    std::printf("\nkelvo check -j N: %d cores available to this run (%ld online), load average "
                "%.1f at the end.\n",
                cores, sysconf(_SC_NPROCESSORS_ONLN), loads[0]);
    std::printf("scale  path   N        ms  -j 1 / -j N  peak MiB  report as -j 1\n");
    for (const int scale : options.jobsScales) {
        for (int path = 0; path < options.jobsPaths; ++path) {
            // The base of the speedup is the -j 1 run by the same path, so that a path is not
            // compared with another. ParseOptions puts 1 into the list of thread counts, so it is
            // missing only if filtered out or failed.
            const Result* one = Find(false, CheckJobs, scale, 1, path);
            for (const int jobs : options.jobs) {
                const Result* result = Find(false, CheckJobs, scale, jobs, path);
                if (result == nullptr) {
                    continue;
                }
                // The path column shows the length of the file name, without the folder and its
                // slash: at scale 1000 it is 15 for the archive itself and 25 for path 1. The last
                // column compares the complete output with that of -j 1, as the number of threads
                // must not change what is reported.
                std::printf("%5d  %4zu  %2d  %8.1f  %11.2f  %8.0f  %s%s\n", scale,
                            JobsArchive(scale, path).size() - folder.size() - 1, jobs,
                            1e3 * result->seconds, one != nullptr ? Ratio(*one, *result, false) : 0,
                            result->peakMiB,
                            one == nullptr            ? "(no -j 1 run)"
                            : one->out == result->out ? "same"
                                                      : "DIFFERS",
                            jobs > cores ? "  (more threads than cores)" : "");
            }
        }
    }

    const Result* kp = Find(false, Repack, options.repackScale);
    const Result* pp = Find(true, Repack, options.repackScale);
    if (kp != nullptr && pp != nullptr) {
        std::printf("\nRepack of our scale-%d archive at level %d: kelvo repack %.1f ms, pugixml + "
                    "minizip %.1f ms, peer/kelvo %.2f; output MiB kelvo %.1f, peer %.1f; peak MiB "
                    "kelvo %.0f, peer %.0f\n",
                    options.repackScale, options.level, 1e3 * kp->seconds, 1e3 * pp->seconds,
                    Ratio(*pp, *kp, false), kp->archiveMiB, pp->archiveMiB, kp->peakMiB,
                    pp->peakMiB);
    }

    std::printf("\nThe physical floor of reading our archive on one core (libdeflate inflate of "
                "every entry + pugixml parse of every document + from_chars of every number), "
                "beside kelvo check -j 1 and the peer's read:\n");
    std::printf("scale  floor ms  kelvo ms  kelvo/floor (cpu)  peer ms  peer/floor\n");
    for (const int scale : options.scales) {
        const Result* floor = Find(false, FloorRead, scale);
        const Result* kr = Find(false, Read, scale);
        const Result* pr = Find(true, Read, scale);
        // The peer's read is optional here; its two columns show 0 when it did not run.
        if (floor == nullptr || kr == nullptr) {
            continue;
        }
        std::printf("%5d  %8.1f  %8.1f  %11.3f (%5.3f)  %7.1f  %10.2f\n", scale,
                    1e3 * floor->seconds, 1e3 * kr->seconds, Ratio(*kr, *floor, false),
                    Ratio(*kr, *floor, true), pr != nullptr ? 1e3 * pr->seconds : 0,
                    pr != nullptr ? Ratio(*pr, *floor, false) : 0);
    }

    std::printf("\nGoals:\n");
    // The goals are set for fixed scales, so a run with other --scales prints that this one was
    // not run.
    const Result* kw = Find(false, Write, 1000);
    const Result* pw = Find(true, Write, 1000);
    const Result* kr = Find(false, Read, 1000);
    const Result* pr = Find(true, Read, 1000);
    if (kw != nullptr && pw != nullptr && kr != nullptr && pr != nullptr) {
        Goal("whole-road write at scale 1000, peer/kelvo", Ratio(*pw, *kw, false),
             Ratio(*pw, *kw, true), ">=", 2, "");
    } else {
        std::printf("  write and read at scale 1000: not run\n");
    }
    // A scale that was not run adds no line here. The two goals are independent: the first needs
    // the peer's read, the second the floor.
    for (const int scale : {1000, 3000}) {
        const Result* ours = Find(false, Read, scale);
        const Result* peer = Find(true, Read, scale);
        const Result* floor = Find(false, FloorRead, scale);
        char what[80];
        if (ours != nullptr && peer != nullptr) {
            std::snprintf(what, sizeof what, "read + check -j 1 at scale %d, peer/kelvo", scale);
            Goal(what, Ratio(*peer, *ours, false), Ratio(*peer, *ours, true), ">=", 2.5, "");
        }
        if (ours != nullptr && floor != nullptr) {
            std::snprintf(what, sizeof what, "kelvo check -j 1 at scale %d, kelvo/floor", scale);
            Goal(what, Ratio(*ours, *floor, false), Ratio(*ours, *floor, true), "<=", 1.0, "");
        }
    }
    // Judged net of the fixed cost: the goal is that an element costs the same at every scale.
    const char* const spreadGoals[] = {"kelvo write cost per element, spread in %",
                                       "kelvo read cost per element, spread in %"};
    for (int k = 0; k < 2; ++k) {
        // The first index is 1 for net of the fixed cost, the second 0 for wall and 1 for cpu
        // time. The goal is judged on the net wall figure, and the whole one goes into the note
        // beside it.
        const double* net = spreads[1][0];
        const double* netCpu = spreads[1][1];
        // -1 means that fewer than two scales counted or the baseline did not run, so there is
        // nothing to judge.
        if (net[k] >= 0) {
            char whole[64];
            std::snprintf(whole, sizeof whole, " (whole, fixed cost included: %.1f)",
                          100 * spreads[0][0][k]);
            Goal(spreadGoals[k], 100 * net[k], 100 * netCpu[k], "<=", 5, whole);
        }
    }
    // On 8 cores -j 8 at 3000; on 4 cores -j 4 at every scale and path (each as measured: the
    // goal of a count of threads holds on as many cores).
    const struct {
        int jobs;
        double goal;
    } jobGoals[] = {{4, 3.4}, {8, 6.5}};
    for (const auto& jobGoal : jobGoals) {
        for (const int scale : options.jobsScales) {
            for (int path = 0; path < options.jobsPaths; ++path) {
                const Result* one = Find(false, CheckJobs, scale, 1, path);
                const Result* many = Find(false, CheckJobs, scale, jobGoal.jobs, path);
                // A thread count that was not in --jobs has no result and so no goal line.
                if (one == nullptr || many == nullptr) {
                    continue;
                }
                char what[96];
                std::snprintf(what, sizeof what, "kelvo check -j 1 / -j %d at scale %d, path %zu",
                              jobGoal.jobs, scale,
                              JobsArchive(scale, path).size() - folder.size() - 1);
                // No cpu figure is passed: more threads share out the cpu time and do not lessen
                // it, so its ratio would say nothing of the speedup. The goal is still judged when
                // the cores do not match, with the note to say so.
                Goal(what, Ratio(*one, *many, false), -1, ">=", jobGoal.goal,
                     cores != jobGoal.jobs ? " (the goal is for as many cores as threads)" : "");
            }
        }
    }
}

// ---- Options ----------------------------------------------------------------------------------

const char* const USAGE =
    "usage: KelvoRoad_bench [--scales LIST] [--repetitions N] [--jobs LIST] [--jobs-scales LIST]\n"
    "                       [--jobs-paths N] [--repack-scale N] [--level N] [--cpus LIST]\n"
    "                       [--benchmark_...]\n"
    "  --scales LIST      scales of the write and read steps (default 100,1000,3000)\n"
    "  --repetitions N    runs of every step; the fastest counts (default 3)\n"
    "  --jobs LIST        thread counts of kelvo check -j (default 1,2,4,8; 1 is always run)\n"
    "  --jobs-scales LIST scales of the -j runs (default: the largest of --scales)\n"
    "  --jobs-paths N     the -j runs also read the archive by 1 to 4 paths of different\n"
    "                     lengths, hard links of it (default 1: its own)\n"
    "  --repack-scale N   scale of the repack runs (default: the largest of --scales)\n"
    "  --level N          level of the repack runs, 0 to 9 (default 5)\n"
    "  --cpus LIST        pins every run to these cpus, e.g. 0-7 or 0,2,4 (default: not "
    "pinned)\n";

// Whole numbers from min to max joined by commas ("a-b" ranges too when ranges is set).
bool ParseList(const char* text, long min, long max, bool ranges, std::vector<int>& values) {
    // Emptied first, so the defaults in the options are replaced and not added to. On failure the
    // list may hold the values read so far; the program then ends with the usage text.
    values.clear();
    while (*text != '\0') {
        char* end = nullptr;
        const long first = std::strtol(text, &end, 10);
        long last = first;
        if (end == text) {
            return false;
        }
        // With ranges set, "0-3,6" gives 0, 1, 2, 3 and 6. Without it the '-' is left over after
        // the number and is refused below.
        if (ranges && *end == '-') {
            text = end + 1;
            last = std::strtol(text, &end, 10);
            if (end == text || last < first) {
                return false;
            }
        }
        // Tested before the loop, so a huge range is refused and not filled in. A number too large
        // for strtol comes back as the largest long and fails here too.
        if (first < min || last > max || (*end != ',' && *end != '\0')) {
            return false;
        }
        for (long value = first; value <= last; ++value) {
            values.push_back(static_cast<int>(value));
        }
        // Steps over the comma. A comma at the very end leaves an empty rest, which ends the loop
        // without an error.
        text = *end == ',' ? end + 1 : end;
    }
    return !values.empty();
}

// Takes this program's options out of argv, leaving Google Benchmark's; false on a bad one.
bool ParseOptions(int& argc, char** argv) {
    // Arguments that stay are moved to the front of argv. kept is never beyond i, so none is
    // overwritten before it has been read, and the program name keeps its place at 0.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.compare(0, 12, "--benchmark_") == 0) {
            argv[kept++] = argv[i];
            continue;
        }
        // Each of this program's options takes a value, so one at the end without it is an error,
        // as is an unknown last word.
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        std::vector<int> numbers;
        bool ok = true;
        if (name == "--scales") {
            ok = ParseList(value, 1, KelvoSample::MAX_SCALE, false, options.scales);
        } else if (name == "--jobs") {
            ok = ParseList(value, 1, 256, false, options.jobs);
        } else if (name == "--cpus") {
            // Checked here so that a bad list stops the program, but kept as text: Pin parses it
            // again and also prints it.
            ok = ParseList(value, 0, CPU_SETSIZE - 1, true, numbers);
            options.cpus = value;
        } else if (name == "--jobs-scales" || name == "--jobs-scale") {
            ok = ParseList(value, 1, KelvoSample::MAX_SCALE, false, options.jobsScales);
        } else if (name == "--repetitions" || name == "--jobs-paths" || name == "--repack-scale" ||
                   name == "--level") {
            const bool level = name == "--level";
            const bool paths = name == "--jobs-paths";
            // These take a single number: a level from 0 to 9, a number of paths up to
            // MAX_JOBS_PATHS, and up to MAX_SCALE for the other two. A list of several is refused
            // by the size test.
            ok = ParseList(value, level ? 0 : 1,
                           level   ? 9
                           : paths ? MAX_JOBS_PATHS
                                   : KelvoSample::MAX_SCALE,
                           false, numbers) &&
                 numbers.size() == 1;
            int& target = name == "--repetitions" ? options.repetitions
                          : paths                 ? options.jobsPaths
                          : level                 ? options.level
                                                  : options.repackScale;
            // The default stays when the value was refused, and numbers is not read then, since it
            // may be empty.
            target = ok ? numbers[0] : target;
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    // Keeps the rule that argv ends with a null pointer, now for the shorter list that Google
    // Benchmark gets.
    argv[kept] = nullptr;
    argc = kept;
    // Sorted so that the marginal costs compare each scale with the next larger one, and without
    // duplicates, which would run twice and add nothing.
    std::sort(options.scales.begin(), options.scales.end());
    options.scales.erase(std::unique(options.scales.begin(), options.scales.end()),
                         options.scales.end());
    // Each speedup is a ratio to the -j 1 run, so that count has to be in the list.
    if (std::find(options.jobs.begin(), options.jobs.end(), 1) == options.jobs.end()) {
        options.jobs.insert(options.jobs.begin(), 1);
    }
    return true;
}

// Pins this program, and so every run it starts, to the cpus asked for, when the machine lets
// it.
void Pin() {
    if (options.cpus.empty()) {
        std::printf("not pinned (--cpus pins the runs)\n");
        return;
    }
    std::vector<int> cpus;
    // The result needs no test, as ParseOptions has already accepted this text with the same
    // limits.
    ParseList(options.cpus.c_str(), 0, CPU_SETSIZE - 1, true, cpus);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    // Child processes inherit the mask, so this one call covers both sides. A refusal is printed
    // and the program goes on, since the ratios still compare runs made in turn.
    if (sched_setaffinity(0, sizeof set, &set) == 0) {
        std::printf("pinned to cpus %s\n", options.cpus.c_str());
    } else {
        std::printf("cannot pin to cpus %s (%s): running unpinned\n", options.cpus.c_str(),
                    std::strerror(errno));
    }
}

// Before anything is timed: both sides must do the same work on the same documents. kelvo check
// reads as many elements of the peer's archive as of ours, the peer's reader as many of ours as
// kelvo check, and either repack of ours keeps every element.
bool SameWork() {
    // These names differ from those that Archive makes, so nothing written here is taken for an
    // archive of a timed step.
    const std::string own = folder + "/own.kelvo";
    const std::string peers = folder + "/same.kelvo";
    const Measure peerSample = Spawn({self, "--peer-write", peers, "2"});
    const Measure ownSample = Spawn({kelvo, "sample", own, "--scale", "2"});
    const Measure ownChecked = Spawn({kelvo, "check", own, "-j", "1"});
    // The count that the four checks below are measured against.
    const long elements = ElementsRead(ownChecked.out);
    const std::string level = std::to_string(options.level);
    const Measure ownRepack =
        Spawn({kelvo, "repack", own, folder + "/own-k.kelvo", "--level", level});
    const Measure peerRepack = Spawn({self, "--peer-repack", own, folder + "/own-p.kelvo", level});
    struct Check {
        const char* what;
        std::vector<std::string> command;
    };
    const Check checks[] = {
        {"kelvo check of the peer's archive", {kelvo, "check", peers, "-j", "1"}},
        {"the peer's read of our archive", {self, "--peer-read", own}},
        {"kelvo check of kelvo repack's archive",
         {kelvo, "check", folder + "/own-k.kelvo", "-j", "1"}},
        {"kelvo check of the peer repack's archive",
         {kelvo, "check", folder + "/own-p.kelvo", "-j", "1"}}};
    // The count must be above 0: if no output had a number, each would read as 0 and all would
    // seem to agree.
    bool same = peerSample.code == 0 && ownSample.code == 0 && ownChecked.code == 0 &&
                ownRepack.code == 0 && peerRepack.code == 0 && elements > 0;
    std::printf("kelvo check of our scale-2 archive: %s", ownChecked.out.c_str());
    // Goes through all the checks even after one has failed, so that a single start shows
    // everything that differs.
    for (const Check& check : checks) {
        const Measure measure = Spawn(check.command);
        std::printf("%s: %s", check.what, measure.out.c_str());
        if (measure.code != 0 || ElementsRead(measure.out) != elements) {
            std::fprintf(stderr, "KelvoRoad_bench: %s differs from kelvo's:\n%s%s\n", check.what,
                         measure.out.c_str(), measure.err.c_str());
            same = false;
        }
    }
    return same;
}

void RemoveFolder() {
    // The scratch folder holds files and no folders, so one pass is enough. The two dot entries
    // are the folder itself and its parent and must be passed over.
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                std::remove((folder + "/" + entry->d_name).c_str());
            }
        }
        closedir(directory);
    }
    // Removes the folder only when it is empty, so a file that could not be deleted keeps it in
    // place.
    rmdir(folder.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The modes for child processes come first: a child does its one piece of work and returns,
    // without parsing options, making a folder or running checks, which would otherwise count in
    // its measured time. They need the exact number of arguments that Command and SameWork pass.
    if (argc == 4 && std::strcmp(argv[1], "--peer-write") == 0) {
        return PeerWrite(argv[2], std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--peer-read") == 0) {
        return PeerRead(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return Floor(argv[2]);
    }
    if (argc == 5 && std::strcmp(argv[1], "--peer-repack") == 0) {
        return PeerRepack(argv[2], argv[3], std::atoi(argv[4]));
    }
    if (!ParseOptions(argc, argv)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    char path[4096];
    // readlink adds no terminating zero, so the text is taken by its returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        std::fprintf(stderr, "KelvoRoad_bench: cannot find itself\n");
        return 2;
    }
    self.assign(path, static_cast<std::size_t>(length));
    const char* given = std::getenv("KELVO_BINARY");
    // For a program in /a/bench this is /a/bench/../tools/kelvo/kelvo. The rest of the code uses
    // the path as it is, in the current folder's terms if KELVO_BINARY is relative.
    kelvo = given != nullptr ? given : self.substr(0, self.rfind('/')) + "/../tools/kelvo/kelvo";
    if (access(kelvo.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "KelvoRoad_bench: no kelvo at %s (set KELVO_BINARY)\n", kelvo.c_str());
        return 2;
    }
    // mkdtemp replaces the X characters in this array with a unique ending and creates the folder,
    // so the text must be writable. A folder for each run keeps two runs started together apart.
    char pattern[] = "/tmp/kelvo-road-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 2;
    }
    folder = pattern;
    // Before anything is spawned, so that the check of both sides and all timed runs use the same
    // cpus.
    Pin();
    // If the two sides did different work the times could not be compared, so nothing is timed,
    // and the exit code is 1.
    if (!SameWork()) {
        RemoveFolder();
        return 1;
    }
    // After ParseOptions, whose scales and counts it uses, and before the benchmarks are run.
    // Initialize then takes the --benchmark_ options that were left in argv, a filter among them.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The archives must still be there while the benchmarks run, but the summary needs just the
    // results, so the folder goes last.
    Summary();
    RemoveFolder();
    // 0 says that the program ran to its end. Goals that are not met are printed and do not change
    // it.
    return 0;
}
