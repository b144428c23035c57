#ifndef ZELUnicodeString_h
#define ZELUnicodeString_h

#include <ZELPlatform/ZELPlatformExport.h>

#include <cstddef>
#include <cstdint>

// The framework string: a text with value semantics, held as UTF-8. A character is a Unicode
// code point; positions are 0-based character indices and lengths count characters. Text that is
// only ASCII (nearly all of the Kelvo format) takes a fast path.
//
// A string either owns its bytes or borrows them (Borrow): a borrowed text stays where it is and
// must outlive the string. Every copy of a string owns its own bytes. The content is always
// followed by a zero byte. Nothing throws: when memory cannot be had an operation leaves the
// string as it was and reports 0.
class ZEL_PLATFORM_EXPORT ZELUnicodeString {
public:
    // Search direction of SearchSubString.
    enum ZELSearchMode {
        SearchFirst = 1, // the first occurrence at or after the start position
        SearchLast = 2   // the last occurrence at or after the start position
    };

    // An empty string.
    ZELUnicodeString() noexcept;
    // A copy of a zero-terminated UTF-8 text; null gives an empty string.
    ZELUnicodeString(const char* text);
    // A copy of byteCount bytes of UTF-8 text (zero bytes included).
    ZELUnicodeString(const char* text, std::size_t byteCount);
    // A copy that owns its bytes, also when the source borrows.
    ZELUnicodeString(const ZELUnicodeString& other);
    // Takes over the other string's bytes; the other string becomes empty.
    ZELUnicodeString(ZELUnicodeString&& other) noexcept;
    ~ZELUnicodeString();

    // Replaces the content with a copy of the other string's.
    ZELUnicodeString& operator=(const ZELUnicodeString& other);
    // Takes over the other string's bytes; the other string becomes empty.
    ZELUnicodeString& operator=(ZELUnicodeString&& other) noexcept;
    // Replaces the content with a copy of a zero-terminated UTF-8 text; null gives empty.
    ZELUnicodeString& operator=(const char* text);

    // Makes the string a view of byteCount bytes at text, which must be followed by a zero byte
    // and outlive the string (and stay unchanged). The string no longer owns anything.
    void Borrow(const char* text, std::size_t byteCount) noexcept;

    // Replaces the content with the value formatted as printf does in the "C" locale with the
    // given format (one conversion for an int: %d %i %x ..., with flags, width and precision).
    // Returns 1, or 0 when the format is not one for the value's type (content then empty).
    int BuildFromNum(int value, const char* format = "%d");
    // The same for an unsigned int (%u %x %o ...).
    int BuildFromNum(unsigned int value, const char* format = "%u");
    // The same for a double (%g %e %f %a, flags, width, precision: "%.10g" ...).
    int BuildFromNum(double value, const char* format = "%g");

    // Reads a leading number as scanf does in the "C" locale with "%d": white space skipped,
    // optional sign, decimal digits. A number that does not fit an int is not read.
    // Returns 1 when a number was read into the target, 0 otherwise (target unchanged).
    int ConvertToNum(int* target, const char* format = "%d") const;
    // Reads a leading number as scanf does in the "C" locale with "%le" (or "%lf", "%lg"):
    // white space skipped, sign, decimal or exponent or hexadecimal form, inf, nan.
    // Returns 1 when a number was read into the target, 0 otherwise (target unchanged).
    int ConvertToNum(double* target, const char* format = "%le") const;

    // The number of characters (code points). Returns 0 for an empty string.
    int GetLengthInChar() const noexcept;
    // The number of bytes of the UTF-8 content, without the trailing zero.
    int GetLengthInByte() const noexcept { return static_cast<int>(size_); }
    // True when the string holds no character.
    bool IsEmpty() const noexcept { return size_ == 0; }

    // The character position of an occurrence of text at or after start (see ZELSearchMode), or
    // -1 when there is none. An empty text is found at start when start is within the string.
    int SearchSubString(const ZELUnicodeString& text, int start = 0,
                        ZELSearchMode mode = SearchFirst) const;
    // A new string of length characters from start. Parts outside the string are left out: a
    // negative start counts from 0, a negative length gives an empty string.
    ZELUnicodeString SubString(int start, int length) const;

    // Appends a text in place. Returns 1, or 0 when memory cannot be had (string unchanged).
    int Append(const ZELUnicodeString& text);
    // Appends a zero-terminated UTF-8 text in place. Returns 1, or 0 (string unchanged).
    int Append(const char* text);
    // Appends byteCount bytes of UTF-8 text in place. Returns 1, or 0 (string unchanged).
    int Append(const char* text, std::size_t byteCount);
    ZELUnicodeString& operator+=(const ZELUnicodeString& text);
    ZELUnicodeString& operator+=(const char* text);
    // Inserts a text before the character at position (clamped to 0 and the length).
    // Returns 1, or 0 when memory cannot be had (string unchanged).
    int Insert(int position, const ZELUnicodeString& text);

    // Nonzero when both hold the same character sequence.
    int operator==(const ZELUnicodeString& other) const noexcept;
    int operator==(const char* text) const noexcept;
    int operator!=(const ZELUnicodeString& other) const noexcept { return !(*this == other); }
    int operator!=(const char* text) const noexcept { return !(*this == text); }

    // The content as a zero-terminated UTF-8 text, valid until the string next changes.
    // Never null.
    const char* ConvertToChar() const noexcept { return data_; }
    // Replaces the content with a zero-terminated UTF-16 text (surrogate pairs joined, a lone
    // surrogate becomes U+FFFD). Returns 1, or 0 for null or when memory cannot be had (empty).
    int BuildFromWChar(const char16_t* text);
    // The same for a wide text: UTF-16 where wchar_t has 16 bits, UTF-32 elsewhere.
    int BuildFromWChar(const wchar_t* text);

private:
    int Reserve(std::size_t byteCount);
    void Release() noexcept;

    char* data_;            // never null: owned block, borrowed text or the shared empty text
    std::uint32_t size_;    // bytes of content
    std::uint32_t capacity_; // bytes of the owned block without its zero; 0 when nothing is owned
};

// A new string: the two texts one after the other.
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const ZELUnicodeString& left,
                                               const ZELUnicodeString& right);
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const ZELUnicodeString& left, const char* right);
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const char* left, const ZELUnicodeString& right);

#endif
