#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlNode.h"
#include "xml/ZELLightXmlText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_XML_PREFETCH(address) __builtin_prefetch(address)
#else
#define ZEL_XML_PREFETCH(address) ((void)(address))
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ZEL_XML_WRITER_SSE2 1
#include <emmintrin.h>
#endif

namespace {

// Bytes gathered before each Write of the stream.
constexpr std::size_t kChunkSize = 64 * 1024;

// How a byte is written: as itself (0) or as the reference given by its escape index.
enum Escape : unsigned char {
    Plain = 0,
    Amp,
    Lt,
    Gt,
    Quot,
    Tab,
    LineFeed,
    CarriageReturn,
};

struct EscapeText {
    const char* text;
    std::size_t length;
};

constexpr EscapeText kEscapes[] = {
    {"", 0},       {"&amp;", 5}, {"&lt;", 4},  {"&gt;", 4},
    {"&quot;", 6}, {"&#9;", 4},  {"&#10;", 5}, {"&#13;", 5},
};

// Gathers the output in large chunks before handing it to the stream.
class ChunkWriter {
public:
    explicit ChunkWriter(ZELLightXmlOutputStream& stream) noexcept : stream_(stream) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    bool Failed() const noexcept { return failed_; }

    void Put(const char* bytes, std::size_t length) noexcept {
        if (length <= 16 && kChunkSize - used_ >= 16) {
            CopyShort(buffer_ + used_, bytes, length);
            used_ += length;
            return;
        }
        while (length > kChunkSize - used_) {
            const std::size_t part = kChunkSize - used_;
            std::memcpy(buffer_ + used_, bytes, part);
            used_ = kChunkSize;
            bytes += part;
            length -= part;
            Flush();
        }
        std::memcpy(buffer_ + used_, bytes, length);
        used_ += length;
    }

    void Put(char byte) noexcept {
        if (used_ == kChunkSize) {
            Flush();
        }
        buffer_[used_++] = byte;
    }

    void PutSpaces(std::size_t count) noexcept {
        while (count != 0) {
            if (used_ == kChunkSize) {
                Flush();
            }
            std::size_t part = kChunkSize - used_;
            if (part > count) {
                part = count;
            }
            std::memset(buffer_ + used_, ' ', part);
            used_ += part;
            count -= part;
        }
    }

    // Writes text with the bytes that the escapes mark replaced by their references.
    template <class Escapes> void PutEscaped(const ZELUnicodeString& text) noexcept {
        const char* bytes = text.ConvertToChar();
        const std::size_t length = static_cast<std::size_t>(text.GetLengthInByte());
        std::size_t start = 0;
        std::size_t i = 0;
        for (;;) {
            i = Escapes::Skip(bytes, i, length);
            if (i == length) {
                break;
            }
            const unsigned char escape =
                Escapes::kTable.kinds[static_cast<unsigned char>(bytes[i])];
            Put(bytes + start, i - start);
            Put(kEscapes[escape].text, kEscapes[escape].length);
            start = ++i;
        }
        Put(bytes + start, length - start);
    }

    void PutName(const ZELUnicodeString& name) noexcept {
        Put(name.ConvertToChar(), static_cast<std::size_t>(name.GetLengthInByte()));
    }

    // Hands the gathered bytes to the stream; a failed Write marks the whole output failed.
    void Flush() noexcept {
        if (used_ != 0 && !failed_) {
            if (stream_.Write(buffer_, static_cast<int>(used_)) != static_cast<int>(used_)) {
                failed_ = true;
            }
        }
        used_ = 0;
    }

private:
    // Copies up to 16 bytes without a call: two overlapping moves read only bytes of the text.
    static void CopyShort(char* to, const char* from, std::size_t length) noexcept {
        if (length >= 8) {
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + length - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + length - 8, &tail, 8);
        } else if (length >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + length - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + length - 4, &tail, 4);
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
        }
    }

    ZELLightXmlOutputStream& stream_;
    std::size_t used_ = 0;
    bool failed_ = false;
    char buffer_[kChunkSize];
};

// The escapes of element text and of attribute values: the table, and a search for the next
// byte to escape that goes sixteen bytes at a time through long texts.
template <char... Special> struct EscapeSet {
    struct Table {
        unsigned char kinds[256];
        constexpr Table() : kinds() {
            const char specials[] = {Special...};
            for (char c : specials) {
                kinds[static_cast<unsigned char>(c)] = EscapeOf(c);
            }
        }
        static constexpr unsigned char EscapeOf(char c) {
            return c == '&'    ? Amp
                   : c == '<'  ? Lt
                   : c == '>'  ? Gt
                   : c == '"'  ? Quot
                   : c == '\t' ? Tab
                   : c == '\n' ? LineFeed
                               : CarriageReturn;
        }
    };
    static constexpr Table kTable{};

    static std::size_t Skip(const char* bytes, std::size_t i, std::size_t length) noexcept {
#if defined(ZEL_XML_WRITER_SSE2)
        while (length - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            __m128i found = _mm_setzero_si128();
            ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Special)))), ...);
            const int mask = _mm_movemask_epi8(found);
            if (mask != 0) {
                break; // the byte loop below finds it
            }
            i += 16;
        }
#endif
        while (i < length && kTable.kinds[static_cast<unsigned char>(bytes[i])] == Plain) {
            ++i;
        }
        return i;
    }
};

// Tab and line feed stay as they are in text, which keeps them; in an attribute value a reader
// would turn them into spaces. A carriage return would become a line feed in both.
using TextEscapes = EscapeSet<'&', '<', '>', '\r'>;
using AttributeEscapes = EscapeSet<'&', '<', '>', '"', '\t', '\n', '\r'>;

// Checks names, remembering the last one accepted: a document repeats a few names many times.
class NameCheck {
public:
    bool Accepts(const ZELUnicodeString& name) noexcept {
        const char* bytes = name.ConvertToChar();
        const std::size_t length = static_cast<std::size_t>(name.GetLengthInByte());
        if (length != 0 && length == lastLength_ && std::memcmp(bytes, last_, length) == 0) {
            return true;
        }
        if (!ZELLightXmlText::IsName(bytes, length)) {
            return false;
        }
        if (length <= sizeof last_) {
            std::memcpy(last_, bytes, length);
            lastLength_ = length;
        }
        return true;
    }

private:
    char last_[32];
    std::size_t lastLength_ = 0; // 0 before the first: no name is empty
};

struct TreeCheck {
    NameCheck elementNames;
    NameCheck attributeNames;
};

// How far ahead a walk asks for the memory of the siblings to come, and which of it: the check
// reads a few fields of a node, all in the cache line of its byte 16 (see the node), and does
// little with them; the writer reads the whole node and the short texts behind it.
struct Lookahead {
    ZELXmlPosition distance;
    std::size_t offset; // of the first byte asked for
    int lines;
};
constexpr Lookahead kCheckLookahead{32, 16, 1};
constexpr Lookahead kWriteLookahead{16, 0, 3};

// The read operations of the walks, for nodes of our own trees (direct calls) and for any other
// implementation of the read interface (virtual calls): the same walks serve both.
template <class Node> struct NodeAccess {
    static const Node* Next(const Node* node, ZELXmlPosition& position, Lookahead) noexcept {
        return node->GetNextChild(position);
    }
    // The tree cannot carry what the node holds: no name, or a name or text XML refuses.
    static bool Refused(const Node* node, TreeCheck& check) noexcept;
};

template <> struct NodeAccess<ZELLightXmlNode> {
    static const ZELLightXmlNode* Next(const ZELLightXmlNode* node, ZELXmlPosition& position,
                                       Lookahead lookahead) noexcept {
        // The walks read every node once, in an order the hardware cannot guess: asking for a
        // sibling some places ahead lets its memory arrive while this one is handled.
        const ZELXmlPosition ahead = position + lookahead.distance;
        if (position != 0 && ahead <= static_cast<ZELXmlPosition>(node->GetChildCount())) {
            const char* sibling = reinterpret_cast<const char*>(node->Children()[ahead - 1]);
            for (int line = 0; line < lookahead.lines; ++line) {
                ZEL_XML_PREFETCH(sibling + lookahead.offset + 64 * line);
            }
        }
        return static_cast<const ZELLightXmlNode*>(node->GetNextChild(position));
    }
    // Our nodes accept only names XML can carry and know whether their texts can be carried.
    static bool Refused(const ZELLightXmlNode* node, TreeCheck&) noexcept {
        return !node->IsCarried();
    }
};

template <class Node> bool NodeAccess<Node>::Refused(const Node* node, TreeCheck& check) noexcept {
    if (!check.elementNames.Accepts(node->GetName()) ||
        !ZELLightXmlText::IsText(node->GetValue())) {
        return true;
    }
    const int count = node->GetAttributeCount();
    for (int i = 0; i < count; ++i) {
        if (!check.attributeNames.Accepts(node->GetAttributeName(i)) ||
            !ZELLightXmlText::IsText(node->GetAttributeValue(i))) {
            return true;
        }
    }
    return false;
}

template <class Node> struct Frame {
    const Node* node;
    ZELXmlPosition position; // of the next child to visit, 0 when all are done
    bool raw;                // inside an element with a value: no indentation
};

// Checks the whole tree before anything is written, so that a tree XML cannot carry leaves the
// stream untouched. The stack keeps the room the deepest path took, so that the write, which
// needs no more, cannot run out of memory once the stream is open. Returns S_OK, E_INVALIDARG or
// E_OUTOFMEMORY.
template <class Node>
long CheckTree(const Node* root, ZELLightXmlArray<Frame<Node>>& stack) noexcept {
    TreeCheck check;
    if (NodeAccess<Node>::Refused(root, check)) {
        return E_INVALIDARG;
    }
    if (!stack.Push({root, root->GetFirstChildPosition(), false})) {
        return E_OUTOFMEMORY;
    }
    while (!stack.Empty()) {
        Frame<Node>& frame = stack.Top();
        if (frame.position == 0) {
            stack.Pop();
            continue;
        }
        const Node* child = NodeAccess<Node>::Next(frame.node, frame.position, kCheckLookahead);
        if (child == nullptr || NodeAccess<Node>::Refused(child, check)) {
            return E_INVALIDARG;
        }
        const ZELXmlPosition first = child->GetFirstChildPosition();
        if (first != 0 && !stack.Push({child, first, false})) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

template <class Node> void PutStartTag(ChunkWriter& out, const Node* node) noexcept {
    out.Put('<');
    out.PutName(node->GetName());
    const int count = node->GetAttributeCount();
    for (int i = 0; i < count; ++i) {
        out.Put(' ');
        out.PutName(node->GetAttributeName(i));
        out.Put("=\"", 2);
        out.PutEscaped<AttributeEscapes>(node->GetAttributeValue(i));
        out.Put('"');
    }
}

template <class Node> void PutEndTag(ChunkWriter& out, const Node* node) noexcept {
    out.Put("</", 2);
    out.PutName(node->GetName());
    out.Put('>');
}

// Indentation grows with depth only this far: deeper lines are indented as at this depth, so a
// pathologically deep tree is written in space linear in its size (the spaces between elements
// are not part of the document's content).
constexpr std::size_t kDeepestIndentedLevel = 64;

std::size_t IndentOf(std::size_t depth, std::size_t indent) noexcept {
    return (depth < kDeepestIndentedLevel ? depth : kDeepestIndentedLevel) * indent;
}

// Writes the tree below root. An element with a value is written on one line and so is all
// that it holds: indentation inside it would become part of its text when read back.
template <class Node>
long WriteTree(ChunkWriter& out, const Node* root, std::size_t indent,
               ZELLightXmlArray<Frame<Node>>& stack) noexcept {
    const Node* node = root;
    bool raw = indent == 0;
    for (;;) {
        // Enter node: its start tag, its value, then its children; an element without
        // children is done at once.
        if (!raw && node != root) {
            out.Put('\n');
            out.PutSpaces(IndentOf(stack.Size(), indent));
        }
        PutStartTag(out, node);
        const ZELXmlPosition first = node->GetFirstChildPosition();
        const ZELUnicodeString& value = node->GetValue();
        if (first == 0) {
            if (value.IsEmpty()) {
                out.Put("/>", 2);
            } else {
                out.Put('>');
                out.PutEscaped<TextEscapes>(value);
                PutEndTag(out, node);
            }
        } else {
            out.Put('>');
            out.PutEscaped<TextEscapes>(value);
            if (!stack.Push({node, first, raw || !value.IsEmpty()})) {
                return E_OUTOFMEMORY;
            }
        }
        // Find the next node to enter, closing the elements that are done.
        node = nullptr;
        while (!stack.Empty()) {
            Frame<Node>& frame = stack.Top();
            if (frame.position != 0) {
                node = NodeAccess<Node>::Next(frame.node, frame.position, kWriteLookahead);
                if (node == nullptr) {
                    // A read interface of another kind that changed since the check.
                    return E_INVALIDARG;
                }
                raw = frame.raw;
                break;
            }
            const bool closeOnNewLine = !frame.raw;
            const Node* done = frame.node;
            stack.Pop();
            if (closeOnNewLine) {
                out.Put('\n');
                out.PutSpaces(IndentOf(stack.Size(), indent));
            }
            PutEndTag(out, done);
        }
        if (node == nullptr) {
            return S_OK;
        }
    }
}

template <class Node>
long WriteDocument(const Node* root, ZELLightXmlOutputStream& stream, std::size_t indent) noexcept {
    ZELLightXmlArray<Frame<Node>> stack;
    const long checked = CheckTree(root, stack);
    if (checked != S_OK) {
        return checked;
    }
    ChunkWriter* out = new (std::nothrow) ChunkWriter(stream);
    if (out == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (stream.Open() != 1) {
        delete out;
        return E_FAIL;
    }
    static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out->Put(kDeclaration, sizeof kDeclaration - 1);
    long result = WriteTree(*out, root, indent, stack);
    out->Put('\n');
    out->Flush();
    if (result == S_OK && out->Failed()) {
        result = E_FAIL;
    }
    delete out;
    if (stream.Close() != 1 && result == S_OK) {
        result = E_FAIL;
    }
    return result;
}

} // namespace

long ZELLightXmlWriter::Write(const ZELLightXmlElementItf* root, ZELLightXmlOutputStream& stream,
                              int indent) {
    if (root == nullptr || indent < 0) {
        return E_INVALIDARG;
    }
    const std::size_t spaces = static_cast<std::size_t>(indent);
    // Every node below one of ours is ours too, so one check picks the direct walk.
    if (const ZELLightXmlNode* node = ZELLightXmlNode::FromItf(root)) {
        return WriteDocument(node, stream, spaces);
    }
    return WriteDocument(root, stream, spaces);
}
