#include <ZELPlatform/ZELCodePage.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// Base64 is on the path of every pixel image, so both directions are table driven: the encoder
// turns 12 input bits into two output characters with one lookup, the decoder turns each of
// four characters into its bits already shifted into place, so that a group of four is four
// lookups ORed together. A character outside the alphabet carries a flag bit in every decoding
// table, so one test per group sends white space, padding and faults to the careful path.

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Set in a decoded group when one of its characters is not in the alphabet.
constexpr std::uint32_t kNotInAlphabet = 0x01000000u;

struct EncodeTable {
    char pairs[4096][2]; // the two characters of every 12-bit value
};

constexpr EncodeTable MakeEncodeTable() {
    EncodeTable table{};
    for (int value = 0; value < 4096; ++value) {
        table.pairs[value][0] = kAlphabet[value >> 6];
        table.pairs[value][1] = kAlphabet[value & 63];
    }
    return table;
}

struct DecodeTables {
    std::uint32_t shifted[4][256]; // [position in the group][character]: its bits in place
};

constexpr DecodeTables MakeDecodeTables() {
    DecodeTables tables{};
    for (int position = 0; position < 4; ++position) {
        for (int character = 0; character < 256; ++character) {
            tables.shifted[position][character] = kNotInAlphabet;
        }
        for (std::uint32_t value = 0; value < 64; ++value) {
            const auto character = static_cast<unsigned char>(kAlphabet[value]);
            tables.shifted[position][character] = value << (18 - 6 * position);
        }
    }
    return tables;
}

constexpr EncodeTable kEncode = MakeEncodeTable();
constexpr DecodeTables kDecode = MakeDecodeTables();

bool IsWhiteSpace(unsigned char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

void StoreGroup(std::uint32_t group, unsigned char* out) {
    out[0] = static_cast<unsigned char>(group >> 16);
    out[1] = static_cast<unsigned char>(group >> 8);
    out[2] = static_cast<unsigned char>(group);
}

// Decodes text into out (room for length / 4 * 3 bytes); returns the number of bytes written,
// or -1 for text that is not base64.
std::ptrdiff_t Decode(const unsigned char* in, const unsigned char* end, unsigned char* out) {
    unsigned char* const start = out;
    for (;;) {
        // Runs of whole groups without white space or padding.
        while (end - in >= 4) {
            const std::uint32_t group = kDecode.shifted[0][in[0]] | kDecode.shifted[1][in[1]] |
                                        kDecode.shifted[2][in[2]] | kDecode.shifted[3][in[3]];
            if (group & kNotInAlphabet) {
                break;
            }
            StoreGroup(group, out);
            in += 4;
            out += 3;
        }
        // One group gathered a character at a time.
        std::uint32_t group = 0;
        int kept = 0;
        int padding = 0;
        while (in < end && kept < 4) {
            const unsigned char character = *in++;
            if (IsWhiteSpace(character)) {
                continue;
            }
            if (character == '=') {
                if (kept < 2) {
                    return -1;
                }
                ++padding;
            } else {
                const std::uint32_t bits = kDecode.shifted[kept][character];
                if (padding > 0 || (bits & kNotInAlphabet)) {
                    return -1;
                }
                group |= bits;
            }
            ++kept;
        }
        if (kept == 0) {
            return out - start;
        }
        if (kept < 4) {
            return -1;
        }
        StoreGroup(group, out);
        out += 3 - padding;
        if (padding > 0) {
            // Padding closes the text: only white space may follow.
            while (in < end) {
                if (!IsWhiteSpace(*in++)) {
                    return -1;
                }
            }
            return out - start;
        }
    }
}

} // namespace

long ZELCodePage::ConvertToBase64(const unsigned char* bytes, unsigned int count, char*& text) {
    text = nullptr;
    if (bytes == nullptr && count != 0) {
        return E_INVALIDARG;
    }
    const std::size_t groups = (static_cast<std::size_t>(count) + 2) / 3;
    if (groups > (SIZE_MAX - 1) / 4) {
        return E_OUTOFMEMORY;
    }
    char* const encoded = new (std::nothrow) char[groups * 4 + 1];
    if (encoded == nullptr) {
        return E_OUTOFMEMORY;
    }
    char* out = encoded;
    const unsigned char* in = bytes;
    for (unsigned int left = count / 3; left > 0; --left) {
        const std::uint32_t group = static_cast<std::uint32_t>(in[0]) << 16 |
                                    static_cast<std::uint32_t>(in[1]) << 8 | in[2];
        std::memcpy(out, kEncode.pairs[group >> 12], 2);
        std::memcpy(out + 2, kEncode.pairs[group & 0xFFF], 2);
        in += 3;
        out += 4;
    }
    switch (count % 3) {
    case 1:
        out[0] = kAlphabet[in[0] >> 2];
        out[1] = kAlphabet[(in[0] & 3) << 4];
        out[2] = '=';
        out[3] = '=';
        out += 4;
        break;
    case 2:
        out[0] = kAlphabet[in[0] >> 2];
        out[1] = kAlphabet[(in[0] & 3) << 4 | in[1] >> 4];
        out[2] = kAlphabet[(in[1] & 15) << 2];
        out[3] = '=';
        out += 4;
        break;
    default:
        break;
    }
    *out = '\0';
    text = encoded;
    return S_OK;
}

long ZELCodePage::ConvertFromBase64(const char* text, unsigned char*& bytes, unsigned int& count) {
    bytes = nullptr;
    count = 0;
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    const std::size_t length = std::strlen(text);
    // Every four kept characters give at most three bytes; one byte more keeps the array
    // non-null for an empty result.
    unsigned char* const decoded = new (std::nothrow) unsigned char[length / 4 * 3 + 1];
    if (decoded == nullptr) {
        return E_OUTOFMEMORY;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const std::ptrdiff_t written = Decode(in, in + length, decoded);
    if (written < 0 || static_cast<std::size_t>(written) > UINT_MAX) {
        delete[] decoded;
        return E_INVALIDARG;
    }
    bytes = decoded;
    count = static_cast<unsigned int>(written);
    return S_OK;
}
