#ifndef KelvoSampleModel_h
#define KelvoSampleModel_h

// The content of the sample archive that `kelvo sample --scale N` writes, as plain names and
// numbers with no XML or Kelvo library behind them. The tool writes it with the Kelvo libraries;
// the road benchmark writes the same content with its peer (pugixml, minizip, snprintf), so both
// sides write, and read back, the same documents. Everything is computed from the scale and the
// indices: nothing is random and nothing has to be held in memory.
//
// Product structure at scale N: a root reference, N assemblies each instanced once under the
// root, 4N parts (four per assembly) each instanced twice under its assembly, and one
// representation per part, stored in its own .3DRep document.

#include <cmath>
#include <string>

namespace KelvoSample {

// Texts of the sample that the vocabulary has no constant for.
inline const char* const MAIN_DOCUMENT_STEM = "Product";            // + ".kelvo"
inline const char* const MANIFEST_ROOT_NAME = "Manifest";           // root of Manifest.xml
inline const char* const MAIN_ROOT_NAME = "Model";                  // root of the main document
inline const char* const IMAGE_ELEMENT_NAME = "Image";              // pixel images of the ImageSet
inline const char* const PLANE_ELEMENT_NAME = "Plane";              // planes of a representation
inline const char* const EXTENSION_NAME = "SampleAnnotations";      // codec name and root element
inline const char* const EXTENSION_ENTRY = "SampleAnnotations.bin"; // entry of the binary form
inline const char* const XSI_NAMESPACE = "http://www.w3.org/2001/XMLSchema-instance";
inline const char* const TITLE = "Kelvo sample";

constexpr int MAX_SCALE = 100000;      // keeps every id within 32 bits with room to spare
constexpr int PARTS_PER_ASSEMBLY = 4;  // parts of each assembly
constexpr int INSTANCES_PER_PART = 2;  // instances of each part under its assembly
constexpr int VERTICES_PER_PART = 128; // Position and Direction elements of a representation
constexpr int FEATURE_STRIDE = 8;      // every 8th vertex carries a plane and an axis system
constexpr int FEATURES_PER_PART = VERTICES_PER_PART / FEATURE_STRIDE;
constexpr unsigned int IMAGE_ID = 100; // id of the texture's pixel image
constexpr int IMAGE_SIZE = 16;         // the texture is IMAGE_SIZE x IMAGE_SIZE RGB pixels
constexpr int IMAGE_CELL = 4;          // side of a checker cell in pixels
constexpr int ANNOTATION_COUNT = 3;    // elements of the specific extension

// Ids and names of the product structure. Every id is unique in the document.
class Layout {
public:
    explicit Layout(int scale) : scale_(scale) {}

    int Scale() const { return scale_; }
    int AssemblyCount() const { return scale_; }
    int PartCount() const { return PARTS_PER_ASSEMBLY * scale_; }
    int AssemblyOfPart(int part) const { return part / PARTS_PER_ASSEMBLY; }

    unsigned int RootId() const { return 1; }
    unsigned int AssemblyId(int assembly) const { return Id(2, assembly); }
    unsigned int PartId(int part) const { return Id(2 + scale_, part); }
    unsigned int AssemblyInstanceId(int assembly) const { return Id(2 + 5 * scale_, assembly); }
    unsigned int PartInstanceId(int part, int copy) const {
        return Id(2 + 6 * scale_, INSTANCES_PER_PART * part + copy);
    }
    unsigned int RepresentationId(int part) const { return Id(2 + 14 * scale_, part); }
    unsigned int RepresentationInstanceId(int part) const { return Id(2 + 18 * scale_, part); }

    static std::string RootName() { return "Sample"; }
    static std::string AssemblyName(int assembly) { return "Assembly_" + Number(assembly); }
    static std::string PartName(int part) { return "Part_" + Number(part); }
    static std::string AssemblyInstanceName(int assembly) { return AssemblyName(assembly) + ".1"; }
    static std::string PartInstanceName(int part, int copy) {
        return PartName(part) + "." + std::to_string(copy + 1);
    }
    static std::string RepresentationName(int part) { return PartName(part) + "_Rep"; }
    // The entry name of a part's representation document ("Part_1.3DRep").
    static std::string RepresentationFile(int part) { return PartName(part) + ".3DRep"; }

private:
    static std::string Number(int index) { return std::to_string(index + 1); }
    static unsigned int Id(int base, int index) { return static_cast<unsigned int>(base + index); }

    int scale_;
};

// A placement: a rotation about z (three matrix columns) and a translation.
struct Placement {
    double columns[3][3];
    double translation[3];
};

// A rotation by a whole number of degrees about z. libm's cos and sin differ between C runtimes
// in the last digits (cos(pi/2) is not 0 everywhere), so they are taken only of what is left
// after whole quarter turns, which are applied exactly: a multiple of 90 degrees gives exact 0
// and 1, and the sample's bytes do not depend on the platform that writes them. Negation is
// 0 - v, so that no coordinate is ever written as -0.
inline Placement RotationAboutZ(int degrees, double x, double y, double z) {
    const int turned = (degrees % 360 + 360) % 360;
    const int rest = turned % 90;
    const double angle = static_cast<double>(rest) * 3.14159265358979323846 / 180.0;
    const double restCos = rest == 0 ? 1.0 : std::cos(angle);
    const double restSin = rest == 0 ? 0.0 : std::sin(angle);
    // (cos, sin) of rest + 90 * quarter turns.
    const double cosSin[4][2] = {{restCos, restSin},
                                 {0.0 - restSin, restCos},
                                 {0.0 - restCos, 0.0 - restSin},
                                 {restSin, 0.0 - restCos}};
    const double c = cosSin[turned / 90][0];
    const double s = cosSin[turned / 90][1];
    return Placement{{{c, s, 0.0}, {0.0 - s, c, 0.0}, {0.0, 0.0, 1.0}}, {x, y, z}};
}

// Where an assembly sits under the root.
inline Placement AssemblyPlacement(int assembly) {
    return RotationAboutZ(assembly * 37, 0.0, 200.0 * assembly, 0.0);
}

// Where a copy of a part sits in its assembly.
inline Placement PartPlacement(int part, int copy) {
    return RotationAboutZ(part * 11 + copy * 90, 50.0 * (part % PARTS_PER_ASSEMBLY), 0.0,
                          30.0 * copy);
}

// A vertex of a part's representation: a point of a wobbly sphere and its unit normal.
struct Vertex {
    double position[3];
    double normal[3];
};

inline Vertex PartVertex(int part, int index) {
    // A golden-angle spiral spreads the vertices evenly and never reaches the poles.
    const double z = 1.0 - 2.0 * (index + 0.5) / VERTICES_PER_PART;
    const double ring = std::sqrt(1.0 - z * z);
    const double phi = index * 2.399963229728653;
    const double normal[3] = {ring * std::cos(phi), ring * std::sin(phi), z};
    const double radius = (10.0 + part % 7) * (1.0 + 0.05 * std::sin(5.0 * phi));
    Vertex vertex{};
    for (int axis = 0; axis < 3; ++axis) {
        vertex.normal[axis] = normal[axis];
        vertex.position[axis] = radius * normal[axis];
    }
    return vertex;
}

// An axis system at a vertex: origin, and three orthonormal directions (the last the normal).
struct Frame {
    double origin[3];
    double directions[3][3];
};

inline Frame PartFrame(int part, int feature) {
    const Vertex vertex = PartVertex(part, feature * FEATURE_STRIDE + FEATURE_STRIDE / 2);
    const double* n = vertex.normal;
    // first = normalise(n x z), second = n x first: right-handed with first x second = n.
    double first[3] = {n[1], -n[0], 0.0};
    const double length = std::sqrt(first[0] * first[0] + first[1] * first[1]);
    first[0] /= length;
    first[1] /= length;
    const double second[3] = {n[1] * first[2] - n[2] * first[1], n[2] * first[0] - n[0] * first[2],
                              n[0] * first[1] - n[1] * first[0]};
    Frame frame{};
    for (int axis = 0; axis < 3; ++axis) {
        frame.origin[axis] = vertex.position[axis];
        frame.directions[0][axis] = first[axis];
        frame.directions[1][axis] = second[axis];
        frame.directions[2][axis] = n[axis];
    }
    return frame;
}

// The plane of a feature: through a vertex, with that vertex's normal.
inline Vertex PartPlane(int part, int feature) {
    return PartVertex(part, feature * FEATURE_STRIDE);
}

// The graphic attributes of a part: the packed word of a ZELGraphicAttributeSet (colour index
// 255, the true colour; a line type and thickness; never shown-and-selectable, so the general
// attributes are always written), its true colour and its point symbol.
struct PartLook {
    unsigned int word;
    int red, green, blue, alpha;
    unsigned int symbol;
};

inline PartLook PartAttributes(int part) {
    const unsigned int lineType = static_cast<unsigned int>(part % 8);
    const unsigned int thickness = static_cast<unsigned int>(part % 16);
    const unsigned int flags = part % 2 == 0 ? 1u : 8u; // not selectable, or hidden
    PartLook look{};
    look.word = (255u << 24) | (lineType << 18) | (thickness << 12) | flags;
    look.red = 40 + (part * 53) % 200;
    look.green = 40 + (part * 97) % 200;
    look.blue = 40 + (part * 29) % 200;
    look.alpha = 255;
    look.symbol = static_cast<unsigned int>(1 + part % 9);
    return look;
}

// The session: background colour, render style flags, three lights and the default viewpoint.
struct Light {
    int kind; // 0 directional, 1 point, 2 spot
    float ambient[3], diffuse[3], specular[3];
    float position[3], direction[3];
    float outerAngle;
    float attenuation[3];
};

inline const Light* Lights(int& count) {
    static const Light lights[] = {
        {0,
         {0.1f, 0.1f, 0.1f},
         {0.9f, 0.9f, 0.85f},
         {1, 1, 1},
         {0, 0, 0},
         {-1, -1, -1},
         180,
         {1, 0, 0}},
        {1,
         {0, 0, 0},
         {0.8f, 0.6f, 0.4f},
         {0.5f, 0.5f, 0.5f},
         {300, 300, 300},
         {0, 0, -1},
         180,
         {1, 0.01f, 0.0001f}},
        {2, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 400}, {0, 0, -1}, 30, {1, 0.002f, 0}},
    };
    count = 3;
    return lights;
}

constexpr int BACKGROUND[4] = {32, 48, 64, 255};
constexpr unsigned int RENDER_STYLE = 0x03; // shading with edges
constexpr float EYE[3] = {600, -600, 400};
constexpr float TARGET[3] = {0, 0, 0};
constexpr float FIELD_OF_VIEW = 45;
constexpr float NEAR_PLANE = 1;
constexpr float FAR_PLANE = 5000;

// The two materials: a basic one and a texture one over the checker image.
struct Material {
    float ambient[3], diffuse[3], specular[3];
    float specularExponent, ambientCoef, diffuseCoef, specularCoef, transparencyCoef,
        reflectivityCoef;
};

constexpr Material BASIC_MATERIAL = {
    {0.1f, 0.05f, 0.02f}, {0.8f, 0.3f, 0.1f}, {1, 1, 1}, 0.5f, 1, 1, 0.6f, 0, 0.1f};
constexpr Material TEXTURE_MATERIAL = {
    {0.2f, 0.2f, 0.2f}, {1, 1, 1}, {0.3f, 0.3f, 0.3f}, 0.25f, 1, 1, 0.2f, 0, 0};

// One pixel of the checker texture, RGB: orange and dark blue cells.
inline void ImagePixel(int x, int y, unsigned char rgb[3]) {
    const bool orange = ((x / IMAGE_CELL) + (y / IMAGE_CELL)) % 2 == 0;
    rgb[0] = orange ? 240 : 20;
    rgb[1] = orange ? 140 : 40;
    rgb[2] = orange ? 20 : 110;
}

// The text of annotation index of the specific extension (non-ASCII on purpose).
inline std::string AnnotationText(int index) {
    static const char* const texts[ANNOTATION_COUNT] = {"Bohrung \xC3\xB8 6 mm",
                                                        "Fl\xC3\xA4"
                                                        "che gefr\xC3\xA4st",
                                                        "Pr\xC3\xBC"
                                                        "fma\xC3\x9F 3 & <4>"};
    return texts[index % ANNOTATION_COUNT];
}

} // namespace KelvoSample

#endif
