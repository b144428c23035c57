// The specific-extension codec (and the binary XML codec under it) over any bytes. The first
// byte holds choices; the rest, up to its first zero byte, is taken both as a binary form to
// decode and as a text to encode. With bit 0 of the choices set, the binary form's trailer is
// first made to match its checksum, so that the fuzzer reaches the decoder behind the check.
//
// What must hold:
// - a failed operation returns a failure code and leaves the output as it was;
// - a decoded form is XML that the reader accepts; encoded again and decoded it gives the same
//   text, and encoding that text gives the same form byte for byte; under another name the form
//   is refused;
// - a text encodes exactly when the XML reader accepts it, and the form decodes to a text that
//   reads as the same tree.
#include "ZELFuzzSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <zlib.h>

#include <memory>

namespace {

const ZELUnicodeString& ExtensionName() {
    static const ZELUnicodeString name("FuzzExtension");
    return name;
}

// The binary form ends in five bytes that carry the CRC-32 of every byte before them, seven
// bits each, low bits first, each with its high bit set.
constexpr std::size_t trailerSize = 5;

void MatchTrailer(std::string& form) {
    if (form.size() < trailerSize) {
        return;
    }
    const std::size_t body = form.size() - trailerSize;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(form.data()), static_cast<uInt>(body));
    for (std::size_t i = 0; i < trailerSize; ++i) {
        form[body + i] = static_cast<char>(0x80u | ((crc >> (7 * i)) & 0x7Fu));
    }
}

struct ArrayDelete {
    template <typename T> void operator()(T* array) const { delete[] array; }
};
using Text = std::unique_ptr<char[], ArrayDelete>;
using Form = std::unique_ptr<unsigned char[], ArrayDelete>;

// Encodes text, which must succeed; the form is never empty.
Form EncodeAccepted(const char* text) {
    unsigned char* form = nullptr;
    ZEL_FUZZ_CHECK(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(
                       text, form, ExtensionName()) == S_OK);
    ZEL_FUZZ_CHECK(form != nullptr && form[0] != 0);
    return Form(form);
}

Text DecodeAccepted(const unsigned char* form) {
    char* text = nullptr;
    ZEL_FUZZ_CHECK(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
                       form, text, ExtensionName()) == S_OK);
    ZEL_FUZZ_CHECK(text != nullptr);
    return Text(text);
}

bool ReadsAsXml(const char* text, ZELLightXmlElement& root) {
    return ZELLightXmlReader::ReadBuffer(text, std::strlen(text), root) == S_OK;
}

void CheckDecode(const std::string& form) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(form.c_str());
    static char marker;
    char* text = &marker;
    const long result =
        ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(bytes, text, ExtensionName());
    if (result != S_OK) {
        ZEL_FUZZ_CHECK(result < 0 && text == &marker);
        return;
    }
    const Text decoded(text);
    ZELLightXmlElement root;
    ZEL_FUZZ_CHECK(ReadsAsXml(decoded.get(), root));
    const Form again = EncodeAccepted(decoded.get());
    const Text redecoded = DecodeAccepted(again.get());
    ZEL_FUZZ_CHECK(std::strcmp(decoded.get(), redecoded.get()) == 0);
    const Form onceMore = EncodeAccepted(redecoded.get());
    ZEL_FUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(again.get()),
                               reinterpret_cast<const char*>(onceMore.get())) == 0);

    char* other = &marker;
    ZEL_FUZZ_CHECK(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
                       bytes, other, ZELUnicodeString("OtherExtension")) == E_FAIL);
    ZEL_FUZZ_CHECK(other == &marker);
}

void CheckEncode(const std::string& text) {
    static unsigned char marker;
    unsigned char* form = &marker;
    const long result = ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), form,
                                                                                ExtensionName());
    ZELLightXmlElement original;
    const bool readable = ReadsAsXml(text.c_str(), original);
    ZEL_FUZZ_CHECK(readable == (result == S_OK));
    if (result != S_OK) {
        ZEL_FUZZ_CHECK(result < 0 && form == &marker);
        return;
    }
    const Form encoded(form);
    const Text decoded = DecodeAccepted(encoded.get());
    ZELLightXmlElement back;
    ZEL_FUZZ_CHECK(ReadsAsXml(decoded.get(), back));
    ZEL_FUZZ_CHECK(zel_fuzz::SameTree(original.GetItf(), back.GetItf()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zel_fuzz::InputReader input(data, size);
    const std::uint8_t choices = input.TakeByte();
    const std::string payload = zel_fuzz::ZeroTerminated(input.RestText(), input.RestSize());
    std::string form = payload;
    if ((choices & 1u) != 0) {
        MatchTrailer(form);
    }
    CheckDecode(form);
    CheckEncode(payload);
    return 0;
}
