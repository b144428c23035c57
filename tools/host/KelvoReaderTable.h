#ifndef KelvoReaderTable_h
#define KelvoReaderTable_h

// The one table of the elements that the library has a reader for: which xsi:type or element
// name calls for which element family. The check reads each such element back through its
// reader; the Python module's read() gives the family's values. A new family is added here once.

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstddef>
#include <string_view>

// The element families the library reads, each with its own reader of the translator services.
enum class KelvoElementFamily {
    Color,           // TranslateKelvoRGBAColor
    Viewpoint,       // TranslateKelvo3DViewpoint (TranslateKelvo2DViewpoint without xsi:type)
    Light,           // TranslateKelvoLightSource
    BasicMaterial,   // TranslateKelvoBasicMaterial
    TextureMaterial, // TranslateKelvoTextureMaterial, its image found in its document
    PixelImage,      // TranslateKelvoPixelImage
    RenderStyle,     // TranslateKelvoRenderStyle
    Point,           // TranslateKelvo3DPoint (TranslateKelvo2DPoint in a 2D viewpoint)
    Direction,       // TranslateKelvo3DVector
    Transformation,  // TranslateKelvo4x3Matrix into a transformation
    Axis,            // TranslateKelvo4x3Matrix into an axis system
    Plane            // TranslateKelvoPlane
};

// One row of the table: an xsi:type (byType) or an element name, its family and the name of its
// reader, for messages.
struct KelvoReaderRow {
    const ZELUnicodeString* key;
    bool byType;
    KelvoElementFamily family;
    const char* readerName;
};

// The rows, typed ones first; they live as long as the program.
const KelvoReaderRow* KelvoReaderTable(std::size_t& count);

// The row for an xsi:type (byType) or an element name; null when there is none.
const KelvoReaderRow* KelvoFindReader(std::string_view key, bool byType);

// The row for element: by its xsi:type when the table has that type, else by its name; null
// when the library has no reader for it. Safe from any thread.
const KelvoReaderRow* KelvoReaderOf(const ZELLightXmlElementItf* element);

// The index of row in KelvoReaderTable, for counts kept by row.
inline std::size_t KelvoReaderIndex(const KelvoReaderRow* row) {
    std::size_t count = 0;
    return static_cast<std::size_t>(row - KelvoReaderTable(count));
}

// A viewpoint without xsi:type is a 2D one; its Position has two coordinates.
bool KelvoIs2DViewpoint(const ZELLightXmlElementItf* element);

#endif
