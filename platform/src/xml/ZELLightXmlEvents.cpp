#include "xml/ZELLightXmlEvents.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlParse.h"
#include "xml/ZELLightXmlText.h"

namespace {

using ZELLightXmlParse::NameView;

class EventWalk {
public:
    EventWalk(ZELLightXmlParse::Document& document, ZELLightXmlEventSink& sink,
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

    ZELLightXmlParse::Document& document_;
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
        ZELLightXmlParse::Document document;
        code = document.Parse(buffer, size, outcome) ? EventWalk(document, sink, outcome).Walk()
                                                     : ZELLightXmlParse::CodeOf(outcome.status);
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return code;
}
