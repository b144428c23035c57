// What the host-side library offers beside reading: the check of an archive and the codec of
// specific extensions.

#include "KelvoCheck.h"
#include "ZKCommon.h"

#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELResult.h>

#include <cstring>
#include <string>

namespace {

// Gives the codec's new array to the caller as zk_free memory (size bytes and a zero byte).
int HandOver(const char* function, char* made, std::size_t size, char** out) {
    *out = zk::CopyOut(made, size);
    // The codec's array comes from new[], so it is released here with delete[], after the copy is
    // made and whether or not the copy succeeded. The caller never sees it.
    delete[] made;
    return *out != nullptr ? ZK_S_OK : zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
}

// Translates the codec's result to the interface's codes: E_INVALIDARG and E_OUTOFMEMORY keep
// their meaning and the rest become ZK_E_FAIL. what is the whole message, chosen by the caller.
int CodecFailure(const char* function, long result, const char* what) {
    const int code = result == E_INVALIDARG    ? ZK_E_INVALIDARG
                     : result == E_OUTOFMEMORY ? ZK_E_OUTOFMEMORY
                                               : ZK_E_FAIL;
    return zk::Fail(function, code, {what});
}

} // namespace

extern "C" {

// Status 0 gives ZK_S_OK and status 1 gives ZK_S_FALSE, both with a report in *report_json. With
// another status *report_json stays null and the error text is reported instead.
int zk_check(const char* path, char** report_json) {
    static const char* const function = "zk_check";
    if (report_json == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"report_json is NULL"});
    }
    *report_json = nullptr;
    if (const int checked = zk::CheckText(function, path, "path"); checked != ZK_S_OK) {
        return checked;
    }
    return zk::Guarded(function, [&] {
        std::string report;
        std::string error;
        const int status = KelvoCheckArchiveJson(path, report, error);
        if (status != 0 && status != 1) {
            return zk::HostFailure(function, error);
        }
        *report_json = zk::CopyOut(report.data(), report.size());
        if (*report_json == nullptr) {
            return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
        }
        return status == 0 ? ZK_S_OK : ZK_S_FALSE;
    });
}

// Clears the outputs, checks the name and converts it, and only then calls the codec. The name
// takes part in the encoding: zk_extension_decode needs the same one to read the result.
int zk_extension_encode(const char* xml_text, const char* name, char** binary, size_t* size) {
    static const char* const function = "zk_extension_encode";
    if (binary == nullptr || xml_text == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {binary == nullptr ? "binary is NULL" : "xml_text is NULL"});
    }
    *binary = nullptr;
    if (size != nullptr) {
        *size = 0;
    }
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    ZELUnicodeString extension;
    if (const int made = zk::MakeText(function, name, extension); made != ZK_S_OK) {
        return made;
    }
    unsigned char* encoded = nullptr;
    const long result =
        ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(xml_text, encoded, extension);
    // A result that is not negative but comes without an array is treated as E_OUTOFMEMORY, so
    // that a null pointer never reaches strlen.
    if (result < 0 || encoded == nullptr) {
        return CodecFailure(function, encoded == nullptr && result >= 0 ? E_OUTOFMEMORY : result,
                            result == E_INVALIDARG ? "the name is empty"
                                                   : "the text is not XML that can be encoded");
    }
    // The encoded form ends at its first zero byte, which is also why zk_extension_decode takes no
    // size. The length must be measured before HandOver deletes the array.
    const std::size_t length = std::strlen(reinterpret_cast<char*>(encoded));
    const int handed = HandOver(function, reinterpret_cast<char*>(encoded), length, binary);
    // size is optional and is set only when the copy was handed over; after a failure it stays 0
    // beside a null *binary.
    if (handed == ZK_S_OK && size != nullptr) {
        *size = length;
    }
    return handed;
}

// The reverse of zk_extension_encode: binary must be zero-terminated and name the one it was
// encoded under. No size is returned, since the text ends with a zero byte.
int zk_extension_decode(const char* binary, const char* name, char** xml_text) {
    static const char* const function = "zk_extension_decode";
    if (xml_text == nullptr || binary == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {xml_text == nullptr ? "xml_text is NULL" : "binary is NULL"});
    }
    *xml_text = nullptr;
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    ZELUnicodeString extension;
    if (const int made = zk::MakeText(function, name, extension); made != ZK_S_OK) {
        return made;
    }
    char* decoded = nullptr;
    const long result = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
        reinterpret_cast<const unsigned char*>(binary), decoded, extension);
    if (result < 0 || decoded == nullptr) {
        // As in encoding, success without a result counts as E_OUTOFMEMORY.
        return CodecFailure(function, decoded == nullptr && result >= 0 ? E_OUTOFMEMORY : result,
                            result == E_INVALIDARG
                                ? "the name is empty"
                                : "the form is not well formed or was made under another name");
    }
    return HandOver(function, decoded, std::strlen(decoded), xml_text);
}

} // extern "C"
