#ifndef ZELLightXmlScan_h
#define ZELLightXmlScan_h

// Internal: the check of a document's raw text before it is parsed. It turns UTF-16 and Latin-1
// text into UTF-8, checks the XML declaration, and refuses in one quick pass what the parse of
// the markup lets through: bytes that are not UTF-8 or not XML characters, references to anything
// but a predefined entity or an allowed character, a document type declaration, "--" inside a
// comment, "]]>" in text, a processing instruction named xml, text after the root element.

#include <ZELPlatform/ZELLightXmlReader.h>

#include "xml/ZELLightXmlArray.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace ZELLightXmlScan {

// Zero bytes after the text in every buffer of a document, so that a text in it can be measured
// eight or sixteen bytes at a time; the first one ends the text.
constexpr std::size_t kBufferPadding = 16;

// The offsets of the line feeds of the text, to turn an offset into a line and a column.
class LineIndex {
public:
    bool Add(std::uint32_t offset) noexcept { return offsets_.Push(offset); }
    // The offsets so far, in rising order, for a scan that adds them in bulk.
    ZELLightXmlArray<std::uint32_t>& Offsets() noexcept { return offsets_; }
    // Forgets the offsets, for the next text, and gives their memory back when it holds more
    // than keptBytes.
    void Clear(std::size_t keptBytes) noexcept {
        offsets_.Clear(keptBytes);
        cursor_ = 0;
    }

    // The line (from 1) and the column (from 1, in bytes) of offset.
    void Locate(std::size_t offset, int* line, int* column) const noexcept;

    // The line of offset, for offsets that never decrease from one call to the next (inline:
    // the parse asks it for every element).
    int LineOfRising(std::size_t offset) noexcept {
        std::size_t cursor = cursor_;
        const std::size_t count = offsets_.Size();
        while (cursor < count && offsets_[cursor] < offset) {
            ++cursor;
        }
        cursor_ = cursor;
        return cursor < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(cursor + 1) : INT_MAX;
    }

private:
    ZELLightXmlArray<std::uint32_t> offsets_;
    std::size_t cursor_ = 0;
};

// What the check of the raw text found.
struct Outcome {
    ZELLightXmlParseResult::Status status = ZELLightXmlParseResult::Ok;
    std::size_t offset = 0; // where the fault is, in the UTF-8 text
    char description[128];  // what it is (set whole only for a fault)
    bool nonAscii = false;  // the text holds bytes above 0x7F
    // A reference stands for '<'. Without one, a '<' in a parsed attribute value was written
    // there as it is, which XML does not allow (and pugixml lets through).
    bool lessThanReference = false;

    Outcome() noexcept { description[0] = '\0'; }
};

// Checks the size bytes at *buffer (a ZELLightXmlTextBuffer, size + kBufferPadding bytes, which
// need not be zero), and records the line feeds. A UTF-16 or Latin-1 text is replaced by its
// UTF-8 form in a new buffer of the same kind (the old one freed), a byte order mark is
// removed; *buffer and *size then give the text that is parsed, zero-padded. On failure
// the buffer is still the caller's.
//
// With source, the text is the size bytes there and the buffer holds nothing yet: the text is
// copied into it as it is checked, a block at a time, so that it is read from memory once.
Outcome ScanText(char** buffer, std::size_t* size, LineIndex& lines,
                 const char* source = nullptr) noexcept;

} // namespace ZELLightXmlScan

#endif
