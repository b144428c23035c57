// The whole road of a document at scales 10, 100 and 1000: `kelvo sample --scale N` writes the
// archive with the Kelvo libraries and `kelvo check` reads every document back and every element
// through its reader; beside them, a peer writes the same documents with pugixml's DOM, snprintf
// and minizip, and reads and checks them with minizip, pugixml and strtod. Each side runs as a
// process of its own (the peer is this program, started again with --peer-write or --peer-read),
// so that the wall time and the peak resident memory (wait4) of each are measured alike.
//
// The program ends with the ratios (peer time over ours: above 1 means we are faster), the
// memory of each side and our time per element at each scale. The kelvo binary is taken from
// KELVO_BINARY, else from ../tools/kelvo/kelvo beside this program's folder.

#include "../tools/kelvo/KelvoSampleModel.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares the kelvo program with a pugixml and minizip peer by timing each as a child process on
// the same archives. The arguments given to main choose the role: peer writer, peer reader, or,
// without a peer option, the driver that measures both sides. The driver sets self, kelvo and
// folder before the first Spawn, then has kelvo check a small archive from each side and stops if
// the element counts differ. Register then queues the benchmarks, Road runs one child per
// iteration and keeps its figures in results, and Summary prints from that map afterwards. Each
// scale's write must come before its read, which opens the archive the write left in folder.
extern char** environ;

namespace {

using KelvoSample::Layout;

// ---- The peer's writer ----------------------------------------------------------------------

// Significant digits of the number texts: G, G4, G10 and G15.
constexpr int G = 6;
constexpr int G4 = 4;
constexpr int G10 = 10;
constexpr int G15 = 15;

// Numbers joined by one space, each formatted by snprintf as "%.<digits>g".
std::string Numbers(int digits, const double* values, int count) {
    // At fifteen digits a number takes at most 22 characters, as in "-1.23456789012345e-308", so
    // the 40-byte buffer has room to spare. The values 1, 0.5 and -2 give "1 0.5 -2", because %g
    // drops trailing zeros; a count of 0 gives an empty text.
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

// The text is built in a local buffer, which is fine because pugixml copies the string it is
// given.
void SetNumber(pugi::xml_attribute attribute, int digits, double value) {
    char number[40];
    std::snprintf(number, sizeof number, "%.*g", digits, value);
    attribute.set_value(number);
}

// Appends without looking for an attribute of the same name, so a second call with that name would
// write it twice. The order of calls is the order of the attributes in the text.
void SetNumber(pugi::xml_node node, const char* name, int digits, double value) {
    SetNumber(node.append_attribute(name), digits, value);
}

// The value becomes the element's text as it stands; pugixml escapes characters such as '&' and
// '<' when the document is saved.
pugi::xml_node Child(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node child = parent.append_child(name);
    child.text().set(value.c_str());
    return child;
}

// Expects three floats in the order red, green, blue. Four digits turn 128/255 into "0.502".
// Without the alpha flag the attribute is left out, which ReadColor takes as opaque, so both forms
// mean the same colour to the peer.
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

// Widening a float to double is exact, and ten digits are more than the nine a float needs to be
// read back unchanged: 0.1f is written as 0.1000000015.
void Float3(pugi::xml_node parent, const char* name, const float* xyz) {
    const double values[3] = {xyz[0], xyz[1], xyz[2]};
    Child(parent, name, Numbers(G10, values, 3));
}

// Turns each three bytes into four digits of six bits, with '=' where the input ran out. The bytes
// 0x4D 0x61 form the group 0x4D6100, whose digits 19, 22 and 4 give "TWE" and then one '='. No
// bytes give an empty text.
std::string Base64(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < count; i += 3) {
        const unsigned int b0 = bytes[i];
        // A byte past the end counts as zero, so the last group can be shifted like the others
        // without reading beyond the input.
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

// Declares the xsi prefix that the xsi:type attributes below the root use. pugixml treats prefixes
// as plain text, so it would not notice a missing declaration, but a namespace-aware reader would
// reject the document.
pugi::xml_node NewRoot(pugi::xml_document& document, const char* name) {
    pugi::xml_node root = document.append_child(name);
    root.append_attribute("xmlns:xsi") = KelvoSample::XSI_NAMESPACE;
    return root;
}

// pugixml hands over a saved document in pieces, so write appends and must not replace what
// earlier calls brought.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// Serialises the whole document in memory, then stores it as one deflated entry. The first failing
// zip call ends the chain and makes the result false. Only one entry can be open at a time, so
// each is closed before the next begins.
bool AddEntry(zipFile zip, const std::string& name, const pugi::xml_document& document) {
    StringWriter writer;
    document.save(writer, " ", pugi::format_indent, pugi::encoding_utf8);
    zip_fileinfo info{};
    // The 5 is the deflate level, and the final 1 asks for zip64 sizes. The text still goes out in
    // one call whose length is an unsigned int, so a single document has to stay below 4 GiB.
    return zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, 5, 1) == ZIP_OK &&
           zipWriteInFileInZip(zip, writer.text.data(),
                               static_cast<unsigned int>(writer.text.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

// Writes the product tree in a fixed order: references, instances, representations, their
// instances, then formats. Elements point at each other by the ids that Layout computes, so
// nothing has to be looked up while writing. PeerRead later takes the ReferenceRep elements from
// here to find the other documents.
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
    // The parent is the reference that holds the instance and the target the reference it places;
    // both are written as ids in child elements, not as attributes.
    auto instance = [&](const std::string& name, unsigned int parent, unsigned int target,
                        unsigned int id, const KelvoSample::Placement& placement) {
        pugi::xml_node node = structure.append_child("Instance3D");
        node.append_attribute("xsi:type") = "Instance3DType";
        node.append_attribute("id") = id;
        node.append_attribute("name") = name.c_str();
        Child(node, "IsAggregatedBy", std::to_string(parent));
        Child(node, "IsInstanceOf", std::to_string(target));
        double values[12];
        // The matrix goes out column by column with the translation last: column 1, row 2 lands at
        // index 3 * 1 + 2 = 5, and the translation fills indices 9 to 11. That makes the twelve
        // numbers Walk expects of a RelativeMatrix.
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
        for (int copy = 0; copy < KelvoSample::INSTANCES_PER_PART; ++copy) {
            // The part is placed inside its own assembly, not under the root, so the tree has two
            // levels of instances.
            instance(Layout::PartInstanceName(p, copy), layout.AssemblyId(layout.AssemblyOfPart(p)),
                     layout.PartId(p), layout.PartInstanceId(p, copy),
                     KelvoSample::PartPlacement(p, copy));
        }
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        // The entry name has to follow the last ':' because PeerReader::Load cuts the resource
        // name there to find the entry.
        const std::string file = "urn:KELVO:Representation:loc:" + Layout::RepresentationFile(p);
        pugi::xml_node node = structure.append_child("ReferenceRep");
        node.append_attribute("xsi:type") = "ReferenceRepType";
        node.append_attribute("id") = layout.RepresentationId(p);
        node.append_attribute("name") = Layout::RepresentationName(p).c_str();
        node.append_attribute("format") = "TESSELLATED";
        // Parts with an even index get a version here and three V_ elements below, and odd ones
        // get neither, so the documents hold both forms of the element.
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
    for (int p = 0; p < layout.PartCount(); ++p) {
        pugi::xml_node node = structure.append_child("InstanceRep");
        node.append_attribute("xsi:type") = "InstanceRepType";
        node.append_attribute("id") = layout.RepresentationInstanceId(p);
        node.append_attribute("name") = (Layout::RepresentationName(p) + ".1").c_str();
        // Ties the representation to its part: the part's reference aggregates it, and the
        // representation's id says which one is meant.
        Child(node, "IsAggregatedBy", std::to_string(layout.PartId(p)));
        Child(node, "IsInstanceOf", std::to_string(layout.RepresentationId(p)));
    }
    for (int p = 0; p < layout.PartCount(); ++p) {
        pugi::xml_node node = structure.append_child("RepFormat");
        node.append_attribute("xsi:type") = "RepFormatType";
        // The owner is the id of the ReferenceRep, whose format and file name are repeated here
        // and must agree with it.
        node.append_attribute("owner") = layout.RepresentationId(p);
        node.append_attribute("format") = "TESSELLATED";
        node.append_attribute("associatedFile") =
            ("urn:KELVO:Representation:loc:" + Layout::RepresentationFile(p)).c_str();
    }
}

// Scales the vector in place. Its length must not be zero, or the division would turn the
// components into NaN.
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
        // Maps 0 to 255 onto 0 to 1, so a component of 51 becomes 0.2.
        background[i] = static_cast<float>(KelvoSample::BACKGROUND[i]) / 255.0f;
    }
    Color(session, "BackgroundColor", background, true);
    Child(session, "RenderingStyle", "SHADING_WITH_EDGES");
    static const char* const types[] = {"DirectionalLightSourceType", "PointLightSourceType",
                                        "SpotLightSourceType"};
    int count = 0;
    const KelvoSample::Light* lights = KelvoSample::Lights(count);
    for (int i = 0; i < count; ++i) {
        const KelvoSample::Light& light = lights[i];
        pugi::xml_node node = session.append_child("Light");
        node.append_attribute("active") = "true";
        // The kind indexes the table above, so it must be 0 for a directional, 1 for a point or 2
        // for a spot light. The conditions below depend on the same numbers.
        node.append_attribute("xsi:type") = types[light.kind];
        if (light.kind == 2) {
            SetNumber(node, "outerAngle", G10, static_cast<double>(light.outerAngle));
        }
        // Attenuation and position belong to lights that stand somewhere, which excludes the
        // directional kind. A direction is left out for the point kind alone, so a spot light gets
        // both a position and a direction.
        if (light.kind != 0) {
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
            // The light table is const, so the direction is copied before Normalise changes it in
            // place.
            float direction[3] = {light.direction[0], light.direction[1], light.direction[2]};
            Normalise(direction);
            Float3(node, "Direction", direction);
        }
    }
    pugi::xml_node view = root.append_child("DefaultView");
    pugi::xml_node viewpoint = view.append_child("Viewpoint");
    float sight[3];
    for (int i = 0; i < 3; ++i) {
        sight[i] = KelvoSample::TARGET[i] - KelvoSample::EYE[i];
    }
    Normalise(sight);
    // Takes the part of the z axis that is perpendicular to the sight: (0, 0, 1) minus sight times
    // its own z. A sight of (1, 0, 0) gives up (0, 0, 1). The sight must not run along the z axis,
    // where nothing would remain to normalise.
    float up[3] = {-sight[2] * sight[0], -sight[2] * sight[1], 1.0f - sight[2] * sight[2]};
    Normalise(up);
    // The cross product of sight and up. With sight (1, 0, 0) and up (0, 0, 1) it is (0, -1, 0).
    // Both inputs are perpendicular unit vectors, so the Normalise below only removes rounding.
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

void PeerAppearance(pugi::xml_node root) {
    pugi::xml_node materials = root.append_child("GraphicMaterialSet");
    // Writes what both kinds of material share and returns the node, so that the caller can add
    // the texture attributes to the second one.
    auto material = [&](const KelvoSample::Material& m, const char* type, const char* id) {
        pugi::xml_node node = materials.append_child("GraphicMaterial");
        node.append_attribute("xsi:type") = type;
        // Values and names are paired by index, so the two arrays must keep the same order.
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
        node.append_attribute("id") = id;
        return node;
    };
    material(KelvoSample::BASIC_MATERIAL, "BasicMaterialType", "1");
    pugi::xml_node textured = material(KelvoSample::TEXTURE_MATERIAL, "TextureMaterialType", "2");
    // What follows the '#' is the id of the image written below. Walk cuts the text there to find
    // the image, so both must use IMAGE_ID.
    textured.append_attribute("texture") =
        ("urn:KELVO:Image:loc:Product.kelvo#" + std::to_string(KelvoSample::IMAGE_ID)).c_str();
    textured.append_attribute("textureDimension") = "2D";
    textured.append_attribute("textureFunction") = "MODULATE";
    textured.append_attribute("wrappingModeS") = "REPEAT";
    textured.append_attribute("wrappingModeT") = "REPEAT";

    std::vector<unsigned char> pixels(3 * KelvoSample::IMAGE_SIZE * KelvoSample::IMAGE_SIZE);
    for (int y = 0; y < KelvoSample::IMAGE_SIZE; ++y) {
        for (int x = 0; x < KelvoSample::IMAGE_SIZE; ++x) {
            // Pixels lie row after row with three bytes each and no padding between rows, so pixel
            // (2, 1) starts at byte 3 * (IMAGE_SIZE + 2).
            KelvoSample::ImagePixel(x, y, &pixels[3 * (y * KelvoSample::IMAGE_SIZE + x)]);
        }
    }
    // The ImageSet has to be a direct child of the root, because that is where Walk looks for the
    // image of a textured material.
    pugi::xml_node image = root.append_child("ImageSet").append_child("Image");
    image.append_attribute("id") = KelvoSample::IMAGE_ID;
    image.append_attribute("xsi:type") = "PixelImageType";
    // The byte count is a multiple of three, so this text ends without '='. ReadImage expects
    // width times height times three bytes for the format "RGB".
    Child(image, "Pixels", Base64(pixels.data(), pixels.size()));
    image.append_attribute("format") = "RGB";
    image.append_attribute("width") = KelvoSample::IMAGE_SIZE;
    image.append_attribute("height") = KelvoSample::IMAGE_SIZE;
}

// Builds one part's document in two halves: the geometry in GeometricRepresentationSet, then the
// look of the part in GraphicProperties. Its id and name match those in the part's ReferenceRep
// element.
void PeerRepresentation(pugi::xml_document& document, const Layout& layout, int part) {
    pugi::xml_node root = NewRoot(document, "Representation");
    root.append_attribute("id") = layout.RepresentationId(part);
    root.append_attribute("name") = Layout::RepresentationName(part).c_str();
    root.append_attribute("format") = "TESSELLATED";
    pugi::xml_node geometry = root.append_child("GeometricRepresentationSet");
    for (int v = 0; v < KelvoSample::VERTICES_PER_PART; ++v) {
        const KelvoSample::Vertex vertex = KelvoSample::PartVertex(part, v);
        // Each vertex gives a Position followed by its Direction, so the two kinds alternate and
        // the nth of one belongs to the nth of the other.
        Child(geometry, "Position", Numbers(G10, vertex.position, 3));
        Child(geometry, "Direction", Numbers(G10, vertex.normal, 3));
    }
    for (int f = 0; f < KelvoSample::FEATURES_PER_PART; ++f) {
        const KelvoSample::Vertex through = KelvoSample::PartPlane(part, f);
        const double* n = through.normal;
        const double* o = through.position;
        // The plane through o with normal n as four coefficients, so that n · x + d = 0 holds for
        // its points. With n = (0, 0, 1) and o = (5, 5, 2) the last one is -2, and the text reads
        // "0 0 1 -2".
        const double plane[4] = {n[0], n[1], n[2], -(o[0] * n[0] + o[1] * n[1] + o[2] * n[2])};
        Child(geometry, "Plane", Numbers(G10, plane, 4));
        const KelvoSample::Frame frame = KelvoSample::PartFrame(part, f);
        double axis[12];
        for (int i = 0; i < 3; ++i) {
            // The origin takes indices 0 to 2 and the directions follow one after another:
            // component 1 of direction 2 lands at 3 + 3 * 2 + 1 = 10.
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
    // Indexed by three bits of the word, which give 0 to 7, so the table needs exactly eight
    // entries. Values 0 and 1 both mean a solid line.
    static const char* const lineTypes[] = {"SOLID",      "SOLID",   "DOTTED",       "DASHED",
                                            "DOT-DASHED", "PHANTOM", "SMALL-DOTTED", "JIS-AXIS"};
    // Indexed by look.symbol, which must be 0 to 9. The null entries at 0 and 6 stand for symbols
    // without a name, and for those the attribute is left out.
    static const char* const symbols[] = {nullptr,      "CROSS", "PLUS", "CONCENTRIC", "COINCIDENT",
                                          "FULLCIRCLE", nullptr, "STAR", "DOT",        "SMALLDOT"};
    pugi::xml_node properties = root.append_child("GraphicProperties");
    properties.append_attribute("xsi:type") = "GraphicPropertiesType";
    pugi::xml_node general = properties.append_child("GeneralAttributes");
    general.append_attribute("xsi:type") = "GeneralAttributesType";
    // A set bit switches the property off: bit 3 hides the part and bit 0 makes it unselectable. A
    // word whose low four bits are 9 therefore writes "false" for both.
    general.append_attribute("visible") = (look.word & 8u) != 0 ? "false" : "true";
    general.append_attribute("selectable") = (look.word & 1u) != 0 ? "false" : "true";
    pugi::xml_node line = properties.append_child("LineAttributes");
    line.append_attribute("xsi:type") = "LineAttributesType";
    Color(line, "Color", rgb, false);
    line.append_attribute("lineType") = lineTypes[(look.word >> 18) & 7u];
    // Six bits of the word count steps of 0.05 above 0.13, so the thickness runs from 0.13 for 0
    // to 3.28 for 63.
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

// Writes the manifest, the main document and then one representation per part. Returns 0 if every
// step succeeded and 2 otherwise, which becomes the exit code that Spawn reports.
int PeerWrite(const char* path, int scale) {
    const Layout layout(scale);
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return 2;
    }
    bool written = true;
    {
        // The braces end this document's life before the next is built, so the two trees are never
        // in memory together. The same goes for the main document below.
        pugi::xml_document manifest;
        // The reader opens whatever entry Root names, so this must be the name under which the
        // main document is added.
        Child(NewRoot(manifest, KelvoSample::MANIFEST_ROOT_NAME), "Root", "Product.kelvo");
        written = AddEntry(zip, "Manifest.xml", manifest);
    }
    {
        pugi::xml_document main;
        pugi::xml_node root = NewRoot(main, KelvoSample::MAIN_ROOT_NAME);
        pugi::xml_node header = root.append_child("Header");
        Child(header, "SchemaVersion", "4.3");
        Child(header, "Title", KelvoSample::TITLE);
        const char* user = std::getenv("USER");
        // The environment may lack USER, and a null pointer must not reach the std::string
        // parameter.
        Child(header, "Author", user != nullptr ? user : "Unknown");
        Child(header, "Generator", "peer");
        // A date such as 2000-01-31 takes ten characters and the terminating zero, which fits in
        // 16.
        char date[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
        Child(header, "Created", date);
        PeerStructure(root, layout);
        PeerSession(root);
        PeerAppearance(root);
        // The && skips this entry if the manifest failed, so an earlier failure is not overwritten
        // by a later success.
        written = written && AddEntry(zip, "Product.kelvo", main);
    }
    for (int part = 0; part < layout.PartCount() && written; ++part) {
        // Each part's tree is freed before the next is built, so these trees do not pile up as the
        // number of parts grows. The loop condition ends the work at the first entry that fails.
        pugi::xml_document representation;
        PeerRepresentation(representation, layout, part);
        written = AddEntry(zip, Layout::RepresentationFile(part), representation);
    }
    // zipClose stands first so that it runs even after a failed entry: it writes the directory at
    // the end of the archive and releases the handle.
    return zipClose(zip, nullptr) == ZIP_OK && written ? 0 : 2;
}

// ---- The peer's reader and checker ------------------------------------------------------------

struct PeerReader {
    // Stays open from Open until PeerRead closes it. Load moves the handle's current entry, so
    // entries are read one after another.
    unzFile zip = nullptr;
    // Maps an entry's name to its place in the archive. Load can then jump straight to it, where a
    // search by name would walk the directory again for each document.
    std::unordered_map<std::string, unz64_file_pos> entries;
    // Elements that Walk tried to read, including those that failed.
    long read = 0;
    // Counts documents that could not be loaded or parsed as well as elements that could not be
    // read, so it can exceed what Walk alone would add.
    long failed = 0;

    // Walks the archive's directory once and fills entries; no entry is unpacked here. If a name
    // occurs twice, emplace keeps the first.
    bool Open(const char* path) {
        zip = unzOpen64(path);
        if (zip == nullptr) {
            return false;
        }
        char name[1024];
        // Any status other than UNZ_OK ends the loop, normally the one that reports the end of the
        // list.
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz64_file_pos position;
            if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) !=
                    UNZ_OK ||
                unzGetFilePos64(zip, &position) != UNZ_OK) {
                return false;
            }
            entries.emplace(name, position);
        }
        return true;
    }

    // The entry that a resource name names: what follows its last ':'.
    bool Load(const std::string& resource, std::string& bytes) {
        // From "urn:KELVO:Representation:loc:" plus a file name this leaves the file name. A name
        // without a colon, such as "Manifest.xml", is used whole.
        const std::size_t colon = resource.rfind(':');
        const auto found =
            entries.find(colon == std::string::npos ? resource : resource.substr(colon + 1));
        unz_file_info64 info;
        // The order matters: the test against end() must come before found->second is used, and
        // the size is read only after the handle has moved to the entry.
        if (found == entries.end() || unzGoToFilePos64(zip, &found->second) != UNZ_OK ||
            unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            return false;
        }
        bytes.resize(info.uncompressed_size);
        const int got = unzReadCurrentFile(zip, &bytes[0], static_cast<unsigned>(bytes.size()));
        // minizip returns the number of bytes read as an int, so it is compared with the expected
        // size. Closing the entry after a full read also reports a wrong checksum, so damaged data
        // fails here.
        return unzCloseCurrentFile(zip) == UNZ_OK && got == static_cast<int>(bytes.size());
    }

    // pugixml parses inside the buffer, changes it and keeps pointers into it. The caller must
    // therefore leave bytes alone for as long as it uses the document. A failure to load or to
    // parse adds one to failed.
    bool Parse(const std::string& resource, std::string& bytes, pugi::xml_document& document) {
        if (!Load(resource, bytes) ||
            !document.load_buffer_inplace(&bytes[0], bytes.size(), pugi::parse_default)) {
            ++failed;
            return false;
        }
        return true;
    }

    static bool ReadNumbers(const char* text, double* values, int count) {
        for (int i = 0; i < count; ++i) {
            char* end = nullptr;
            values[i] = std::strtod(text, &end);
            // strtod skips leading blanks and leaves end at the start when it finds no number.
            // Text after the last wanted number is ignored, so "1 2 3 4" passes when three are
            // asked for, while "1 2" fails.
            if (end == text) {
                return false;
            }
            text = end;
        }
        return true;
    }
    // Only checks that the numbers can be read and drops them. The count must not exceed 12. An
    // absent node has an empty text and so fails.
    static bool ReadNumbers(pugi::xml_node node, int count) {
        double values[12];
        return ReadNumbers(node.child_value(), values, count);
    }
    // If the attribute is missing, value keeps what the caller put there, which lets ReadColor set
    // a default beforehand.
    static bool Attribute(pugi::xml_node node, const char* name, double& value) {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute && ReadNumbers(attribute.value(), &value, 1);
    }
    static bool ReadColor(pugi::xml_node node) {
        double red, green, blue, alpha = 1; // a missing alpha is opaque
        // The result is ignored because alpha may be absent; red, green and blue are required.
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
        for (double& component : v) {
            // A zero vector stays zero instead of becoming NaN, and it still counts as read.
            component = length > 0 ? component / length : 0;
        }
        // Nothing uses the unit vector, so without this the compiler could drop the normalisation
        // and the peer would be timed for less work.
        benchmark::DoNotOptimize(v);
        return true;
    }
    // All three colours are required: a missing child is an empty node without attributes, which
    // ReadColor refuses.
    static bool ReadColors(pugi::xml_node node) {
        return ReadColor(node.child("Ambient")) && ReadColor(node.child("Diffuse")) &&
               ReadColor(node.child("Specular"));
    }
    // The four attributes are read for the work they cost but may be missing, since a directional
    // light has none of them. Position and Direction are likewise checked only where present,
    // while the colours are required.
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
    // Accepts either a field of view or a visualized height as the size of the view. The Right
    // element is not needed here; Walk reads it on its own.
    static bool ReadViewpoint(pugi::xml_node node) {
        double value;
        return Attribute(node, "targetDistance", value) &&
               (Attribute(node, "fieldOfView", value) ||
                Attribute(node, "visualizedHeight", value)) &&
               ReadNumbers(node.child("Position"), 3) && ReadDirection(node.child("Sight")) &&
               ReadDirection(node.child("Up"));
    }
    // The coefficients are parsed if present, and only the colours decide whether the material
    // counts as read.
    static bool ReadMaterial(pugi::xml_node node) {
        const char* const names[] = {"ambientCoef",      "diffuseCoef",      "specularCoef",
                                     "specularExponent", "transparencyCoef", "reflectivityCoef"};
        double value;
        for (const char* name : names) {
            Attribute(node, name, value);
        }
        return ReadColors(node);
    }
    static bool ReadImage(pugi::xml_node node) {
        static const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string format = node.attribute("format").value();
        // An unknown or missing format falls through to four bytes per pixel, and the size check
        // at the end then decides.
        const int bytesPerPixel = format == "L" ? 1 : format == "LA" ? 2 : format == "RGB" ? 3 : 4;
        std::vector<unsigned char> bytes;
        unsigned int group = 0;
        int bits = 0;
        // Collects six bits per digit and takes out a byte once eight are there. For "TWE=", 'T'
        // leaves 6 bits, 'W' makes 12 and yields 0x4D with 4 left, and 'E' makes 10 and yields
        // 0x61. The '=' ends the loop and the 2 bits left over are dropped.
        for (const char* c = node.child_value("Pixels"); *c != '\0' && *c != '='; ++c) {
            const std::size_t digit = digits.find(*c);
            // A character outside the alphabet, even a blank or a line break, fails the image.
            if (digit == std::string::npos) {
                return false;
            }
            // Bits shifted out at the top belong to bytes already taken, since fewer than eight
            // bits are waiting when a digit arrives.
            group = (group << 6) | static_cast<unsigned int>(digit);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes.push_back(static_cast<unsigned char>((group >> bits) & 0xFF));
            }
        }
        return bytes.size() ==
               static_cast<std::size_t>(node.attribute("width").as_int() *
                                        node.attribute("height").as_int() * bytesPerPixel);
    }

    // Reads every element of the kinds kelvo check reads, by xsi:type, else by name.
    void Walk(pugi::xml_node root) {
        // The numbers pick the case in the switch below, so both maps and the switch have to
        // change together.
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
        // An explicit stack in place of recursion, so the depth of a document does not use up the
        // call stack.
        std::vector<pugi::xml_node> pending{root};
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            // Children are pushed last to first, so the first is popped next and the elements are
            // read in document order.
            for (pugi::xml_node child = node.last_child(); child;
                 child = child.previous_sibling()) {
                if (child.type() == pugi::node_element) {
                    pending.push_back(child);
                }
            }
            // An element without xsi:type yields an empty text, which is not in the map, and is
            // then looked up by its name. So is one whose type is not listed.
            auto kind = kinds.find(node.attribute("xsi:type").value());
            if (kind == kinds.end()) {
                kind = names.find(node.name());
                if (kind == names.end()) {
                    // Only this element is passed over. Its children are already on the stack, so
                    // the contents of a container are still read.
                    continue;
                }
            }
            // Counted before reading, so failures are included. The colours of a light are read
            // with the light and again as elements of their own, but each adds only one here.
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
            case 4: {
                const std::string texture = node.attribute("texture").value();
                // Without a '#', rfind returns npos, and adding 1 wraps it to 0, so the whole text
                // is taken as the id.
                const std::string id = texture.substr(texture.rfind('#') + 1);
                const pugi::xml_node image =
                    root.child("ImageSet").find_child_by_attribute("id", id.c_str());
                // A textured material is read together with its image, so the pixels are decoded
                // here as well as when Walk reaches the Image element itself.
                ok = ReadMaterial(node) && image && ReadImage(image);
                break;
            }
            case 5:
                ok = ReadImage(node);
                break;
            case 6: {
                static const char* const styles[] = {"HLR", "WIREFRAME", "EDGES",
                                                     "SHADING_WITH_EDGES", "SHADING"};
                ok = false;
                for (const char* style : styles) {
                    // The text must equal one of the names exactly; blanks around it would make it
                    // fail.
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
            default:
                // The remaining kind is 10, a plane with its four coefficients.
                ok = ReadNumbers(node, 4);
                break;
            }
            failed += ok ? 0 : 1;
        }
    }
};

// Returns 2 if the archive cannot be opened, 1 if a document or an element fails, and 0 if all
// were read. Road treats any code but 0 as an error.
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
    // A buffer of its own for the main document, because bytes still holds the manifest's text
    // while Root is looked up.
    std::string mainBytes;
    pugi::xml_document main;
    if (!reader.Parse(manifest.document_element().child_value("Root"), mainBytes, main)) {
        return 1;
    }
    reader.Walk(main.document_element());
    std::vector<std::string> files;
    for (pugi::xml_node node : main.document_element().child("ProductStructure").children()) {
        if (std::strcmp(node.name(), "ReferenceRep") == 0) {
            // Copies the name out of the main document, so the list does not depend on that tree
            // or its buffer.
            files.emplace_back(node.attribute("associatedFile").value());
        }
    }
    for (const std::string& file : files) {
        pugi::xml_document representation;
        // A representation that cannot be loaded is counted by Parse and the loop goes on, so one
        // bad entry does not hide the others. The buffer is reused because each tree is gone
        // before the next Load.
        if (reader.Parse(file, bytes, representation)) {
            reader.Walk(representation.document_element());
        }
    }
    unzClose(reader.zip);
    // ElementsRead looks for " elements read" with digits right before it, so this wording must
    // stay.
    std::printf("%ld elements read, %ld failed\n", reader.read, reader.failed);
    return reader.failed == 0 ? 0 : 1;
}

// ---- Running both sides as processes ----------------------------------------------------------

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
    // Remains -1 if the child could not be started, and is set to -1 if it did not exit by itself,
    // for instance when a signal ended it.
    int code = -1;
    std::string out;
};

std::string self;   // this program
std::string kelvo;  // the kelvo binary
std::string folder; // scratch folder for the archives

// Runs one child to its end and returns its time, memory, exit code and output. The program is not
// searched for in PATH, so the first argument must be a path. The output file is overwritten by
// each call, so calls must not overlap.
Measure Spawn(const std::vector<std::string>& arguments) {
    const std::string outPath = folder + "/spawn.out";
    // argv needs writable char pointers, which point into these copies; they must live until
    // posix_spawn has returned.
    std::vector<std::string> strings(arguments);
    std::vector<char*> argv;
    for (std::string& text : strings) {
        argv.push_back(&text[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the file; error messages still reach the terminal. With a file
    // the parent can wait first and read afterwards, whereas a full pipe would block the child.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Measure measure;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return measure;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
    // of all children so far. The clock stops right after it, so starting and ending the process
    // are timed but reading its output is not.
    wait4(pid, &status, 0, &usage);
    measure.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB.
    measure.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measure.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::FILE* file = std::fopen(outPath.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            measure.out.append(chunk, n);
        }
        std::fclose(file);
    }
    return measure;
}

// The number before " elements read" in a check's summary.
long ElementsRead(const std::string& out) {
    const std::size_t at = out.find(" elements read");
    if (at == std::string::npos) {
        return 0;
    }
    // Steps back over the digits in front of the phrase: "12 elements read, 0 failed" has it at 2,
    // begin moves to 0 and the result is 12. Without digits the text is empty and atol gives 0.
    std::size_t begin = at;
    while (begin > 0 && out[begin - 1] >= '0' && out[begin - 1] <= '9') {
        --begin;
    }
    return std::atol(out.substr(begin, at - begin).c_str());
}

// What Road keeps for one side, step and scale over its runs. Zero seconds mean that nothing was
// measured, which both Road and Summary test for.
struct Result {
    double seconds = 0; // fastest run
    double peakMiB = 0;
    long elements = 0;
};
std::map<std::string, Result> results; // by "side/step/scale"

enum Step { Write, Read };

// Measures one step of one side at the scale given by the benchmark's argument. A child that
// returns another code than 0 ends the benchmark with an error that carries its output.
void Road(benchmark::State& state, bool peer, Step step) {
    const int scale = static_cast<int>(state.range(0));
    // The read step has to build the same name as the write step, and main lists these names again
    // when it deletes the archives.
    const std::string archive =
        folder + "/" + (peer ? "peer" : "kelvo") + std::to_string(scale) + ".kelvo";
    const std::string scaleText = std::to_string(scale);
    std::vector<std::string> command;
    if (step == Write) {
        command = peer ? std::vector<std::string>{self, "--peer-write", archive, scaleText}
                       : std::vector<std::string>{kelvo, "sample", archive, "--scale", scaleText};
    } else {
        command = peer ? std::vector<std::string>{self, "--peer-read", archive}
                       : std::vector<std::string>{kelvo, "check", archive};
    }
    // Creates the entry on first use. The reference stays valid because inserting into a std::map
    // does not move other entries.
    Result& result = results[std::string(peer ? "peer" : "kelvo") +
                             (step == Write ? "/write/" : "/read/") + scaleText];
    for (auto _ : state) {
        const Measure measure = Spawn(command);
        if (measure.code != 0) {
            state.SkipWithError((command[1] + " failed: " + measure.out).c_str());
            return;
        }
        // The benchmarks are registered with manual time, so the library counts only what is
        // passed here.
        state.SetIterationTime(measure.seconds);
        if (result.seconds == 0 || measure.seconds < result.seconds) {
            result.seconds = measure.seconds;
        }
        // Time keeps the best run but memory the worst, so the table shows the highest peak seen.
        result.peakMiB = std::max(result.peakMiB, measure.peakMiB);
        if (step == Read) {
            result.elements = ElementsRead(measure.out);
        }
    }
    state.counters["peak_MiB"] = result.peakMiB;
    // Only reads set a count, so the write benchmarks show no time per element; Summary works that
    // out from the read's count.
    if (result.elements > 0) {
        state.counters["elements"] = static_cast<double>(result.elements);
        // Seconds become nanoseconds per element: 0.5 s for 1,000,000 elements gives 500.
        state.counters["ns_per_element"] =
            1e9 * result.seconds / static_cast<double>(result.elements);
    }
}

// Writing comes before reading for each scale, so each read finds its archive.
void KelvoWrite(benchmark::State& state) {
    Road(state, false, Write);
}
void PeerWriteStep(benchmark::State& state) {
    Road(state, true, Write);
}
void KelvoRead(benchmark::State& state) {
    Road(state, false, Read);
}
void PeerReadStep(benchmark::State& state) {
    Road(state, true, Read);
}

// Queues four benchmarks per scale in the order in which they are to run.
void Register() {
    for (const int scale : {10, 100, 1000}) {
        // The iterations are fixed, so the library does not choose them by running time; the
        // largest scale gets fewer because each run takes longer.
        const int iterations = scale == 1000 ? 3 : 5;
        auto configure = [&](benchmark::internal::Benchmark* b) {
            b->Arg(scale)->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
        };
        configure(benchmark::RegisterBenchmark("KelvoWrite", KelvoWrite));
        configure(benchmark::RegisterBenchmark("PeerWrite", PeerWriteStep));
        configure(benchmark::RegisterBenchmark("KelvoRead", KelvoRead));
        configure(benchmark::RegisterBenchmark("PeerRead", PeerReadStep));
    }
}

void Summary() {
    std::printf("\nscale  write: kelvo ms  peer ms  peer/kelvo  | read: kelvo ms  peer ms  "
                "peer/kelvo  | kelvo ns/element  | peak MiB kelvo w/r, peer w/r\n");
    for (const int scale : {10, 100, 1000}) {
        const std::string s = std::to_string(scale);
        const Result& kw = results["kelvo/write/" + s];
        const Result& pw = results["peer/write/" + s];
        const Result& kr = results["kelvo/read/" + s];
        const Result& pr = results["peer/read/" + s];
        // A scale whose four steps were not all measured, through a filter or an error, is left
        // out. This also keeps the ratios from dividing by zero.
        if (kw.seconds == 0 || pw.seconds == 0 || kr.seconds == 0 || pr.seconds == 0) {
            continue;
        }
        // Nanoseconds per element for one second of run time. The write column uses the read's
        // count too, since the archive holds the same elements.
        const double perElement = kr.elements > 0 ? 1e9 / static_cast<double>(kr.elements) : 0;
        std::printf("%5d  %14.1f %8.1f %10.2f  | %13.1f %8.1f %10.2f  | w %6.0f r %6.0f    | "
                    "%.0f/%.0f, %.0f/%.0f\n",
                    scale, 1e3 * kw.seconds, 1e3 * pw.seconds, pw.seconds / kw.seconds,
                    1e3 * kr.seconds, 1e3 * pr.seconds, pr.seconds / kr.seconds,
                    kw.seconds * perElement, kr.seconds * perElement, kw.peakMiB, kr.peakMiB,
                    pw.peakMiB, pr.peakMiB);
        // A differing count means the two sides did not read the same amount, so the ratios above
        // compare unequal work. The table is still printed.
        if (kr.elements != pr.elements) {
            std::printf("       elements read differ: kelvo %ld, peer %ld\n", kr.elements,
                        pr.elements);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // The peer roles are decided before anything else, so a child goes straight to its work and no
    // benchmark setup enters its time.
    if (argc == 4 && std::strcmp(argv[1], "--peer-write") == 0) {
        return PeerWrite(argv[2], std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--peer-read") == 0) {
        return PeerRead(argv[2]);
    }
    char path[4096];
    // readlink does not end the text with a zero, so the string below is built from the returned
    // length. The path is needed because Spawn starts this program again as the peer.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        std::fprintf(stderr, "KelvoRoad_bench: cannot find itself\n");
        return 2;
    }
    self.assign(path, static_cast<std::size_t>(length));
    const char* given = std::getenv("KELVO_BINARY");
    kelvo = given != nullptr ? given : self.substr(0, self.rfind('/')) + "/../tools/kelvo/kelvo";
    if (access(kelvo.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "KelvoRoad_bench: no kelvo at %s (set KELVO_BINARY)\n", kelvo.c_str());
        return 2;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelvo-road-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 2;
    }
    folder = pattern;
    // The peer writes the same documents: kelvo check must read as many elements of them.
    const Measure peerSample = Spawn({self, "--peer-write", folder + "/same.kelvo", "2"});
    // Each Measure holds its own copy of the output, so the next Spawn may overwrite the file
    // before the counts are compared.
    const Measure peerChecked = Spawn({kelvo, "check", folder + "/same.kelvo"});
    const Measure ownSample = Spawn({kelvo, "sample", folder + "/own.kelvo", "--scale", "2"});
    const Measure ownChecked = Spawn({kelvo, "check", folder + "/own.kelvo"});
    std::printf("kelvo check of the peer's archive: %s", peerChecked.out.c_str());
    if (peerSample.code != 0 || ownSample.code != 0 || peerChecked.code != 0 ||
        ElementsRead(peerChecked.out) != ElementsRead(ownChecked.out)) {
        std::fprintf(stderr, "KelvoRoad_bench: the peer's documents differ from kelvo's:\n%s%s",
                     peerChecked.out.c_str(), ownChecked.out.c_str());
        return 1;
    }
    Register();
    // Takes the library's own options, such as a filter, out of the arguments; this must come
    // before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    // rmdir removes only an empty folder, so every archive that main and Road may have written is
    // listed. Removing one that was never written does nothing.
    for (const char* name :
         {"same", "own", "kelvo10", "peer10", "kelvo100", "peer100", "kelvo1000", "peer1000"}) {
        std::remove((folder + "/" + name + ".kelvo").c_str());
    }
    std::remove((folder + "/spawn.out").c_str());
    rmdir(folder.c_str());
    return 0;
}
