// The materials of a main document as glTF materials: basic ones as pbrMetallicRoughness with
// KHR_materials_specular, texture ones with their pixel image embedded as PNG and a sampler.

#include "KelvoArchiveReader.h"
#include "KelvoElementWalk.h"
#include "KelvoGltfModel.h"
#include "KelvoPng.h"
#include "KelvoReportText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Reader = ZELKelvoLightTranslatorServices;

// Walks the main document once, has the library's reader translate each basic or texture material,
// and writes the result as glTF JSON into the model. A texture is fetched first, from the main
// document or another one in the archive, then embedded as a PNG with its sampler. When the image
// cannot be had, the problem is reported and the material is read as a basic one. Pixel images met
// on the walk are held back until its end, when those no material used are counted as unmapped.
constexpr int WRAP_REPEAT = 10497;
constexpr int WRAP_CLAMP = 33071;
constexpr int FILTER_NEAREST = 9728;

// NaN is tested first because clamp would hand it back unchanged; infinities end up at 0 or 1.
float Unit(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// Roughness from the specular exponent, the shininess on the scale 0 to 1 of the 0 to 128 range
// of a Phong exponent n: sqrt(2 / (n + 2)), the usual match of a Blinn-Phong lobe to GGX.
float Roughness(float exponent) {
    // Exponent 0 gives n = 0 and roughness 1; 0.25 gives n = 32 and about 0.243; 1 gives n = 128
    // and about 0.124, the smoothest this can return.
    const double n = Unit(exponent) * 128.0;
    return Unit(static_cast<float>(std::sqrt(2.0 / (n + 2.0))));
}

// Holds references and pointers to the caller's objects and owns none of them, so the document
// tree, archive, model and problem list must outlive it. One writer serves the whole walk, since
// usedImages_ gathers over all materials.
class MaterialWriter {
public:
    MaterialWriter(ZELLightXmlElementItf* root, const std::string& mainDocument,
                   KelvoArchiveReader& archive, KelvoGltfModel& model,
                   std::vector<std::string>& problems)
        : root_(root), mainDocument_(mainDocument), archive_(archive), model_(model),
          problems_(problems) {}

    // Whether a material used the pixel image element of the main document.
    bool Uses(ZELLightXmlElementItf* image) const { return usedImages_.count(image) != 0; }

    // Reads one material element and passes it to Write. Whether the texture or the basic reader
    // is used depends on having an image, not on textured alone, so a material whose texture
    // failed still gets exported. A material that cannot be read is reported and adds nothing to
    // the model.
    void Add(ZELLightXmlElementItf* element, bool textured) {
        ZELGraphicMaterial* material = nullptr;
        ZELPixelImage* image = nullptr;
        ZELLightXmlElement imageDocument; // keeps an image's other document while it is read
        long result = S_OK;
        if (textured) {
            image = TextureImage(element, imageDocument);
        }
        if (image != nullptr) {
            result = Reader::TranslateKelvoTextureMaterial(element, image, &material);
            // Destroyed before the result is looked at, so the image is given up on the failure
            // path too.
            image->Destroy();
        } else {
            result = Reader::TranslateKelvoBasicMaterial(element, &material);
        }
        if (result < 0 || material == nullptr) {
            Problem(element, "the material cannot be read (" + KelvoResultName(result) + ")");
            // A failing call may still have set the pointer, so it is released here as well.
            if (material != nullptr) {
                material->Release();
            }
            return;
        }
        Write(element, *material);
        material->Release();
    }

private:
    void Problem(ZELLightXmlElementItf* element, const std::string& what) {
        problems_.push_back(mainDocument_ + ":" + std::to_string(element->GetLine()) + ": " + what);
    }

    // The pixel image that a texture material's texture attribute names
    // ("urn:KELVO:Image:loc:DOCUMENT#ID"), read with the library's reader; null, with the
    // problem reported, when it cannot be had.
    ZELPixelImage* TextureImage(ZELLightXmlElementItf* element, ZELLightXmlElement& document) {
        const std::string reference = element->GetAttribute(TEXTURE_S).ConvertToChar();
        const std::string prefix = URN_IMAGE_LOC_S.ConvertToChar();
        const std::size_t hash = reference.rfind('#');
        // The reference must start with the prefix and have its last '#' after it. The length
        // below is an unsigned subtraction, which would wrap if the '#' came earlier. The prefix
        // followed by Doc#12 splits into document Doc and id 12.
        if (reference.compare(0, prefix.size(), prefix) != 0 || hash == std::string::npos ||
            hash < prefix.size()) {
            Problem(element, "texture '" + reference + "' names no image; exported without it");
            return nullptr;
        }
        const std::string file = reference.substr(prefix.size(), hash - prefix.size());
        const ZELUnicodeString id(reference.substr(hash + 1).c_str());
        ZELLightXmlElementItf* root = root_;
        // Only another document is parsed, and anew for each material that names it; the main
        // document's tree is already at hand. The parsed document belongs to Add, so the elements
        // found in it outlast this call.
        if (file != mainDocument_) {
            std::string error;
            if (!archive_.ParseDocument(file, document, error)) {
                Problem(element, "texture '" + reference + "': " + error + "; exported without it");
                return nullptr;
            }
            root = document.GetItf();
        }
        ZELLightXmlElementItf* found = KelvoFindPixelImage(root, id);
        if (found == nullptr) {
            Problem(element, "texture '" + reference + "': no such image; exported without it");
            return nullptr;
        }
        ZELPixelImage* image = nullptr;
        const long result = Reader::TranslateKelvoPixelImage(found, &image);
        if (result < 0 || image == nullptr) {
            Problem(element, "texture '" + reference + "': the image cannot be read (" +
                                 KelvoResultName(result) + "); exported without it");
            return nullptr;
        }
        // Only images of the main document are recorded, as only those are checked after the walk.
        // Elements of another document go away with it, and their addresses could later stand for
        // something else.
        if (root == root_) {
            usedImages_.insert(found);
        }
        return image;
    }

    // Builds the material's JSON in a writer of its own, so that Texture can add images, samplers
    // and textures to the model halfway through without disturbing the text.
    void Write(ZELLightXmlElementItf* element, const ZELGraphicMaterial& material) {
        float diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
        material.GetColor(ZELDiffuseColor, diffuse[0], diffuse[1], diffuse[2]);
        material.GetColor(ZELSpecularColor, specular[0], specular[1], specular[2]);
        material.GetColor(ZELAmbientColor, ambient[0], ambient[1], ambient[2]);
        const float diffuseCoef = material.GetCoefficient(ZELDiffuseCoefficient);
        const float specularCoef = material.GetCoefficient(ZELSpecularCoefficient);
        const float transparency = material.GetCoefficient(ZELTransparencyCoefficient);
        const ZELTexturePixelImage* texture = material.GetTextureImage();
        const ZELTextureFunction function = material.GetTextureFunction();
        // The texture alone (replace, decal) shows its own colours; modulate and blend tint it.
        const bool textureAlone =
            texture != nullptr && (function == ZELTextureReplace || function == ZELTextureDecal);
        float base[4];
        for (int i = 0; i < 3; ++i) {
            // glTF multiplies this factor with the texture, so 1 leaves the texture's colours as
            // they are. Otherwise a diffuse of 0.8 with a coefficient of 0.5 gives 0.4.
            base[i] = textureAlone ? 1.0f : Unit(diffuse[i] * diffuseCoef);
        }
        // Transparency is the reverse of alpha: 0.3 becomes 0.7. It applies to textured materials
        // as well, whatever their texture function.
        base[3] = Unit(1.0f - transparency);

        KelvoGltfJson json;
        json.BeginObject();
        const ZELUnicodeString& name = element->GetAttribute(NAME_S);
        const ZELUnicodeString& id = element->GetAttribute(ID_S);
        // Without a name, the element's own name and its id stand in, such as "Material 5", or the
        // element's name alone when there is no id.
        json.Key("name").String(!name.IsEmpty() ? name.ConvertToChar()
                                                : (std::string(element->GetName().ConvertToChar()) +
                                                   (id.IsEmpty() ? "" : " ") + id.ConvertToChar()));
        json.Key("pbrMetallicRoughness").BeginObject();
        json.Key("baseColorFactor").Numbers(base, 4);
        if (texture != nullptr) {
            const int index = Texture(*texture, material, element);
            // Asked for before the key is written, so a texture that failed leaves no
            // baseColorTexture behind.
            if (index >= 0) {
                json.Key("baseColorTexture").BeginObject();
                json.Key("index").Integer(index);
                json.EndObject();
            }
        }
        // Written out because glTF takes a missing metallicFactor as 1, fully metallic.
        json.Key("metallicFactor").Number(0.0);
        json.Key("roughnessFactor").Number(Roughness(material.GetCoefficient(ZELSpecularExponent)));
        json.EndObject();
        // glTF's default mode is OPAQUE, which ignores alpha, so a translucent material must ask
        // for blending.
        if (base[3] < 1) {
            json.Key("alphaMode").String("BLEND");
        }
        json.Key("extensions").BeginObject();
        json.Key("KHR_materials_specular").BeginObject();
        // The coefficient and the colour stay apart, since the extension multiplies them itself;
        // the diffuse pair above has no such split and is multiplied here.
        json.Key("specularFactor").Number(Unit(specularCoef));
        const float specularColor[3] = {Unit(specular[0]), Unit(specular[1]), Unit(specular[2])};
        json.Key("specularColorFactor").Numbers(specularColor, 3);
        json.EndObject();
        json.EndObject();
        // glTF wants an extension that an asset uses to be listed at its top level, so the model
        // has to be told.
        model_.Uses("KHR_materials_specular");
        // What glTF's metallic-roughness model has no place for.
        json.Key("extras").BeginObject();
        KelvoGltfAttributes(json, element);
        // Kept as read, not clamped to 0 to 1 like the colours above.
        json.Key("ambientColor").Numbers(ambient, 3);
        json.EndObject();
        json.EndObject();
        model_.AddMaterial(json.Text());
    }

    // Returns the texture's index, or -1 with the problem reported. The PNG is made before the
    // model is touched, so a failure leaves no unused image or sampler in it.
    int Texture(const ZELTexturePixelImage& image, const ZELGraphicMaterial& material,
                ZELLightXmlElementItf* element) {
        std::string png;
        std::string error;
        if (!KelvoPixelImagePng(image, png, error)) {
            Problem(element, "the texture's pixels cannot be made a PNG; exported without it");
            return -1;
        }
        KelvoGltfJson sampler;
        sampler.BeginObject();
        sampler.Key("magFilter").Integer(FILTER_NEAREST); // a pixel image: its pixels as they are
        // Any wrapping other than repeat is written as clamp to edge.
        sampler.Key("wrapS").Integer(material.GetTextureWrapping(ZELComposanteS) == ZELTextureRepeat
                                         ? WRAP_REPEAT
                                         : WRAP_CLAMP);
        sampler.Key("wrapT").Integer(material.GetTextureWrapping(ZELComposanteT) == ZELTextureRepeat
                                         ? WRAP_REPEAT
                                         : WRAP_CLAMP);
        sampler.EndObject();
        const int imageIndex =
            model_.AddImage(png, "image/png", element->GetAttribute(TEXTURE_S).ConvertToChar());
        // Equal samplers share one entry in the model, while the image and the texture are added
        // again for each material, even when two name the same picture.
        return model_.AddTexture(imageIndex, model_.AddSampler(sampler.Text()));
    }

    ZELLightXmlElementItf* root_;
    const std::string& mainDocument_;
    KelvoArchiveReader& archive_;
    KelvoGltfModel& model_;
    std::vector<std::string>& problems_;
    // Addresses of elements in the main document's tree, compared by identity, so that tree must
    // stay in place until the last call of Uses.
    std::set<ZELLightXmlElementItf*> usedImages_;
};

} // namespace

void KelvoGltfAddMaterials(ZELLightXmlElementItf* root, const std::string& mainDocument,
                           KelvoArchiveReader& archive, KelvoGltfModel& model,
                           std::vector<std::string>& problems) {
    MaterialWriter writer(root, mainDocument, archive, model, problems);
    // An image may stand before or after the materials that use it, so none can be judged until
    // the walk is over.
    std::vector<ZELLightXmlElementItf*> images;
    KelvoElementWalk walk(root);
    while (ZELLightXmlElementItf* node = walk.Next()) {
        const ZELUnicodeString& type = node->GetAttribute(XSI_TYPE_S);
        if (type == BASIC_MATERIAL_TYPE_S || type == TEXTURE_MATERIAL_TYPE_S) {
            writer.Add(node, type == TEXTURE_MATERIAL_TYPE_S);
            // The element is handled whole by Add, so nothing beneath it is looked at for further
            // materials or images.
            walk.SkipChildren();
        } else if (type == PIXEL_IMAGE_TYPE_S) {
            images.push_back(node);
            walk.SkipChildren();
        }
    }
    for (ZELLightXmlElementItf* image : images) {
        if (!writer.Uses(image)) {
            model.Unmapped("PixelImageType (no material uses it)");
        }
    }
}
