#include "xml/ZELLightXmlScan.h"

#include "string/ZELUtf8.h"
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZELLightXmlScan {

namespace {

int Clamp(std::size_t value) noexcept {
    return value > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

bool FailWith(Outcome& outcome, ZELLightXmlParseResult::Status status, std::size_t offset,
              const char* description) noexcept {
    outcome.status = status;
    outcome.offset = offset;
    std::snprintf(outcome.description, sizeof outcome.description, "%s", description);
    return false;
}

template <std::size_t N>
bool StartsWith(const unsigned char* text, std::size_t left, const char (&prefix)[N]) noexcept {
    return left >= N - 1 && std::memcmp(text, prefix, N - 1) == 0;
}

// The length of the reference at text (which starts with '&') when it is a predefined one or
// a character reference to a character XML can carry, with the character in *code; 0 otherwise.
std::size_t ReferenceLength(const unsigned char* text, std::size_t left,
                            std::uint32_t* code) noexcept {
    struct Predefined {
        const char* name;
        std::size_t length;
        char character;
    };
    static const Predefined kPredefined[] = {
        {"&amp;", 5, '&'},  {"&lt;", 4, '<'},    {"&gt;", 4, '>'},
        {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
    };
    for (const Predefined& entity : kPredefined) {
        if (left >= entity.length && std::memcmp(text, entity.name, entity.length) == 0) {
            *code = static_cast<unsigned char>(entity.character);
            return entity.length;
        }
    }
    if (left < 4 || text[1] != '#') {
        return 0;
    }
    const bool hexadecimal = text[2] == 'x';
    std::size_t i = hexadecimal ? 3 : 2;
    const std::size_t firstDigit = i;
    std::uint32_t value = 0;
    for (; i < left && text[i] != ';'; ++i) {
        const unsigned char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10u;
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10u;
        } else {
            return 0;
        }
        value = value * (hexadecimal ? 16u : 10u) + digit;
        if (value > 0x10FFFF) {
            return 0;
        }
    }
    if (i == firstDigit || i == left || !ZELLightXmlText::IsXmlChar(value)) {
        return 0;
    }
    *code = value;
    return i + 1;
}

// The first occurrence of pattern in the left bytes at text, or null.
const unsigned char* FindSequence(const unsigned char* text, std::size_t left, const char* pattern,
                                  std::size_t length) noexcept {
    const unsigned char* end = text + left;
    while (static_cast<std::size_t>(end - text) >= length) {
        const void* first =
            std::memchr(text, pattern[0], static_cast<std::size_t>(end - text) - length + 1);
        if (first == nullptr) {
            return nullptr;
        }
        const unsigned char* at = static_cast<const unsigned char*>(first);
        if (std::memcmp(at, pattern, length) == 0) {
            return at;
        }
        text = at + 1;
    }
    return nullptr;
}

// Checks, in one quick pass over the raw text, what pugixml leaves alone, and records the line
// feeds on the way:
// - every byte must be valid UTF-8 and an XML character;
// - outside comments, CDATA sections and processing instructions, every reference must be
//   predefined or name a character XML can carry (pugixml would leave an unknown one as text,
//   and expand &#0; into a terminator);
// - a document type declaration is refused before pugixml could act on any of it.
// Only bytes below 0x20 or above 0x7F and the rare '&', '!' and '?' need a look; the pass
// skips from one of them to the next. It does not follow tags, so a "<!--" inside an attribute
// value (where XML allows no '<') would seem to start a comment; the builder refuses any '<'
// in an attribute value, which also refuses such a document. When a reference stands for '<'
// that check cannot tell the two apart, and a second, exact pass that follows tags and quotes
// refuses the '<' here instead.
class TextScanner {
public:
    // text lies in a padded buffer, or copy, when given, receives it as it is checked (the whole
    // of it when the check passes) in one.
    TextScanner(const unsigned char* text, std::size_t size, LineIndex& lines, bool asciiOnly,
                unsigned char* copy, Outcome& outcome) noexcept
        : text_(text), size_(size), lines_(lines), asciiOnly_(asciiOnly), copy_(copy),
          copied_(copy != nullptr ? 0 : size), outcome_(outcome) {}

    // Fills the outcome given at construction.
    void Scan() noexcept {
        if (ScanQuickly() && (outcome_.lessThanReference || cdataEndOutside_)) {
            ScanTags();
        }
    }

private:
    bool ScanQuickly() noexcept {
        std::size_t i = 0;
        std::size_t sectionEnd = 0; // the end of the comment, CDATA section or PI i is in
        for (;;) {
            if (i >= copied_ && copied_ < size_) {
                CopyPast(i);
            }
            const std::size_t end = copied_;
            // Read in the padded buffer: the bytes after end may be read there.
            i = ZELLightXmlText::SkipPlainBytesAndLineFeeds(copy_ != nullptr ? copy_ : text_, i,
                                                            end, lines_.Offsets());
            if (i == end) {
                if (end == size_) {
                    return true;
                }
                continue;
            }
            const unsigned char c = text_[i];
            if (c >= 0x80) {
                if (asciiOnly_) {
                    return Fail(ZELLightXmlParseResult::Malformed, i,
                                "a byte above 0x7F in a document declared US-ASCII");
                }
                outcome_.nonAscii = true;
                const std::size_t at = i;
                std::uint32_t code;
                if (!ZELUtf8::Decode(text_, size_, &i, &code) ||
                    !ZELLightXmlText::IsXmlChar(code)) {
                    return Fail(ZELLightXmlParseResult::Malformed, at,
                                "invalid UTF-8 or a character XML refuses");
                }
            } else if (c == '\n') {
                if (!lines_.Add(static_cast<std::uint32_t>(i))) {
                    return Fail(ZELLightXmlParseResult::OutOfMemory, 0, "out of memory");
                }
                ++i;
            } else if (c < 0x20 && c != '\t' && c != '\r') {
                return Fail(ZELLightXmlParseResult::Malformed, i, "control character XML refuses");
            } else if (c == '&' && i >= sectionEnd) {
                if (!CheckReference(&i)) {
                    return false;
                }
            } else if (c == ']' && i >= sectionEnd && StartsWith(text_ + i, size_ - i, "]]>")) {
                // In text XML refuses it, in an attribute value it is allowed: the exact pass
                // tells the two apart.
                cdataEndOutside_ = true;
                i += 3;
            } else if ((c == '!' || c == '?') && i >= sectionEnd && i > 0 && text_[i - 1] == '<') {
                if (!FindSectionEnd(i - 1, &sectionEnd)) {
                    return false;
                }
                ++i;
            } else {
                ++i;
            }
        }
    }

    // Copies the text up to a block beyond offset: the quick pass then reads what it checks
    // from the cache, right after the copy brought it in.
    void CopyPast(std::size_t offset) noexcept {
        constexpr std::size_t kCopyBlock = 8 * 1024;
        const std::size_t until = size_ - offset > kCopyBlock ? offset + kCopyBlock : size_;
        std::memcpy(copy_ + copied_, text_ + copied_, until - copied_);
        copied_ = until;
    }

    // Follows text, tags and quoted attribute values: a '<' inside quotes is refused, and
    // references are checked wherever they count. The characters were checked already.
    bool ScanTags() noexcept {
        enum { Text, Tag, Quoted } state = Text;
        unsigned char quote = 0;
        std::size_t i = 0;
        while (i < size_) {
            const unsigned char c = text_[i];
            if (state == Text && c == '<') {
                std::size_t sectionEnd = 0;
                if (!FindSectionEnd(i, &sectionEnd)) {
                    return false;
                }
                if (sectionEnd != 0) {
                    i = sectionEnd;
                    continue;
                }
                state = Tag;
            } else if (state == Tag && (c == '"' || c == '\'')) {
                state = Quoted;
                quote = c;
            } else if (state == Tag && c == '>') {
                state = Text;
            } else if (state == Quoted && c == quote) {
                state = Tag;
            } else if (state == Text && c == ']' && StartsWith(text_ + i, size_ - i, "]]>")) {
                return Fail(ZELLightXmlParseResult::Malformed, i, "']]>' in text");
            } else if (state == Quoted && c == '<') {
                return Fail(ZELLightXmlParseResult::Malformed, i, "'<' in an attribute value");
            } else if (state != Tag && c == '&') {
                if (!CheckReference(&i)) {
                    return false;
                }
                continue;
            }
            ++i;
        }
        return true;
    }

    // Checks the reference at *i and moves *i past it.
    bool CheckReference(std::size_t* i) noexcept {
        std::uint32_t code = 0;
        const std::size_t length = ReferenceLength(text_ + *i, size_ - *i, &code);
        if (length == 0) {
            return Fail(ZELLightXmlParseResult::Malformed, *i,
                        "reference to an undeclared entity or to a character XML refuses");
        }
        if (code == '<') {
            outcome_.lessThanReference = true;
        }
        *i += length;
        return true;
    }

    // At a '<' at start: refuses a document type declaration, and for a comment, CDATA section
    // or PI sets *end to where it ends (nothing in one counts as a reference; an unclosed one
    // reaches the end of the text and is left to pugixml). *end is left alone otherwise.
    bool FindSectionEnd(std::size_t start, std::size_t* end) noexcept {
        const unsigned char* at = text_ + start;
        const std::size_t left = size_ - start;
        const char* close;
        std::size_t open;
        if (StartsWith(at, left, "<?")) {
            if (!CheckTarget(start)) {
                return false;
            }
            close = "?>";
            open = 2;
        } else if (StartsWith(at, left, "<!--")) {
            // "--" may stand only at the end, right before '>'.
            const unsigned char* dashes = FindSequence(at + 4, left - 4, "--", 2);
            if (dashes == nullptr) {
                *end = size_;
                return true;
            }
            const std::size_t after = static_cast<std::size_t>(dashes - text_) + 2;
            if (after == size_ || text_[after] != '>') {
                return Fail(ZELLightXmlParseResult::Malformed,
                            static_cast<std::size_t>(dashes - text_), "'--' inside a comment");
            }
            *end = after + 1;
            return true;
        } else if (StartsWith(at, left, "<![CDATA[")) {
            close = "]]>";
            open = 9;
        } else if (StartsWith(at, left, "<!DOCTYPE")) {
            return Fail(ZELLightXmlParseResult::DoctypeRefused, start,
                        "document type declarations are refused");
        } else {
            return true; // a tag, or markup pugixml refuses
        }
        const std::size_t closeLength = std::strlen(close);
        const unsigned char* found = FindSequence(at + open, left - open, close, closeLength);
        *end = found != nullptr ? static_cast<std::size_t>(found - text_) + closeLength : size_;
        return true;
    }

    // The target of the processing instruction at start: "xml" in any case is reserved, and
    // only the XML declaration, checked before the scan, may use it, at the very start.
    bool CheckTarget(std::size_t start) noexcept {
        std::size_t i = start + 2;
        while (i < size_ && i - start < 6 && text_[i] != '?' && text_[i] != ' ' &&
               text_[i] != '\t' && text_[i] != '\n' && text_[i] != '\r') {
            ++i;
        }
        const std::size_t length = i - start - 2;
        if (length != 3 || (text_[start + 2] | 0x20) != 'x' || (text_[start + 3] | 0x20) != 'm' ||
            (text_[start + 4] | 0x20) != 'l') {
            return true;
        }
        if (std::memcmp(text_ + start + 2, "xml", 3) != 0) {
            return Fail(ZELLightXmlParseResult::Malformed, start,
                        "a processing instruction named xml, which is reserved");
        }
        return start == 0 || Fail(ZELLightXmlParseResult::Malformed, start,
                                  "an XML declaration that is not at the start of the document");
    }

    bool Fail(ZELLightXmlParseResult::Status status, std::size_t offset,
              const char* description) noexcept {
        return FailWith(outcome_, status, offset, description);
    }

    const unsigned char* text_;
    std::size_t size_;
    LineIndex& lines_;
    bool asciiOnly_;
    unsigned char* copy_;
    std::size_t copied_; // the bytes of the text in copy_ so far (all of them without a copy)
    bool cdataEndOutside_ = false;
    Outcome& outcome_;
};

bool IsSpace(unsigned char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The encodings the reader takes, by the names a declaration may give them (case aside).
enum class Encoding { Unnamed, Utf8, Ascii, Latin1, Utf16, Other };

Encoding EncodingNamed(const unsigned char* name, std::size_t length) noexcept {
    struct Named {
        const char* name;
        std::size_t length;
        Encoding encoding;
    };
    static const Named kNames[] = {
        {"UTF-8", 5, Encoding::Utf8},         {"UTF8", 4, Encoding::Utf8},
        {"US-ASCII", 8, Encoding::Ascii},     {"ASCII", 5, Encoding::Ascii},
        {"ISO-8859-1", 10, Encoding::Latin1}, {"ISO8859-1", 9, Encoding::Latin1},
        {"ISO_8859-1", 10, Encoding::Latin1}, {"LATIN1", 6, Encoding::Latin1},
        {"UTF-16", 6, Encoding::Utf16},       {"UTF-16LE", 8, Encoding::Utf16},
        {"UTF-16BE", 8, Encoding::Utf16},
    };
    for (const Named& named : kNames) {
        if (named.length != length) {
            continue;
        }
        std::size_t i = 0;
        while (i < length && (name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]) ==
                                 static_cast<unsigned char>(named.name[i])) {
            ++i;
        }
        if (i == length) {
            return named.encoding;
        }
    }
    return Encoding::Other;
}

// The XML declaration at the start of the text, when there is one:
//   '<?xml' S 'version' Eq ("1." digits) [S 'encoding' Eq EncName] [S 'standalone' Eq
//   ('yes' | 'no')] S? '?>', each value in single or double quotes.
class DeclarationReader {
public:
    DeclarationReader(const unsigned char* text, std::size_t size, Outcome& outcome) noexcept
        : text_(text), size_(size), outcome_(outcome) {}

    // Reads the declaration, if any; the encoding named goes to *encoding (Unnamed without one)
    // with its name in *name and *nameLength. False with the outcome filled when it is
    // malformed.
    bool Read(Encoding* encoding, const unsigned char** name, std::size_t* nameLength) noexcept {
        *encoding = Encoding::Unnamed;
        if (size_ < 6 || std::memcmp(text_, "<?xml", 5) != 0 ||
            !(IsSpace(text_[5]) || text_[5] == '?')) {
            return true;
        }
        i_ = 5;
        const unsigned char* value = nullptr;
        std::size_t length = 0;
        if (!Attribute("version", &value, &length)) {
            return outcome_.status != ZELLightXmlParseResult::Ok
                       ? false
                       : Fail("an XML declaration without a version");
        }
        bool digits = length > 2 && value[0] == '1' && value[1] == '.';
        for (std::size_t k = 2; digits && k < length; ++k) {
            digits = value[k] >= '0' && value[k] <= '9';
        }
        if (!digits) {
            return FailAt(value, "an XML version other than 1.x");
        }
        if (Attribute("encoding", &value, &length)) {
            bool valid = length != 0 && ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z');
            for (std::size_t k = 1; valid && k < length; ++k) {
                const unsigned char c = value[k];
                valid = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
            }
            if (!valid) {
                return FailAt(value, "an encoding name that XML refuses");
            }
            *encoding = EncodingNamed(value, length);
            *name = value;
            *nameLength = length;
        } else if (outcome_.status != ZELLightXmlParseResult::Ok) {
            return false;
        }
        if (Attribute("standalone", &value, &length)) {
            if (!((length == 3 && std::memcmp(value, "yes", 3) == 0) ||
                  (length == 2 && std::memcmp(value, "no", 2) == 0))) {
                return FailAt(value, "standalone other than 'yes' or 'no'");
            }
        } else if (outcome_.status != ZELLightXmlParseResult::Ok) {
            return false;
        }
        SkipSpaces();
        if (size_ - i_ < 2 || text_[i_] != '?' || text_[i_ + 1] != '>') {
            return Fail("an XML declaration that does not end with '?>' where it should");
        }
        return true;
    }

private:
    // Reads S name Eq quoted-value when the name is next; false when it is not (without a
    // fault), or when it is malformed (with the outcome filled).
    bool Attribute(const char* name, const unsigned char** value, std::size_t* length) noexcept {
        const std::size_t before = i_;
        SkipSpaces();
        const std::size_t nameLength = std::strlen(name);
        if (i_ == before || size_ - i_ < nameLength ||
            std::memcmp(text_ + i_, name, nameLength) != 0) {
            i_ = before;
            return false;
        }
        i_ += nameLength;
        SkipSpaces();
        if (i_ == size_ || text_[i_] != '=') {
            return Fail("'=' missing in the XML declaration");
        }
        ++i_;
        SkipSpaces();
        if (i_ == size_ || (text_[i_] != '"' && text_[i_] != '\'')) {
            return Fail("a value without quotes in the XML declaration");
        }
        const unsigned char quote = text_[i_++];
        const std::size_t start = i_;
        while (i_ < size_ && text_[i_] != quote && text_[i_] != '<' && text_[i_] != '>') {
            ++i_;
        }
        if (i_ == size_ || text_[i_] != quote) {
            return Fail("a value without its closing quote in the XML declaration");
        }
        *value = text_ + start;
        *length = i_ - start;
        ++i_;
        return true;
    }
    void SkipSpaces() noexcept {
        while (i_ < size_ && IsSpace(text_[i_])) {
            ++i_;
        }
    }
    bool Fail(const char* description) noexcept {
        return FailWith(outcome_, ZELLightXmlParseResult::Malformed, i_, description);
    }
    bool FailAt(const unsigned char* at, const char* description) noexcept {
        return FailWith(outcome_, ZELLightXmlParseResult::Malformed,
                        static_cast<std::size_t>(at - text_), description);
    }

    const unsigned char* text_;
    std::size_t size_;
    Outcome& outcome_;
    std::size_t i_ = 0;
};

// The UTF-8 form of the UTF-16 text (after its byte order mark) in a new padded buffer, or
// null with the outcome filled.
char* FromUtf16(const unsigned char* text, std::size_t size, bool bigEndian,
                Outcome& outcome) noexcept {
    if (size % 2 != 0) {
        FailWith(outcome, ZELLightXmlParseResult::Malformed, 0,
                 "UTF-16 text that ends inside a character");
        return nullptr;
    }
    // Every unit becomes at most three bytes, and a pair of them four.
    char* converted = ZELLightXmlTextBuffer::Allocate(size / 2 * 3 + kBufferPadding);
    if (converted == nullptr) {
        FailWith(outcome, ZELLightXmlParseResult::OutOfMemory, 0, "out of memory");
        return nullptr;
    }
    const auto unitAt = [text, bigEndian](std::size_t at) {
        return static_cast<char32_t>(bigEndian ? (text[at] << 8) | text[at + 1]
                                               : text[at] | (text[at + 1] << 8));
    };
    char* out = converted;
    for (std::size_t at = 0; at < size; at += 2) {
        char32_t c = unitAt(at);
        if (c >= 0xD800 && c <= 0xDFFF) {
            const char32_t low = at + 2 < size ? unitAt(at + 2) : 0;
            if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
                FailWith(outcome, ZELLightXmlParseResult::Malformed,
                         static_cast<std::size_t>(out - converted),
                         "a UTF-16 surrogate without its pair");
                ZELLightXmlTextBuffer::Free(converted);
                return nullptr;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        out = ZELUtf8::Encode(c, out);
    }
    outcome.offset = static_cast<std::size_t>(out - converted); // the new size
    return converted;
}

// The UTF-8 form of the Latin-1 text in a new padded buffer, or null (out of memory).
char* FromLatin1(const unsigned char* text, std::size_t size, std::size_t* convertedSize) noexcept {
    std::size_t high = 0;
    for (std::size_t i = 0; i < size; ++i) {
        high += text[i] >> 7;
    }
    char* converted = ZELLightXmlTextBuffer::Allocate(size + high + kBufferPadding);
    if (converted != nullptr) {
        char* out = converted;
        for (std::size_t i = 0; i < size; ++i) {
            out = ZELUtf8::Encode(text[i], out);
        }
        *convertedSize = static_cast<std::size_t>(out - converted);
    }
    return converted;
}

// Turns the text into UTF-8 as its byte order mark and declaration say, and sets *asciiOnly
// for a text declared US-ASCII. False with the outcome filled when the encoding is refused.
// With *source (a text not yet in the buffer), what is converted or stripped goes into the
// buffer and *source becomes null; a text left as it is stays at *source.
bool PrepareEncoding(const char** source, char** buffer, std::size_t* size, Outcome& outcome,
                     bool* asciiOnly) noexcept {
    const auto textNow = [source, buffer] {
        return reinterpret_cast<const unsigned char*>(*source != nullptr ? *source : *buffer);
    };
    const unsigned char* text = textNow();
    enum class Mark { None, Utf8, Utf16 } mark = Mark::None;
    if (*size >= 2 &&
        ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF))) {
        outcome.offset = 0;
        char* converted = FromUtf16(text + 2, *size - 2, text[0] == 0xFE, outcome);
        if (converted == nullptr) {
            return false;
        }
        ZELLightXmlTextBuffer::Free(*buffer);
        *buffer = converted;
        *source = nullptr;
        *size = outcome.offset;
        outcome.offset = 0;
        mark = Mark::Utf16;
    } else if (*size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
        std::memmove(*buffer, text + 3, *size - 3);
        *source = nullptr;
        *size -= 3;
        mark = Mark::Utf8;
    }
    text = textNow();
    Encoding encoding = Encoding::Unnamed;
    const unsigned char* name = nullptr;
    std::size_t nameLength = 0;
    if (!DeclarationReader(text, *size, outcome).Read(&encoding, &name, &nameLength)) {
        return false;
    }
    // The message names the encoding found: "the encoding NAME" and the reason.
    const auto refuse = [&](const char* reason) {
        char description[sizeof outcome.description];
        std::snprintf(description, sizeof description, "the encoding %.*s%s",
                      static_cast<int>(nameLength < 40 ? nameLength : 40),
                      reinterpret_cast<const char*>(name), reason);
        return FailWith(outcome, ZELLightXmlParseResult::Malformed,
                        static_cast<std::size_t>(name - text), description);
    };
    if (encoding == Encoding::Other) {
        return refuse(", which the reader does not read (it reads UTF-8, UTF-16 and ISO-8859-1)");
    }
    if (mark == Mark::Utf16 && encoding != Encoding::Unnamed && encoding != Encoding::Utf16) {
        return refuse(" declared over UTF-16 text");
    }
    if (mark != Mark::Utf16 && encoding == Encoding::Utf16) {
        return refuse(" declared, but the text has no UTF-16 byte order mark");
    }
    if (mark == Mark::Utf8 && encoding != Encoding::Unnamed && encoding != Encoding::Utf8) {
        return refuse(" declared, but the text starts with a UTF-8 byte order mark");
    }
    *asciiOnly = encoding == Encoding::Ascii;
    if (encoding == Encoding::Latin1) {
        std::size_t convertedSize = 0;
        char* converted = FromLatin1(text, *size, &convertedSize);
        if (converted == nullptr) {
            return FailWith(outcome, ZELLightXmlParseResult::OutOfMemory, 0, "out of memory");
        }
        ZELLightXmlTextBuffer::Free(*buffer);
        *buffer = converted;
        *source = nullptr;
        *size = convertedSize;
    }
    return true;
}

} // namespace

void LineIndex::Locate(std::size_t offset, int* line, int* column) const noexcept {
    const std::uint32_t* begin = offsets_.Data();
    const std::uint32_t* after = std::lower_bound(begin, begin + offsets_.Size(), offset);
    const std::size_t before = static_cast<std::size_t>(after - begin);
    const std::size_t lineStart = before == 0 ? 0 : begin[before - 1] + std::size_t{1};
    *line = Clamp(before + 1);
    *column = Clamp(offset - lineStart + 1);
}

Outcome ScanText(char** buffer, std::size_t* size, LineIndex& lines, const char* source) noexcept {
    Outcome outcome;
    bool asciiOnly = false;
    if (!PrepareEncoding(&source, buffer, size, outcome, &asciiOnly)) {
        return outcome;
    }
    std::memset(*buffer + *size, 0, kBufferPadding);
    unsigned char* const copy =
        source != nullptr ? reinterpret_cast<unsigned char*>(*buffer) : nullptr;
    const unsigned char* text =
        reinterpret_cast<const unsigned char*>(source != nullptr ? source : *buffer);
    TextScanner(text, *size, lines, asciiOnly, copy, outcome).Scan();
    if (outcome.status != ZELLightXmlParseResult::Ok) {
        return outcome;
    }
    // A document ends with the root's end tag, a comment or a processing instruction, and
    // white space: pugixml would drop a last character that is not one of these unseen.
    std::size_t last = *size;
    while (last > 0 && IsSpace(text[last - 1])) {
        --last;
    }
    if (last > 0 && text[last - 1] != '>') {
        FailWith(outcome, ZELLightXmlParseResult::Malformed, last - 1,
                 "text after the root element");
    }
    return outcome;
}

} // namespace ZELLightXmlScan
