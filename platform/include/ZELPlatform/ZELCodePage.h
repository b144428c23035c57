#ifndef ZELCodePage_h
#define ZELCodePage_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELResult.h>

/// Code-page services of the framework: base64 conversion of byte arrays. The encoding is the
/// standard one (RFC 4648 alphabet "A-Z a-z 0-9 + /", padded with '=' to a multiple of four
/// characters, no line breaks). Arrays that these operations return are released by the caller
/// with delete[]. Nothing throws.
///
/// Threads: keeps no state; its operations may run on different threads at once, on different trees
/// and objects.
class ZEL_PLATFORM_EXPORT ZELCodePage {
public:
    /// Encodes count bytes into a new zero-terminated text stored in text (an empty text for count
    /// 0).
    /// @returns S_OK; E_INVALIDARG for null bytes with a nonzero count, E_OUTOFMEMORY when the text
    ///     cannot be had or its size does not fit memory; text is null on failure.
    static long ConvertToBase64(const unsigned char* bytes, unsigned int count, char*& text);

    /// Decodes a zero-terminated base64 text into a new array stored in bytes (never null on
    /// success, also for 0 bytes) and its length in count. Space, tab, CR and LF are skipped
    /// anywhere.
    /// @returns S_OK; E_INVALIDARG for a null text, any other character outside the alphabet, '='
    ///     anywhere but in the last group, a length (white space left out) that is not a multiple
    ///     of four, or a decoded length that does not fit count; E_OUTOFMEMORY. On failure bytes is
    ///     null and count 0, and nothing is allocated.
    static long ConvertFromBase64(const char* text, unsigned char*& bytes, unsigned int& count);
};

#endif
