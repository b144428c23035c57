#include "xml/ZELLightXmlTreeBuilder.h"

#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlArray.h"
#include "xml/ZELLightXmlText.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using ZELLightXmlParse::HasDuplicateNames;
using ZELLightXmlParse::IsWhitespace;
using ZELLightXmlParse::NameView;
using ZELLightXmlParse::TextLength;
using ZELLightXmlParse::ValueLength;
using ZELLightXmlScan::LineIndex;
using ZELLightXmlScan::Outcome;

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
                           const Outcome& scanned) noexcept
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
    // and those of runs that are not mere whitespace (which alone count once it has child
    // elements). A run is the text between two child elements: a comment or a processing
    // instruction in it cuts it into pieces, but what it is does not depend on them.
    struct Open {
        ZELLightXmlNode* node;
        pugi::xml_node element;
        std::size_t firstChild;  // index of its first child on the stack of children
        const char* lastPiece;   // the last non-empty piece
        const char* lastSolid;   // the last piece of a run that is not mere whitespace
        std::uint32_t pieces;    // non-empty pieces
        std::uint32_t solids;    // pieces of runs that are not mere whitespace
        std::uint32_t runPieces; // pieces of the run going on
        bool runSolid;           // whether the run going on is more than whitespace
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
    // Ends the run of text going on, where a child element starts or the element ends.
    static void EndRun(Open& open) noexcept;
    // The texts of an attribute, as pugixml gives them, while its element is filled.
    struct PendingAttribute {
        const char* name;
        const char* value;
    };
    // Gives the node the attributes from first on (none for the null attribute).
    bool FillAttributes(ZELLightXmlNode* node, pugi::xml_attribute first) noexcept;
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
    EndRun(open_.Top());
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
    latest_ = Open{node, element, children_.Size(), nullptr, nullptr, 0, 0, 0, false};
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
    ++open.runPieces;
    open.runSolid = open.runSolid || !IsWhitespace(piece);
}

void ZELLightXmlTreeBuilder::EndRun(Open& open) noexcept {
    if (open.runSolid) {
        open.lastSolid = open.lastPiece;
        open.solids += open.runPieces;
    }
    open.runPieces = 0;
    open.runSolid = false;
}

bool ZELLightXmlTreeBuilder::Leave(Open& open) noexcept {
    EndRun(open);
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
    const auto nameAt = [attributes](std::size_t i) {
        const ZELUnicodeString& name = attributes[i].name;
        return NameView{name.ConvertToChar(), static_cast<std::size_t>(name.GetLengthInByte())};
    };
    if (count > 1 && HasDuplicateNames(count, nameAt, &duplicate)) {
        return duplicate != nullptr
                   ? Fail(ZELLightXmlParseResult::Malformed, duplicate, "attribute given twice")
                   : Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    return true;
}

bool ZELLightXmlTreeBuilder::JoinText(ZELLightXmlNode* node, pugi::xml_node element,
                                      bool dropWhitespace) noexcept {
    // Visits the pieces kept: beside child elements, those of runs of more than whitespace.
    const auto visit = [&element, dropWhitespace](auto&& action) {
        const auto visitRun = [&](pugi::xml_node from, pugi::xml_node to, bool withValue) {
            bool solid = !dropWhitespace || (withValue && !IsWhitespace(element.value()));
            for (pugi::xml_node piece = from; !solid && piece != to; piece = piece.next_sibling()) {
                solid = !IsWhitespace(piece.value());
            }
            if (!solid) {
                return;
            }
            if (withValue) {
                action(element.value());
            }
            for (pugi::xml_node piece = from; piece != to; piece = piece.next_sibling()) {
                action(piece.value());
            }
        };
        pugi::xml_node runStart = element.first_child();
        bool withValue = true;
        for (pugi::xml_node child = runStart;; child = child.next_sibling()) {
            if (!child || child.type() == pugi::node_element) {
                visitRun(runStart, child, withValue);
                if (!child) {
                    return;
                }
                runStart = child.next_sibling();
                withValue = false;
            }
        }
    };
    std::size_t total = 0;
    visit([&](const char* piece) { total += std::strlen(piece); });
    char* joined = static_cast<char*>(arena_->Allocate(total + 1));
    if (joined == nullptr) {
        return Fail(ZELLightXmlParseResult::OutOfMemory, nullptr, "out of memory");
    }
    std::size_t used = 0;
    visit([&](const char* piece) {
        const std::size_t length = std::strlen(piece);
        std::memcpy(joined + used, piece, length);
        used += length;
    });
    joined[used] = 0;
    return BorrowText(node->value_, joined, used);
}

ZELLightXmlNode* ZELLightXmlBuildTree(ZELLightXmlParse::Document& document,
                                      ZELLightXmlParseResult& result) noexcept {
    // The nodes take about as many bytes as the text: the arena's first block is as large,
    // within what blocks may be, so that a small document costs one block or two.
    const std::size_t textSize = document.Size();
    // The arena owns the parsed text from here on, even when it cannot be made (it then frees
    // the text at once); the document goes on parsing over it.
    char* buffer = document.TakeBuffer();
    ZELLightXmlArena* arena = ZELLightXmlArena::Create(buffer, textSize < 4096 ? 4096 : textSize);
    if (arena == nullptr) {
        ZELLightXmlParse::SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return nullptr;
    }
    ZELLightXmlTreeBuilder builder(arena, buffer, document.Lines(), document.Scanned());
    ZELLightXmlNode* top = builder.Build(document.Root());
    if (top == nullptr) {
        // Nothing of a tree that failed holds anything outside the arena.
        document.Refuse(builder.Status(), builder.Offset(), builder.Description(), result);
        arena->Discard();
        return nullptr;
    }
    arena->AddNodes(builder.NodeCount());
    arena->SetIntactTree(top);
    return top;
}
