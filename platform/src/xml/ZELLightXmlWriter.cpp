#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlChunkBuffer.h"
#include "xml/ZELLightXmlEscapes.h"
#include "xml/ZELLightXmlNode.h"
#include "xml/ZELLightXmlText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_XML_PREFETCH(address) __builtin_prefetch(address)
#else
#define ZEL_XML_PREFETCH(address) ((void)(address))
#endif

namespace {

using ZELLightXmlEscapes::AttributeEscapes;
using ZELLightXmlEscapes::TextEscapes;

struct StreamSink {
    ZELLightXmlOutputStream& stream;
    bool Deliver(char* bytes, std::size_t length) noexcept {
        return stream.Write(bytes, static_cast<int>(length)) == static_cast<int>(length);
    }
};

using ChunkWriter = ZELLightXmlChunkBuffer<StreamSink>;

template <class Escapes> void PutEscaped(ChunkWriter& out, const ZELUnicodeString& text) noexcept {
    ZELLightXmlEscapes::PutEscaped<Escapes>(out, text.ConvertToChar(),
                                            static_cast<std::size_t>(text.GetLengthInByte()));
}

void PutName(ChunkWriter& out, const ZELUnicodeString& name) noexcept {
    out.Put(name.ConvertToChar(), static_cast<std::size_t>(name.GetLengthInByte()));
}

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

// What of a refused node XML cannot carry, found again with the general checks once a node
// has been refused (our nodes only know that something is).
const char* RefusalOf(const ZELLightXmlElementItf* node) noexcept {
    if (node->GetName().IsEmpty()) {
        return "element without a name";
    }
    TreeCheck check;
    if (!check.elementNames.Accepts(node->GetName())) {
        return "element name that XML refuses";
    }
    if (!ZELLightXmlText::IsText(node->GetValue())) {
        return "element text that XML cannot carry";
    }
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        if (!check.attributeNames.Accepts(node->GetAttributeName(i))) {
            return "attribute name that XML refuses";
        }
        if (!ZELLightXmlText::IsText(node->GetAttributeValue(i))) {
            return "attribute value that XML cannot carry";
        }
    }
    return "element that XML cannot carry";
}

// Appends a name to the path as it can be shown: bytes that are not printable ASCII as \xNN.
void AppendShown(char* path, std::size_t size, std::size_t& used,
                 const ZELUnicodeString& name) noexcept {
    const char* bytes = name.ConvertToChar();
    const int length = name.GetLengthInByte();
    for (int i = 0; i < length && used + 5 < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            path[used++] = static_cast<char>(c);
        } else {
            used += static_cast<std::size_t>(std::snprintf(path + used, size - used, "\\x%02X", c));
        }
    }
    path[used] = 0;
}

// Fills the report of a refused node: its path from the root, each step the element's name and
// its place among the siblings of that name ("/a[1]/b[3]"), and what is refused. A path too
// long for the report keeps its start and its end, with "..." between.
template <class Node>
void ReportRefusal(const ZELLightXmlArray<Frame<Node>>& stack, const Node* refused,
                   ZELLightXmlWriteResult* result) noexcept {
    if (result == nullptr) {
        return;
    }
    result->status = ZELLightXmlWriteResult::Refused;
    std::snprintf(result->description, sizeof result->description, "%s", RefusalOf(refused));
    // Each step is made whole in a scratch line, then the path is cut to fit.
    char steps[4096];
    std::size_t used = 0;
    steps[0] = 0;
    const auto step = [&](const Node* parent, const Node* node) {
        int place = 1;
        if (parent != nullptr) {
            ZELXmlPosition position = parent->GetFirstChildPosition();
            while (position != 0) {
                const Node* sibling = static_cast<const Node*>(parent->GetNextChild(position));
                if (sibling == node || sibling == nullptr) {
                    break;
                }
                if (sibling->GetName() == node->GetName()) {
                    ++place;
                }
            }
        }
        if (used + 16 < sizeof steps) {
            steps[used++] = '/';
            AppendShown(steps, sizeof steps - 12, used, node->GetName());
            used += static_cast<std::size_t>(
                std::snprintf(steps + used, sizeof steps - used, "[%d]", place));
        }
    };
    const Node* parent = nullptr;
    for (std::size_t i = 0; i < stack.Size(); ++i) {
        step(parent, stack[i].node);
        parent = stack[i].node;
    }
    if (refused != parent) {
        step(parent, refused);
    }
    const std::size_t room = sizeof result->path - 1;
    if (used <= room) {
        std::memcpy(result->path, steps, used + 1);
        return;
    }
    const std::size_t head = room / 3;
    const std::size_t tail = room - head - 3;
    std::memcpy(result->path, steps, head);
    std::memcpy(result->path + head, "...", 3);
    std::memcpy(result->path + head + 3, steps + used - tail, tail + 1);
}

// Checks the whole tree before anything is written, so that a tree XML cannot carry leaves the
// stream untouched. The stack keeps the room the deepest path took, so that the write, which
// needs no more, cannot run out of memory once the stream is open. Returns S_OK, E_INVALIDARG
// (result says where) or E_OUTOFMEMORY.
template <class Node>
long CheckTree(const Node* root, ZELLightXmlArray<Frame<Node>>& stack,
               ZELLightXmlWriteResult* result) noexcept {
    TreeCheck check;
    if (NodeAccess<Node>::Refused(root, check)) {
        ReportRefusal(stack, root, result);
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
        if (child == nullptr) {
            if (result != nullptr) {
                result->status = ZELLightXmlWriteResult::Refused;
                std::snprintf(result->description, sizeof result->description, "%s",
                              "a child that cannot be had");
            }
            return E_INVALIDARG;
        }
        if (NodeAccess<Node>::Refused(child, check)) {
            ReportRefusal(stack, child, result);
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
    PutName(out, node->GetName());
    const int count = node->GetAttributeCount();
    for (int i = 0; i < count; ++i) {
        out.Put(' ');
        PutName(out, node->GetAttributeName(i));
        out.Put("=\"", 2);
        PutEscaped<AttributeEscapes>(out, node->GetAttributeValue(i));
        out.Put('"');
    }
}

template <class Node> void PutEndTag(ChunkWriter& out, const Node* node) noexcept {
    out.Put("</", 2);
    PutName(out, node->GetName());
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
                PutEscaped<TextEscapes>(out, value);
                PutEndTag(out, node);
            }
        } else {
            out.Put('>');
            PutEscaped<TextEscapes>(out, value);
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
long WriteDocument(const Node* root, ZELLightXmlOutputStream& stream, std::size_t indent,
                   ZELLightXmlWriteResult* report) noexcept {
    ZELLightXmlArray<Frame<Node>> stack;
    const long checked = CheckTree(root, stack, report);
    if (checked != S_OK) {
        return checked;
    }
    StreamSink sink{stream};
    ChunkWriter* out = new (std::nothrow) ChunkWriter(sink);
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

void SetOutcome(ZELLightXmlWriteResult* result, long code) noexcept {
    if (result == nullptr || result->status != ZELLightXmlWriteResult::Ok) {
        return;
    }
    const auto set = [result](ZELLightXmlWriteResult::Status status, const char* description) {
        result->status = status;
        std::snprintf(result->description, sizeof result->description, "%s", description);
    };
    if (code == E_OUTOFMEMORY) {
        set(ZELLightXmlWriteResult::OutOfMemory, "out of memory");
    } else if (code == E_INVALIDARG) {
        set(ZELLightXmlWriteResult::InvalidArgument, "no root element or a negative indent");
    } else if (code < 0) {
        set(ZELLightXmlWriteResult::StreamFailed, "the stream failed");
    }
}

} // namespace

long ZELLightXmlWriter::Write(const ZELLightXmlElementItf* root, ZELLightXmlOutputStream& stream,
                              int indent, ZELLightXmlWriteResult* result) {
    if (result != nullptr) {
        *result = ZELLightXmlWriteResult();
    }
    long code = E_INVALIDARG;
    if (root != nullptr && indent >= 0) {
        const std::size_t spaces = static_cast<std::size_t>(indent);
        // Every node below one of ours is ours too, so one check picks the direct walk.
        const ZELLightXmlNode* node = ZELLightXmlNode::FromItf(root);
        code = node != nullptr ? WriteDocument(node, stream, spaces, result)
                               : WriteDocument(root, stream, spaces, result);
    }
    SetOutcome(result, code);
    return code;
}
