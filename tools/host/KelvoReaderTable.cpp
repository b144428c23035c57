#include "KelvoReaderTable.h"
#include "KelvoSampleModel.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Family = KelvoElementFamily;

struct Table {
    std::vector<KelvoReaderRow> rows;
    // The rows of each kind of key by the length of the key: a lookup compares the few keys of
    // its length, with no hash of the text. Every element of a document is looked up.
    static constexpr std::size_t MAX_KEY = 64;
    struct Key {
        const char* text; // the key's own bytes, so that a miss costs no pointer chase
        const KelvoReaderRow* row;
    };
    std::array<std::array<std::vector<Key>, MAX_KEY>, 2> byLength;
};

const Table& TheTable() {
    static const ZELUnicodeString planeName(KelvoSample::PLANE_ELEMENT_NAME);
    static const ZELUnicodeString imageName(KelvoSample::IMAGE_ELEMENT_NAME);
    static const Table table = [] {
        Table built;
        built.rows = {
            {&RGBA_COLOR_TYPE_S, true, Family::Color, "TranslateKelvoRGBAColor"},
            {&PERSPECTIVE_VIEWPOINT_TYPE_S, true, Family::Viewpoint, "TranslateKelvo3DViewpoint"},
            {&PARALLEL_VIEWPOINT_TYPE_S, true, Family::Viewpoint, "TranslateKelvo3DViewpoint"},
            {&DIRECTIONAL_LIGHT_SOURCE_TYPE_S, true, Family::Light, "TranslateKelvoLightSource"},
            {&POINT_LIGHT_SOURCE_TYPE_S, true, Family::Light, "TranslateKelvoLightSource"},
            {&SPOT_LIGHT_SOURCE_TYPE_S, true, Family::Light, "TranslateKelvoLightSource"},
            {&BASIC_MATERIAL_TYPE_S, true, Family::BasicMaterial, "TranslateKelvoBasicMaterial"},
            {&TEXTURE_MATERIAL_TYPE_S, true, Family::TextureMaterial,
             "TranslateKelvoTextureMaterial"},
            {&PIXEL_IMAGE_TYPE_S, true, Family::PixelImage, "TranslateKelvoPixelImage"},
            // By name: elements without an xsi:type, and typed elements whose type is damaged.
            {&RENDERING_STYLE_S, false, Family::RenderStyle, "TranslateKelvoRenderStyle"},
            {&POSITION_S, false, Family::Point, "TranslateKelvo3DPoint"},
            {&SIGHT_S, false, Family::Direction, "TranslateKelvo3DVector"},
            {&RIGHT_S, false, Family::Direction, "TranslateKelvo3DVector"},
            {&UP_S, false, Family::Direction, "TranslateKelvo3DVector"},
            {&DIRECTION_S, false, Family::Direction, "TranslateKelvo3DVector"},
            {&RELATIVE_MATRIX_S, false, Family::Transformation, "TranslateKelvo4x3Matrix"},
            {&RELATIVE_POSITION_S, false, Family::Axis, "TranslateKelvo4x3Matrix"},
            {&planeName, false, Family::Plane, "TranslateKelvoPlane"},
            {&LIGHT_S, false, Family::Light, "TranslateKelvoLightSource"},
            {&VIEWPOINT_S, false, Family::Viewpoint, "TranslateKelvo3DViewpoint"},
            {&BACKGROUND_COLOR_S, false, Family::Color, "TranslateKelvoRGBAColor"},
            {&COLOR_S, false, Family::Color, "TranslateKelvoRGBAColor"},
            {&AMBIENT_S, false, Family::Color, "TranslateKelvoRGBAColor"},
            {&DIFFUSE_S, false, Family::Color, "TranslateKelvoRGBAColor"},
            {&SPECULAR_S, false, Family::Color, "TranslateKelvoRGBAColor"},
            {&GRAPHIC_MATERIAL_S, false, Family::BasicMaterial, "TranslateKelvoBasicMaterial"},
            {&imageName, false, Family::PixelImage, "TranslateKelvoPixelImage"},
        };
        for (const KelvoReaderRow& row : built.rows) {
            const auto length = static_cast<std::size_t>(row.key->GetLengthInByte());
            if (length < Table::MAX_KEY) {
                built.byLength[row.byType][length].push_back({row.key->ConvertToChar(), &row});
            }
        }
        return built;
    }();
    return table;
}

} // namespace

const KelvoReaderRow* KelvoReaderTable(std::size_t& count) {
    const Table& table = TheTable();
    count = table.rows.size();
    return table.rows.data();
}

const KelvoReaderRow* KelvoFindReader(std::string_view key, bool byType) {
    if (key.empty() || key.size() >= Table::MAX_KEY) {
        return nullptr;
    }
    static const Table& table = TheTable();
    for (const Table::Key& candidate : table.byLength[byType][key.size()]) {
        if (candidate.text[0] == key[0] &&
            std::memcmp(candidate.text, key.data(), key.size()) == 0) {
            return candidate.row;
        }
    }
    return nullptr;
}

namespace {

std::string_view TextOf(const ZELUnicodeString& text) {
    return {text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte())};
}

} // namespace

const KelvoReaderRow* KelvoReaderOf(const ZELLightXmlElementItf* element) {
    const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
    const KelvoReaderRow* row = type.IsEmpty() ? nullptr : KelvoFindReader(TextOf(type), true);
    return row != nullptr ? row : KelvoFindReader(TextOf(element->GetName()), false);
}

bool KelvoIs2DViewpoint(const ZELLightXmlElementItf* element) {
    return element != nullptr && element->GetName() == VIEWPOINT_S &&
           !element->HasAttribute(XSI_TYPE_S);
}
