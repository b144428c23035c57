#ifndef ZELLightXmlScan_h
#define ZELLightXmlScan_h

// Internal: the check of a document's raw text before it is parsed. It turns UTF-16 and Latin-1
// text into UTF-8, checks the XML declaration, and refuses in one quick pass what the parse of
// the markup lets through: bytes that are not UTF-8 or not XML characters, references to anything
// but a predefined entity or an allowed character, a document type declaration, "--" inside a
// comment, "]]>" in text, a processing instruction named xml, text after the root element.

#include <ZELPlatform/ZELLightXmlReader.h>

#include "string/ZELBitScan.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ZELLightXmlScan {

// Zero bytes after the text in every buffer of a document, so that a text in it can be measured
// eight bytes at a time; the first one ends the text.
constexpr std::size_t kBufferPadding = 8;

// Where the line feeds of the text are, to turn an offset into a line and a column: one bit per
// byte, set for a line feed (bit i % 64 of word i / 64).
class LineIndex {
public:
    LineIndex() noexcept = default;
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;
    ~LineIndex() { std::free(marks_); }

    // Makes room for the marks of a text of size bytes, all clear; false when memory cannot be
    // had.
    bool Prepare(std::size_t size) noexcept {
        std::free(marks_);
        wordCount_ = size / 64 + 1;
        marks_ = static_cast<std::uint64_t*>(std::calloc(wordCount_, sizeof(std::uint64_t)));
        return marks_ != nullptr;
    }
    // The words of marks, for the scan that sets them (null before Prepare).
    std::uint64_t* Marks() noexcept { return marks_; }

    // The line (from 1) and the column (from 1, in bytes) of offset.
    void Locate(std::size_t offset, int* line, int* column) const noexcept;

    // The line of offset, for offsets that never decrease from one call to the next (inline:
    // the parse asks it for every element).
    int LineOfRising(std::size_t offset) noexcept {
        const std::size_t word = offset / 64;
        if (word >= wordCount_) {
            return 1;
        }
        std::size_t before = feedsBefore_;
        for (std::size_t at = cursor_; at < word; ++at) {
            before += static_cast<std::size_t>(ZELBitScan::Count(marks_[at]));
        }
        cursor_ = word;
        feedsBefore_ = before;
        const std::uint64_t below = (std::uint64_t{1} << (offset % 64)) - 1;
        const std::size_t line =
            before + static_cast<std::size_t>(ZELBitScan::Count(marks_[word] & below)) + 1;
        return line < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(line) : INT_MAX;
    }

private:
    std::uint64_t* marks_ = nullptr;
    std::size_t wordCount_ = 0;
    std::size_t cursor_ = 0;      // the word LineOfRising stands at
    std::size_t feedsBefore_ = 0; // the line feeds before that word
};

// What the check of the raw text found.
struct Outcome {
    ZELLightXmlParseResult::Status status = ZELLightXmlParseResult::Ok;
    std::size_t offset = 0;  // where the fault is, in the UTF-8 text
    char description[128]{}; // what it is
    bool nonAscii = false;   // the text holds bytes above 0x7F
    // A reference stands for '<'. Without one, a '<' in a parsed attribute value was written
    // there as it is, which XML does not allow (and pugixml lets through).
    bool lessThanReference = false;
};

// Checks the size bytes at *buffer (a ZELLightXmlTextBuffer, size + kBufferPadding bytes, which
// need not be zero), and records the line feeds. A UTF-16 or Latin-1 text is replaced by its
// UTF-8 form in a new buffer of the same kind (the old one freed), a byte order mark is
// removed; *buffer and *size then give the text that pugixml parses, zero-padded. On failure
// the buffer is still the caller's.
Outcome ScanText(char** buffer, std::size_t* size, LineIndex& lines) noexcept;

} // namespace ZELLightXmlScan

#endif
