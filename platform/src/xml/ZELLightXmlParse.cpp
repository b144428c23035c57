#include "xml/ZELLightXmlParse.h"

#include <ZELPlatform/ZELResult.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace ZELLightXmlParse {

namespace {

using ZELLightXmlScan::kBufferPadding;

// The largest text the reader takes (4 GiB, less where memory is smaller): offsets into it
// fit 32 bits.
constexpr std::size_t kLargestText = static_cast<std::size_t>(
    std::min<std::uint64_t>(std::uint64_t{1} << 32, static_cast<std::size_t>(-1) / 2));
constexpr std::size_t kFirstReadSize = 64 * 1024;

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

} // namespace

void SetResult(ZELLightXmlParseResult* result, ZELLightXmlParseResult::Status status,
               const char* description) noexcept {
    if (result != nullptr) {
        result->status = status;
        result->line = 0;
        result->column = 0;
        std::snprintf(result->description, sizeof result->description, "%s", description);
    }
}

long CodeOf(ZELLightXmlParseResult::Status status) noexcept {
    switch (status) {
    case ZELLightXmlParseResult::Ok:
        return S_OK;
    case ZELLightXmlParseResult::OutOfMemory:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

char* Gather(ZELLightXmlInputStream& stream, std::size_t* size,
             ZELLightXmlParseResult& result) noexcept {
    if (stream.Open() != 1) {
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "the stream cannot be opened");
        return nullptr;
    }
    // The chunks go straight into one growing buffer, which the tree then keeps.
    std::size_t capacity = kFirstReadSize;
    std::size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity + kBufferPadding));
    const auto fail = [&](ZELLightXmlParseResult::Status status, const char* description) {
        std::free(buffer);
        stream.Close();
        SetResult(&result, status, description);
        return nullptr;
    };
    if (buffer == nullptr) {
        return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
    }
    for (;;) {
        if (used == capacity) {
            if (capacity == kLargestText) {
                char probe;
                if (stream.Read(&probe, 1) == 0) {
                    break;
                }
                return fail(ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
            }
            capacity = capacity > kLargestText / 2 ? kLargestText : capacity * 2;
            char* grown = static_cast<char*>(std::realloc(buffer, capacity + kBufferPadding));
            if (grown == nullptr) {
                return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
            }
            buffer = grown;
        }
        const std::size_t room = std::min<std::size_t>(capacity - used, UINT_MAX);
        const unsigned int got = stream.Read(buffer + used, static_cast<unsigned int>(room));
        if (got == 0) {
            break;
        }
        used += std::min<std::size_t>(got, room); // a stream that claims more gets no more
    }
    if (stream.Close() != 1) {
        std::free(buffer);
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "the stream failed");
        return nullptr;
    }
    *size = used;
    return buffer;
}

char* Copy(const char* text, std::size_t byteCount, ZELLightXmlParseResult& result) noexcept {
    if (text == nullptr && byteCount != 0) {
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "no text");
        return nullptr;
    }
    if (byteCount > kLargestText) {
        SetResult(&result, ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(byteCount + kBufferPadding));
    if (buffer == nullptr) {
        SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return nullptr;
    }
    if (byteCount != 0) {
        std::memcpy(buffer, text, byteCount);
    }
    return buffer;
}

Document::~Document() {
    std::free(buffer_);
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
                   (child.type() == pugi::node_pcdata && !IsWhitespace(child.value()))) {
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

bool IsWhitespace(const char* text) noexcept {
    for (; *text != 0; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') {
            return false;
        }
    }
    return true;
}

bool HasDuplicateNamesSorted(std::size_t count, const char** names,
                             const char** duplicate) noexcept {
    const char** sorted = names;
    std::sort(sorted, sorted + count, [](const char* a, const char* b) {
        const int order = std::strcmp(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    for (std::size_t i = 1; i < count && *duplicate == nullptr; ++i) {
        if (std::strcmp(sorted[i - 1], sorted[i]) == 0) {
            *duplicate = sorted[i];
        }
    }
    return *duplicate != nullptr;
}

} // namespace ZELLightXmlParse
