#ifndef ZELKelvoSpecificExtensionCodec_h
#define ZELKelvoSpecificExtensionCodec_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

/// Converts a specific extension, a piece of XML, between its text form and the framework's
/// binary XML form, in memory and in one call. Input and output are zero-terminated byte strings
/// (the binary form holds no zero byte); the output is a new array that the caller releases with
/// delete[]. The output reference is set only on success, and to null when the array cannot be
/// had; otherwise it keeps what the caller put in it.
///
/// Threads: keeps no state of its own (its stream ties are made safely from any thread); encodes
/// and decodes may run on different threads at once.
class ZEL_KELVO_EXPORT ZELKelvoSpecificExtensionCodec {
public:
    /// Encodes the XML text (up to its first zero byte) under the extension's name.
    /// @returns S_OK; E_INVALIDARG for a null text or an empty name; E_FAIL when the text is not
    ///     XML that can be encoded, the working streams cannot be made, or the result is 2 GiB or
    ///     more.
    static long EncodeSpecificExtension(const char* text, unsigned char*& binary,
                                        const ZELUnicodeString& name);
    /// Decodes a binary form (up to its first zero byte) made under the same name into XML text.
    /// @returns S_OK; E_INVALIDARG for a null form or an empty name; E_FAIL when the form is not
    ///     well formed, has another name, the working streams cannot be made, or the text is 2 GiB
    ///     or more.
    static long DecodeSpecificExtension(const unsigned char* binary, char*& text,
                                        const ZELUnicodeString& name);
};

#endif
