// kelvo check: opens the manifest and every document it reaches, parses each, and reads every
// element the library has a reader for back through that reader, chosen from one table by the
// element's xsi:type or, failing that, its name.

#include "KelvoCommands.h"
#include "KelvoDocuments.h"
#include "KelvoSampleModel.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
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

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

const char* const KELVO_CHECK_USAGE =
    "usage: kelvo check ARCHIVE [--json] [--max-entry-size BYTES]\n\n"
    "Opens Manifest.xml and every document it reaches (the main document its Root element\n"
    "names, the representation files of the main document's ReferenceRep and RepFormat\n"
    "elements, and its specific extensions, which are decoded), parses each, and reads every\n"
    "element the library has a reader for back through that reader: colours, viewpoints,\n"
    "lights, materials, pixel images, render styles, coordinates, planes and 4x3 matrices,\n"
    "found by xsi:type or element name. Also reports xsi:type values outside the vocabulary,\n"
    "product-structure links to missing objects, documents that are missing or not well formed,\n"
    "and texture materials whose image is not in the document.\n\n"
    "Each problem is printed as DOCUMENT:LINE: PATH: what failed (RESULT CODE), then a summary:\n"
    "\"D documents, N elements read, M failed\". Exit status 1 when anything failed.\n\n"
    "  --json   prints {\"archive\", \"documents\", \"elements\", \"failed\", \"read\": {kind: "
    "count},\n"
    "           \"problems\": [{\"document\", \"line\", \"column\", \"path\", \"message\",\n"
    "           \"code\"}]} instead (line and column 0 where unknown, code null where none)\n"
    "  Entry names that more than one entry has are reported too (on "
    "stderr).\n" KELVO_MAX_ENTRY_SIZE_USAGE;

namespace {

using Translator = ZELKelvoLightTranslatorServices;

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

const ReaderRow* FindReader(const ZELUnicodeString& key, bool byType) {
    for (const ReaderRow& row : ReaderTable()) {
        if (row.byType == byType && *row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

// The xsi:type values of the vocabulary: its constants whose text ends in "Type".
std::unordered_set<std::string> VocabularyTypes() {
    std::unordered_set<std::string> types;
    int count = 0;
    const ZELKelvoLightConstant* table = ZELKelvoLightConstantTable(count);
    for (int index = 0; index < count; ++index) {
        const std::string text = table[index].text->ConvertToChar();
        if (text.size() > 4 && text.compare(text.size() - 4, 4, "Type") == 0) {
            types.insert(text);
        }
    }
    return types;
}

struct Problem {
    std::string document;
    int line;   // 0 when the problem has no place
    int column; // 0 unless the document is not well formed
    std::string path;
    std::string message;
    std::string code; // result code name, "" when the problem has none
};

class Checker {
public:
    explicit Checker(KelvoArchiveReader& archive)
        : archive_(archive), types_(VocabularyTypes()), progress_(isatty(STDERR_FILENO) != 0) {}

    void Run() {
        const std::string manifestName = MANIFEST_S.ConvertToChar();
        ZELLightXmlElement manifest;
        if (!Parse(manifestName, manifest)) {
            return;
        }
        std::string mainDocument;
        if (!KelvoMainDocumentOf(manifest.GetItf(), mainDocument)) {
            AddProblem(manifestName, 0, 0, "",
                       std::string("no ") + ROOT_MANIFEST_TAG_S.ConvertToChar() +
                           " element names the main document",
                       "");
            return;
        }
        ZELLightXmlElement root;
        if (!Parse(mainDocument, root)) {
            return;
        }
        Walk(mainDocument, root.GetItf());
        KelvoStructure structure;
        KelvoReadStructure(root.GetItf(), structure);
        CheckLinks(mainDocument, structure);

        // The representation files, each once, in the order the structure names them.
        std::vector<std::string> files;
        std::unordered_set<std::string> seen;
        for (const auto* list : {&structure.representations, &structure.formats}) {
            for (const KelvoStructure::Item& item : *list) {
                if (!item.file.empty() && seen.insert(item.file).second) {
                    files.push_back(item.file);
                }
            }
        }
        std::vector<std::pair<std::string, std::string>> extensions = Extensions(root.GetItf());
        const std::size_t total = files.size() + extensions.size();
        for (std::size_t index = 0; index < files.size(); ++index) {
            ShowProgress(index, total);
            ZELLightXmlElement representation;
            if (Parse(files[index], representation)) {
                Walk(files[index], representation.GetItf());
            }
        }
        for (std::size_t index = 0; index < extensions.size(); ++index) {
            ShowProgress(files.size() + index, total);
            CheckExtension(extensions[index].first, extensions[index].second);
        }
        ShowProgress(total, total);
    }

    int Report(const std::string& archivePath, bool json) const {
        if (json) {
            std::printf("{\"archive\": %s, \"documents\": %d, \"elements\": %ld, \"failed\": %zu,\n"
                        " \"read\": {",
                        KelvoJsonString(archivePath).c_str(), documents_, elementsRead_,
                        problems_.size());
            const char* separator = "";
            for (const auto& [kind, count] : readCounts_) {
                std::printf("%s%s: %ld", separator, KelvoJsonString(kind).c_str(), count);
                separator = ", ";
            }
            std::printf("},\n \"problems\": [");
            separator = "";
            for (const Problem& problem : problems_) {
                std::printf("%s\n  {\"document\": %s, \"line\": %d, \"column\": %d, \"path\": %s, "
                            "\"message\": %s, "
                            "\"code\": %s}",
                            separator, KelvoJsonString(problem.document).c_str(), problem.line,
                            problem.column, KelvoJsonString(problem.path).c_str(),
                            KelvoJsonString(problem.message).c_str(),
                            problem.code.empty() ? "null" : KelvoJsonString(problem.code).c_str());
                separator = ",";
            }
            std::printf("]}\n");
        } else {
            for (const Problem& problem : problems_) {
                std::string text = problem.document;
                if (problem.line > 0) {
                    text += ":" + std::to_string(problem.line);
                }
                if (problem.column > 0) {
                    text += ":" + std::to_string(problem.column);
                }
                text += ": ";
                if (!problem.path.empty()) {
                    text += problem.path + ": ";
                }
                text += problem.message;
                if (!problem.code.empty()) {
                    text += " (" + problem.code + ")";
                }
                std::printf("%s\n", text.c_str());
            }
            std::printf("%d documents, %ld elements read, %zu failed\n", documents_, elementsRead_,
                        problems_.size());
        }
        return problems_.empty() ? KELVO_EXIT_OK : KELVO_EXIT_PROBLEMS;
    }

private:
    void AddProblem(const std::string& document, int line, int column, const std::string& path,
                    const std::string& message, const std::string& code) {
        problems_.push_back({document, line, column, path, message, code});
    }

    bool Parse(const std::string& document, ZELLightXmlElement& root) {
        ++documents_;
        std::string error;
        ZELLightXmlParseResult result;
        if (archive_.ParseDocument(document, root, error, &result)) {
            return true;
        }
        if (result.status == ZELLightXmlParseResult::StreamFailed) {
            AddProblem(document, 0, 0, "", "cannot be opened: " + archive_.LastReason(), "");
        } else {
            AddProblem(document, result.line, result.column, "",
                       std::string("not well formed: ") + result.description, "");
        }
        return false;
    }

    // Visits every element depth first with an explicit stack of (node, next child), which
    // also gives the path of an element when it must be reported.
    void Walk(const std::string& document, ZELLightXmlElementItf* root) {
        struct Frame {
            ZELLightXmlElementItf* node;
            ZELXmlPosition next;
        };
        std::vector<Frame> stack{{root, root->GetFirstChildPosition()}};
        ReadContext context{root, nullptr, std::string()};
        auto path = [&stack]() {
            std::string text = "/" + std::string(stack.front().node->GetName().ConvertToChar());
            for (std::size_t depth = 1; depth < stack.size(); ++depth) {
                text = KelvoChildPath(text, stack[depth - 1].node, stack[depth].node);
            }
            return text;
        };
        Visit(document, root, context, path);
        while (!stack.empty()) {
            Frame& top = stack.back();
            ZELLightXmlElementItf* child =
                top.next != 0 ? top.node->GetNextChild(top.next) : nullptr;
            if (child == nullptr) {
                stack.pop_back();
                continue;
            }
            context.parent = top.node;
            stack.push_back({child, child->GetFirstChildPosition()});
            Visit(document, child, context, path);
        }
    }

    template <typename PathOf>
    void Visit(const std::string& document, ZELLightXmlElementItf* element, ReadContext& context,
               const PathOf& pathOf) {
        const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
        const ReaderRow* row = type.IsEmpty() ? nullptr : FindReader(type, true);
        if (row == nullptr) {
            row = FindReader(element->GetName(), false);
        }
        if (row != nullptr) {
            ++elementsRead_;
            ++readCounts_[row->key->ConvertToChar()];
            context.note.clear();
            const long result = row->read(element, context);
            if (result < 0) {
                std::string message = std::string(row->readerName) + " failed";
                if (!context.note.empty()) {
                    message += ": " + context.note;
                }
                AddProblem(document, element->GetLine(), 0, pathOf(), message,
                           KelvoResultName(result));
                return;
            }
        }
        if (!type.IsEmpty() && types_.count(type.ConvertToChar()) == 0) {
            AddProblem(document, element->GetLine(), 0, pathOf(),
                       std::string("unknown xsi:type '") + type.ConvertToChar() + "'", "");
        }
    }

    // Every link of the product structure must name an object of the right kind.
    void CheckLinks(const std::string& document, const KelvoStructure& structure) {
        std::unordered_set<std::string> references;
        std::unordered_set<std::string> representations;
        for (const KelvoStructure::Item& item : structure.references) {
            references.insert(item.id);
        }
        for (const KelvoStructure::Item& item : structure.representations) {
            representations.insert(item.id);
        }
        auto link = [&](const KelvoStructure::Item& item, const ZELUnicodeString& linkName,
                        const std::string& value, const std::unordered_set<std::string>& targets,
                        const ZELUnicodeString& targetKind) {
            if (targets.count(value) == 0) {
                AddProblem(document, item.line, 0, item.path,
                           std::string(linkName.ConvertToChar()) + " '" + value + "' names no " +
                               targetKind.ConvertToChar(),
                           "");
            }
        };
        if (!structure.rootId.empty() && references.count(structure.rootId) == 0) {
            AddProblem(
                document, 0, 0, "",
                "the product structure's root '" + structure.rootId + "' names no Reference3D", "");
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
        std::unordered_map<std::string, std::vector<const KelvoStructure::Item*>> children;
        for (const KelvoStructure::Item& item : structure.instances) {
            children[item.parent].push_back(&item);
        }
        enum State { Unseen, Open, Done };
        std::unordered_map<std::string, State> state;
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
                    AddProblem(document, instance->line, 0, instance->path,
                               std::string(IS_INSTANCE_OF_S.ConvertToChar()) + " '" +
                                   instance->target +
                                   "' closes a cycle: the reference contains itself",
                               "");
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

    // An extension is stored in binary form; it must decode under its name into XML text.
    void CheckExtension(const std::string& name, const std::string& file) {
        ++documents_;
        std::string binary;
        std::string error;
        if (!archive_.ReadDocument(file, binary, error)) {
            AddProblem(file, 0, 0, "", error.substr(file.size() + 2), "");
            return;
        }
        if (binary.find('\0') != std::string::npos) {
            AddProblem(file, 0, 0, "", "the binary form holds a zero byte", "");
            return;
        }
        char* text = nullptr;
        const long decoded = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
            reinterpret_cast<const unsigned char*>(binary.c_str()), text,
            ZELUnicodeString(name.c_str()));
        if (decoded < 0) {
            AddProblem(file, 0, 0, "", "DecodeSpecificExtension '" + name + "' failed",
                       KelvoResultName(decoded));
            return;
        }
        ZELLightXmlElement root;
        const std::string xml = text;
        delete[] text;
        if (!KelvoParseXml(file, xml, root, error)) {
            AddProblem(file, 0, 0, "", "decoded text: " + error.substr(file.size() + 1), "");
        }
    }

    // "kelvo: checking document I of N" on a terminal, at most ten times a second.
    void ShowProgress(std::size_t done, std::size_t total) {
        if (!progress_ || total < 2) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (done == total) {
            std::fprintf(stderr, "\r\033[K");
            return;
        }
        if (now - lastProgress_ < std::chrono::milliseconds(100)) {
            return;
        }
        lastProgress_ = now;
        std::fprintf(stderr, "\rkelvo: checking document %zu of %zu", done + 1, total);
        std::fflush(stderr);
    }

    KelvoArchiveReader& archive_;
    std::unordered_set<std::string> types_;
    bool progress_;
    std::chrono::steady_clock::time_point lastProgress_{};
    int documents_ = 0;
    long elementsRead_ = 0;
    std::map<std::string, long> readCounts_;
    std::vector<Problem> problems_;
};

} // namespace

int KelvoCheckCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--json", "--max-entry-size"}, {"--max-entry-size"},
                             parsed, error)) {
        return KelvoUsageError(KELVO_CHECK_USAGE, error);
    }
    if (parsed.positional.size() != 1) {
        return KelvoUsageError(KELVO_CHECK_USAGE, "check takes one ARCHIVE");
    }
    KelvoArchiveReader archive;
    if (!archive.TakeMaxEntrySize(parsed, error)) {
        return KelvoUsageError(KELVO_CHECK_USAGE, error);
    }
    if (!archive.Open(parsed.positional[0], error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    const unsigned int duplicates = archive.ReportDuplicateNames();
    Checker checker(archive);
    checker.Run();
    const int status = checker.Report(parsed.positional[0], parsed.Has("--json"));
    return duplicates != 0 && status == KELVO_EXIT_OK ? KELVO_EXIT_PROBLEMS : status;
}
