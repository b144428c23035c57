#include "xml/ZELLightXmlText.h"

#include "string/ZELBitScan.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ZEL_XML_SSE2 1
#include <emmintrin.h>
#endif
// Processors with AVX2 check sixty-four bytes to a step, chosen when the program runs (the build
// targets the x86-64 baseline). Not on Windows, whose GCC does not align the stack for the
// 32-byte values that a function compiled for AVX may keep there.
#if defined(ZEL_XML_SSE2) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define ZEL_XML_AVX2 1
#include <immintrin.h>
#endif

namespace ZELLightXmlText {

namespace {

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The non-ASCII name start characters of XML 1.0 (fifth edition).
constexpr CodeRange kNameStartRanges[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
    {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};

// The non-ASCII characters that may follow the first one of a name, beside the start ones.
constexpr CodeRange kNameRanges[] = {
    {0xB7, 0xB7},
    {0x300, 0x36F},
    {0x203F, 0x2040},
};

template <std::size_t N> bool InRanges(const CodeRange (&ranges)[N], std::uint32_t c) noexcept {
    for (const CodeRange& range : ranges) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    return false;
}

// Per byte: 1 when the ASCII character may start a name, 2 when it may follow in one; 0 for
// the others and for the bytes of non-ASCII characters, which take the slow way.
struct AsciiNameTable {
    unsigned char kinds[256];
    constexpr AsciiNameTable() : kinds() {
        for (int c = 0; c < 128; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool start = letter || c == '_' || c == ':';
            const bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            kinds[c] = static_cast<unsigned char>((start ? 1 : 0) | (follow ? 2 : 0));
        }
    }
};

constexpr AsciiNameTable kAsciiNames;

} // namespace

bool IsName(const char* text, std::size_t byteCount) noexcept {
    if (text == nullptr || byteCount == 0) {
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t start = 0;
    unsigned char wanted = 1; // a start character first, then any name character
    for (;;) {
        // Plain ASCII names, nearly all of them, stay in this loop (whose index is not the one
        // ZELUtf8::Decode takes the address of, so that it can live in a register).
        std::size_t i = start;
        while (i < byteCount && (kAsciiNames.kinds[bytes[i]] & wanted) != 0) {
            ++i;
            wanted = 2;
        }
        if (i == byteCount) {
            return true;
        }
        std::uint32_t c;
        if (bytes[i] < 0x80 || !ZELUtf8::Decode(bytes, byteCount, &i, &c) ||
            !(InRanges(kNameStartRanges, c) || (wanted == 2 && InRanges(kNameRanges, c)))) {
            return false;
        }
        start = i;
        wanted = 2;
    }
}

namespace {

inline bool IsPlainByte(unsigned char c, bool markup) noexcept {
    return c >= 0x20 && c < 0x80 && !(markup && (c == '&' || c == '!' || c == '?' || c == ']'));
}

} // namespace

std::size_t SkipPlainBytes(const unsigned char* text, std::size_t start, std::size_t end) noexcept {
    std::size_t i = start;
#if defined(ZEL_XML_SSE2)
    const __m128i limit = _mm_set1_epi8(0x20);
    while (end - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // Signed: bytes above 0x7F are negative, so one comparison finds both kinds.
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, limit)));
        if (mask != 0) {
            return i + ZELBitScan::Lowest(mask);
        }
        i += 16;
    }
#endif
    while (i < end && IsPlainByte(text[i], false)) {
        ++i;
    }
    return i;
}

namespace {

// Writes the offsets of the line feeds that passed marks (one bit per byte from offset) to
// lineFeeds. False when it has no room for them.
template <class Bits>
bool AddLineFeeds(Bits passed, std::size_t offset,
                  ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept {
    if (!lineFeeds.Reserve(sizeof(Bits) * 8)) {
        return false;
    }
    std::uint32_t* const first = lineFeeds.End();
    std::uint32_t* out = first;
    for (; passed != 0; passed &= passed - 1) {
        *out++ = static_cast<std::uint32_t>(offset + ZELBitScan::Lowest(passed));
    }
    lineFeeds.Extend(static_cast<std::size_t>(out - first));
    return true;
}

std::size_t SkipPlainBytesAndLineFeedsNarrow(const unsigned char* text, std::size_t start,
                                             std::size_t end,
                                             ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept;

#if defined(ZEL_XML_AVX2)
// The bytes of the thirty-two at at that need a look, and the line feeds among them.
__attribute__((target("avx2"))) inline std::uint32_t MarksWide(const unsigned char* at,
                                                               std::uint32_t* feeds) noexcept {
    // '!', '&', ']' and '?' differ in their low four bits: a table by those bits gives the
    // one a byte must equal to be one of them (bytes that only seem to match are above 0x7F,
    // which need a look anyway).
    const __m256i table =
        _mm256_setr_epi8(-1, '!', -1, -1, -1, -1, '&', -1, -1, -1, -1, -1, -1, ']', -1, '?', //
                         -1, '!', -1, -1, -1, -1, '&', -1, -1, -1, -1, -1, -1, ']', -1, '?');
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i wanted =
        _mm256_shuffle_epi8(table, _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)));
    // Signed: bytes above 0x7F are negative, so one comparison finds both kinds.
    const __m256i special = _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), bytes),
                                            _mm256_cmpeq_epi8(wanted, bytes));
    *feeds = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(special));
}

__attribute__((target("avx2"))) std::size_t
SkipPlainBytesAndLineFeedsWide(const unsigned char* text, std::size_t start, std::size_t end,
                               ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept {
    std::size_t i = start;
    while (end - i >= 64) {
        std::uint32_t lowFeeds;
        std::uint32_t highFeeds;
        const std::uint64_t special = MarksWide(text + i, &lowFeeds) |
                                      std::uint64_t{MarksWide(text + i + 32, &highFeeds)} << 32;
        if (special != 0) {
            const std::uint64_t feeds = lowFeeds | std::uint64_t{highFeeds} << 32;
            const std::uint64_t others = special & ~feeds;
            // The line feeds before the first other byte are passed, written all at once.
            const std::uint64_t passed =
                others != 0 ? feeds & ((others & (0 - others)) - 1) : feeds;
            if (passed != 0 && !AddLineFeeds(passed, i, lineFeeds)) {
                return i + ZELBitScan::Lowest(passed);
            }
            if (others != 0) {
                return i + ZELBitScan::Lowest(others);
            }
        }
        i += 64;
    }
    return SkipPlainBytesAndLineFeedsNarrow(text, i, end, lineFeeds);
}
#endif

} // namespace

std::size_t SkipPlainBytesAndLineFeeds(const unsigned char* text, std::size_t start,
                                       std::size_t end,
                                       ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept {
#if defined(ZEL_XML_AVX2)
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        return SkipPlainBytesAndLineFeedsWide(text, start, end, lineFeeds);
    }
#endif
    return SkipPlainBytesAndLineFeedsNarrow(text, start, end, lineFeeds);
}

namespace {

std::size_t SkipPlainBytesAndLineFeedsNarrow(const unsigned char* text, std::size_t start,
                                             std::size_t end,
                                             ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept {
    std::size_t i = start;
#if defined(ZEL_XML_SSE2)
    const __m128i limit = _mm_set1_epi8(0x20);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i bang = _mm_set1_epi8('!');
    const __m128i question = _mm_set1_epi8('?');
    const __m128i bracket = _mm_set1_epi8(']');
    while (end - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i marks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(bytes, bang)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, question), _mm_cmpeq_epi8(bytes, bracket)));
        // Signed: bytes above 0x7F are negative, so one comparison finds both kinds.
        const unsigned special = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(bytes, limit), marks)));
        if (special != 0) {
            const unsigned feeds =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
            const unsigned others = special & ~feeds;
            // The line feeds before the first other byte are passed, written all at once.
            const unsigned passed = others != 0 ? feeds & ((others & (0u - others)) - 1) : feeds;
            if (passed != 0 && !AddLineFeeds(passed, i, lineFeeds)) {
                return i + ZELBitScan::Lowest(passed);
            }
            if (others != 0) {
                return i + ZELBitScan::Lowest(others);
            }
        }
        i += 16;
    }
    if (i < end) {
        // The last few bytes, read as a whole block: the bytes after end may be read, and what
        // they hold does not count.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i marks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(bytes, bang)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, question), _mm_cmpeq_epi8(bytes, bracket)));
        const unsigned inside = (1u << (end - i)) - 1;
        const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(
                                     _mm_or_si128(_mm_cmplt_epi8(bytes, limit), marks))) &
                                 inside;
        const unsigned feeds =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))) & inside;
        const unsigned others = special & ~feeds;
        const unsigned passed = others != 0 ? feeds & ((others & (0u - others)) - 1) : feeds;
        if (passed != 0 && !AddLineFeeds(passed, i, lineFeeds)) {
            return i + ZELBitScan::Lowest(passed);
        }
        return others != 0 ? i + ZELBitScan::Lowest(others) : end;
    }
    return i;
#else
    for (; i < end; ++i) {
        if (text[i] == '\n') {
            if (!lineFeeds.Push(static_cast<std::uint32_t>(i))) {
                return i;
            }
        } else if (!IsPlainByte(text[i], true)) {
            return i;
        }
    }
    return i;
#endif
}

} // namespace

std::size_t FindInvalidText(const char* text, std::size_t byteCount) noexcept {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // Short texts, most of a document, eight bytes at a time: none below 0x20 or above 0x7F.
    std::size_t i = 0;
    while (byteCount - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (((word | (word - 0x2020202020202020ull)) & 0x8080808080808080ull) != 0) {
            break;
        }
        i += 8;
    }
    for (;;) {
        i = SkipPlainBytes(bytes, i, byteCount);
        if (i == byteCount) {
            return byteCount;
        }
        const std::size_t start = i;
        if (bytes[i] < 0x80) {
            if (!IsXmlChar(bytes[i])) {
                return start;
            }
            ++i;
            continue;
        }
        std::uint32_t c;
        if (!ZELUtf8::Decode(bytes, byteCount, &i, &c) || !IsXmlChar(c)) {
            return start;
        }
    }
}

} // namespace ZELLightXmlText
