#ifndef ZELLightXmlEscapes_h
#define ZELLightXmlEscapes_h

// Internal: the bytes that XML text and attribute values must carry as references, and the
// writing of a text with them replaced; used by the XML writer and the binary codec's decoder.
//
// Tab and line feed stay as they are in text, which keeps them; in an attribute value a reader
// would turn them into spaces. A carriage return would become a line feed in both.

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ZEL_XML_ESCAPES_SSE2 1
#include <emmintrin.h>
#endif

namespace ZELLightXmlEscapes {

// How a byte is written: as itself (Plain) or as the reference given by its escape index.
enum Escape : unsigned char {
    Plain = 0,
    Amp,
    Lt,
    Gt,
    Quot,
    Tab,
    LineFeed,
    CarriageReturn,
};

struct Reference {
    const char* text;
    std::size_t length;
};

constexpr Reference kReferences[] = {
    {"", 0},       {"&amp;", 5}, {"&lt;", 4},  {"&gt;", 4},
    {"&quot;", 6}, {"&#9;", 4},  {"&#10;", 5}, {"&#13;", 5},
};

// One set of bytes to escape: the table, and a search for the next byte to escape that goes
// sixteen bytes at a time through long texts.
template <char... Special> struct EscapeSet {
    struct Table {
        unsigned char kinds[256];
        constexpr Table() : kinds() {
            const char specials[] = {Special...};
            for (char c : specials) {
                kinds[static_cast<unsigned char>(c)] = EscapeOf(c);
            }
        }
        static constexpr unsigned char EscapeOf(char c) {
            return c == '&'    ? Amp
                   : c == '<'  ? Lt
                   : c == '>'  ? Gt
                   : c == '"'  ? Quot
                   : c == '\t' ? Tab
                   : c == '\n' ? LineFeed
                               : CarriageReturn;
        }
    };
    static constexpr Table kTable{};

    // The index of the first byte at or after i that must be escaped, or length.
    static std::size_t Skip(const char* bytes, std::size_t i, std::size_t length) noexcept {
#if defined(ZEL_XML_ESCAPES_SSE2)
        while (length - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            __m128i found = _mm_setzero_si128();
            ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Special)))), ...);
            if (_mm_movemask_epi8(found) != 0) {
                break; // the byte loop below finds it
            }
            i += 16;
        }
#endif
        while (i < length && kTable.kinds[static_cast<unsigned char>(bytes[i])] == Plain) {
            ++i;
        }
        return i;
    }
};

using TextEscapes = EscapeSet<'&', '<', '>', '\r'>;
using AttributeEscapes = EscapeSet<'&', '<', '>', '"', '\t', '\n', '\r'>;

// Writes the length bytes at bytes to out (anything with Put(const char*, std::size_t)), with
// the bytes that the escapes mark replaced by their references.
template <class Escapes, class Out>
void PutEscaped(Out& out, const char* bytes, std::size_t length) noexcept {
    std::size_t start = 0;
    std::size_t i = 0;
    for (;;) {
        i = Escapes::Skip(bytes, i, length);
        if (i == length) {
            break;
        }
        const Reference& reference =
            kReferences[Escapes::kTable.kinds[static_cast<unsigned char>(bytes[i])]];
        out.Put(bytes + start, i - start);
        out.Put(reference.text, reference.length);
        start = ++i;
    }
    out.Put(bytes + start, length - start);
}

} // namespace ZELLightXmlEscapes

#endif
