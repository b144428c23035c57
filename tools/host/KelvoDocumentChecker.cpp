#include "KelvoDocumentChecker.h"
#include "KelvoElementWalk.h"
#include "KelvoNumberCheck.h"
#include "KelvoReaderTable.h"
#include "KelvoReportText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELResult.h>

#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

// What a reader may need beyond its element: the root of the document being checked (a texture
// material finds its image there), the element's parent, and room for a word on why it failed.
struct KelvoReadContext {
    ZELLightXmlElementItf* documentRoot;
    ZELLightXmlElementItf* parent;
    std::string note;
    ZELKelvoNumberListReport numbers; // what a number-list reader found in its text
};

namespace {

using Translator = ZELKelvoLightTranslatorServices;
using ReadContext = KelvoReadContext;

long ReadColor(ZELLightXmlElementItf* element, ReadContext&) {
    float red, green, blue, alpha;
    return Translator::TranslateKelvoRGBAColor(element, red, green, blue, alpha);
}

long ReadViewpoint(ZELLightXmlElementItf* element, ReadContext&) {
    if (KelvoIs2DViewpoint(element)) {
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
    if (KelvoIs2DViewpoint(context.parent)) {
        ZELMathPoint2D point;
        return Translator::TranslateKelvo2DPoint(element, point, context.numbers);
    }
    ZELMathPoint point;
    return Translator::TranslateKelvo3DPoint(element, point, context.numbers);
}

long ReadDirection(ZELLightXmlElementItf* element, ReadContext& context) {
    ZELMathDirection direction;
    return Translator::TranslateKelvo3DVector(element, direction, context.numbers);
}

long ReadTransformation(ZELLightXmlElementItf* element, ReadContext& context) {
    ZELMathTransformation transformation;
    return Translator::TranslateKelvo4x3Matrix(element, transformation, context.numbers);
}

long ReadAxis(ZELLightXmlElementItf* element, ReadContext& context) {
    ZELMathAxis axis;
    return Translator::TranslateKelvo4x3Matrix(element, axis, context.numbers);
}

long ReadPlane(ZELLightXmlElementItf* element, ReadContext& context) {
    ZELMathPlane plane;
    return Translator::TranslateKelvoPlane(element, plane, context.numbers);
}

// Reads element back through the reader of its family. Returns the reader's result.
long ReadBack(KelvoElementFamily family, ZELLightXmlElementItf* element, ReadContext& context) {
    switch (family) {
    case KelvoElementFamily::Color:
        return ReadColor(element, context);
    case KelvoElementFamily::Viewpoint:
        return ReadViewpoint(element, context);
    case KelvoElementFamily::Light:
        return ReadLight(element, context);
    case KelvoElementFamily::BasicMaterial:
        return ReadBasicMaterial(element, context);
    case KelvoElementFamily::TextureMaterial:
        return ReadTextureMaterial(element, context);
    case KelvoElementFamily::PixelImage:
        return ReadPixelImage(element, context);
    case KelvoElementFamily::RenderStyle:
        return ReadRenderStyle(element, context);
    case KelvoElementFamily::Point:
        return ReadPoint(element, context);
    case KelvoElementFamily::Direction:
        return ReadDirection(element, context);
    case KelvoElementFamily::Transformation:
        return ReadTransformation(element, context);
    case KelvoElementFamily::Axis:
        return ReadAxis(element, context);
    case KelvoElementFamily::Plane:
        return ReadPlane(element, context);
    }
    return E_FAIL;
}

std::string_view TextOf(const ZELUnicodeString& text) {
    return {text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte())};
}

// The xsi:type values of the vocabulary: its constants whose text ends in "Type". The views
// are of the constants themselves, which live as long as the program.
const std::unordered_set<std::string_view>& VocabularyTypes() {
    static const std::unordered_set<std::string_view> types = [] {
        std::unordered_set<std::string_view> found;
        int count = 0;
        const ZELKelvoLightConstant* table = ZELKelvoLightConstantTable(count);
        for (int index = 0; index < count; ++index) {
            const std::string_view text = TextOf(*table[index].text);
            if (text.size() > 4 && text.substr(text.size() - 4) == "Type") {
                found.insert(text);
            }
        }
        return found;
    }();
    return types;
}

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

// The (name, associated file) of every SpecificExtension of the main document.
std::vector<std::pair<std::string, std::string>> Extensions(ZELLightXmlElementItf* root) {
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

// Numbers for the ids of a product structure, from 0 in the order they are added: an open-
// addressed table over copies of the ids kept together, for the tens of thousands of ids and
// links of a large structure. The structure's own strings lie apart in items of a few hundred
// bytes each; compared there, each lookup waited for memory.
class IdIndex {
public:
    static constexpr unsigned int NONE = ~0u;

    // Room for about expected ids before the table grows.
    explicit IdIndex(std::size_t expected) { Resize(expected < 8 ? 16 : 2 * expected); }

    // The number of id, given it now when it has none.
    unsigned int Add(std::string_view id) {
        if (2 * (spans_.size() + 1) > slots_.size()) {
            Resize(2 * slots_.size());
        }
        const std::size_t slot = Place(id);
        if (slots_[slot] == NONE) {
            slots_[slot] = static_cast<unsigned int>(spans_.size());
            spans_.push_back({text_.size(), id.size()});
            text_.append(id.data(), id.size());
        }
        return slots_[slot];
    }

    // The number of id; NONE when it has none.
    unsigned int Find(std::string_view id) const { return slots_[Place(id)]; }

    // How many ids have numbers.
    std::size_t Size() const { return spans_.size(); }

private:
    struct Span {
        std::size_t begin;
        std::size_t size;
    };

    std::string_view Id(unsigned int number) const {
        return std::string_view(text_).substr(spans_[number].begin, spans_[number].size);
    }

    // The slot of id, or the free slot where it would go.
    std::size_t Place(std::string_view id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = std::hash<std::string_view>()(id) & mask;;
             slot = (slot + 1) & mask) {
            if (slots_[slot] == NONE || Id(slots_[slot]) == id) {
                return slot;
            }
        }
    }

    // At least size slots, a power of two, with the ids numbered so far in them.
    void Resize(std::size_t size) {
        std::size_t slots = 16;
        while (slots < size) {
            slots *= 2;
        }
        slots_.assign(slots, NONE);
        for (std::size_t number = 0; number < spans_.size(); ++number) {
            slots_[Place(Id(static_cast<unsigned int>(number)))] =
                static_cast<unsigned int>(number);
        }
    }

    std::vector<unsigned int> slots_; // numbers, NONE where free; never more than half full
    std::vector<Span> spans_;         // by number: where the id lies in text_
    std::string text_;                // the ids, one after the other
};

} // namespace

KelvoDocumentChecker::KelvoDocumentChecker(KelvoArchiveReader& archive, long maxProblems)
    : archive_(archive), maxProblems_(maxProblems) {}

// Adds a problem for each entry name that more than one entry has: tools disagree on which
// of them they read.
void KelvoDocumentChecker::CheckDuplicateNames(KelvoFindings& findings) {
    findings_ = &findings;
    for (const std::string& warning : archive_.DirectoryWarnings()) {
        AddProblem(archive_.Path(), "the zip directory: " + warning);
    }
    for (const auto& [name, copies] : archive_.DuplicateNames()) {
        if (KelvoProblem* problem = NewProblem(name)) {
            problem->message = "duplicate entry name: " + std::to_string(copies) +
                               " entries have it; only the first is read, other tools may "
                               "read another";
        }
    }
}

// Parses the manifest into findings and names the main document. Returns false when it
// cannot (its problem reported).
bool KelvoDocumentChecker::FindMain(KelvoFindings& findings, MainDocument& main) {
    findings_ = &findings;
    const std::string manifestName = MANIFEST_S.ConvertToChar();
    ZELLightXmlElement manifest;
    if (!Parse(manifestName, manifest)) {
        return false;
    }
    if (!KelvoMainDocumentOf(manifest.GetItf(), main.name)) {
        if (KelvoProblem* problem = NewProblem(manifestName)) {
            problem->message = std::string("no ") + ROOT_MANIFEST_TAG_S.ConvertToChar() +
                               " element names the main document";
        }
        return false;
    }
    return true;
}

bool KelvoDocumentChecker::ReadMain(MainDocument& main, KelvoFindings& findings,
                                    std::vector<std::string>& files,
                                    std::vector<std::pair<std::string, std::string>>& extensions) {
    if (!ParseMain(main, findings)) {
        return false;
    }
    ReadMainStructure(main, files, extensions);
    return true;
}

bool KelvoDocumentChecker::ParseMain(MainDocument& main, KelvoFindings& findings) {
    findings_ = &findings;
    return Parse(main.name, main.root);
}

void KelvoDocumentChecker::ReadMainStructure(
    MainDocument& main, std::vector<std::string>& files,
    std::vector<std::pair<std::string, std::string>>& extensions) {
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
}

void KelvoDocumentChecker::InspectMain(const MainDocument& main) {
    WalkMain(main, *findings_);
    CheckMainLinks(main);
}

void KelvoDocumentChecker::WalkMain(const MainDocument& main, KelvoFindings& findings) {
    KelvoFindings* const given = findings_;
    findings_ = &findings;
    Walk(main.name, main.root.GetItf());
    findings_ = given;
}

void KelvoDocumentChecker::CheckMainLinks(const MainDocument& main) {
    CheckLinks(main.name, main.structure);
}

void KelvoDocumentChecker::CheckRepresentation(const std::string& file, KelvoFindings& findings) {
    findings_ = &findings;
    ZELLightXmlElement representation;
    if (Parse(file, representation)) {
        Walk(file, representation.GetItf());
    }
}

// An extension is stored in binary form; it must decode under its name into XML text.
void KelvoDocumentChecker::CheckExtension(const std::string& name, const std::string& file,
                                          KelvoFindings& findings) {
    findings_ = &findings;
    ++findings_->documents;
    std::string binary;
    std::string error;
    if (!archive_.ReadDocument(file, binary, error)) {
        if (KelvoProblem* problem = NewProblem(file)) {
            problem->message = archive_.LastProblem();
            problem->reason = archive_.LastReason();
        }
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
        if (KelvoProblem* problem = NewProblem(file)) {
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
    ZELLightXmlParseResult result;
    if (ZELLightXmlReader::ReadBuffer(xml.data(), xml.size(), root, &result) < 0) {
        if (KelvoProblem* problem = NewProblem(file)) {
            problem->message = "decoded text: " + std::to_string(result.line) + ":" +
                               std::to_string(result.column) + ": " + result.description;
            problem->reason = KelvoReason::NotWellFormed;
        }
    }
}

// A new problem of document to fill in, or null when the document has its fill of them
// (the problem is then only counted).
KelvoProblem* KelvoDocumentChecker::NewProblem(const std::string& document) {
    return findings_->NewProblem(document, maxProblems_);
}

void KelvoDocumentChecker::AddProblem(const std::string& document, const std::string& message) {
    if (KelvoProblem* problem = NewProblem(document)) {
        problem->message = message;
    }
}

bool KelvoDocumentChecker::Parse(const std::string& document, ZELLightXmlElement& root) {
    ++findings_->documents;
    std::string error;
    ZELLightXmlParseResult result;
    if (archive_.ParseDocument(document, root, error, &result)) {
        return true;
    }
    if (KelvoProblem* problem = NewProblem(document)) {
        problem->reason = archive_.LastReason();
        if (result.status == ZELLightXmlParseResult::StreamFailed) {
            problem->message = "cannot be opened: " + archive_.LastMessage();
        } else {
            problem->line = result.line;
            problem->column = result.column;
            problem->message = std::string("not well formed: ") + result.description;
        }
    }
    return false;
}

void KelvoDocumentChecker::Walk(const std::string& document, ZELLightXmlElementItf* root) {
    ordinals_.clear();
    namespaces_.Clear();
    KelvoElementWalk walk(root);
    ReadContext context{root, nullptr, std::string(), ZELKelvoNumberListReport()};
    while (ZELLightXmlElementItf* element = walk.Next()) {
        context.parent = walk.Parent();
        Visit(document, element, walk, context);
    }
    ordinals_.clear();
    namespaces_.Clear();
}

void KelvoDocumentChecker::AddFaults(const std::string& document, ZELLightXmlElementItf* element,
                                     const KelvoElementWalk& walk, const char* lead) {
    for (const std::string& fault : faults_) {
        if (KelvoProblem* problem = NewProblem(document)) {
            problem->line = element->GetLine();
            problem->path = PathOf(walk);
            problem->message = lead != nullptr ? std::string(lead) + ": " + fault : fault;
        }
    }
    faults_.clear();
}

void KelvoDocumentChecker::Visit(const std::string& document, ZELLightXmlElementItf* element,
                                 const KelvoElementWalk& walk, ReadContext& context) {
    namespaces_.Enter(element, walk.Depth(), faults_);
    if (!faults_.empty()) {
        AddFaults(document, element, walk, nullptr);
    }
    const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
    const KelvoReaderRow* row = type.IsEmpty() ? nullptr : KelvoFindReader(TextOf(type), true);
    if (row == nullptr) {
        row = KelvoFindReader(TextOf(element->GetName()), false);
    }
    if (row != nullptr) {
        counts_->Count(KelvoReaderIndex(row));
        context.note.clear();
        context.numbers = ZELKelvoNumberListReport();
        const long result = ReadBack(row->family, element, context);
        if (result < 0) {
            if (KelvoProblem* problem = NewProblem(document)) {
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
        // What the reader took as 0, or passed over, without failing.
        KelvoCheckNumberTexts(row->family, element, context.parent, &context.numbers, faults_);
        if (!faults_.empty()) {
            AddFaults(document, element, walk, row->readerName);
        }
    }
    if (!type.IsEmpty() && VocabularyTypes().count(TextOf(type)) == 0) {
        if (KelvoProblem* problem = NewProblem(document)) {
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
std::string KelvoDocumentChecker::PathOf(const KelvoElementWalk& walk) {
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
    path += "/...(" + std::to_string(levels - PATH_HEAD_LEVELS - PATH_TAIL_LEVELS) + " levels)...";
    for (int depth = levels - PATH_TAIL_LEVELS; depth < levels; ++depth) {
        addLevel(depth);
    }
    return path;
}

// The 1-based index of child among the children of parent that share its name; 0 when it
// is the only one of that name.
int KelvoDocumentChecker::Ordinal(ZELLightXmlElementItf* parent, ZELLightXmlElementItf* child) {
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

void KelvoDocumentChecker::AddLinkProblem(const std::string& document,
                                          const KelvoStructure& structure,
                                          const KelvoStructure::Item& item,
                                          const std::string& message) {
    if (KelvoProblem* problem = NewProblem(document)) {
        problem->line = item.line;
        problem->path = structure.PathOf(item);
        problem->message = message;
    }
}

// Every link of the product structure must name an object of the right kind.
void KelvoDocumentChecker::CheckLinks(const std::string& document,
                                      const KelvoStructure& structure) {
    IdIndex references(structure.references.size());
    IdIndex representations(structure.representations.size());
    for (const KelvoStructure::Item& item : structure.references) {
        references.Add(item.id);
    }
    for (const KelvoStructure::Item& item : structure.representations) {
        representations.Add(item.id);
    }
    auto link = [&](const KelvoStructure::Item& item, const ZELUnicodeString& linkName,
                    const std::string& value, const IdIndex& targets,
                    const ZELUnicodeString& targetKind) {
        if (targets.Find(value) == IdIndex::NONE) {
            AddLinkProblem(document, structure, item,
                           std::string(linkName.ConvertToChar()) + " '" + value + "' names no " +
                               targetKind.ConvertToChar());
        }
    };
    if (!structure.rootId.empty() && references.Find(structure.rootId) == IdIndex::NONE) {
        AddProblem(document,
                   "the product structure's root '" + structure.rootId + "' names no Reference3D");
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
// Every id (of a reference, or named by an instance) has a number; the instances of each
// parent lie together, in their order.
void KelvoDocumentChecker::CheckCycles(const std::string& document,
                                       const KelvoStructure& structure) {
    const std::vector<KelvoStructure::Item>& instances = structure.instances;
    IdIndex ids(structure.references.size() + 2 * instances.size());
    for (const KelvoStructure::Item& item : structure.references) {
        ids.Add(item.id);
    }
    std::vector<unsigned int> parents(instances.size());
    std::vector<unsigned int> targets(instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        parents[i] = ids.Add(instances[i].parent);
        targets[i] = ids.Add(instances[i].target);
    }
    // first[id] to first[id + 1]: the places in order of that id's instances.
    std::vector<std::size_t> first(ids.Size() + 1, 0);
    for (const unsigned int parent : parents) {
        ++first[parent + 1];
    }
    for (std::size_t id = 0; id < ids.Size(); ++id) {
        first[id + 1] += first[id];
    }
    std::vector<std::size_t> order(instances.size());
    {
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            order[next[parents[i]]++] = i;
        }
    }
    enum State : unsigned char { Unseen, Open, Done };
    std::vector<State> state(ids.Size(), Unseen);
    struct Frame {
        unsigned int id;
        std::size_t next; // place in order of the next instance to follow
    };
    std::vector<Frame> stack;
    for (const KelvoStructure::Item& start : structure.references) {
        const unsigned int startId = ids.Find(start.id);
        if (state[startId] != Unseen) {
            continue;
        }
        stack.assign(1, {startId, first[startId]});
        state[startId] = Open;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == first[top.id + 1]) {
                state[top.id] = Done;
                stack.pop_back();
                continue;
            }
            const std::size_t instance = order[top.next++];
            State& target = state[targets[instance]];
            if (target == Open) {
                AddLinkProblem(document, structure, instances[instance],
                               std::string(IS_INSTANCE_OF_S.ConvertToChar()) + " '" +
                                   instances[instance].target +
                                   "' closes a cycle: the reference contains itself");
            } else if (target == Unseen) {
                target = Open;
                stack.push_back({targets[instance], first[targets[instance]]});
            }
        }
    }
}
