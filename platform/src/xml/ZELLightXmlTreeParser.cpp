#include "xml/ZELLightXmlTreeParser.h"

#include "string/ZELBitScan.h"
#include "string/ZELUtf8.h"
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlParse.h"
#include "xml/ZELLightXmlScan.h"
#include "xml/ZELLightXmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#define ZEL_XML_SSE2 1
#include <emmintrin.h>
#endif

// Fills the nodes of a parse directly (friend of the node and of the string): nothing in a
// freshly parsed tree needs the checks and copies of the public operations.
class ZELLightXmlParsedNodes {
public:
    // A new node in the arena below parent (null for a root), named by the nameLength bytes at
    // name (0 for no name), or null when memory cannot be had.
    static ZELLightXmlNode* Make(ZELLightXmlArena* arena, ZELLightXmlNode* parent, const char* name,
                                 std::size_t nameLength, int line) noexcept {
        void* place = arena->Allocate(sizeof(ZELLightXmlNode));
        if (place == nullptr) {
            return nullptr;
        }
        // The strings are made as views right away: the empty string's own constructor is a
        // call, and each node would pay two.
        struct Texts {
            const char* name;
            std::size_t nameLength;
            ZELUnicodeString Name() const noexcept {
                return nameLength != 0 ? View(name, nameLength) : Empty();
            }
            ZELUnicodeString Empty() const noexcept { return View(kNoText, 0); }
        };
        return new (place) ZELLightXmlNode(parent, arena, Texts{name, nameLength}, line);
    }
    // A view of the length bytes at text (at most kMaxByteCount, followed by a zero).
    static ZELUnicodeString View(const char* text, std::size_t length) noexcept {
        return ZELUnicodeString(ZELUnicodeString::BorrowedText{}, text,
                                static_cast<std::uint32_t>(length));
    }
    // The text of empty views.
    static constexpr char kNoText[1] = {'\0'};
    // The name and value of a new node, still empty (they own nothing).
    static ZELUnicodeString& ValueOf(ZELLightXmlNode* node) noexcept { return node->value_; }
    static void SetAttributes(ZELLightXmlNode* node, ZELLightXmlAttribute* attributes,
                              std::size_t count) noexcept {
        node->attributes_ = attributes;
        node->attributeCount_ = static_cast<std::uint32_t>(count);
    }
    static void SetChildren(ZELLightXmlNode* node, ZELLightXmlNode** children,
                            std::size_t count) noexcept {
        node->children_ = children;
        node->childCount_ = static_cast<std::uint32_t>(count);
    }
    // Makes root the handle of top, taking over top's one reference (the parse's): a handle
    // made and assigned would count it up and down again, each an atomic operation.
    static void Adopt(ZELLightXmlElement& root, ZELLightXmlNode* top) noexcept {
        ZELLightXmlNode* const old = root.node_;
        root.node_ = top;
        if (old != nullptr) {
            old->Release();
        }
    }
};

namespace {

using ZELLightXmlParse::FirstMarkedByte;
using ZELLightXmlParse::HasDuplicateNames;
using ZELLightXmlParse::IsWhitespace;
using ZELLightXmlParse::NameView;
using ZELLightXmlParse::TextLength;
using ZELLightXmlScan::LineIndex;
using ZELLightXmlScan::Outcome;
using Status = ZELLightXmlParseResult::Status;

// What a byte is to the parser.
enum : unsigned char {
    kSpace = 1,     // space, tab, line feed, carriage return
    kNameByte = 2,  // letters, digits, '_', ':', '-', '.', and every byte above 0x7F
    kNameStart = 4, // the same less digits, '-' and '.'
    kValueStop = 8, // ends a plain stretch of an attribute value: zero, quotes, '&', '<', tab,
                    // line feed, carriage return
};

struct ByteTable {
    unsigned char kinds[256];
    constexpr ByteTable() : kinds() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool start = letter || c == '_' || c == ':' || c >= 0x80;
            const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            const bool valueStop = c == 0 || c == '"' || c == '\'' || c == '&' || c == '<' ||
                                   c == '\t' || c == '\n' || c == '\r';
            kinds[c] =
                static_cast<unsigned char>((space ? kSpace : 0) | (name ? kNameByte : 0) |
                                           (start ? kNameStart : 0) | (valueStop ? kValueStop : 0));
        }
    }
};

constexpr ByteTable kBytes;

inline bool Is(char c, unsigned char kind) noexcept {
    return (kBytes.kinds[static_cast<unsigned char>(c)] & kind) != 0;
}

inline char* SkipSpaces(char* s) noexcept {
    while (Is(*s, kSpace)) {
        ++s;
    }
    return s;
}

// The first byte at or after s that cannot stand in a name (four at a time: names are short,
// and the loop's own steps would cost as much as the tests).
inline char* SkipName(char* s) noexcept {
    for (;; s += 4) {
        if (!Is(s[0], kNameByte)) {
            return s;
        }
        if (!Is(s[1], kNameByte)) {
            return s + 1;
        }
        if (!Is(s[2], kNameByte)) {
            return s + 2;
        }
        if (!Is(s[3], kNameByte)) {
            return s + 3;
        }
    }
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The bytes of the eight-byte word equal to c, marked as FirstMarkedByte reads them.
inline std::uint64_t Marks(std::uint64_t word, unsigned char c) noexcept {
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

inline std::uint64_t WordAt(const char* s) noexcept {
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return word;
}

// The first byte at or after s that a text cannot simply keep: the zero at the end, '<', '&'
// or a carriage return. The text is zero-terminated and padded, so the words read stay in it.
inline char* SkipPlainText(char* s) noexcept {
#if defined(ZEL_XML_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const auto marksAt = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, lessThan)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(bytes, carriageReturn)));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    // Two blocks a step, for long texts; the second is read only when the first holds no zero,
    // so it ends within the padding.
    for (;; s += 32) {
        const unsigned first = marksAt(s);
        if (first != 0) {
            return s + ZELBitScan::Lowest(first);
        }
        const unsigned second = marksAt(s + 16);
        if (second != 0) {
            return s + 16 + ZELBitScan::Lowest(second);
        }
    }
#endif
    for (;;) {
        const std::uint64_t word = WordAt(s);
        const std::uint64_t found =
            Marks(word, 0) | Marks(word, '<') | Marks(word, '&') | Marks(word, '\r');
        if (found != 0) {
            return s + FirstMarkedByte(found);
        }
        s += 8;
    }
}

// The same for an attribute value: the zero, either quote, '&', '<' and the whitespace that
// becomes a space. Values are short: a byte at a time, four to a step, beats words and vectors
// here.
inline char* SkipPlainValue(char* s) noexcept {
    for (;; s += 4) {
        if (Is(s[0], kValueStop)) {
            return s;
        }
        if (Is(s[1], kValueStop)) {
            return s + 1;
        }
        if (Is(s[2], kValueStop)) {
            return s + 2;
        }
        if (Is(s[3], kValueStop)) {
            return s + 3;
        }
    }
}

// True when the length bytes at a and b are the same: names are short, and a call to memcmp
// costs more than comparing them here. Both lie in the padded text, so the last word read whole
// stays in it; the bytes beyond length are masked off.
inline bool SameBytes(const char* a, const char* b, std::size_t length) noexcept {
    std::size_t i = 0;
    for (; length - i >= 8; i += 8) {
        if (WordAt(a + i) != WordAt(b + i)) {
            return false;
        }
    }
    const std::uint64_t kept = (std::uint64_t{1} << (8 * (length - i))) - 1;
    return ((WordAt(a + i) ^ WordAt(b + i)) & kept) == 0;
}

// Moves the bytes from run to s down to out (where the text decoded so far ends); returns the
// new end.
inline char* Keep(char* out, const char* run, const char* s) noexcept {
    const std::size_t length = static_cast<std::size_t>(s - run);
    if (out != run) {
        std::memmove(out, run, length);
    }
    return out + length;
}

// Where a decoded reference leaves the reading and the writing of a text; beyond is true for a
// character reference above U+10FFFF, which is kept as it is written.
struct Decoded {
    char* next;
    char* out;
    bool beyond = false;
};

// The largest code point a character reference may name.
constexpr std::uint32_t kLargestCodePoint = 0x10FFFF;

// The value of c as a digit of a character reference, hexadecimal or decimal; -1 for none.
int ReferenceDigit(char c, bool hex) noexcept {
    if (static_cast<unsigned>(c - '0') <= 9) {
        return c - '0';
    }
    const auto letter = static_cast<unsigned>((c | ' ') - 'a');
    return hex && letter <= 5 ? static_cast<int>(letter) + 10 : -1;
}

// Decodes the reference at s (a '&') to out and returns where reading goes on. What is not a
// complete reference stays as it is, up to the byte that showed it, which is read again: the
// scan lets only known references through, but it does not follow tags, and what it took for a
// comment may be read as text here. A character reference above U+10FFFF is kept as it is,
// and marked beyond.
Decoded DecodeReference(char* s, char* out) noexcept {
    char* at = s + 1;
    const auto literal = [out, s](char* end) { return Decoded{end, Keep(out, s, end)}; };
    const auto decoded = [out](char c, char* end) {
        *out = c;
        return Decoded{end, out + 1};
    };
    switch (*at) {
    case '#': {
        const bool hex = at[1] == 'x';
        at += hex ? 2 : 1;
        if (*at == ';') {
            return literal(at);
        }
        std::uint32_t code = 0;
        for (;; ++at) {
            const int digit = ReferenceDigit(*at, hex);
            if (digit < 0) {
                if (*at == ';') {
                    break;
                }
                return literal(at);
            }
            // Held at one past the largest, so that no run of digits wraps it round.
            code = std::min<std::uint32_t>(
                (hex ? 16 : 10) * code + static_cast<std::uint32_t>(digit), kLargestCodePoint + 1);
        }
        if (code > kLargestCodePoint) {
            Decoded kept = literal(at + 1);
            kept.beyond = true;
            return kept;
        }
        return Decoded{at + 1, ZELUtf8::Encode(code, out)};
    }
    case 'a':
        ++at;
        if (*at == 'm') {
            if (*++at == 'p' && *++at == ';') {
                return decoded('&', at + 1);
            }
        } else if (*at == 'p') {
            if (*++at == 'o' && *++at == 's' && *++at == ';') {
                return decoded('\'', at + 1);
            }
        }
        break;
    case 'g':
        if (*++at == 't' && *++at == ';') {
            return decoded('>', at + 1);
        }
        break;
    case 'l':
        if (*++at == 't' && *++at == ';') {
            return decoded('<', at + 1);
        }
        break;
    case 'q':
        if (*++at == 'u' && *++at == 'o' && *++at == 't' && *++at == ';') {
            return decoded('"', at + 1);
        }
        break;
    default:
        break;
    }
    return literal(at);
}

// Parses the checked text in place, in one pass, into nodes made in the arena.
//
// The last byte of the text counts as the end (whatever it was: a '>' or whitespace, as the
// scan leaves it). One fault is reported, chosen in this order whatever its place in the text:
// 1. a fault of the markup (the parse stops at it);
// 2. text or a second element outside the root element, the first in document order;
// 3. no root element;
// 4. what the nodes refuse (names beyond ASCII, a '<' in a value, an attribute given twice,
//    texts too long), the first in document order;
// 5. a character reference above U+10FFFF, the first in document order (the scan refuses those
//    it sees; this catches one in a stretch it took for a comment).
//
// An element whose content is being read.
struct Open {
    ZELLightXmlNode* node;
    const char* name; // zero-terminated in the text
    std::size_t nameLength;
    std::size_t firstChild; // its first child on the stack of children
    std::size_t firstPiece; // its first text piece on the stack of pieces
    std::size_t runStart;   // the first piece of the run going on
    bool runHasContent;     // whether the run going on is more than whitespace
};
// A non-empty piece of an element's text: the text between two tags, or a CDATA section.
// A run is the pieces between two child elements; beside child elements a run of mere
// whitespace is layout and is left out. Whitespace between tags is decoded only when kept.
struct Piece {
    char* text;
    std::size_t length;
    bool raw; // whitespace as written: a carriage return in it is still to turn into LF
};
struct PendingAttribute {
    const char* name;
    const char* value;
    std::size_t nameLength;
    std::size_t valueLength;
};

// The stacks of a parse and its line index, kept by each thread from one document to the next:
// a small document would otherwise cost more in their allocations than in its parse.
struct ParseWorkspace : ZELLightXmlThreadObject {
    LineIndex lines;
    ZELLightXmlArray<Open> open;
    ZELLightXmlArray<ZELLightXmlNode*> children;
    ZELLightXmlArray<Piece> pieces;
    ZELLightXmlArray<PendingAttribute> pending;

    // Empties the stacks, giving back the memory of any that a large document grew.
    void Settle() noexcept {
        constexpr std::size_t kKeptBytes = 256 * 1024;
        open.Clear(kKeptBytes);
        children.Clear(kKeptBytes);
        pieces.Clear(kKeptBytes);
        pending.Clear(kKeptBytes);
        lines.Clear(kKeptBytes);
    }
};

// The calling thread's workspace, made on first use; null when it cannot be had.
ParseWorkspace* ThreadWorkspace() noexcept {
    static ZELLightXmlThreadSlot slot;
    auto* workspace = static_cast<ParseWorkspace*>(slot.Get());
    if (workspace == nullptr) {
        workspace = new (std::nothrow) ParseWorkspace;
        if (workspace != nullptr && !slot.Set(workspace)) {
            delete workspace;
            workspace = nullptr;
        }
    }
    return workspace;
}

// Open elements are kept on a stack on the heap, so that depth costs no call stack; the children
// made below an open element and its text pieces wait on two more, and move into arrays of the
// exact size when it closes.
class TreeParser {
public:
    TreeParser(ZELLightXmlArena* arena, char* text, std::size_t size, ParseWorkspace& workspace,
               const Outcome& scanned) noexcept
        : arena_(arena), text_(text), size_(size), lines_(workspace.lines),
          checkNames_(scanned.nonAscii), checkLessThan_(!scanned.lessThanReference),
          open_(workspace.open), children_(workspace.children), pieces_(workspace.pieces),
          pending_(workspace.pending) {}

    // Parses the text. Returns the root node, or null with ReportFault filling the result.
    ZELLightXmlNode* Parse() noexcept;
    void ReportFault(ZELLightXmlParseResult& result) const noexcept;
    std::size_t NodeCount() const noexcept { return nodeCount_; }

private:
    struct Fault {
        Status status = ZELLightXmlParseResult::Ok;
        const char* at = nullptr;
        const char* description = "";
    };
    char* Tag(char* s) noexcept;
    char* StartTag(char* s) noexcept;
    char* Attributes(char* s) noexcept;
    char* Value(char* s, char quote, PendingAttribute& attribute) noexcept;
    char* EndTag(char* s) noexcept;
    char* Text(char* s) noexcept;
    char* Exclamation(char* s) noexcept;
    char* CData(char* s) noexcept;
    char* Question(char* s) noexcept;
    char* DoctypeGroup(char* s) noexcept;
    char* DoctypeIgnore(char* s) noexcept;
    char* DoctypePrimitive(char* s) noexcept;

    bool Enter(char* name, std::size_t nameLength) noexcept;
    // Gives the node the pending attributes; alike tells whether two of their names may be the
    // same, which is then looked into.
    bool FillAttributes(ZELLightXmlNode* node, bool alike) noexcept;
    // Closes the element opened last: here for the usual one, without children and with at most
    // one piece of text.
    bool Leave() noexcept {
        const Open& top = open_.Top();
        const std::size_t pieces = pieces_.Size() - top.firstPiece;
        if (children_.Size() != top.firstChild || pieces > 1) {
            return LeaveParent();
        }
        if (pieces == 1) {
            Piece& piece = pieces_.Top();
            NormalizeLineEnds(piece);
            Borrow(ZELLightXmlParsedNodes::ValueOf(top.node), piece.text, piece.length);
            pieces_.Pop();
        }
        open_.Pop();
        return true;
    }
    bool LeaveParent() noexcept;
    bool AddPiece(char* text, std::size_t length, bool isContent, bool raw) noexcept {
        if (length == 0) {
            return true;
        }
        Open& open = open_.Top();
        open.runHasContent = open.runHasContent || isContent;
        Piece* piece = pieces_.Append();
        if (piece == nullptr) {
            return false;
        }
        piece->text = text;
        piece->length = length;
        piece->raw = raw;
        return true;
    }
    static void NormalizeLineEnds(Piece& piece) noexcept;
    void Borrow(ZELUnicodeString& target, const char* text, std::size_t length) noexcept;

    // True when the byte at s is end or, being the last byte of the text, was end.
    bool EndsWith(char c, char end) const noexcept { return c == end || (c == 0 && last_ == end); }

    // A fault of the markup: the parse stops.
    char* Fail(const char* at, const char* description) noexcept {
        markupFault_ = Fault{ZELLightXmlParseResult::Malformed, at, description};
        return nullptr;
    }
    // A '<' that the last byte alone follows, at s.
    char* FailAtEnd(const char* s) noexcept {
        return Fail(s, last_ == '?' ? "a processing instruction that is not closed"
                                    : "a '<' that starts no markup");
    }
    char* FailMemory() noexcept {
        markupFault_ = Fault{ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory"};
        return nullptr;
    }
    // Faults found on the way, which count only when the markup is sound; the first of each kind
    // counts. Text or an element outside the root:
    void NoteOutsideRoot(const char* at, const char* description) noexcept {
        if (outsideRootFault_.status == ZELLightXmlParseResult::Ok) {
            outsideRootFault_ = Fault{ZELLightXmlParseResult::Malformed, at, description};
        }
    }
    // What a node refuses:
    void NoteNodeFault(Status status, const char* at, const char* description) noexcept {
        if (nodeFault_.status == ZELLightXmlParseResult::Ok) {
            nodeFault_ = Fault{status, at, description};
        }
    }
    void NoteBeyondReference(const char* at) noexcept {
        if (beyondFault_.status == ZELLightXmlParseResult::Ok) {
            beyondFault_ = Fault{ZELLightXmlParseResult::Malformed, at,
                                 "a character reference above U+10FFFF"};
        }
    }
    void TooLong() noexcept {
        NoteNodeFault(ZELLightXmlParseResult::TooLarge, nullptr, "a text longer than 2 GiB");
    }

    ZELLightXmlArena* arena_;
    char* text_;
    std::size_t size_;
    LineIndex& lines_;
    bool checkNames_;
    bool checkLessThan_;
    char last_ = 0; // the last byte of the text, which the parse reads as a zero
    ZELLightXmlNode* root_ = nullptr;
    ZELLightXmlArray<Open>& open_;
    ZELLightXmlArray<ZELLightXmlNode*>& children_;
    ZELLightXmlArray<Piece>& pieces_;
    ZELLightXmlArray<PendingAttribute>& pending_;
    std::size_t nodeCount_ = 0;
    Fault markupFault_;
    Fault outsideRootFault_;
    Fault nodeFault_;
    Fault beyondFault_;
};

ZELLightXmlNode* TreeParser::Parse() noexcept {
    if (size_ == 0) {
        return nullptr;
    }
    char* s = text_;
    // The scan took away one byte order mark; a second one is not text either.
    if (s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF' && size_ > 3) {
        s += 3;
    }
    last_ = text_[size_ - 1];
    text_[size_ - 1] = 0;
    while (*s != 0) {
        if (*s == '<') {
            ++s;
        } else {
            s = Text(s);
            if (s == nullptr) {
                return nullptr;
            }
            if (*s == 0) {
                break;
            }
        }
        s = Tag(s);
        if (s == nullptr) {
            return nullptr;
        }
    }
    if (!open_.Empty()) {
        Fail(s, "an element that is not closed");
        return nullptr;
    }
    if (outsideRootFault_.status != ZELLightXmlParseResult::Ok || root_ == nullptr ||
        nodeFault_.status != ZELLightXmlParseResult::Ok ||
        beyondFault_.status != ZELLightXmlParseResult::Ok) {
        return nullptr;
    }
    return root_;
}

void TreeParser::ReportFault(ZELLightXmlParseResult& result) const noexcept {
    Fault fault = markupFault_;
    if (fault.status == ZELLightXmlParseResult::Ok) {
        fault = outsideRootFault_;
    }
    if (fault.status == ZELLightXmlParseResult::Ok && root_ == nullptr) {
        fault = Fault{ZELLightXmlParseResult::NoRootElement, nullptr, "no root element"};
    }
    if (fault.status == ZELLightXmlParseResult::Ok) {
        fault = nodeFault_;
    }
    if (fault.status == ZELLightXmlParseResult::Ok) {
        fault = beyondFault_;
    }
    ZELLightXmlParse::SetResult(&result, fault.status, fault.description);
    if (fault.status == ZELLightXmlParseResult::Malformed && fault.at != nullptr) {
        lines_.Locate(static_cast<std::size_t>(fault.at - text_), &result.line, &result.column);
    }
}

char* TreeParser::Tag(char* s) noexcept {
    if (Is(*s, kNameStart)) {
        return StartTag(s);
    }
    switch (*s) {
    case '/':
        return EndTag(s + 1);
    case '?':
        return Question(s);
    case '!':
        return Exclamation(s);
    default:
        return *s == 0 ? FailAtEnd(s) : Fail(s, "a '<' that starts no markup");
    }
}

char* TreeParser::StartTag(char* s) noexcept {
    char* name = s;
    s = SkipName(s);
    const char after = *s;
    *s++ = 0;
    if (!Enter(name, static_cast<std::size_t>(s - 1 - name))) {
        return FailMemory();
    }
    if (after == '>') {
        return s;
    }
    if (Is(after, kSpace)) {
        return Attributes(s);
    }
    if (after == '/') {
        if (!EndsWith(*s, '>')) {
            return Fail(s, "a '/' in a start tag not followed by '>'");
        }
        return Leave() ? s + (*s == '>') : FailMemory();
    }
    if (after == 0) {
        // The name reaches the last byte: the element stays open.
        --s;
        return last_ == '>' ? s : Fail(s, "a start tag that is not closed");
    }
    return Fail(s, "a character that cannot follow an element name");
}

char* TreeParser::Attributes(char* s) noexcept {
    pending_.Truncate(0);
    ZELLightXmlNode* node = open_.Top().node;
    // One bit per name, placed by its length and outer bytes: names whose bits differ are not
    // the same, so the pairs are compared only when two bits meet.
    std::uint64_t seen = 0;
    bool alike = false;
    for (;;) {
        s = SkipSpaces(s);
        if (Is(*s, kNameStart)) {
            // Filled in place: one built aside and copied in would be read back before its
            // bytes have settled, which stalls.
            PendingAttribute* attribute = pending_.Append();
            if (attribute == nullptr) {
                return FailMemory();
            }
            // The name's measures stay at hand in locals: read back through the record, they
            // would wait for its stores.
            char* const name = s;
            const unsigned char first = static_cast<unsigned char>(*name);
            s = SkipName(s);
            const std::size_t nameLength = static_cast<std::size_t>(s - name);
            attribute->name = name;
            attribute->nameLength = nameLength;
            const std::uint64_t bit = std::uint64_t{1}
                                      << ((first + 3u * static_cast<unsigned char>(s[-1]) +
                                           5u * nameLength) &
                                          63u);
            alike = alike || (seen & bit) != 0;
            seen |= bit;
            char after = *s;
            *s++ = 0;
            if (Is(after, kSpace)) {
                s = SkipSpaces(s);
                after = *s++;
            }
            if (after != '=') {
                return Fail(s, "an attribute name not followed by '='");
            }
            s = SkipSpaces(s);
            if (*s != '"' && *s != '\'') {
                return Fail(s, "an attribute value without quotes");
            }
            const char quote = *s++;
            s = Value(s, quote, *attribute);
            if (s == nullptr) {
                return nullptr;
            }
            if (Is(*s, kNameStart)) {
                return Fail(s, "no space between two attributes");
            }
            continue;
        }
        if (*s == '/') {
            ++s;
            if (*s != '>' && !(*s == 0 && last_ == '>')) {
                return Fail(s, "a '/' in a start tag not followed by '>'");
            }
            if (!FillAttributes(node, alike) || !Leave()) {
                return FailMemory();
            }
            return s + (*s == '>');
        }
        if (*s == '>' || (*s == 0 && last_ == '>')) {
            if (!FillAttributes(node, alike)) {
                return FailMemory();
            }
            return s + (*s == '>');
        }
        return Fail(s, "a character that does not belong in a start tag");
    }
}

char* TreeParser::Value(char* s, char quote, PendingAttribute& attribute) noexcept {
    char* const value = s;
    char* out = s;
    char* lessThan = nullptr;
    bool referenced = false;
    for (;;) {
        char* run = s;
        s = SkipPlainValue(s);
        out = Keep(out, run, s);
        const char c = *s;
        if (c == quote) {
            break;
        }
        if (c == '\r') {
            *out++ = ' ';
            s += s[1] == '\n' ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            *out++ = ' ';
            ++s;
        } else if (c == '&') {
            const Decoded decoded = DecodeReference(s, out);
            if (decoded.beyond) {
                NoteBeyondReference(s);
            }
            s = decoded.next;
            out = decoded.out;
            referenced = true;
        } else if (c == 0) {
            return Fail(value, "an attribute value that is not closed");
        } else {
            // The other quote, or a '<'.
            if (c == '<' && lessThan == nullptr) {
                lessThan = out;
            }
            *out++ = c;
            ++s;
        }
    }
    *out = 0;
    attribute.value = value;
    attribute.valueLength = static_cast<std::size_t>(out - value);
    if (referenced) {
        // A reference may stand for '<', or for a zero, which ends the value.
        attribute.valueLength = TextLength(value);
        const void* found = std::memchr(value, '<', attribute.valueLength);
        lessThan = static_cast<char*>(const_cast<void*>(found));
    }
    // The checks of the attribute, in the order their faults are reported. Nearly every
    // attribute passes them all, which one test tells first.
    if (checkNames_ || lessThan != nullptr ||
        (attribute.nameLength | attribute.valueLength) > ZELUnicodeString::kMaxByteCount) {
        if (checkNames_ && !ZELLightXmlText::IsName(attribute.name, attribute.nameLength)) {
            NoteNodeFault(ZELLightXmlParseResult::Malformed, attribute.name,
                          "attribute name that XML refuses");
        }
        if (attribute.nameLength > ZELUnicodeString::kMaxByteCount) {
            TooLong();
        }
        if (checkLessThan_ && lessThan != nullptr && lessThan < value + attribute.valueLength) {
            NoteNodeFault(ZELLightXmlParseResult::Malformed, lessThan, "'<' in an attribute value");
        }
        if (attribute.valueLength > ZELUnicodeString::kMaxByteCount) {
            TooLong();
        }
    }
    return s + 1;
}

char* TreeParser::EndTag(char* s) noexcept {
    char* const mark = s;
    if (open_.Empty()) {
        return Fail(mark, "an end tag without its start tag");
    }
    const Open& open = open_.Top();
    const std::size_t length = open.nameLength;
    if (static_cast<std::size_t>(text_ + size_ - s) > length && SameBytes(s, open.name, length) &&
        !Is(s[length], kNameByte)) {
        s += length;
    } else {
        const char* name = open.name;
        while (Is(*s, kNameByte)) {
            if (*s++ != *name++) {
                return Fail(mark, "an end tag that does not match its start tag");
            }
        }
        if (*name != 0) {
            return *s == 0 && name[0] == last_ && name[1] == 0
                       ? Fail(s, "an end tag that is not closed")
                       : Fail(mark, "an end tag that does not match its start tag");
        }
    }
    if (!Leave()) {
        return FailMemory();
    }
    s = SkipSpaces(s);
    if (*s == 0) {
        return last_ == '>' ? s : Fail(s, "an end tag that is not closed");
    }
    if (*s != '>') {
        return Fail(s, "a character that does not belong in an end tag");
    }
    return s + 1;
}

char* TreeParser::Text(char* s) noexcept {
    char* const start = s;
    s = SkipSpaces(s);
    if (*s == '<' || *s == 0) {
        // Whitespace: layout, unless the run it is in turns out to be more, or it is the text of
        // an element without children. Between two child elements, or before the end tag of
        // an element with some, it is known at once to be layout.
        const bool layout =
            !open_.Empty() && !open_.Top().runHasContent && *s == '<' &&
            (Is(s[1], kNameStart) || (s[1] == '/' && children_.Size() != open_.Top().firstChild));
        if (layout) {
            return s + 1;
        }
        if (*s == '<' && s[1] == 0) {
            // Passed over, the whitespace leaves the '<' to be read as a tag, which the last
            // byte alone cannot make (see Tag).
            return FailAtEnd(s + 1);
        }
        if (!open_.Empty() && !AddPiece(start, static_cast<std::size_t>(s - start), false, true)) {
            return FailMemory();
        }
        return *s == '<' ? s + 1 : s;
    }
    // Leading whitespace without a carriage return stays as it is.
    char* out = s;
    if (std::memchr(start, '\r', static_cast<std::size_t>(s - start)) != nullptr) {
        out = start;
        s = start;
    }
    bool referenced = false;
    for (;;) {
        char* run = s;
        s = SkipPlainText(s);
        out = Keep(out, run, s);
        const char c = *s;
        if (c == '<' || c == 0) {
            break;
        }
        if (c == '\r') {
            *out++ = '\n';
            s += s[1] == '\n' ? 2 : 1;
        } else {
            const Decoded decoded = DecodeReference(s, out);
            if (decoded.beyond) {
                NoteBeyondReference(s);
            }
            s = decoded.next;
            out = decoded.out;
            referenced = true;
        }
    }
    char* const next = *s == '<' ? s + 1 : s;
    *out = 0; // over the '<' when nothing was decoded
    // A reference may stand for whitespace, or for a zero, which ends the text.
    const std::size_t length =
        referenced ? TextLength(start) : static_cast<std::size_t>(out - start);
    const bool isContent = !referenced || !IsWhitespace(start, length);
    if (open_.Empty()) {
        if (isContent) {
            NoteOutsideRoot(start, "text outside the root element");
        }
        return next;
    }
    return AddPiece(start, length, isContent, false) ? next : FailMemory();
}

char* TreeParser::Exclamation(char* s) noexcept {
    ++s;
    if (*s == '-') {
        ++s;
        if (*s != '-') {
            return Fail(s, "a '<!-' that starts no comment");
        }
        ++s;
        while (*s != 0 && !(s[0] == '-' && s[1] == '-' && EndsWith(s[2], '>'))) {
            ++s;
        }
        if (*s == 0) {
            return Fail(s, "a comment that is not closed");
        }
        return s + (s[2] == '>' ? 3 : 2);
    }
    if (*s == '[') {
        if (*++s == 'C' && *++s == 'D' && *++s == 'A' && *++s == 'T' && *++s == 'A' &&
            *++s == '[') {
            return CData(s + 1);
        }
        return Fail(s, "a '<![' that starts no CDATA section");
    }
    if (s[0] == 'D' && s[1] == 'O' && s[2] == 'C' && s[3] == 'T' && s[4] == 'Y' && s[5] == 'P' &&
        EndsWith(s[6], 'E')) {
        // Only where the scan took something else for a comment: read past it whole, so that
        // the fault reported is the one after it.
        s -= 2;
        if (!open_.Empty()) {
            return Fail(s, "a document type declaration inside an element");
        }
        s = DoctypeGroup(s);
        if (s != nullptr && *s != 0) {
            *s++ = 0;
        }
        return s;
    }
    if (*s == 0 && last_ == '-') {
        return Fail(s, "a comment that is not closed");
    }
    if (*s == 0 && last_ == '[') {
        return Fail(s, "a CDATA section that is not closed");
    }
    return Fail(s, "a '<!' that starts no markup");
}

char* TreeParser::CData(char* s) noexcept {
    char* const value = s;
    char* out = s;
    for (;;) {
        const char c = *s;
        if (c == '\r') {
            *out++ = '\n';
            s += s[1] == '\n' ? 2 : 1;
        } else if (c == ']' && s[1] == ']' && EndsWith(s[2], '>')) {
            break;
        } else if (c == 0) {
            return Fail(value, "a CDATA section that is not closed");
        } else {
            *out++ = c;
            ++s;
        }
    }
    *out = 0;
    // s is at the first ']' of the end, whose '>' may be the last byte, read as a zero.
    char* const next = s + (s[2] == '>' ? 3 : 2);
    const std::size_t length = static_cast<std::size_t>(out - value);
    if (open_.Empty()) {
        NoteOutsideRoot(value, "text outside the root element");
        return next;
    }
    return AddPiece(value, length, !IsWhitespace(value, length), false) ? next : FailMemory();
}

char* TreeParser::Question(char* s) noexcept {
    ++s;
    if (!Is(*s, kNameStart)) {
        return Fail(s, "a processing instruction without a target");
    }
    while (Is(*s, kNameByte)) {
        ++s;
    }
    // From one '?' to the next: the only zero ahead is the end of the text, where the parse
    // has written none yet.
    for (;; ++s) {
        char* const mark = std::strchr(s, '?');
        s = mark != nullptr ? mark : s + std::strlen(s);
        if (*s == 0 || EndsWith(s[1], '>')) {
            break;
        }
    }
    if (*s == 0) {
        return Fail(s, "a processing instruction that is not closed");
    }
    return s + (s[1] == '>' ? 2 : 1);
}

// A document type declaration is refused by the scan; these read past one that the scan could
// not see (behind what it took for a comment), following its groups, quotes, comments and
// processing instructions, so that the fault reported is the first one after it.
char* TreeParser::DoctypeGroup(char* s) noexcept {
    std::size_t depth = 0;
    s += 2;
    while (*s != 0) {
        if (s[0] == '<' && s[1] == '!' && s[2] != '-') {
            if (s[2] == '[') {
                s = DoctypeIgnore(s);
                if (s == nullptr) {
                    return nullptr;
                }
            } else {
                s += 2;
                ++depth;
            }
        } else if (s[0] == '<' || s[0] == '"' || s[0] == '\'') {
            s = DoctypePrimitive(s);
            if (s == nullptr) {
                return nullptr;
            }
        } else if (*s == '>') {
            if (depth == 0) {
                return s;
            }
            --depth;
            ++s;
        } else {
            ++s;
        }
    }
    if (depth != 0 || last_ != '>') {
        return Fail(s, "a document type declaration that is not closed");
    }
    return s;
}

char* TreeParser::DoctypeIgnore(char* s) noexcept {
    std::size_t depth = 0;
    s += 3;
    while (*s != 0) {
        if (s[0] == '<' && s[1] == '!' && s[2] == '[') {
            s += 3;
            ++depth;
        } else if (s[0] == ']' && s[1] == ']' && s[2] == '>') {
            s += 3;
            if (depth == 0) {
                return s;
            }
            --depth;
        } else {
            ++s;
        }
    }
    return Fail(s, "a document type declaration that is not closed");
}

char* TreeParser::DoctypePrimitive(char* s) noexcept {
    const auto skipTo = [](char* at, const char* end, std::size_t length) {
        while (*at != 0 && std::memcmp(at, end, length) != 0) {
            ++at;
        }
        return at;
    };
    if (*s == '"' || *s == '\'') {
        const char quote = *s++;
        while (*s != 0 && *s != quote) {
            ++s;
        }
        return *s != 0 ? s + 1 : Fail(s, "a document type declaration that is not closed");
    }
    if (s[0] == '<' && s[1] == '?') {
        s = skipTo(s + 2, "?>", 2);
        return *s != 0 ? s + 2 : Fail(s, "a document type declaration that is not closed");
    }
    if (s[0] == '<' && s[1] == '!' && s[2] == '-' && s[3] == '-') {
        s = skipTo(s + 4, "-->", 3);
        return *s != 0 ? s + 3 : Fail(s, "a document type declaration that is not closed");
    }
    return Fail(s, "markup that a document type declaration cannot hold");
}

bool TreeParser::Enter(char* name, std::size_t nameLength) noexcept {
    if (checkNames_ && !ZELLightXmlText::IsName(name, nameLength)) {
        NoteNodeFault(ZELLightXmlParseResult::Malformed, name, "element name that XML refuses");
    }
    const bool nameFits = nameLength <= ZELUnicodeString::kMaxByteCount;
    ZELLightXmlNode* node = ZELLightXmlParsedNodes::Make(
        arena_, open_.Empty() ? nullptr : open_.Top().node, name, nameFits ? nameLength : 0,
        lines_.LineOfRising(static_cast<std::size_t>(name - text_)));
    if (node == nullptr) {
        return false;
    }
    if (!nameFits) {
        TooLong();
    }
    ++nodeCount_;
    if (!open_.Empty()) {
        Open& parent = open_.Top();
        // A child element ends the run of text going on.
        if (!parent.runHasContent) {
            pieces_.Truncate(parent.runStart);
        }
        parent.runStart = pieces_.Size();
        parent.runHasContent = false;
        if (!children_.Push(node)) {
            return false;
        }
    } else if (root_ == nullptr) {
        root_ = node;
    } else {
        NoteOutsideRoot(name - 1, "a second root element");
    }
    Open* open = open_.Append();
    if (open == nullptr) {
        return false;
    }
    open->node = node;
    open->name = name;
    open->nameLength = nameLength;
    open->firstChild = children_.Size();
    open->firstPiece = pieces_.Size();
    open->runStart = pieces_.Size();
    open->runHasContent = false;
    return true;
}

bool TreeParser::FillAttributes(ZELLightXmlNode* node, bool alike) noexcept {
    const std::size_t count = pending_.Size();
    if (count == 0) {
        return true;
    }
    void* memory = arena_->Allocate(count * sizeof(ZELLightXmlAttribute));
    if (memory == nullptr) {
        return false;
    }
    ZELLightXmlAttribute* attributes = static_cast<ZELLightXmlAttribute*>(memory);
    for (std::size_t i = 0; i < count; ++i) {
        const PendingAttribute& a = pending_[i];
        // Views of the text, made in place (a length too large was refused on the way).
        new (&attributes[i]) ZELLightXmlAttribute{
            ZELLightXmlParsedNodes::View(a.name, a.nameLength),
            a.valueLength != 0 ? ZELLightXmlParsedNodes::View(a.value, a.valueLength)
                               : ZELLightXmlParsedNodes::View(ZELLightXmlParsedNodes::kNoText, 0)};
    }
    ZELLightXmlParsedNodes::SetAttributes(node, attributes, count);
    // A tree never carries one name twice on an element.
    const char* duplicate = nullptr;
    const auto nameAt = [this](std::size_t i) {
        return NameView{pending_[i].name, pending_[i].nameLength};
    };
    if (alike && HasDuplicateNames(count, nameAt, &duplicate)) {
        if (duplicate == nullptr) {
            return false;
        }
        NoteNodeFault(ZELLightXmlParseResult::Malformed, duplicate, "attribute given twice");
    }
    return true;
}

void TreeParser::NormalizeLineEnds(Piece& piece) noexcept {
    if (!piece.raw) {
        return;
    }
    piece.raw = false;
    char* text = piece.text;
    std::size_t length = piece.length;
    if (std::memchr(text, '\r', length) != nullptr) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] == '\r') {
                text[out++] = '\n';
                i += i + 1 < length && text[i + 1] == '\n' ? 1 : 0;
            } else {
                text[out++] = text[i];
            }
        }
        length = out;
    }
    // What follows the whitespace (a '<' or the end) has been read.
    text[length] = 0;
    piece.length = length;
}

void TreeParser::Borrow(ZELUnicodeString& target, const char* text, std::size_t length) noexcept {
    if (length > ZELUnicodeString::kMaxByteCount) {
        TooLong();
    } else if (length != 0) {
        new (&target) ZELUnicodeString(ZELLightXmlParsedNodes::View(text, length));
    }
}

bool TreeParser::LeaveParent() noexcept {
    // Read field by field: the element may have been opened a moment ago, and a copy of the
    // whole record would wait for its bytes to settle.
    const Open& top = open_.Top();
    ZELLightXmlNode* const node = top.node;
    const std::size_t firstChild = top.firstChild;
    const std::size_t firstPiece = top.firstPiece;
    const std::size_t runStart = top.runStart;
    const bool runHasContent = top.runHasContent;
    open_.Pop();
    const std::size_t childCount = children_.Size() - firstChild;
    if (childCount != 0 && !runHasContent) {
        pieces_.Truncate(runStart);
    }
    const std::size_t pieceCount = pieces_.Size() - firstPiece;
    if (pieceCount == 1) {
        Piece& piece = pieces_[firstPiece];
        NormalizeLineEnds(piece);
        Borrow(ZELLightXmlParsedNodes::ValueOf(node), piece.text, piece.length);
    } else if (pieceCount > 1) {
        std::size_t total = 0;
        for (std::size_t i = firstPiece; i < pieces_.Size(); ++i) {
            NormalizeLineEnds(pieces_[i]);
            total += pieces_[i].length;
        }
        char* joined = static_cast<char*>(arena_->Allocate(total + 1));
        if (joined == nullptr) {
            return false;
        }
        std::size_t used = 0;
        for (std::size_t i = firstPiece; i < pieces_.Size(); ++i) {
            std::memcpy(joined + used, pieces_[i].text, pieces_[i].length);
            used += pieces_[i].length;
        }
        joined[used] = 0;
        Borrow(ZELLightXmlParsedNodes::ValueOf(node), joined, used);
    }
    pieces_.Truncate(firstPiece);
    if (childCount == 0) {
        return true;
    }
    if (childCount > 0x7FFFFFFFu) {
        NoteNodeFault(ZELLightXmlParseResult::TooLarge, nullptr, "too many children");
    }
    void* array = arena_->Allocate(childCount * sizeof(ZELLightXmlNode*));
    if (array == nullptr) {
        return false;
    }
    std::memcpy(array, children_.Data() + firstChild, childCount * sizeof(ZELLightXmlNode*));
    children_.Truncate(firstChild);
    ZELLightXmlParsedNodes::SetChildren(node, static_cast<ZELLightXmlNode**>(array), childCount);
    return true;
}

} // namespace

namespace {

// The parse of ZELLightXmlParseTree with the stacks and line index of workspace.
ZELLightXmlNode* ParseTreeWith(ParseWorkspace& workspace, char* buffer, std::size_t size,
                               ZELLightXmlParseResult& result, const char* source) noexcept {
    workspace.Settle();
    LineIndex& lines = workspace.lines;
    const Outcome scanned = ZELLightXmlScan::ScanText(&buffer, &size, lines, source);
    if (scanned.status != ZELLightXmlParseResult::Ok) {
        ZELLightXmlTextBuffer::Free(buffer);
        ZELLightXmlParse::SetResult(&result, scanned.status, scanned.description);
        if (scanned.status == ZELLightXmlParseResult::Malformed ||
            scanned.status == ZELLightXmlParseResult::DoctypeRefused) {
            lines.Locate(scanned.offset, &result.line, &result.column);
        }
        return nullptr;
    }
    // The arena owns the text from here on (and frees it at once when it cannot be made).
    ZELLightXmlArena* arena =
        ZELLightXmlArena::Create(buffer, ZELLightXmlArena::FirstBlockForText(size), true);
    if (arena == nullptr) {
        ZELLightXmlParse::SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return nullptr;
    }
    TreeParser parser(arena, buffer, size, workspace, scanned);
    ZELLightXmlNode* top = parser.Parse();
    if (top == nullptr) {
        // Nothing of a tree that failed holds anything outside the arena.
        parser.ReportFault(result);
        arena->Discard();
        return nullptr;
    }
    arena->AddNodes(parser.NodeCount());
    arena->SetIntactTree(top);
    return top;
}

} // namespace

ZELLightXmlNode* ZELLightXmlParseTree(char* buffer, std::size_t size,
                                      ZELLightXmlParseResult& result, const char* source) noexcept {
    ParseWorkspace* const thread = ThreadWorkspace();
    if (thread != nullptr) {
        return ParseTreeWith(*thread, buffer, size, result, source);
    }
    // Without a workspace of the thread's, one for this document alone.
    ParseWorkspace local;
    return ParseTreeWith(local, buffer, size, result, source);
}

void ZELLightXmlAdoptTree(ZELLightXmlElement& root, ZELLightXmlNode* top) noexcept {
    ZELLightXmlParsedNodes::Adopt(root, top);
}
