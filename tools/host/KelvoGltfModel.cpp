// The glTF asset while an export builds it.

#include "KelvoGltfModel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int ARRAY_BUFFER = 34962; // the buffer view's target for vertex attributes
constexpr int FLOAT = 5126;         // the accessor's component type

} // namespace

int KelvoGltfModel::Append(KelvoGltfJson& array, int& count, const std::string& json) {
    if (array.Empty()) {
        array.BeginArray();
    }
    array.Raw(json);
    return count++;
}

int KelvoGltfModel::AddView(std::size_t offset, std::size_t length, bool vertices) {
    KelvoGltfJson view;
    view.BeginObject();
    view.Key("buffer").Integer(0);
    view.Key("byteOffset").Integer(static_cast<long long>(offset));
    view.Key("byteLength").Integer(static_cast<long long>(length));
    if (vertices) {
        view.Key("target").Integer(ARRAY_BUFFER);
    }
    view.EndObject();
    return Append(bufferViews_, viewCount_, view.Text());
}

int KelvoGltfModel::AddFloatAccessor(const std::vector<float>& values, int components,
                                     bool withBounds) {
    static const char* const types[] = {"SCALAR", "VEC2", "VEC3", "VEC4"};
    const std::size_t offset = bin_.size(); // every view holds floats: 4-byte aligned
    bin_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    const int view = AddView(offset, values.size() * sizeof(float), true);
    KelvoGltfJson accessor;
    accessor.BeginObject();
    accessor.Key("bufferView").Integer(view);
    accessor.Key("componentType").Integer(FLOAT);
    accessor.Key("count").Integer(static_cast<long long>(values.size() / components));
    accessor.Key("type").String(types[components - 1]);
    if (withBounds && !values.empty()) {
        std::vector<float> low(values.begin(), values.begin() + components);
        std::vector<float> high = low;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t c = i % components;
            low[c] = std::min(low[c], values[i]);
            high[c] = std::max(high[c], values[i]);
        }
        accessor.Key("min").Numbers(low.data(), low.size());
        accessor.Key("max").Numbers(high.data(), high.size());
    }
    accessor.EndObject();
    return Append(accessors_, accessorCount_, accessor.Text());
}

int KelvoGltfModel::AddImage(const std::string& bytes, const char* mimeType,
                             const std::string& name) {
    bin_.append((4 - bin_.size() % 4) % 4, '\0'); // keeps the float views that follow aligned
    const std::size_t offset = bin_.size();
    bin_ += bytes;
    bin_.append((4 - bin_.size() % 4) % 4, '\0');
    const int view = AddView(offset, bytes.size(), false);
    KelvoGltfJson image;
    image.BeginObject();
    image.Key("name").String(name);
    image.Key("bufferView").Integer(view);
    image.Key("mimeType").String(mimeType);
    image.EndObject();
    return Append(images_, imageCount_, image.Text());
}

int KelvoGltfModel::AddMaterial(const std::string& json) {
    const auto found = materialIndex_.find(json);
    if (found != materialIndex_.end()) {
        return found->second;
    }
    const int index = Append(materials_, materialCount_, json);
    materialIndex_.emplace(json, index);
    return index;
}

int KelvoGltfModel::AddSampler(const std::string& json) {
    const auto found = samplerIndex_.find(json);
    if (found != samplerIndex_.end()) {
        return found->second;
    }
    const int index = Append(samplers_, samplerCount_, json);
    samplerIndex_.emplace(json, index);
    return index;
}

int KelvoGltfModel::AddTexture(int image, int sampler) {
    KelvoGltfJson texture;
    texture.BeginObject();
    texture.Key("sampler").Integer(sampler);
    texture.Key("source").Integer(image);
    texture.EndObject();
    return Append(textures_, textureCount_, texture.Text());
}

int KelvoGltfModel::AddMesh(const std::string& json) {
    return Append(meshes_, meshCount_, json);
}

int KelvoGltfModel::AddCamera(const std::string& json) {
    return Append(cameras_, cameraCount_, json);
}

int KelvoGltfModel::AddLight(const std::string& json) {
    return Append(lights_, lightCount_, json);
}

KelvoGltfVec KelvoGltfModel::Point(const KelvoGltfVec& p) const {
    const KelvoGltfVec turned = Direction(p);
    return {turned.x * metresPerUnit_, turned.y * metresPerUnit_, turned.z * metresPerUnit_};
}

// Z up to Y up: a quarter turn about x, (x, y, z) to (x, z, -y).
KelvoGltfVec KelvoGltfModel::Direction(const KelvoGltfVec& d) {
    return {d.x, d.z, d.y == 0 ? 0.0 : -d.y};
}

std::string KelvoGltfModel::Array(const char* which) const {
    const struct {
        const char* name;
        const KelvoGltfJson* array;
    } arrays[] = {
        {"accessors", &accessors_}, {"bufferViews", &bufferViews_}, {"images", &images_},
        {"materials", &materials_}, {"samplers", &samplers_},       {"textures", &textures_},
        {"meshes", &meshes_},       {"cameras", &cameras_},         {"lights", &lights_}};
    for (const auto& entry : arrays) {
        if (std::strcmp(entry.name, which) == 0) {
            return entry.array->Empty() ? std::string() : entry.array->Text() + "]";
        }
    }
    return std::string();
}

void KelvoGltfAttributes(KelvoGltfJson& json, ZELLightXmlElementItf* element,
                         const std::vector<const char*>& skip) {
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const char* name = element->GetAttributeName(i).ConvertToChar();
        if (std::strncmp(name, "xmlns", 5) == 0) {
            continue;
        }
        json.Key(name).String(element->GetAttributeValue(i).ConvertToChar());
    }
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (ZELLightXmlElementItf* child = element->GetNextChild(position)) {
        if (child->GetChildCount() != 0) {
            continue;
        }
        const char* name = child->GetName().ConvertToChar();
        const bool skipped = std::any_of(skip.begin(), skip.end(), [name](const char* other) {
            return std::strcmp(name, other) == 0;
        });
        if (!skipped) {
            json.Key(name).String(child->GetValue().ConvertToChar());
        }
    }
}
