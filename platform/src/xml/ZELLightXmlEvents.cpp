#include "xml/ZELLightXmlEvents.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlParse.h"
#include "xml/ZELLightXmlText.h"

#include <pugixml.hpp>

#include <cstdlib>

namespace {

using ZELLightXmlParse::NameView;
using ZELLightXmlParse::SetResult;

// pugixml's own checks, plus: whitespace-only text kept, the first text piece kept in the
// element itself (half the nodes for the usual element with a value), and fragments, so that
// text or a second element beside the root shows instead of being dropped unseen. Document type
// declarations never reach pugixml.
constexpr unsigned int kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
    pugi::parse_ws_pcdata | pugi::parse_embed_pcdata | pugi::parse_fragment;

// The offset of text in the size bytes of buffer; 0 for a text elsewhere (pugixml's own empty
// text).
std::size_t OffsetOf(const char* text, const char* buffer, std::size_t size) noexcept {
    return text >= buffer && text <= buffer + size ? static_cast<std::size_t>(text - buffer) : 0;
}

// A document parsed by pugixml and checked, over the buffer it owns.
class Document {
public:
    Document() noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // Takes over buffer (from Gather or Copy) whatever happens, checks and parses it. Returns
    // false with result filled when the text is refused.
    bool Parse(char* buffer, std::size_t size, ZELLightXmlParseResult& result) noexcept;

    pugi::xml_node Root() const noexcept { return root_; }
    char* Buffer() const noexcept { return buffer_; }
    std::size_t Size() const noexcept { return size_; }
    const ZELLightXmlScan::Outcome& Scanned() const noexcept { return scanned_; }
    // Fills result for a fault at offset in the buffer (its line and column for Malformed).
    void Refuse(ZELLightXmlParseResult::Status status, std::size_t offset, const char* description,
                ZELLightXmlParseResult& result) const noexcept;

private:
    pugi::xml_document parsed_;
    pugi::xml_node root_;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    ZELLightXmlScan::LineIndex lines_;
    ZELLightXmlScan::Outcome scanned_;
};

Document::~Document() {
    ZELLightXmlTextBuffer::Free(buffer_);
}

void Document::Refuse(ZELLightXmlParseResult::Status status, std::size_t offset,
                      const char* description, ZELLightXmlParseResult& result) const noexcept {
    SetResult(&result, status, description);
    if (status == ZELLightXmlParseResult::Malformed ||
        status == ZELLightXmlParseResult::DoctypeRefused) {
        lines_.Locate(offset, &result.line, &result.column);
    }
}

bool Document::Parse(char* buffer, std::size_t size, ZELLightXmlParseResult& result) noexcept {
    scanned_ = ZELLightXmlScan::ScanText(&buffer, &size, lines_);
    buffer_ = buffer;
    size_ = size;
    if (scanned_.status != ZELLightXmlParseResult::Ok) {
        Refuse(scanned_.status, scanned_.offset, scanned_.description, result);
        return false;
    }
    // pugixml takes a '<' that the last byte alone, a '>', follows as the end of the text;
    // no XML text ends so (the tree reader refuses it as markup, ZELLightXmlTreeParser.cpp).
    const bool endsInBareBrackets = size >= 2 && buffer[size - 2] == '<' && buffer[size - 1] == '>';
    const pugi::xml_parse_result parse =
        parsed_.load_buffer_inplace(buffer, size, kParseOptions, pugi::encoding_utf8);
    if (parse.status == pugi::status_out_of_memory) {
        SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return false;
    }
    if (parse.status != pugi::status_ok) {
        Refuse(ZELLightXmlParseResult::Malformed, static_cast<std::size_t>(parse.offset),
               parse.description(), result);
        return false;
    }
    if (endsInBareBrackets) {
        Refuse(ZELLightXmlParseResult::Malformed, size - 1, "a '<' that starts no markup", result);
        return false;
    }
    // A fragment parse lets through what a document may not hold beside its root.
    for (pugi::xml_node child = parsed_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            if (root_) {
                Refuse(ZELLightXmlParseResult::Malformed, OffsetOf(child.name(), buffer, size) - 1,
                       "a second root element", result);
                return false;
            }
            root_ = child;
        } else if (child.type() == pugi::node_cdata ||
                   (child.type() == pugi::node_pcdata &&
                    !ZELLightXmlParse::IsWhitespace(child.value(),
                                                    ZELLightXmlParse::TextLength(child.value())))) {
            Refuse(ZELLightXmlParseResult::Malformed, OffsetOf(child.value(), buffer, size),
                   "text outside the root element", result);
            return false;
        }
    }
    if (!root_) {
        SetResult(&result, ZELLightXmlParseResult::NoRootElement, "no root element");
        return false;
    }
    return true;
}

class EventWalk {
public:
    EventWalk(Document& document, ZELLightXmlEventSink& sink,
              ZELLightXmlParseResult& result) noexcept
        : document_(document), sink_(sink), result_(result),
          checkNames_(document.Scanned().nonAscii),
          checkLessThan_(!document.Scanned().lessThanReference) {}

    // Walks the tree below the root in document order, one explicit stack for depth. Returns
    // S_OK, E_OUTOFMEMORY or E_FAIL.
    long Walk() noexcept {
        if (!sink_.Begin(document_.Size())) {
            return E_FAIL;
        }
        pugi::xml_node node = document_.Root();
        // node is the element whose content is walked; child the next node in it.
        pugi::xml_node child = node.first_child();
        if (!Start(node) || !ReportRun(node.value(), child)) {
            return Failure();
        }
        for (;;) {
            if (!child) {
                if (!sink_.EndElement()) {
                    return E_FAIL;
                }
                if (node == document_.Root()) {
                    return sink_.End() ? S_OK : E_FAIL;
                }
                child = node.next_sibling();
                node = node.parent();
                continue;
            }
            if (child.type() == pugi::node_element) {
                node = child;
                child = child.first_child();
                if (!Start(node) || !ReportRun(node.value(), child)) {
                    return Failure();
                }
                continue;
            }
            const char* first = child.value();
            child = child.next_sibling();
            if (!ReportRun(first, child)) {
                return Failure();
            }
        }
    }

private:
    long Failure() const noexcept {
        return result_.status == ZELLightXmlParseResult::OutOfMemory ? E_OUTOFMEMORY : E_FAIL;
    }

    bool Refuse(ZELLightXmlParseResult::Status status, const char* at,
                const char* description) noexcept {
        const std::size_t offset =
            at != nullptr ? static_cast<std::size_t>(at - document_.Buffer()) : 0;
        document_.Refuse(status, offset, description, result_);
        return false;
    }

    bool Measure(std::size_t length, std::uint32_t* measured) noexcept {
        if (length > ZELUnicodeString::kMaxByteCount) {
            return Refuse(ZELLightXmlParseResult::TooLarge, nullptr, "a text longer than 2 GiB");
        }
        *measured = static_cast<std::uint32_t>(length);
        return true;
    }

    // Reports the start of element with its attributes.
    bool Start(pugi::xml_node element) noexcept {
        const char* name = element.name();
        const std::size_t nameLength = ZELLightXmlParse::TextLength(name);
        if (checkNames_ && !ZELLightXmlText::IsName(name, nameLength)) {
            return Refuse(ZELLightXmlParseResult::Malformed, name, "element name that XML refuses");
        }
        attributes_.Truncate(0);
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const char* attributeName = a.name();
            const std::size_t attributeNameLength = ZELLightXmlParse::TextLength(attributeName);
            if (checkNames_ && !ZELLightXmlText::IsName(attributeName, attributeNameLength)) {
                return Refuse(ZELLightXmlParseResult::Malformed, attributeName,
                              "attribute name that XML refuses");
            }
            const char* value = a.value();
            const char* lessThan = nullptr;
            const std::size_t valueLength = checkLessThan_
                                                ? ZELLightXmlParse::ValueLength(value, &lessThan)
                                                : ZELLightXmlParse::TextLength(value);
            if (lessThan != nullptr) {
                return Refuse(ZELLightXmlParseResult::Malformed, lessThan,
                              "'<' in an attribute value");
            }
            ZELLightXmlEventAttribute attribute{attributeName, 0, value, 0};
            if (!Measure(attributeNameLength, &attribute.nameLength) ||
                !Measure(valueLength, &attribute.valueLength)) {
                return false;
            }
            if (!attributes_.Push(attribute)) {
                return Refuse(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
            }
        }
        const std::size_t count = attributes_.Size();
        const char* duplicate = nullptr;
        const auto nameAt = [this](std::size_t i) {
            return NameView{attributes_[i].name, attributes_[i].nameLength};
        };
        if (count > 1 && ZELLightXmlParse::HasDuplicateNames(count, nameAt, &duplicate)) {
            return duplicate != nullptr
                       ? Refuse(ZELLightXmlParseResult::Malformed, duplicate,
                                "attribute given twice")
                       : Refuse(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
        }
        std::uint32_t measured = 0;
        if (!Measure(nameLength, &measured) ||
            !sink_.StartElement(name, measured, attributes_.Data(), count)) {
            return false;
        }
        return true;
    }

    // Appends the piece to the run that starts at *run. The bytes between the run's end and the
    // piece are markup that has been parsed already (no element lies between them), so the
    // piece can move down over them.
    static void Join(char** run, std::size_t* length, const char* piece) noexcept {
        const std::size_t pieceLength = ZELLightXmlParse::TextLength(piece);
        if (pieceLength == 0) {
            return;
        }
        if (*length == 0) {
            *run = const_cast<char*>(piece);
            *length = pieceLength;
            return;
        }
        std::memmove(*run + *length, piece, pieceLength);
        *length += pieceLength;
        (*run)[*length] = 0;
    }

    // Reports the run of text that starts with first (the piece pugixml keeps in an element
    // itself, or a text or CDATA child) and goes on over the text and CDATA siblings from
    // child on, joined in place; child then is the node after the run. An empty run is not
    // reported.
    bool ReportRun(const char* first, pugi::xml_node& child) noexcept {
        char* run = const_cast<char*>(first);
        std::size_t length = ZELLightXmlParse::TextLength(run);
        for (; child && child.type() != pugi::node_element; child = child.next_sibling()) {
            Join(&run, &length, child.value());
        }
        std::uint32_t measured = 0;
        return length == 0 || (Measure(length, &measured) && sink_.Text(run, measured));
    }

    Document& document_;
    ZELLightXmlEventSink& sink_;
    ZELLightXmlParseResult& result_;
    bool checkNames_;
    bool checkLessThan_;
    ZELLightXmlArray<ZELLightXmlEventAttribute> attributes_;
};

} // namespace

long ZELLightXmlReadEvents(ZELLightXmlInputStream& stream, ZELLightXmlEventSink& sink,
                           ZELLightXmlParseResult* result) noexcept {
    ZELLightXmlParseResult outcome;
    std::size_t size = 0;
    char* buffer = ZELLightXmlParse::Gather(stream, &size, outcome);
    long code = ZELLightXmlParse::CodeOf(outcome.status);
    if (buffer != nullptr) {
        Document document;
        code = document.Parse(buffer, size, outcome) ? EventWalk(document, sink, outcome).Walk()
                                                     : ZELLightXmlParse::CodeOf(outcome.status);
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return code;
}
