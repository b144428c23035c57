#ifndef ZELLightXmlParse_h
#define ZELLightXmlParse_h

// Internal: what the tree reader and the event reader share. A document's text is gathered into
// one padded buffer and checked (see ZELLightXmlScan.h); the tree reader then parses it itself
// (ZELLightXmlTreeParser.h), the event reader has pugixml parse it (ZELLightXmlEvents.cpp). The
// node-level checks that both make on the way (names beyond ASCII, '<' in attribute values,
// attributes given twice) and the measures of texts in a padded buffer are here too.

#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include "string/ZELBitScan.h"
#include "xml/ZELLightXmlScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ZELLightXmlParse {

// Words of text are read little-endian: the first byte is the lowest (every platform built for).
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) &&                                    \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "the text measures below read words little-endian"
#endif

// Fills result (when given) with a status and description and no place.
void SetResult(ZELLightXmlParseResult* result, ZELLightXmlParseResult::Status status,
               const char* description) noexcept;

// The result code of a status: S_OK, E_OUTOFMEMORY or E_FAIL.
long CodeOf(ZELLightXmlParseResult::Status status) noexcept;

// Opens the stream, reads it whole into a new text buffer (ZELLightXmlTextBuffer) with
// ZELLightXmlScan's padding and closes it. Returns the buffer (*size bytes of text), or null with
// result filled.
char* Gather(ZELLightXmlInputStream& stream, std::size_t* size,
             ZELLightXmlParseResult& result) noexcept;

// Such a buffer with room for the byteCount bytes at text, which are not copied yet (the scan
// copies them as it checks them, see ZELLightXmlScan::ScanText), or null with result filled.
char* BufferFor(const char* text, std::size_t byteCount, ZELLightXmlParseResult& result) noexcept;

// True for length bytes of only space, tab, line feed and carriage return.
inline bool IsWhitespace(const char* text, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// The index of the first byte of an eight-byte word that a mask of found bytes marks (its high
// bit set), the word read in memory order. Below the first marked byte every mark of the usual
// tricks is exact; above it they may be wrong, so only the lowest counts.
inline std::size_t FirstMarkedByte(std::uint64_t marks) noexcept {
    return static_cast<std::size_t>(ZELBitScan::Lowest(marks)) / 8;
}

// The length of a zero-terminated text that lies in a padded buffer, or is pugixml's empty
// text: eight bytes at a time, without a call, since every name and value is measured.
inline std::size_t TextLength(const char* text) noexcept {
    if (*text == 0) {
        return 0;
    }
    std::size_t length = 0;
    for (;;) {
        std::uint64_t word;
        std::memcpy(&word, text + length, 8);
        const std::uint64_t zero = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zero != 0) {
            return length + FirstMarkedByte(zero);
        }
        length += 8;
    }
}

// The length of an attribute value as TextLength measures it, looking for a '<' on the way:
// where there is one, *lessThan is set to the first and the length returned is meaningless.
inline std::size_t ValueLength(const char* text, const char** lessThan) noexcept {
    if (*text == 0) {
        return 0;
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::size_t length = 0;
    for (;;) {
        std::uint64_t word;
        std::memcpy(&word, text + length, 8);
        const std::uint64_t lt = word ^ (kOnes * '<');
        const std::uint64_t found = (((word - kOnes) & ~word) | ((lt - kOnes) & ~lt)) & kHighs;
        if (found != 0) {
            // A zero or a '<' is among these eight: whichever comes first decides.
            length += FirstMarkedByte(found);
            if (text[length] == '<') {
                *lessThan = text + length;
            }
            return length;
        }
        length += 8;
    }
}

// A name as the duplicate search sees it.
struct NameView {
    const char* bytes;
    std::size_t length;
};

// Whether two of the count names are the same: *duplicate is then the later in the text of an
// equal pair (among many names, the later of the first pair in byte order), or stays null when
// memory for the search cannot be had. nameAt(i) gives the i-th name as a NameView.
template <class NameAt>
bool HasDuplicateNames(std::size_t count, NameAt nameAt, const char** duplicate) noexcept;

bool HasDuplicateNamesSorted(std::size_t count, const char** names,
                             const char** duplicate) noexcept;

template <class NameAt>
bool HasDuplicateNames(std::size_t count, NameAt nameAt, const char** duplicate) noexcept {
    constexpr std::size_t kPlainSearchLimit = 16;
    if (count <= kPlainSearchLimit) {
        // Few names: each against those before it, by length and first byte first, without a
        // call for the usual pair that differs there.
        for (std::size_t i = 1; i < count; ++i) {
            const NameView name = nameAt(i);
            for (std::size_t k = 0; k < i; ++k) {
                const NameView other = nameAt(k);
                if (other.length == name.length && other.bytes[0] == name.bytes[0] &&
                    std::memcmp(other.bytes, name.bytes, name.length) == 0) {
                    *duplicate = name.bytes;
                    return true;
                }
            }
        }
        return false;
    }
    // Many names: sorted, so that an element with thousands costs no more than a sort. The
    // names are zero-terminated in the parsed buffer.
    const char** names = static_cast<const char**>(std::malloc(count * sizeof(const char*)));
    if (names == nullptr) {
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = nameAt(i).bytes;
    }
    const bool found = HasDuplicateNamesSorted(count, names, duplicate);
    std::free(names);
    return found;
}

} // namespace ZELLightXmlParse

#endif
