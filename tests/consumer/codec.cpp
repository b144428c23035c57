// A host that uses the extension codec and nothing else of the module: the codec's streams are
// registered when the module starts, which must happen also when the host names none of the
// module's constants (a static library links its start-up unit only when asked).
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELResult.h>

#include <cstdio>
#include <cstring>

int main() {
    const char* const text = "<Note kind=\"a\">text</Note>";
    unsigned char* binary = nullptr;
    const long encoded =
        ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text, binary, "Notes");
    char* decoded = nullptr;
    const long back =
        encoded == S_OK
            ? ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(binary, decoded, "Notes")
            : E_FAIL;
    const bool same = back == S_OK && std::strstr(decoded, text) != nullptr;
    std::printf("encode %s, decode %s%s\n", ZELResultName(encoded), ZELResultName(back),
                same ? "" : ", not the same text");
    delete[] binary;
    delete[] decoded;
    return same ? 0 : 1;
}
