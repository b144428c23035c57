// The check of an archive: opens the manifest and every document it reaches, parses each, and
// reads every element the library has a reader for back through that reader, chosen from one
// table by the element's xsi:type or, failing that, its name.

#include "KelvoCheck.h"
#include "KelvoArchiveReader.h"
#include "KelvoElementWalk.h"
#include "KelvoFiles.h"
#include "KelvoReportText.h"
#include "KelvoSampleModel.h"
#include "KelvoStructure.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELResult.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Translator = ZELKelvoLightTranslatorServices;

// What KelvoCheckArchive returns.
enum CheckStatus { CHECK_CLEAN = 0, CHECK_PROBLEMS = 1, CHECK_UNREADABLE = 2 };

// What a reader may need beyond its element: the root of the document being checked (a texture
// material finds its image there), the element's parent, and room for a word on why it failed.
struct ReadContext {
    ZELLightXmlElementItf* documentRoot;
    ZELLightXmlElementItf* parent;
    std::string note;
};

// A viewpoint without xsi:type is a 2D one; its Position has two coordinates.
bool Is2DViewpoint(const ZELLightXmlElementItf* element) {
    return element != nullptr && element->GetName() == VIEWPOINT_S &&
           !element->HasAttribute(XSI_TYPE_S);
}

using Reader = long (*)(ZELLightXmlElementItf* element, ReadContext& context);

long ReadColor(ZELLightXmlElementItf* element, ReadContext&) {
    float red, green, blue, alpha;
    return Translator::TranslateKelvoRGBAColor(element, red, green, blue, alpha);
}

long ReadViewpoint(ZELLightXmlElementItf* element, ReadContext&) {
    if (Is2DViewpoint(element)) {
        ZEL2DViewpoint viewpoint;
        return Translator::TranslateKelvo2DViewpoint(element, viewpoint);
    }
    ZEL3DViewpoint viewpoint;
    return Translator::TranslateKelvo3DViewpoint(element, viewpoint);
}

long ReadLight(ZELLightXmlElementItf* element, ReadContext&) {
    ZEL3DLightSourceRep* light = nullptr;
    const long result = Translator::TranslateKelvoLightSource(element, &light);
    if (light != nullptr) {
        light->Release();
    }
    return result;
}

long ReadBasicMaterial(ZELLightXmlElementItf* element, ReadContext&) {
    ZELGraphicMaterial* material = nullptr;
    const long result = Translator::TranslateKelvoBasicMaterial(element, &material);
    if (material != nullptr) {
        material->Release();
    }
    return result;
}

long ReadPixelImage(ZELLightXmlElementItf* element, ReadContext&) {
    ZELPixelImage* image = nullptr;
    const long result = Translator::TranslateKelvoPixelImage(element, &image);
    if (image != nullptr) {
        image->Destroy();
    }
    return result;
}

// The texture names its image as "...#ID"; the image is the pixel image of that id in the
// ImageSet of the same document.
long ReadTextureMaterial(ZELLightXmlElementItf* element, ReadContext& context) {
    const ZELUnicodeString& texture = element->GetAttribute(TEXTURE_S);
    const int hash = texture.SearchSubString("#", 0, ZELUnicodeString::SearchLast);
    const ZELUnicodeString id = texture.SubString(hash + 1, texture.GetLengthInChar());
    ZELLightXmlElementItf* images = nullptr;
    ZELLightXmlElementItf* imageElement = nullptr;
    if (Translator::GetChildNodeFromName(context.documentRoot, IMAGE_SET_S, &images) != S_OK ||
        Translator::GetChildNodeFromTypeAndAttributeValue(images, PIXEL_IMAGE_TYPE_S, ID_S, id,
                                                          &imageElement) != S_OK) {
        context.note = std::string("its texture '") + texture.ConvertToChar() +
                       "' names no pixel image of this document";
        return E_FAIL;
    }
    ZELPixelImage* image = nullptr;
    long result = Translator::TranslateKelvoPixelImage(imageElement, &image);
    if (result < 0) {
        context.note = std::string("its texture image ") + id.ConvertToChar() + " cannot be read";
    } else {
        ZELGraphicMaterial* material = nullptr;
        result = Translator::TranslateKelvoTextureMaterial(element, image, &material);
        if (material != nullptr) {
            material->Release();
        }
    }
    if (image != nullptr) {
        image->Destroy();
    }
    return result;
}

long ReadRenderStyle(ZELLightXmlElementItf* element, ReadContext&) {
    unsigned int style = 0;
    return Translator::TranslateKelvoRenderStyle(element, style);
}

long ReadPoint(ZELLightXmlElementItf* element, ReadContext& context) {
    if (Is2DViewpoint(context.parent)) {
        ZELMathPoint2D point;
        return Translator::TranslateKelvo2DPoint(element, point);
    }
    ZELMathPoint point;
    return Translator::TranslateKelvo3DPoint(element, point);
}

long ReadDirection(ZELLightXmlElementItf* element, ReadContext&) {
    ZELMathDirection direction;
    return Translator::TranslateKelvo3DVector(element, direction);
}

long ReadTransformation(ZELLightXmlElementItf* element, ReadContext&) {
    ZELMathTransformation transformation;
    return Translator::TranslateKelvo4x3Matrix(element, transformation);
}

long ReadAxis(ZELLightXmlElementItf* element, ReadContext&) {
    ZELMathAxis axis;
    return Translator::TranslateKelvo4x3Matrix(element, axis);
}

long ReadPlane(ZELLightXmlElementItf* element, ReadContext&) {
    ZELMathPlane plane;
    return Translator::TranslateKelvoPlane(element, plane);
}

// One row of the reader table: an xsi:type (byType) or an element name, and its reader.
struct ReaderRow {
    const ZELUnicodeString* key;
    bool byType;
    Reader read;
    const char* readerName;
};

const std::vector<ReaderRow>& ReaderTable() {
    static const ZELUnicodeString planeName(KelvoSample::PLANE_ELEMENT_NAME);
    static const ZELUnicodeString imageName(KelvoSample::IMAGE_ELEMENT_NAME);
    static const std::vector<ReaderRow> rows = {
        {&RGBA_COLOR_TYPE_S, true, ReadColor, "TranslateKelvoRGBAColor"},
        {&PERSPECTIVE_VIEWPOINT_TYPE_S, true, ReadViewpoint, "TranslateKelvo3DViewpoint"},
        {&PARALLEL_VIEWPOINT_TYPE_S, true, ReadViewpoint, "TranslateKelvo3DViewpoint"},
        {&DIRECTIONAL_LIGHT_SOURCE_TYPE_S, true, ReadLight, "TranslateKelvoLightSource"},
        {&POINT_LIGHT_SOURCE_TYPE_S, true, ReadLight, "TranslateKelvoLightSource"},
        {&SPOT_LIGHT_SOURCE_TYPE_S, true, ReadLight, "TranslateKelvoLightSource"},
        {&BASIC_MATERIAL_TYPE_S, true, ReadBasicMaterial, "TranslateKelvoBasicMaterial"},
        {&TEXTURE_MATERIAL_TYPE_S, true, ReadTextureMaterial, "TranslateKelvoTextureMaterial"},
        {&PIXEL_IMAGE_TYPE_S, true, ReadPixelImage, "TranslateKelvoPixelImage"},
        // By name: elements without an xsi:type, and typed elements whose type is damaged.
        {&RENDERING_STYLE_S, false, ReadRenderStyle, "TranslateKelvoRenderStyle"},
        {&POSITION_S, false, ReadPoint, "TranslateKelvo3DPoint"},
        {&SIGHT_S, false, ReadDirection, "TranslateKelvo3DVector"},
        {&RIGHT_S, false, ReadDirection, "TranslateKelvo3DVector"},
        {&UP_S, false, ReadDirection, "TranslateKelvo3DVector"},
        {&DIRECTION_S, false, ReadDirection, "TranslateKelvo3DVector"},
        {&RELATIVE_MATRIX_S, false, ReadTransformation, "TranslateKelvo4x3Matrix"},
        {&RELATIVE_POSITION_S, false, ReadAxis, "TranslateKelvo4x3Matrix"},
        {&planeName, false, ReadPlane, "TranslateKelvoPlane"},
        {&LIGHT_S, false, ReadLight, "TranslateKelvoLightSource"},
        {&VIEWPOINT_S, false, ReadViewpoint, "TranslateKelvo3DViewpoint"},
        {&BACKGROUND_COLOR_S, false, ReadColor, "TranslateKelvoRGBAColor"},
        {&COLOR_S, false, ReadColor, "TranslateKelvoRGBAColor"},
        {&AMBIENT_S, false, ReadColor, "TranslateKelvoRGBAColor"},
        {&DIFFUSE_S, false, ReadColor, "TranslateKelvoRGBAColor"},
        {&SPECULAR_S, false, ReadColor, "TranslateKelvoRGBAColor"},
        {&GRAPHIC_MATERIAL_S, false, ReadBasicMaterial, "TranslateKelvoBasicMaterial"},
        {&imageName, false, ReadPixelImage, "TranslateKelvoPixelImage"},
    };
    return rows;
}

std::string_view TextOf(const ZELUnicodeString& text) {
    return {text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte())};
}

// The row for an xsi:type (byType) or an element name; null when there is none. Every element
// of a document is looked up, by hash: one index of the table's keys for each kind of key.
const ReaderRow* FindReader(const ZELUnicodeString& key, bool byType) {
    using Index = std::unordered_map<std::string_view, const ReaderRow*>;
    static const std::array<Index, 2> indices = [] {
        std::array<Index, 2> built;
        for (const ReaderRow& row : ReaderTable()) {
            built[row.byType].emplace(TextOf(*row.key), &row);
        }
        return built;
    }();
    const Index& index = indices[byType];
    const auto found = index.find(TextOf(key));
    return found == index.end() ? nullptr : found->second;
}

// The xsi:type values of the vocabulary: its constants whose text ends in "Type". The views
// are of the constants themselves, which live as long as the program.
using TypeSet = std::unordered_set<std::string_view>;

TypeSet VocabularyTypes() {
    TypeSet types;
    int count = 0;
    const ZELKelvoLightConstant* table = ZELKelvoLightConstantTable(count);
    for (int index = 0; index < count; ++index) {
        const std::string_view text = TextOf(*table[index].text);
        if (text.size() > 4 && text.substr(text.size() - 4) == "Type") {
            types.insert(text);
        }
    }
    return types;
}

struct Problem {
    int line = 0;   // 0 when the problem has no place
    int column = 0; // 0 unless the document is not well formed
    std::string path;
    std::string message;
    std::string code; // result code name, "" when the problem has none
};

// The problems of one document: the first ones up to the cap, and how many more there were.
struct Section {
    std::string document;
    std::vector<Problem> problems;
    long omitted = 0;
};

// What checking some of the documents found; the findings of the parts of a check are added up
// in the order of their documents.
struct Findings {
    int documents = 0;
    long elementsRead = 0;
    std::vector<long> readCounts = std::vector<long>(ReaderTable().size()); // by reader row
    std::vector<Section> sections;

    void Add(Findings& other) {
        documents += other.documents;
        elementsRead += other.elementsRead;
        for (std::size_t row = 0; row < readCounts.size(); ++row) {
            readCounts[row] += other.readCounts[row];
        }
        for (Section& section : other.sections) {
            sections.push_back(std::move(section));
        }
    }

    long Failed() const {
        long failed = 0;
        for (const Section& section : sections) {
            failed += static_cast<long>(section.problems.size()) + section.omitted;
        }
        return failed;
    }
};

// A path longer than this many levels keeps its first and last levels only, and a name longer
// than MAX_NAME_BYTES is cut, so that a problem's line stays short whatever the nesting.
constexpr int MAX_PATH_LEVELS = 12;
constexpr int PATH_HEAD_LEVELS = 4;
constexpr int PATH_TAIL_LEVELS = 7;
constexpr std::size_t MAX_NAME_BYTES = 64;

std::string ShortName(const ZELUnicodeString& name) {
    std::string text = name.ConvertToChar();
    if (text.size() <= MAX_NAME_BYTES) {
        return text;
    }
    std::size_t cut = MAX_NAME_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // not inside a UTF-8 sequence
    }
    return text.substr(0, cut) + "...";
}

// One thread's part of a check: parses documents of its own open archive and reads their
// elements back, adding what it finds to the findings it is given.
class DocumentChecker {
public:
    DocumentChecker(KelvoArchiveReader& archive, const TypeSet& types, long maxProblems)
        : archive_(archive), types_(types), maxProblems_(maxProblems) {}

    // Adds a problem for each entry name that more than one entry has: tools disagree on which
    // of them they read.
    void CheckDuplicateNames(Findings& findings) {
        findings_ = &findings;
        for (const auto& [name, copies] : archive_.DuplicateNames()) {
            if (Problem* problem = NewProblem(name)) {
                problem->message = "duplicate entry name: " + std::to_string(copies) +
                                   " entries have it; only the first is read, other tools may "
                                   "read another";
            }
        }
    }

    // The main document as ReadMain leaves it for InspectMain.
    struct MainDocument {
        std::string name;
        ZELLightXmlElement root;
        KelvoStructure structure;
    };

    // Parses the manifest into findings and names the main document. Returns false when it
    // cannot (its problem reported).
    bool FindMain(Findings& findings, MainDocument& main) {
        findings_ = &findings;
        const std::string manifestName = MANIFEST_S.ConvertToChar();
        ZELLightXmlElement manifest;
        if (!Parse(manifestName, manifest)) {
            return false;
        }
        if (!KelvoMainDocumentOf(manifest.GetItf(), main.name)) {
            if (Problem* problem = NewProblem(manifestName)) {
                problem->message = std::string("no ") + ROOT_MANIFEST_TAG_S.ConvertToChar() +
                                   " element names the main document";
            }
            return false;
        }
        return true;
    }

    // Parses the main document that FindMain named into the same findings, and gives the
    // representation files and the (name, file) of the extensions that it names. Returns false
    // when the main document cannot be had (its problem reported).
    bool ReadMain(MainDocument& main, std::vector<std::string>& files,
                  std::vector<std::pair<std::string, std::string>>& extensions) {
        if (!Parse(main.name, main.root)) {
            return false;
        }
        KelvoReadStructure(main.root.GetItf(), main.structure);
        // The representation files, each once, in the order the structure names them.
        std::unordered_set<std::string> seen;
        for (const auto* list : {&main.structure.representations, &main.structure.formats}) {
            for (const KelvoStructure::Item& item : *list) {
                if (!item.file.empty() && seen.insert(item.file).second) {
                    files.push_back(item.file);
                }
            }
        }
        extensions = Extensions(main.root.GetItf());
        return true;
    }

    // Reads the elements of the main document back and checks its links, into the findings
    // that FindMain was given.
    void InspectMain(const MainDocument& main) {
        Walk(main.name, main.root.GetItf());
        CheckLinks(main.name, main.structure);
    }

    void CheckRepresentation(const std::string& file, Findings& findings) {
        findings_ = &findings;
        ZELLightXmlElement representation;
        if (Parse(file, representation)) {
            Walk(file, representation.GetItf());
        }
    }

    // An extension is stored in binary form; it must decode under its name into XML text.
    void CheckExtension(const std::string& name, const std::string& file, Findings& findings) {
        findings_ = &findings;
        ++findings_->documents;
        std::string binary;
        std::string error;
        if (!archive_.ReadDocument(file, binary, error)) {
            AddProblem(file, error.substr(file.size() + 2));
            return;
        }
        if (binary.find('\0') != std::string::npos) {
            AddProblem(file, "the binary form holds a zero byte");
            return;
        }
        char* text = nullptr;
        const long decoded = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
            reinterpret_cast<const unsigned char*>(binary.c_str()), text,
            ZELUnicodeString(name.c_str()));
        if (decoded < 0) {
            if (Problem* problem = NewProblem(file)) {
                problem->message = "DecodeSpecificExtension '" + name + "' failed";
                problem->code = KelvoResultName(decoded);
            }
            return;
        }
        binary.clear();
        binary.shrink_to_fit();
        ZELLightXmlElement root;
        const std::string xml = text;
        delete[] text;
        if (!KelvoParseXml(file, xml, root, error)) {
            AddProblem(file, "decoded text: " + error.substr(file.size() + 1));
        }
    }

private:
    // A new problem of document to fill in, or null when the document has its fill of them
    // (the problem is then only counted).
    Problem* NewProblem(const std::string& document) {
        std::vector<Section>& sections = findings_->sections;
        if (sections.empty() || sections.back().document != document) {
            sections.push_back({document, {}, 0});
        }
        Section& section = sections.back();
        if (static_cast<long>(section.problems.size()) >= maxProblems_) {
            ++section.omitted;
            return nullptr;
        }
        section.problems.emplace_back();
        return &section.problems.back();
    }

    void AddProblem(const std::string& document, const std::string& message) {
        if (Problem* problem = NewProblem(document)) {
            problem->message = message;
        }
    }

    bool Parse(const std::string& document, ZELLightXmlElement& root) {
        ++findings_->documents;
        std::string error;
        ZELLightXmlParseResult result;
        if (archive_.ParseDocument(document, root, error, &result)) {
            return true;
        }
        if (Problem* problem = NewProblem(document)) {
            if (result.status == ZELLightXmlParseResult::StreamFailed) {
                problem->message = "cannot be opened: " + archive_.LastReason();
            } else {
                problem->line = result.line;
                problem->column = result.column;
                problem->message = std::string("not well formed: ") + result.description;
            }
        }
        return false;
    }

    void Walk(const std::string& document, ZELLightXmlElementItf* root) {
        ordinals_.clear();
        KelvoElementWalk walk(root);
        ReadContext context{root, nullptr, std::string()};
        while (ZELLightXmlElementItf* element = walk.Next()) {
            context.parent = walk.Parent();
            Visit(document, element, walk, context);
        }
        ordinals_.clear();
    }

    void Visit(const std::string& document, ZELLightXmlElementItf* element,
               const KelvoElementWalk& walk, ReadContext& context) {
        const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
        const ReaderRow* row = type.IsEmpty() ? nullptr : FindReader(type, true);
        if (row == nullptr) {
            row = FindReader(element->GetName(), false);
        }
        if (row != nullptr) {
            ++findings_->elementsRead;
            ++findings_->readCounts[static_cast<std::size_t>(row - ReaderTable().data())];
            context.note.clear();
            const long result = row->read(element, context);
            if (result < 0) {
                if (Problem* problem = NewProblem(document)) {
                    problem->line = element->GetLine();
                    problem->path = PathOf(walk);
                    problem->message = std::string(row->readerName) + " failed";
                    if (!context.note.empty()) {
                        problem->message += ": " + context.note;
                    }
                    problem->code = KelvoResultName(result);
                }
                return;
            }
        }
        if (!type.IsEmpty() && types_.count(TextOf(type)) == 0) {
            if (Problem* problem = NewProblem(document)) {
                problem->line = element->GetLine();
                problem->path = PathOf(walk);
                problem->message = std::string("unknown xsi:type '") + type.ConvertToChar() + "'";
            }
        }
    }

    // "/Model/ProductStructure/Instance3D[2]" for the element the walk is at: a 1-based index
    // where its parent has several children of its name. The indices of a parent's children
    // are counted once, when a problem below it first needs them, so that reporting stays
    // linear in the document.
    std::string PathOf(const KelvoElementWalk& walk) {
        const int levels = walk.Depth() + 1;
        std::string path;
        auto addLevel = [&](int depth) {
            ZELLightXmlElementItf* element = walk.At(depth);
            path += "/" + ShortName(element->GetName());
            if (depth > 0) {
                const int ordinal = Ordinal(walk.At(depth - 1), element);
                if (ordinal > 0) {
                    path += "[" + std::to_string(ordinal) + "]";
                }
            }
        };
        if (levels <= MAX_PATH_LEVELS) {
            for (int depth = 0; depth < levels; ++depth) {
                addLevel(depth);
            }
            return path;
        }
        for (int depth = 0; depth < PATH_HEAD_LEVELS; ++depth) {
            addLevel(depth);
        }
        path +=
            "/...(" + std::to_string(levels - PATH_HEAD_LEVELS - PATH_TAIL_LEVELS) + " levels)...";
        for (int depth = levels - PATH_TAIL_LEVELS; depth < levels; ++depth) {
            addLevel(depth);
        }
        return path;
    }

    // The 1-based index of child among the children of parent that share its name; 0 when it
    // is the only one of that name.
    int Ordinal(ZELLightXmlElementItf* parent, ZELLightXmlElementItf* child) {
        auto found = ordinals_.find(parent);
        if (found == ordinals_.end()) {
            std::vector<ZELLightXmlElementItf*> children;
            std::unordered_map<std::string, int> counts;
            ZELXmlPosition position = parent->GetFirstChildPosition();
            while (position != 0) {
                ZELLightXmlElementItf* sibling = parent->GetNextChild(position);
                if (sibling == nullptr) {
                    break;
                }
                children.push_back(sibling);
                ++counts[sibling->GetName().ConvertToChar()];
            }
            std::unordered_map<const ZELLightXmlElementItf*, int> indices;
            std::unordered_map<std::string, int> seen;
            for (ZELLightXmlElementItf* sibling : children) {
                const std::string name = sibling->GetName().ConvertToChar();
                if (counts[name] > 1) {
                    indices.emplace(sibling, ++seen[name]);
                }
            }
            found = ordinals_.emplace(parent, std::move(indices)).first;
        }
        const auto index = found->second.find(child);
        return index == found->second.end() ? 0 : index->second;
    }

    void AddLinkProblem(const std::string& document, const KelvoStructure& structure,
                        const KelvoStructure::Item& item, const std::string& message) {
        if (Problem* problem = NewProblem(document)) {
            problem->line = item.line;
            problem->path = structure.PathOf(item);
            problem->message = message;
        }
    }

    // Every link of the product structure must name an object of the right kind. The sets and
    // maps hold views of the structure's own strings.
    void CheckLinks(const std::string& document, const KelvoStructure& structure) {
        using Ids = std::unordered_set<std::string_view>;
        Ids references(structure.references.size());
        Ids representations(structure.representations.size());
        for (const KelvoStructure::Item& item : structure.references) {
            references.insert(item.id);
        }
        for (const KelvoStructure::Item& item : structure.representations) {
            representations.insert(item.id);
        }
        auto link = [&](const KelvoStructure::Item& item, const ZELUnicodeString& linkName,
                        const std::string& value, const Ids& targets,
                        const ZELUnicodeString& targetKind) {
            if (targets.count(value) == 0) {
                AddLinkProblem(document, structure, item,
                               std::string(linkName.ConvertToChar()) + " '" + value +
                                   "' names no " + targetKind.ConvertToChar());
            }
        };
        if (!structure.rootId.empty() && references.count(structure.rootId) == 0) {
            AddProblem(document, "the product structure's root '" + structure.rootId +
                                     "' names no Reference3D");
        }
        for (const KelvoStructure::Item& item : structure.instances) {
            link(item, IS_AGGREGATED_BY_S, item.parent, references, REFERENCE_3D_S);
            link(item, IS_INSTANCE_OF_S, item.target, references, REFERENCE_3D_S);
        }
        for (const KelvoStructure::Item& item : structure.representationInstances) {
            link(item, IS_AGGREGATED_BY_S, item.parent, references, REFERENCE_3D_S);
            link(item, IS_INSTANCE_OF_S, item.target, representations, REFERENCE_REP_S);
        }
        for (const KelvoStructure::Item& item : structure.formats) {
            link(item, OWNER_S, item.id, representations, REFERENCE_REP_S);
        }
        CheckCycles(document, structure);
    }

    // A reference that contains itself, through any chain of instances, would send a host that
    // walks the structure round for ever. Depth first over the references with an explicit
    // stack; an instance that leads back to a reference still being explored closes a cycle.
    void CheckCycles(const std::string& document, const KelvoStructure& structure) {
        std::unordered_map<std::string_view, std::vector<const KelvoStructure::Item*>> children(
            structure.references.size());
        for (const KelvoStructure::Item& item : structure.instances) {
            children[item.parent].push_back(&item);
        }
        enum State { Unseen, Open, Done };
        std::unordered_map<std::string_view, State> state(structure.references.size());
        struct Frame {
            const std::string* id;
            std::size_t next; // index of the next instance to follow
        };
        for (const KelvoStructure::Item& start : structure.references) {
            if (state[start.id] != Unseen) {
                continue;
            }
            std::vector<Frame> stack{{&start.id, 0}};
            state[start.id] = Open;
            while (!stack.empty()) {
                Frame& top = stack.back();
                const auto found = children.find(*top.id);
                if (found == children.end() || top.next == found->second.size()) {
                    state[*top.id] = Done;
                    stack.pop_back();
                    continue;
                }
                const KelvoStructure::Item* instance = found->second[top.next++];
                State& target = state[instance->target];
                if (target == Open) {
                    AddLinkProblem(document, structure, *instance,
                                   std::string(IS_INSTANCE_OF_S.ConvertToChar()) + " '" +
                                       instance->target +
                                       "' closes a cycle: the reference contains itself");
                } else if (target == Unseen) {
                    target = Open;
                    stack.push_back({&instance->target, 0});
                }
            }
        }
    }

    // The (name, associated file) of every SpecificExtension of the main document.
    static std::vector<std::pair<std::string, std::string>>
    Extensions(ZELLightXmlElementItf* root) {
        std::vector<std::pair<std::string, std::string>> extensions;
        ZELLightXmlElementItf* set = nullptr;
        if (Translator::GetChildNodeFromName(root, SPECIFIC_EXTENSION_SET_S, &set) != S_OK) {
            return extensions;
        }
        ZELXmlPosition position = set->GetFirstChildPosition();
        while (position != 0) {
            ZELLightXmlElementItf* child = set->GetNextChild(position);
            if (child == nullptr) {
                break;
            }
            if (child->GetName() == SPECIFIC_EXTENSION_S) {
                extensions.emplace_back(child->GetAttribute(NAME_S).ConvertToChar(),
                                        child->GetAttribute(ASSOCIATED_FILE_S).ConvertToChar());
            }
        }
        return extensions;
    }

    KelvoArchiveReader& archive_;
    const TypeSet& types_;
    long maxProblems_;
    Findings* findings_ = nullptr;
    std::unordered_map<const ZELLightXmlElementItf*,
                       std::unordered_map<const ZELLightXmlElementItf*, int>>
        ordinals_;
};

// "kelvo: checking document I of N" on a terminal, at most ten times a second, from whichever
// thread finished a document.
class Progress {
public:
    Progress(bool shown, std::size_t total) : shown_(shown && total > 1), total_(total) {}

    void Done() {
        if (!shown_) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (done_ == total_) {
            std::fprintf(stderr, "\r\033[K");
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::fprintf(stderr, "\rkelvo: checking document %zu of %zu", done_ + 1, total_);
        std::fflush(stderr);
    }

private:
    bool shown_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::chrono::steady_clock::time_point last_{};
    std::mutex mutex_;
};

// The documents after the main one: each representation file, then each extension, checked by
// up to options.threads threads that take them in turn; the findings of each are kept apart and
// added up in document order, so the report does not depend on the threads.
//
// Only the main document names the others, and it can be most of an archive's bytes. So the
// helper threads start as soon as the manifest has named it: each opens the archive for itself,
// then, until the main document has been read, checks the archive's representation files in
// the order of the archive on the guess that the main document names them. A document so
// checked counts when the main document names it and it was found without a problem; any other
// is checked again under the name the main document gives it, so the report is the same as if
// nothing had been guessed. The main document's own elements are read while the helpers check
// the rest.
class DocumentPool {
public:
    DocumentPool(KelvoArchiveReader& archive, const std::string& path, const TypeSet& types,
                 const KelvoCheckOptions& options)
        : archive_(archive), path_(path), types_(types), options_(options) {}
    DocumentPool(const DocumentPool&) = delete;
    DocumentPool& operator=(const DocumentPool&) = delete;

    // Gives up whatever was not handed out, and waits for the helpers.
    ~DocumentPool() {
        Publish({}, {});
        Join();
    }

    // Starts up to count helper threads (fewer when no more can be had), which guess at the
    // representation files other than mainDocument until Publish.
    void Start(std::size_t count, const std::string& mainDocument) {
        if (count == 0) {
            return;
        }
        const std::string extension = REP_FILE_EXTENSION_S.ConvertToChar();
        std::vector<std::string> entries;
        for (unsigned int index = 0; index < archive_.EntryCount(); ++index) {
            const ZELUnicodeString& name = archive_.EntryName(index);
            const std::string entry = name.ConvertToChar();
            // Only names that read back as themselves: the guess is checked under its name.
            if (entry.size() > extension.size() &&
                entry.compare(entry.size() - extension.size(), extension.size(), extension) == 0 &&
                entry != mainDocument &&
                ZELLightXmlInputKelvoArchive::EntryNameOf(name).ConvertToChar() == entry) {
                entries.push_back(entry);
            }
        }
        guesses_ = std::make_unique<Guess[]>(entries.size());
        guessCount_ = entries.size();
        for (std::size_t index = 0; index < entries.size(); ++index) {
            guesses_[index].entry = std::move(entries[index]);
            guessOf_.emplace(guesses_[index].entry, &guesses_[index]);
        }
        try {
            helpers_.reserve(count);
            for (std::size_t started = 0; started < count; ++started) {
                helpers_.emplace_back([this]() { Help(); });
            }
        } catch (const std::exception&) {
            // No more threads to be had: fewer do the work.
        }
    }

    // Hands out the documents to check; the first call counts.
    void Publish(std::vector<std::string> files,
                 std::vector<std::pair<std::string, std::string>> extensions) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (published_) {
                return;
            }
            files_ = std::move(files);
            extensions_ = std::move(extensions);
            total_ = files_.size() + extensions_.size();
            parts_.resize(total_);
            progress_.emplace(options_.progress, total_);
            published_ = true;
        }
        ready_.notify_all();
    }

    // This thread takes documents too, on the archive it has open, until none is left; then
    // the findings of every document go into findings in document order.
    void Finish(Findings& findings) {
        Work(archive_);
        Join();
        if (outOfMemory_) {
            throw std::bad_alloc();
        }
        for (Findings& part : parts_) {
            findings.Add(part);
        }
    }

private:
    // A representation file checked before the main document has named it.
    struct Guess {
        enum State { Untaken, Checking, Checked, Claimed };
        std::string entry;
        std::atomic<int> state{Untaken};
        Findings findings;
        bool clean = false; // set with Checked: found without a problem
    };

    void Help() {
        try {
            KelvoArchiveReader own;
            own.SetMaxEntrySize(archive_.MaxEntrySize());
            std::string ignored;
            // One that cannot open the archive leaves its share to the others.
            if (own.Open(path_, ignored)) {
                Work(own);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    bool Published() {
        std::lock_guard<std::mutex> lock(mutex_);
        return published_;
    }

    // Checks the guesses until the documents are published or the guesses run out.
    void CheckGuesses(DocumentChecker& checker) {
        while (!outOfMemory_ && !Published()) {
            const std::size_t index = nextGuess_.fetch_add(1);
            if (index >= guessCount_) {
                return;
            }
            Guess& guess = guesses_[index];
            int untaken = Guess::Untaken;
            if (!guess.state.compare_exchange_strong(untaken, Guess::Checking)) {
                continue;
            }
            // Checked whatever happens, so that no thread waits for it in vain.
            bool clean = false;
            try {
                checker.CheckRepresentation(guess.entry, guess.findings);
                clean = guess.findings.sections.empty();
            } catch (...) {
                MarkChecked(guess, false);
                throw;
            }
            MarkChecked(guess, clean);
        }
    }

    void MarkChecked(Guess& guess, bool clean) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            guess.clean = clean;
            guess.state = Guess::Checked;
        }
        checked_.notify_all();
    }

    // The findings of file when a guess found its entry without a problem: copied into part.
    // Waits for a guess still being checked; makes sure that none starts when there is none.
    bool TakeGuess(const std::string& file, Findings& part) {
        const auto found =
            guessOf_.find(ZELLightXmlInputKelvoArchive::EntryNameOf(ZELUnicodeString(file.c_str()))
                              .ConvertToChar());
        if (found == guessOf_.end()) {
            return false;
        }
        Guess& guess = *found->second;
        int untaken = Guess::Untaken;
        if (guess.state.compare_exchange_strong(untaken, Guess::Claimed) ||
            untaken == Guess::Claimed) {
            return false;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            checked_.wait(lock, [&guess]() { return guess.state == Guess::Checked; });
        }
        if (!guess.clean) {
            return false;
        }
        part = guess.findings;
        return true;
    }

    // Guesses, then checks documents in turn once they are published. Memory that runs out on
    // any thread ends the whole check, once every thread has stopped.
    void Work(KelvoArchiveReader& archive) {
        try {
            DocumentChecker checker(archive, types_, options_.maxProblemsPerDocument);
            CheckGuesses(checker);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this]() { return published_; });
            }
            for (std::size_t index; !outOfMemory_ && (index = next_.fetch_add(1)) < total_;) {
                if (index < files_.size()) {
                    if (!TakeGuess(files_[index], parts_[index])) {
                        checker.CheckRepresentation(files_[index], parts_[index]);
                    }
                } else {
                    const auto& [name, file] = extensions_[index - files_.size()];
                    checker.CheckExtension(name, file, parts_[index]);
                }
                progress_->Done();
            }
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    void Join() {
        for (std::thread& helper : helpers_) {
            if (helper.joinable()) {
                helper.join();
            }
        }
    }

    KelvoArchiveReader& archive_; // this thread's
    const std::string& path_;
    const TypeSet& types_;
    const KelvoCheckOptions& options_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool published_ = false; // the members below are set once, before any helper reads them
    std::vector<std::string> files_;
    std::vector<std::pair<std::string, std::string>> extensions_;
    std::size_t total_ = 0;
    std::vector<Findings> parts_;
    std::optional<Progress> progress_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> outOfMemory_{false};
    std::unique_ptr<Guess[]> guesses_;
    std::size_t guessCount_ = 0;
    std::unordered_map<std::string, Guess*> guessOf_; // by entry name; set before any helper
    std::atomic<std::size_t> nextGuess_{0};
    std::condition_variable checked_; // a guess became Checked
};

std::string Number(long value) {
    return std::to_string(value);
}

std::string TextReport(const Findings& findings) {
    std::string text;
    for (const Section& section : findings.sections) {
        for (const Problem& problem : section.problems) {
            text += section.document;
            if (problem.line > 0) {
                text += ":" + Number(problem.line);
            }
            if (problem.column > 0) {
                text += ":" + Number(problem.column);
            }
            text += ": ";
            if (!problem.path.empty()) {
                text += problem.path + ": ";
            }
            text += problem.message;
            if (!problem.code.empty()) {
                text += " (" + problem.code + ")";
            }
            text += "\n";
        }
        if (section.omitted > 0) {
            text += section.document + ": and " + Number(section.omitted) +
                    " more problems (--max-problems raises the cap)\n";
        }
    }
    text += Number(findings.documents) + " documents, " + Number(findings.elementsRead) +
            " elements read, " + Number(findings.Failed()) + " failed\n";
    return text;
}

std::string JsonReport(const std::string& archivePath, const Findings& findings) {
    std::string json = "{\"archive\": " + KelvoJsonString(archivePath) +
                       ", \"documents\": " + Number(findings.documents) +
                       ", \"elements\": " + Number(findings.elementsRead) +
                       ", \"failed\": " + Number(findings.Failed()) + ",\n \"read\": {";
    // The kinds read, by name.
    std::map<std::string_view, long> kinds;
    for (std::size_t row = 0; row < findings.readCounts.size(); ++row) {
        if (findings.readCounts[row] > 0) {
            kinds[TextOf(*ReaderTable()[row].key)] = findings.readCounts[row];
        }
    }
    const char* separator = "";
    for (const auto& [kind, count] : kinds) {
        json += separator + KelvoJsonString(std::string(kind)) + ": " + Number(count);
        separator = ", ";
    }
    json += "},\n \"problems\": [";
    separator = "";
    for (const Section& section : findings.sections) {
        for (const Problem& problem : section.problems) {
            json +=
                std::string(separator) + "\n  {\"document\": " + KelvoJsonString(section.document) +
                ", \"line\": " + Number(problem.line) + ", \"column\": " + Number(problem.column) +
                ", \"path\": " + KelvoJsonString(problem.path) +
                ", \"message\": " + KelvoJsonString(problem.message) +
                ", \"code\": " + (problem.code.empty() ? "null" : KelvoJsonString(problem.code)) +
                "}";
            separator = ",";
        }
    }
    json += "],\n \"omitted\": [";
    separator = "";
    for (const Section& section : findings.sections) {
        if (section.omitted > 0) {
            json += std::string(separator) + "{\"document\": " + KelvoJsonString(section.document) +
                    ", \"count\": " + Number(section.omitted) + "}";
            separator = ", ";
        }
    }
    return json + "]}\n";
}

// The check of an archive that is open: the main document on this thread, the rest shared with
// the pool's helpers.
int CheckOpenArchive(KelvoArchiveReader& archive, const std::string& path,
                     const KelvoCheckOptions& options, std::string& report) {
    const TypeSet types = VocabularyTypes();
    Findings findings;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> extensions;
    DocumentChecker checker(archive, types, options.maxProblemsPerDocument);
    checker.CheckDuplicateNames(findings);
    DocumentPool pool(archive, path, types, options);
    {
        DocumentChecker::MainDocument main;
        if (checker.FindMain(findings, main)) {
            // Every entry but the manifest and the main document may be a document to check,
            // and this thread checks one share of them: no helper is started that could have
            // nothing to do.
            const unsigned int entries = archive.EntryCount();
            pool.Start(std::min<std::size_t>(options.threads - 1, entries > 3 ? entries - 3 : 0),
                       main.name);
            if (checker.ReadMain(main, files, extensions)) {
                pool.Publish(std::move(files), std::move(extensions));
                checker.InspectMain(main);
            }
        }
        pool.Publish({}, {});
    }
    pool.Finish(findings);
    report = options.json ? JsonReport(path, findings) : TextReport(findings);
    return findings.Failed() == 0 ? CHECK_CLEAN : CHECK_PROBLEMS;
}

// Nothing may leave the check as an exception: running out of memory is a reason the archive
// cannot be checked.
int CheckGuarded(KelvoArchiveReader& archive, const std::string& path,
                 const KelvoCheckOptions& options, std::string& report, std::string& error) {
    try {
        return CheckOpenArchive(archive, path, options, report);
    } catch (const std::bad_alloc&) {
        report.clear();
        error = path + ": out of memory";
        return CHECK_UNREADABLE;
    }
}

} // namespace

int KelvoCheckArchive(const std::string& path, const KelvoCheckOptions& options,
                      std::string& report, std::string& error) {
    report.clear();
    KelvoArchiveReader archive;
    archive.SetMaxEntrySize(options.maxEntrySize);
    if (!archive.Open(path, error)) {
        return CHECK_UNREADABLE;
    }
    return CheckGuarded(archive, path, options, report, error);
}

int KelvoCheckOpenArchive(KelvoArchiveReader& archive, const KelvoCheckOptions& options,
                          std::string& report, std::string& error) {
    report.clear();
    return CheckGuarded(archive, archive.Path(), options, report, error);
}

int KelvoCheckArchiveJson(const std::string& path, std::string& json, std::string& error) {
    KelvoCheckOptions options;
    options.json = true;
    return KelvoCheckArchive(path, options, json, error);
}
