// The glTF asset while an export builds it.

#include "KelvoGltfModel.h"

#include <algorithm>
#include <cstring>

namespace {

// Collects the parts of a glTF asset: one JSON array per kind of entry, and a single binary buffer
// that views and accessors point into. Add methods return the index of their entry, which later
// entries use to refer to it. Vertex data goes through BeginVertices, AddVec3 and EndVertices, in
// that order, so that several accessors share one view. Once everything is added, CloseArrays ends
// the arrays and Array hands out their text.
constexpr int ARRAY_BUFFER = 34962; // the buffer view's target for vertex attributes
constexpr int FLOAT = 5126;         // the accessors' component types
constexpr int UNSIGNED_BYTE = 5121;

} // namespace

// The array is opened by its first entry, so a kind with no entries keeps an empty text. The count
// before the increment is the new entry's index, starting at 0.
int KelvoGltfModel::Append(KelvoGltfJson& array, int& count, const std::string& json) {
    if (array.Empty()) {
        array.BeginArray();
    }
    array.Raw(json);
    return count++;
}

int KelvoGltfModel::AddView(std::size_t offset, std::size_t length, bool vertices, int stride) {
    KelvoGltfJson view;
    view.BeginObject();
    view.Key("buffer").Integer(0);
    view.Key("byteOffset").Integer(static_cast<long long>(offset));
    view.Key("byteLength").Integer(static_cast<long long>(length));
    // A stride of 0 writes no byteStride, which glTF reads as tightly packed.
    if (stride > 0) {
        view.Key("byteStride").Integer(stride);
    }
    if (vertices) {
        view.Key("target").Integer(ARRAY_BUFFER);
    }
    view.EndObject();
    return Append(bufferViews_, viewCount_, view.Text());
}

// Foresees the index of a view that is only written by EndVertices. Nothing else may add a view in
// between, so AddColors and AddImage must wait until after EndVertices; otherwise the accessors
// would point at the wrong view.
void KelvoGltfModel::BeginVertices() {
    vertexView_ = viewCount_; // the index EndVertices gives the view
    vertexStart_ = bin_.size();
}

// Takes x, y, z triples, so the length must be a multiple of three. The offset counts from the
// start of the shared view: after 4 positions of 12 bytes each, the normals that follow start at
// 48.
int KelvoGltfModel::AddVec3(const std::vector<float>& values, bool withBounds) {
    const std::size_t offset = bin_.size() - vertexStart_;
    bin_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    KelvoGltfJson accessor;
    accessor.BeginObject();
    accessor.Key("bufferView").Integer(vertexView_);
    if (offset != 0) {
        accessor.Key("byteOffset").Integer(static_cast<long long>(offset));
    }
    accessor.Key("componentType").Integer(FLOAT);
    accessor.Key("count").Integer(static_cast<long long>(values.size() / 3));
    accessor.Key("type").String("VEC3");
    // glTF requires bounds for positions. An empty list has no first vertex to start from and gets
    // none.
    if (withBounds && !values.empty()) {
        // Starting from the first vertex rather than zero keeps the origin out of the box: x
        // values 5 and 7 give 5 to 7, not 0 to 7.
        float low[3] = {values[0], values[1], values[2]};
        float high[3] = {values[0], values[1], values[2]};
        for (std::size_t i = 0; i < values.size(); i += 3) {
            for (std::size_t c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], values[i + c]);
                high[c] = std::max(high[c], values[i + c]);
            }
        }
        accessor.Key("min").Numbers(low, 3);
        accessor.Key("max").Numbers(high, 3);
    }
    accessor.EndObject();
    return Append(accessors_, accessorCount_, accessor.Text());
}

void KelvoGltfModel::EndVertices() {
    // Nothing appended means no view, as glTF allows none of length 0. The stride of 12 is three
    // 4-byte floats; it must be stated because several accessors may share the view.
    if (bin_.size() > vertexStart_) {
        AddView(vertexStart_, bin_.size() - vertexStart_, true, 12);
    }
    vertexView_ = -1;
}

// Colours get a view of their own. Four bytes per vertex keep the buffer's size a multiple of
// four, so no padding is needed after them. Being normalized, 255 reads as 1.0 and 51 as 0.2.
int KelvoGltfModel::AddColors(const std::vector<unsigned char>& rgba) {
    const std::size_t offset = bin_.size();
    bin_.append(reinterpret_cast<const char*>(rgba.data()), rgba.size());
    const int view = AddView(offset, rgba.size(), true);
    KelvoGltfJson accessor;
    accessor.BeginObject();
    accessor.Key("bufferView").Integer(view);
    accessor.Key("componentType").Integer(UNSIGNED_BYTE);
    accessor.Key("normalized").Bool(true);
    accessor.Key("count").Integer(static_cast<long long>(rgba.size() / 4));
    accessor.Key("type").String("VEC4");
    accessor.EndObject();
    return Append(accessors_, accessorCount_, accessor.Text());
}

int KelvoGltfModel::AddImage(const std::string& bytes, const char* mimeType,
                             const std::string& name) {
    // The outer remainder turns a padding of 4 into 0: a size of 10 gets 2 bytes, a size of 12
    // none.
    bin_.append((4 - bin_.size() % 4) % 4, '\0'); // keeps the float views that follow aligned
    const std::size_t offset = bin_.size();
    bin_ += bytes;
    bin_.append((4 - bin_.size() % 4) % 4, '\0');
    // The view covers the image's own bytes without the padding after them.
    const int view = AddView(offset, bytes.size(), false);
    KelvoGltfJson image;
    image.BeginObject();
    image.Key("name").String(name);
    image.Key("bufferView").Integer(view);
    image.Key("mimeType").String(mimeType);
    image.EndObject();
    return Append(images_, imageCount_, image.Text());
}

// The whole JSON text is the key, so materials share an entry only when their texts match exactly,
// name and extras included.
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

// Counts by kind for the closing report. At most 64 kinds get a count of their own; a new kind
// after that goes into one shared entry, while kinds already known go on counting. This bounds the
// map at 65 entries however varied the document is.
void KelvoGltfModel::Unmapped(const std::string& kind) {
    constexpr std::size_t MAX_KINDS = 64;
    const auto found = unmapped_.find(kind);
    if (found != unmapped_.end()) {
        ++found->second;
    } else if (unmapped_.size() < MAX_KINDS) {
        unmapped_.emplace(kind, 1);
    } else {
        ++unmapped_["elements of other kinds"];
    }
}

// Turns the axes, then scales to metres: at 0.001 metres per unit, (1000, 2000, 3000) becomes (1,
// 3, -2).
KelvoGltfVec KelvoGltfModel::Point(const KelvoGltfVec& p) const {
    const KelvoGltfVec turned = Direction(p);
    return {turned.x * metresPerUnit_, turned.y * metresPerUnit_, turned.z * metresPerUnit_};
}

// Z up to Y up: a quarter turn about x, (x, y, z) to (x, z, -y).
KelvoGltfVec KelvoGltfModel::Direction(const KelvoGltfVec& d) {
    // Directions are turned but not scaled, so a unit vector stays one. The test for zero avoids
    // writing a -0.
    return {d.x, d.z, d.y == 0 ? 0.0 : -d.y};
}

// To be called once, after the last Add: a second call would write another bracket, and an entry
// added later would land behind the closing one. Arrays without entries stay empty text, since
// glTF does not allow empty arrays.
void KelvoGltfModel::CloseArrays() {
    for (KelvoGltfJson* array : {&accessors_, &bufferViews_, &images_, &materials_, &samplers_,
                                 &textures_, &meshes_, &cameras_, &lights_}) {
        if (!array->Empty()) {
            array->EndArray();
        }
    }
}

// The reference points into the model, so it is good only while the model lives. An unknown name
// gives the same empty text as a kind with no entries.
const std::string& KelvoGltfModel::Array(const char* which) const {
    const struct {
        const char* name;
        const KelvoGltfJson* array;
    } arrays[] = {
        {"accessors", &accessors_}, {"bufferViews", &bufferViews_}, {"images", &images_},
        {"materials", &materials_}, {"samplers", &samplers_},       {"textures", &textures_},
        {"meshes", &meshes_},       {"cameras", &cameras_},         {"lights", &lights_}};
    for (const auto& entry : arrays) {
        if (std::strcmp(entry.name, which) == 0) {
            return entry.array->Text();
        }
    }
    static const std::string none;
    return none;
}

// Writes keys into an object that the caller has opened and will close. Attributes come first,
// then child elements without children of their own, as name and text; a child with children is
// left out. The skip list applies to child elements only, not to attributes.
void KelvoGltfAttributes(KelvoGltfJson& json, ZELLightXmlElementItf* element,
                         const std::vector<const char*>& skip) {
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const char* name = element->GetAttributeName(i).ConvertToChar();
        // Namespaces, and the xsi:type that the node's kind already says.
        if (std::strncmp(name, "xmlns", 5) == 0 || std::strcmp(name, "xsi:type") == 0) {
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
