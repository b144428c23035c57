// Base64 over any bytes, both ways: the input (up to its first zero byte) as a text to decode,
// and the whole input as bytes to encode.
//
// What must hold:
// - a decode either succeeds with the number of bytes the text's length and padding call for,
//   or fails with a null array and a count of 0;
// - encoding an accepted decode gives a text that decodes to the same bytes;
// - encoding any bytes gives padded alphabet text of 4 * ceil(n / 3) characters that decodes to
//   those bytes.
#include "ZELFuzzSupport.h"

#include <ZELPlatform/ZELCodePage.h>

#include <cstring>

namespace {

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes text, which must succeed, and returns the bytes.
std::string DecodeAccepted(const char* text) {
    unsigned char* bytes = nullptr;
    unsigned int count = 0;
    ZEL_FUZZ_CHECK(ZELCodePage::ConvertFromBase64(text, bytes, count) == S_OK);
    ZEL_FUZZ_CHECK(bytes != nullptr);
    std::string decoded(reinterpret_cast<const char*>(bytes), count);
    delete[] bytes;
    return decoded;
}

// Encodes the bytes, checks the form of the text and returns it.
std::string EncodeChecked(const unsigned char* bytes, unsigned int count) {
    char* text = nullptr;
    ZEL_FUZZ_CHECK(ZELCodePage::ConvertToBase64(bytes, count, text) == S_OK);
    ZEL_FUZZ_CHECK(text != nullptr);
    const std::string encoded(text);
    delete[] text;
    ZEL_FUZZ_CHECK(encoded.size() == (count + 2u) / 3u * 4u);
    const std::size_t padding = (3u - count % 3u) % 3u;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        ZEL_FUZZ_CHECK(i >= encoded.size() - padding ? encoded[i] == '=' : IsAlphabet(encoded[i]));
    }
    return encoded;
}

void CheckDecode(const std::string& text) {
    static unsigned char marker;
    unsigned char* bytes = &marker; // a failure must set it to null
    unsigned int count = 12345;
    const long result = ZELCodePage::ConvertFromBase64(text.c_str(), bytes, count);
    if (result != S_OK) {
        ZEL_FUZZ_CHECK(result == E_INVALIDARG || result == E_OUTOFMEMORY);
        ZEL_FUZZ_CHECK(bytes == nullptr && count == 0);
        return;
    }
    ZEL_FUZZ_CHECK(bytes != nullptr);
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (!IsSkipped(c)) {
            ++symbols;
            padding += c == '=' ? 1 : 0;
        }
    }
    ZEL_FUZZ_CHECK(symbols % 4 == 0 && padding <= 2);
    ZEL_FUZZ_CHECK(count == symbols / 4 * 3 - padding);
    const std::string decoded(reinterpret_cast<const char*>(bytes), count);
    const std::string encoded =
        EncodeChecked(reinterpret_cast<const unsigned char*>(decoded.data()), count);
    delete[] bytes;
    ZEL_FUZZ_CHECK(DecodeAccepted(encoded.c_str()) == decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    CheckDecode(zel_fuzz::ZeroTerminated(text, size));
    const std::string encoded = EncodeChecked(data, static_cast<unsigned int>(size));
    ZEL_FUZZ_CHECK(DecodeAccepted(encoded.c_str()) == std::string(text, size));
    return 0;
}
