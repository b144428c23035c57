#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELResult.h>

#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlNode.h"
#include "xml/ZELLightXmlText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Zero bytes after the text in the buffer, so that a text in it can be measured eight bytes at
// a time (see TextLength); the first one ends the text.
constexpr std::size_t kBufferPadding = 8;

// The length of a zero-terminated text that lies in a padded buffer, or is pugixml's empty
// text: eight bytes at a time, without a call, since every name and value is measured.
std::size_t TextLength(const char* text) noexcept {
    if (*text == 0) {
        return 0;
    }
    std::size_t length = 0;
    for (;;) {
        std::uint64_t word;
        std::memcpy(&word, text + length, 8);
        const std::uint64_t zero = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zero != 0) {
            // A zero byte is among these eight: the first one ends the text.
            while (text[length] != 0) {
                ++length;
            }
            return length;
        }
        length += 8;
    }
}

// The length of an attribute value as TextLength measures it, looking for a '<' on the way:
// where there is one, *lessThan is set to the first and the length returned is meaningless.
std::size_t ValueLength(const char* text, const char** lessThan) noexcept {
    if (*text == 0) {
        return 0;
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::size_t length = 0;
    for (;;) {
        std::uint64_t word;
        std::memcpy(&word, text + length, 8);
        const std::uint64_t lt = word ^ (kOnes * '<');
        const std::uint64_t found = ((word - kOnes) & ~word) | ((lt - kOnes) & ~lt);
        if ((found & kHighs) != 0) {
            // A zero or a '<' is among these eight: whichever comes first decides.
            for (;; ++length) {
                if (text[length] == 0) {
                    return length;
                }
                if (text[length] == '<') {
                    *lessThan = text + length;
                    return length;
                }
            }
        }
        length += 8;
    }
}

// The largest text the reader takes (4 GiB, less where memory is smaller): offsets into it
// fit 32 bits.
constexpr std::size_t kLargestText = static_cast<std::size_t>(
    std::min<std::uint64_t>(std::uint64_t{1} << 32, static_cast<std::size_t>(-1) / 2));
constexpr std::size_t kFirstReadSize = 64 * 1024;

// pugixml's own checks, plus: whitespace-only text kept (it is dropped below only between child
// elements), the first text piece kept in the element itself (half the nodes for the usual
// element with a value), and fragments, so that text or a second element beside the root shows
// instead of being dropped unseen. Document type declarations never reach pugixml.
constexpr unsigned int kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
    pugi::parse_ws_pcdata | pugi::parse_embed_pcdata | pugi::parse_fragment;

void SetResult(ZELLightXmlParseResult* result, ZELLightXmlParseResult::Status status,
               const char* description) noexcept {
    if (result != nullptr) {
        result->status = status;
        result->line = 0;
        result->column = 0;
        std::snprintf(result->description, sizeof result->description, "%s", description);
    }
}

long CodeOf(ZELLightXmlParseResult::Status status) noexcept {
    switch (status) {
    case ZELLightXmlParseResult::Ok:
        return S_OK;
    case ZELLightXmlParseResult::OutOfMemory:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// The offsets of the line feeds of the text, to turn an offset into a line and a column.
class LineIndex {
public:
    bool Add(std::uint32_t offset) noexcept { return offsets_.Push(offset); }

    // The line (from 1) and the column (from 1, in bytes) of offset.
    void Locate(std::size_t offset, int* line, int* column) const noexcept {
        const std::uint32_t* begin = offsets_.Data();
        const std::uint32_t* after = std::lower_bound(begin, begin + offsets_.Size(), offset);
        const std::size_t before = static_cast<std::size_t>(after - begin);
        const std::size_t lineStart = before == 0 ? 0 : begin[before - 1] + std::size_t{1};
        *line = Clamp(before + 1);
        *column = Clamp(offset - lineStart + 1);
    }

    // The line of offset, for offsets that never decrease from one call to the next.
    int LineOfRising(std::size_t offset) noexcept {
        while (cursor_ < offsets_.Size() && offsets_[cursor_] < offset) {
            ++cursor_;
        }
        return Clamp(cursor_ + 1);
    }

private:
    static int Clamp(std::size_t value) noexcept {
        return value > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
    }

    ZELLightXmlArray<std::uint32_t> offsets_;
    std::size_t cursor_ = 0;
};

// What the check of the raw text found.
struct ScanOutcome {
    ZELLightXmlParseResult::Status status = ZELLightXmlParseResult::Ok;
    std::size_t offset = 0;       // where the fault is
    const char* description = ""; // what it is
    bool nonAscii = false;        // the text holds bytes above 0x7F
    // A reference stands for '<'. Without one, a '<' in a parsed attribute value was written
    // there as it is, which XML does not allow (and pugixml lets through).
    bool lessThanReference = false;
};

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
    TextScanner(const unsigned char* text, std::size_t size, LineIndex& lines) noexcept
        : text_(text), size_(size), lines_(lines) {}

    ScanOutcome Scan() noexcept {
        if (ScanQuickly() && outcome_.lessThanReference) {
            ScanTags();
        }
        return outcome_;
    }

private:
    bool ScanQuickly() noexcept {
        std::size_t i = 0;
        std::size_t sectionEnd = 0; // the end of the comment, CDATA section or PI i is in
        for (;;) {
            i = ZELLightXmlText::SkipPlainBytes(text_, i, size_, true);
            if (i == size_) {
                return true;
            }
            const unsigned char c = text_[i];
            if (c >= 0x80) {
                outcome_.nonAscii = true;
                const std::size_t at = i;
                std::uint32_t code;
                if (!ZELLightXmlText::DecodeUtf8(text_, size_, &i, &code) ||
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
            close = "?>";
            open = 2;
        } else if (StartsWith(at, left, "<!--")) {
            close = "-->";
            open = 4;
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

    bool Fail(ZELLightXmlParseResult::Status status, std::size_t offset,
              const char* description) noexcept {
        outcome_.status = status;
        outcome_.offset = offset;
        outcome_.description = description;
        return false;
    }

    const unsigned char* text_;
    std::size_t size_;
    LineIndex& lines_;
    ScanOutcome outcome_;
};

bool IsWhitespace(const char* text) noexcept {
    for (; *text != 0; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') {
            return false;
        }
    }
    return true;
}

} // namespace

// Builds our nodes from pugixml's parse of the text, all in the arena of the document. Friend of
// the node: it fills the fields directly, since nothing in a freshly parsed tree needs the
// checks and copies of the public operations.
//
// One pass over pugixml's nodes with its own walker, which moves from node to node inside
// pugixml (each call into it counts at a million nodes). The elements open on the way down
// are kept on a stack (on the heap: depth costs no call stack); the children made below an
// open element wait on a second stack until it closes, then move into an array of the exact
// size.
class ZELLightXmlTreeBuilder final : private pugi::xml_tree_walker {
public:
    // What the scan found decides the checks left to the builder: names need a look only in
    // a text with bytes above 0x7F (pugixml checks ASCII names as XML does), and a '<' in an
    // attribute value is refused here when no reference stands for one.
    ZELLightXmlTreeBuilder(ZELLightXmlArena* arena, const char* buffer, LineIndex& lines,
                           const ScanOutcome& scanned) noexcept
        : arena_(arena), buffer_(buffer), lines_(lines), checkNames_(scanned.nonAscii),
          checkLessThan_(!scanned.lessThanReference) {}

    // Builds the tree below root. Returns its root node, or null (Status() says why).
    ZELLightXmlNode* Build(pugi::xml_node root) noexcept;

    ZELLightXmlParseResult::Status Status() const noexcept { return status_; }
    std::size_t Offset() const noexcept { return offset_; }
    const char* Description() const noexcept { return description_; }
    std::size_t NodeCount() const noexcept { return nodeCount_; }

private:
    // An element on the way down, with what its text pieces have been so far: all of them,
    // and those that are not mere whitespace (which alone count once it has child elements).
    struct Open {
        ZELLightXmlNode* node;
        pugi::xml_node element;
        std::size_t firstChild; // index of its first child on the stack of children
        const char* lastPiece;  // the last non-empty piece
        const char* lastSolid;  // the last piece that is not mere whitespace
        std::uint32_t pieces;   // non-empty pieces
        std::uint32_t solids;   // pieces that are not mere whitespace
    };

    // Called by pugixml's walk for every node below the root, in document order.
    bool for_each(pugi::xml_node& node) noexcept override;
    // Opens the element entered last.
    bool OpenLatest() noexcept;
    // Makes the node of element, a child of parent (null for the root), fills its name, line
    // and attributes and makes it the element entered last. Returns false when it cannot.
    bool Enter(pugi::xml_node element, const char* name, ZELLightXmlNode* parent) noexcept;
    // Gives the node of the open element its children and its text, and closes it.
    bool Leave(Open& open) noexcept;
    static void NotePiece(Open& open, const char* piece) noexcept;
    // The texts of an attribute, as pugixml gives them, while its element is filled.
    struct PendingAttribute {
        const char* name;
        const char* value;
    };
    // Gives the node the attributes from first on (none for the null attribute).
    bool FillAttributes(ZELLightXmlNode* node, pugi::xml_attribute first) noexcept;
    bool HasDuplicateNames(const ZELLightXmlAttribute* attributes, std::size_t count,
                           const char** duplicate) noexcept;
    bool JoinText(ZELLightXmlNode* node, pugi::xml_node element, bool dropWhitespace) noexcept;
    // Makes target, a string of a new node that is still empty (it owns nothing), a view of
    // the length bytes at text; refuses a text longer than a string can hold instead of
    // cutting it.
    bool BorrowText(ZELUnicodeString& target, const char* text, std::size_t length) noexcept {
        if (length > ZELUnicodeString::kMaxByteCount) {
            return Fail(ZELLightXmlParseResult::TooLarge, nullptr, "a text longer than 2 GiB");
        }
        if (length != 0) {
            new (&target) ZELUnicodeString(ZELUnicodeString::BorrowedText{}, text,
                                           static_cast<std::uint32_t>(length));
        }
        return true;
    }
    bool Fail(ZELLightXmlParseResult::Status status, const char* at,
              const char* description) noexcept {
        status_ = status;
        offset_ = at != nullptr ? static_cast<std::size_t>(at - buffer_) : 0;
        description_ = description;
        return false;
    }

    ZELLightXmlArena* arena_;
    const char* buffer_;
    LineIndex& lines_;
    bool checkNames_;
    bool checkLessThan_;
    ZELLightXmlArray<Open> open_;
    Open latest_{};
    bool hasLatest_ = false;
    ZELLightXmlArray<ZELLightXmlNode*> children_;
    ZELLightXmlArray<PendingAttribute> pending_;
    std::size_t nodeCount_ = 0;
    ZELLightXmlParseResult::Status status_ = ZELLightXmlParseResult::Ok;
    std::size_t offset_ = 0;
    const char* description_ = "";
};

ZELLightXmlNode* ZELLightXmlTreeBuilder::Build(pugi::xml_node root) noexcept {
    if (!Enter(root, root.name(), nullptr) || !OpenLatest()) {
        return nullptr;
    }
    ZELLightXmlNode* const top = open_[0].node;
    if (!root.traverse(*this) || (hasLatest_ && !Leave(latest_))) {
        return nullptr;
    }
    while (!open_.Empty()) {
        if (!Leave(open_.Top())) {
            return nullptr;
        }
        open_.Pop();
    }
    return top;
}

bool ZELLightXmlTreeBuilder::OpenLatest() noexcept {
    hasLatest_ = false;
    return open_.Push(latest_) ||
           Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
}

bool ZELLightXmlTreeBuilder::for_each(pugi::xml_node& node) noexcept {
    // The walk's depth is 0 for the root's children: their parent is open element 0. The
    // element entered last comes after the open ones: it opens when the node is one of its
    // children, else it is done, and so are the open ones deeper than the node's parent.
    const std::size_t parent = static_cast<std::size_t>(depth());
    if (hasLatest_) {
        if (parent == open_.Size()) {
            if (!OpenLatest()) {
                return false;
            }
        } else {
            hasLatest_ = false;
            if (!Leave(latest_)) {
                return false;
            }
        }
    }
    while (open_.Size() > parent + 1) {
        if (!Leave(open_.Top())) {
            return false;
        }
        open_.Pop();
    }
    // Only elements, text and CDATA are parsed, and only elements have names.
    const char* name = node.name();
    if (*name == 0) {
        NotePiece(open_.Top(), node.value());
        return true;
    }
    return Enter(node, name, open_.Top().node);
}

bool ZELLightXmlTreeBuilder::Enter(pugi::xml_node element, const char* name,
                                   ZELLightXmlNode* parent) noexcept {
    const std::size_t nameLength = TextLength(name);
    if (checkNames_ && !ZELLightXmlText::IsName(name, nameLength)) {
        return Fail(ZELLightXmlParseResult::Malformed, name, "element name that XML refuses");
    }
    void* place = arena_->Allocate(sizeof(ZELLightXmlNode));
    if (place == nullptr) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    // Default-initialised: the members' own initialisers, without zeroing the block first.
    ZELLightXmlNode* node = new (place) ZELLightXmlNode;
    node->parent_ = parent;
    node->arena_ = arena_;
    node->borrowsAll_ = true;
    ++nodeCount_;
    if (parent != nullptr && !children_.Push(node)) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    if (!BorrowText(node->name_, name, nameLength)) {
        return false;
    }
    node->line_ = lines_.LineOfRising(static_cast<std::size_t>(name - buffer_));
    // The strings of an in-place parse point into the text. When the element's first text
    // starts right after the terminator of its name, a '>' stood there, and the element has
    // no attribute: the usual element spares two calls into pugixml.
    const char* value = element.value();
    if (value != name + nameLength + 1) {
        if (!FillAttributes(node, element.first_attribute())) {
            return false;
        }
    }
    // Most elements have no children: it waits aside until the walk shows whether it has.
    latest_ = Open{node, element, children_.Size(), nullptr, nullptr, 0, 0};
    hasLatest_ = true;
    // The first text piece is held by the element itself.
    NotePiece(latest_, value);
    return true;
}

void ZELLightXmlTreeBuilder::NotePiece(Open& open, const char* piece) noexcept {
    if (*piece == 0) {
        return;
    }
    open.lastPiece = piece;
    ++open.pieces;
    if (!IsWhitespace(piece)) {
        open.lastSolid = piece;
        ++open.solids;
    }
}

bool ZELLightXmlTreeBuilder::Leave(Open& open) noexcept {
    ZELLightXmlNode* node = open.node;
    const std::size_t childCount = children_.Size() - open.firstChild;
    // The text is the element's text pieces joined; beside child elements a piece of mere
    // whitespace is layout, not text, and is left out.
    const std::uint32_t pieces = childCount != 0 ? open.solids : open.pieces;
    if (pieces == 1) {
        const char* piece = childCount != 0 ? open.lastSolid : open.lastPiece;
        if (!BorrowText(node->value_, piece, TextLength(piece))) {
            return false;
        }
    } else if (pieces > 1 && !JoinText(node, open.element, childCount != 0)) {
        return false;
    }
    if (childCount == 0) {
        return true;
    }
    if (childCount > 0x7FFFFFFFu) {
        return Fail(ZELLightXmlParseResult::TooLarge, node->name_.ConvertToChar(),
                    "too many children");
    }
    void* array = arena_->Allocate(childCount * sizeof(ZELLightXmlNode*));
    if (array == nullptr) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    std::memcpy(array, children_.Data() + open.firstChild, childCount * sizeof(ZELLightXmlNode*));
    children_.Truncate(open.firstChild);
    node->children_ = static_cast<ZELLightXmlNode**>(array);
    node->childCount_ = static_cast<std::uint32_t>(childCount);
    return true;
}

bool ZELLightXmlTreeBuilder::FillAttributes(ZELLightXmlNode* node,
                                            pugi::xml_attribute first) noexcept {
    // One walk over pugixml's attributes, with three calls each: a parsed attribute always has
    // a name, so the empty name of the null attribute ends the list. The texts wait in an
    // array that serves every element, so that the node's array is allocated at its exact size.
    pending_.Truncate(0);
    for (pugi::xml_attribute a = first;; a = a.next_attribute()) {
        const char* name = a.name();
        if (*name == 0) {
            break;
        }
        if (!pending_.Push(PendingAttribute{name, a.value()})) {
            return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
        }
    }
    const std::size_t count = pending_.Size();
    if (count == 0) {
        return true;
    }
    if (count > 0x7FFFFFFFu) {
        return Fail(ZELLightXmlParseResult::TooLarge, first.name(), "too many attributes");
    }
    void* memory = arena_->Allocate(count * sizeof(ZELLightXmlAttribute));
    if (memory == nullptr) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    ZELLightXmlAttribute* attributes = static_cast<ZELLightXmlAttribute*>(memory);
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = pending_[i].name;
        const std::size_t nameLength = TextLength(name);
        if (checkNames_ && !ZELLightXmlText::IsName(name, nameLength)) {
            return Fail(ZELLightXmlParseResult::Malformed, name, "attribute name that XML refuses");
        }
        if (nameLength > ZELUnicodeString::kMaxByteCount) {
            return Fail(ZELLightXmlParseResult::TooLarge, nullptr, "a text longer than 2 GiB");
        }
        const char* value = pending_[i].value;
        const char* lessThan = nullptr;
        const std::size_t valueLength =
            checkLessThan_ ? ValueLength(value, &lessThan) : TextLength(value);
        if (lessThan != nullptr) {
            return Fail(ZELLightXmlParseResult::Malformed, lessThan, "'<' in an attribute value");
        }
        if (valueLength > ZELUnicodeString::kMaxByteCount) {
            return Fail(ZELLightXmlParseResult::TooLarge, nullptr, "a text longer than 2 GiB");
        }
        // Views of the text, made in place (the lengths were checked above).
        const ZELUnicodeString::BorrowedText borrowed;
        new (&attributes[i]) ZELLightXmlAttribute{
            ZELUnicodeString(borrowed, name, static_cast<std::uint32_t>(nameLength)),
            valueLength != 0
                ? ZELUnicodeString(borrowed, value, static_cast<std::uint32_t>(valueLength))
                : ZELUnicodeString()};
    }
    node->attributes_ = attributes;
    node->attributeCount_ = static_cast<std::uint32_t>(count);
    // pugixml accepts an attribute twice on one element; XML does not, and a tree never
    // carries one name twice.
    const char* duplicate = nullptr;
    if (count > 1 && HasDuplicateNames(attributes, count, &duplicate)) {
        return duplicate != nullptr
                   ? Fail(ZELLightXmlParseResult::Malformed, duplicate, "attribute given twice")
                   : Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    return true;
}

bool ZELLightXmlTreeBuilder::HasDuplicateNames(const ZELLightXmlAttribute* attributes,
                                               std::size_t count, const char** duplicate) noexcept {
    constexpr std::size_t kPlainSearchLimit = 16;
    if (count <= kPlainSearchLimit) {
        // Few names: each against those before it, by length first and without a call for
        // the usual pair of different lengths.
        for (std::size_t i = 1; i < count; ++i) {
            const ZELUnicodeString& name = attributes[i].name;
            const int length = name.GetLengthInByte();
            for (std::size_t k = 0; k < i; ++k) {
                const ZELUnicodeString& other = attributes[k].name;
                if (other.GetLengthInByte() == length &&
                    std::memcmp(other.ConvertToChar(), name.ConvertToChar(),
                                static_cast<std::size_t>(length)) == 0) {
                    *duplicate = name.ConvertToChar();
                    return true;
                }
            }
        }
        return false;
    }
    // Many attributes: sort their names, so that an element with thousands costs no more
    // than a sort. The one reported is then the later in the text of an equal pair.
    const char** names = static_cast<const char**>(std::malloc(count * sizeof(const char*)));
    if (names == nullptr) {
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = attributes[i].name.ConvertToChar();
    }
    std::sort(names, names + count, [](const char* a, const char* b) {
        const int order = std::strcmp(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    for (std::size_t i = 1; i < count && *duplicate == nullptr; ++i) {
        if (std::strcmp(names[i - 1], names[i]) == 0) {
            *duplicate = names[i];
        }
    }
    std::free(names);
    return *duplicate != nullptr;
}

bool ZELLightXmlTreeBuilder::JoinText(ZELLightXmlNode* node, pugi::xml_node element,
                                      bool dropWhitespace) noexcept {
    const auto kept = [dropWhitespace](const char* piece) {
        return *piece != 0 && !(dropWhitespace && IsWhitespace(piece));
    };
    const auto visit = [&element](auto&& action) {
        action(element.value());
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) {
                action(child.value());
            }
        }
    };
    std::size_t total = 0;
    visit([&](const char* piece) {
        if (kept(piece)) {
            total += std::strlen(piece);
        }
    });
    char* joined = static_cast<char*>(arena_->Allocate(total + 1));
    if (joined == nullptr) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    std::size_t used = 0;
    visit([&](const char* piece) {
        if (kept(piece)) {
            const std::size_t length = std::strlen(piece);
            std::memcpy(joined + used, piece, length);
            used += length;
        }
    });
    joined[used] = 0;
    return BorrowText(node->value_, joined, used);
}

namespace {

// The offset of text in the size bytes of buffer; 0 for a text elsewhere (pugixml's own empty
// text).
std::size_t OffsetOf(const char* text, const char* buffer, std::size_t size) noexcept {
    return text >= buffer && text <= buffer + size ? static_cast<std::size_t>(text - buffer) : 0;
}

// Parses size bytes at buffer (allocated with malloc, size + kBufferPadding bytes, taken over
// whatever happens) and builds the tree. Returns the root node, or null with result filled.
ZELLightXmlNode* ParseBuffer(char* buffer, std::size_t size,
                             ZELLightXmlParseResult& result) noexcept {
    std::memset(buffer + size, 0, kBufferPadding);
    LineIndex lines;
    TextScanner scanner(reinterpret_cast<const unsigned char*>(buffer), size, lines);
    const ScanOutcome scanned = scanner.Scan();
    if (scanned.status != ZELLightXmlParseResult::Ok) {
        std::free(buffer);
        SetResult(&result, scanned.status, scanned.description);
        if (scanned.status != ZELLightXmlParseResult::OutOfMemory) {
            lines.Locate(scanned.offset, &result.line, &result.column);
        }
        return nullptr;
    }
    // The arena's blocks start small: most documents are.
    ZELLightXmlArena* arena = ZELLightXmlArena::Create(buffer, 4096);
    if (arena == nullptr) {
        SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return nullptr;
    }

    ZELLightXmlParseResult::Status status = ZELLightXmlParseResult::Ok;
    std::size_t offset = 0;
    const char* description = "";
    ZELLightXmlNode* top = nullptr;
    {
        pugi::xml_document parsed;
        const pugi::xml_parse_result parse =
            parsed.load_buffer_inplace(buffer, size, kParseOptions, pugi::encoding_utf8);
        pugi::xml_node root;
        if (parse.status == pugi::status_out_of_memory) {
            status = ZELLightXmlParseResult::OutOfMemory;
            description = "out of memory";
        } else if (parse.status != pugi::status_ok) {
            status = ZELLightXmlParseResult::Malformed;
            offset = static_cast<std::size_t>(parse.offset);
            description = parse.description();
        } else {
            // A fragment parse lets through what a document may not hold beside its root.
            for (pugi::xml_node child = parsed.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element) {
                    if (root) {
                        status = ZELLightXmlParseResult::Malformed;
                        offset = OffsetOf(child.name(), buffer, size) - 1;
                        description = "a second root element";
                        break;
                    }
                    root = child;
                } else if (child.type() == pugi::node_cdata ||
                           (child.type() == pugi::node_pcdata && !IsWhitespace(child.value()))) {
                    status = ZELLightXmlParseResult::Malformed;
                    offset = OffsetOf(child.value(), buffer, size);
                    description = "text outside the root element";
                    break;
                }
            }
            if (status == ZELLightXmlParseResult::Ok && !root) {
                status = ZELLightXmlParseResult::NoRootElement;
                description = "no root element";
            }
        }
        if (status == ZELLightXmlParseResult::Ok) {
            ZELLightXmlTreeBuilder builder(arena, buffer, lines, scanned);
            top = builder.Build(root);
            if (top != nullptr) {
                arena->AddNodes(builder.NodeCount());
            } else {
                status = builder.Status();
                offset = builder.Offset();
                description = builder.Description();
            }
        }
    }
    if (top == nullptr) {
        // Nothing of a tree that failed holds anything outside the arena.
        SetResult(&result, status, description);
        if (status == ZELLightXmlParseResult::Malformed) {
            lines.Locate(offset, &result.line, &result.column);
        }
        arena->Discard();
        return nullptr;
    }
    return top;
}

long Finish(ZELLightXmlNode* top, ZELLightXmlElement& root, const ZELLightXmlParseResult& outcome,
            ZELLightXmlParseResult* result) noexcept {
    if (result != nullptr) {
        *result = outcome;
    }
    if (top == nullptr) {
        return CodeOf(outcome.status);
    }
    root = ZELLightXmlElement(static_cast<ZELLightXmlElementItf*>(top));
    top->Release();
    return S_OK;
}

} // namespace

long ZELLightXmlReader::Read(ZELLightXmlInputStream& stream, ZELLightXmlElement& root,
                             ZELLightXmlParseResult* result) {
    ZELLightXmlParseResult outcome;
    if (stream.Open() != 1) {
        SetResult(&outcome, ZELLightXmlParseResult::StreamFailed, "the stream cannot be opened");
        return Finish(nullptr, root, outcome, result);
    }
    // The chunks go straight into one growing buffer, which the tree then keeps.
    std::size_t capacity = kFirstReadSize;
    std::size_t size = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity + kBufferPadding));
    const auto fail = [&](ZELLightXmlParseResult::Status status, const char* description) {
        std::free(buffer);
        stream.Close();
        SetResult(&outcome, status, description);
        return Finish(nullptr, root, outcome, result);
    };
    if (buffer == nullptr) {
        return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
    }
    for (;;) {
        if (size == capacity) {
            if (capacity == kLargestText) {
                char probe;
                if (stream.Read(&probe, 1) == 0) {
                    break;
                }
                return fail(ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
            }
            capacity = capacity > kLargestText / 2 ? kLargestText : capacity * 2;
            char* grown = static_cast<char*>(std::realloc(buffer, capacity + kBufferPadding));
            if (grown == nullptr) {
                return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
            }
            buffer = grown;
        }
        const std::size_t room = std::min<std::size_t>(capacity - size, UINT_MAX);
        const unsigned int got = stream.Read(buffer + size, static_cast<unsigned int>(room));
        if (got == 0) {
            break;
        }
        size += std::min<std::size_t>(got, room); // a stream that claims more gets no more
    }
    if (stream.Close() != 1) {
        return fail(ZELLightXmlParseResult::StreamFailed, "the stream failed");
    }
    ZELLightXmlNode* top = ParseBuffer(buffer, size, outcome);
    return Finish(top, root, outcome, result);
}

long ZELLightXmlReader::ReadBuffer(const char* text, std::size_t byteCount,
                                   ZELLightXmlElement& root, ZELLightXmlParseResult* result) {
    ZELLightXmlParseResult outcome;
    if (text == nullptr && byteCount != 0) {
        SetResult(&outcome, ZELLightXmlParseResult::StreamFailed, "no text");
        return Finish(nullptr, root, outcome, result);
    }
    if (byteCount > kLargestText) {
        SetResult(&outcome, ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
        return Finish(nullptr, root, outcome, result);
    }
    char* buffer = static_cast<char*>(std::malloc(byteCount + kBufferPadding));
    if (buffer == nullptr) {
        SetResult(&outcome, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return Finish(nullptr, root, outcome, result);
    }
    if (byteCount != 0) {
        std::memcpy(buffer, text, byteCount);
    }
    ZELLightXmlNode* top = ParseBuffer(buffer, byteCount, outcome);
    return Finish(top, root, outcome, result);
}
