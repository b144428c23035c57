// kelvo encode and kelvo decode: the specific-extension codec on files. Both directions run
// the same steps around one codec call, so they share one source.

#include "KelvoCommands.h"

#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>

#include <string>
#include <vector>

const char* const KELVO_ENCODE_USAGE =
    "usage: kelvo encode NAME IN.xml OUT.bin\n\n"
    "Encodes the specific extension IN.xml (XML text) into its binary form under the extension\n"
    "name NAME and writes it to OUT.bin (which then holds no zero byte).\n";

const char* const KELVO_DECODE_USAGE =
    "usage: kelvo decode NAME IN.bin OUT.xml\n\n"
    "Decodes the binary form IN.bin of the specific extension NAME into XML text and writes it\n"
    "to OUT.xml. The name must be the one it was encoded under.\n";

namespace {

// Input and output of the codec are zero-terminated, so an input holding a zero byte would be
// cut short without a word: such input is refused instead.
int RunCodec(const std::vector<std::string>& arguments, const char* usage, bool encode) {
    if (arguments.size() != 3) {
        return KelvoUsageError(usage, std::string(encode ? "encode" : "decode") +
                                          " takes NAME, IN and OUT");
    }
    const std::string& name = arguments[0];
    if (name.empty()) {
        return KelvoUsageError(usage, "the extension NAME must not be empty");
    }
    std::string input;
    std::string error;
    if (!KelvoReadFile(arguments[1], input, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    if (input.find('\0') != std::string::npos) {
        KelvoError(arguments[1] + ": holds a zero byte, which " +
                   (encode ? "XML text cannot hold" : "no binary form holds"));
        return KELVO_EXIT_USAGE;
    }
    std::string output;
    long result;
    if (encode) {
        unsigned char* binary = nullptr;
        result = ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(
            input.c_str(), binary, ZELUnicodeString(name.c_str()));
        if (result >= 0 && binary != nullptr) {
            output = reinterpret_cast<const char*>(binary);
        }
        delete[] binary;
    } else {
        char* text = nullptr;
        result = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
            reinterpret_cast<const unsigned char*>(input.c_str()), text,
            ZELUnicodeString(name.c_str()));
        if (result >= 0 && text != nullptr) {
            output = text;
        }
        delete[] text;
    }
    if (result < 0) {
        KelvoError(arguments[1] + ": " +
                   (encode ? "EncodeSpecificExtension" : "DecodeSpecificExtension") + " '" + name +
                   "' failed (" + KelvoResultName(result) + ")");
        return KELVO_EXIT_USAGE;
    }
    if (!KelvoWriteFile(arguments[2], output, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}

} // namespace

int KelvoEncodeCommand(const std::vector<std::string>& arguments) {
    return RunCodec(arguments, KELVO_ENCODE_USAGE, true);
}

int KelvoDecodeCommand(const std::vector<std::string>& arguments) {
    return RunCodec(arguments, KELVO_DECODE_USAGE, false);
}
