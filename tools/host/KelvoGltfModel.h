#ifndef KelvoGltfModel_h
#define KelvoGltfModel_h

// The glTF asset while an export builds it: the binary buffer and the JSON of each top-level
// array, added to as each document is read, and the counts that give the next index of each.
// Shared by the units of the export (structure and scene, representations, materials).

#include "KelvoGltfJson.h"

#include <ZELPlatform/ZELLightXmlElementItf.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// A point or a direction in double precision.
struct KelvoGltfVec {
    double x = 0, y = 0, z = 0;
};

class KelvoGltfModel {
public:
    explicit KelvoGltfModel(double metresPerUnit) : metresPerUnit_(metresPerUnit) {}

    // The vertex attributes of one mesh share one buffer view (of stride 12): between
    // BeginVertices and EndVertices, each AddVec3 stores an accessor of values.size() / 3 VEC3
    // floats in it, with the min and max that POSITION accessors must have when withBounds.
    // No other buffer view may be added in between. AddVec3 returns the accessor's index.
    void BeginVertices();
    int AddVec3(const std::vector<float>& values, bool withBounds);
    void EndVertices();
    // An accessor of colours, four bytes each (red, green, blue, alpha; normalised), in a buffer
    // view of its own. Returns its index.
    int AddColors(const std::vector<unsigned char>& rgba);
    // An image stored in a buffer view, of that MIME type. Returns its index.
    int AddImage(const std::string& bytes, const char* mimeType, const std::string& name);
    // A material given as the JSON object text; one that equals an earlier one is that one.
    // Returns its index.
    int AddMaterial(const std::string& json);
    // A sampler given as JSON; equal samplers are shared. Returns its index.
    int AddSampler(const std::string& json);
    // A texture of an image with a sampler. Returns its index.
    int AddTexture(int image, int sampler);
    // A mesh given as JSON. Returns its index.
    int AddMesh(const std::string& json);
    int AddCamera(const std::string& json);
    int AddLight(const std::string& json);

    // Counts an element that has no glTF form, by its kind, for the report's last line. Past
    // MAX_KINDS kinds the rest are counted together, so that a document of made-up names
    // cannot make the report as long as itself.
    void Unmapped(const std::string& kind);
    const std::map<std::string, unsigned long long>& UnmappedKinds() const { return unmapped_; }
    void RestoreUnmapped(const std::map<std::string, unsigned long long>& counts) {
        unmapped_ = counts;
    }
    // Names an extension that the asset uses (each once).
    void Uses(const char* extension) { extensions_.insert(extension); }

    // From the format's world (Z up, its unit) to glTF's (Y up, metres): points are scaled by
    // the unit and turned, directions only turned.
    KelvoGltfVec Point(const KelvoGltfVec& p) const;
    static KelvoGltfVec Direction(const KelvoGltfVec& d);
    double MetresPerUnit() const { return metresPerUnit_; }

    std::string& Bin() { return bin_; }
    // Closes the top-level arrays; then Array gives each as "[...]" text, or empty when
    // nothing was added to it.
    void CloseArrays();
    const std::string& Array(const char* which) const;
    const std::set<std::string>& Extensions() const { return extensions_; }

private:
    int AddView(std::size_t offset, std::size_t length, bool vertices, int stride = 0);
    static int Append(KelvoGltfJson& array, int& count, const std::string& json);

    double metresPerUnit_;
    std::string bin_;
    KelvoGltfJson accessors_, bufferViews_, images_, materials_, samplers_, textures_, meshes_,
        cameras_, lights_;
    int accessorCount_ = 0, viewCount_ = 0, imageCount_ = 0, materialCount_ = 0, samplerCount_ = 0,
        textureCount_ = 0, meshCount_ = 0, cameraCount_ = 0, lightCount_ = 0;
    int vertexView_ = -1;
    std::size_t vertexStart_ = 0;
    std::map<std::string, int> materialIndex_, samplerIndex_;
    std::map<std::string, unsigned long long> unmapped_;
    std::set<std::string> extensions_;
};

// The materials of a main document (every element of xsi:type BasicMaterialType or
// TextureMaterialType), each read with the library's readers and added to model with its
// texture, if any, as an embedded PNG. A texture whose image cannot be had is reported in
// problems as "DOCUMENT:LINE: reason" and the material exported without it. mainDocument names
// the document root was read from; images in other documents are read through readImage.
class KelvoArchiveReader;
void KelvoGltfAddMaterials(ZELLightXmlElementItf* root, const std::string& mainDocument,
                           KelvoArchiveReader& archive, KelvoGltfModel& model,
                           std::vector<std::string>& problems);

// The mesh of one representation document: its coordinates with their directions as POINTS
// (POSITION and NORMAL), its axis systems as LINES triads and its planes as LINES squares, each
// coloured by the document's graphic attributes. Returns the mesh's index; -2 when the document
// has no geometry (glTF has no mesh without primitives; it is counted as not mapped); or -1 with
// the reason in reason ("LINE: what failed") when the document is damaged: the whole document is
// read before anything of it goes into model, so a damaged one leaves model as it was. The mesh is
// named by the ReferenceRep element reference, whose attributes go in its extras.
int KelvoGltfAddRepresentation(ZELLightXmlElementItf* root, ZELLightXmlElementItf* reference,
                               KelvoGltfModel& model, std::string& reason);

// The attributes of element and the texts of its childless children (PLM_ExternalID,
// V_discipline ...) as members of the JSON object being written, leaving out the children named
// in skip.
void KelvoGltfAttributes(KelvoGltfJson& json, ZELLightXmlElementItf* element,
                         const std::vector<const char*>& skip = {});

#endif
