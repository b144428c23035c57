#ifndef ZELLightXmlNode_h
#define ZELLightXmlNode_h

// Internal: the node behind ZELLightXmlElement and ZELLightXmlElementItf.

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include "xml/ZELLightXmlArena.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One attribute: a name and its value.
struct ZELLightXmlAttribute {
    ZELUnicodeString name;
    ZELUnicodeString value;
};

// One node of a tree. A node counts its handles plus one for its parent; when the count drops to
// zero the node goes, and so do those of its children that nothing else holds (the others become
// roots of their own). Children and attributes are arrays, so a child position is an index that
// can be checked against the count instead of a pointer that would have to be trusted.
class ZELLightXmlNode final : public ZELLightXmlElementItf {
public:
    // A new node with one reference, or null when memory cannot be had.
    static ZELLightXmlNode* Create() noexcept;
    // The node behind a read interface of our trees, or null for anything else.
    static ZELLightXmlNode* FromItf(ZELLightXmlElementItf* itf) noexcept;
    static const ZELLightXmlNode* FromItf(const ZELLightXmlElementItf* itf) noexcept;

    void AddRef() noexcept {
        references_.fetch_add(1, std::memory_order_relaxed);
        if (arena_ != nullptr) {
            arena_->NoteHeld(this);
        }
    }
    void Release() noexcept;

    int SetName(const ZELUnicodeString& name) noexcept;
    int SetValue(const ZELUnicodeString& value) noexcept;
    int AddAttribute(const ZELUnicodeString& name, const ZELUnicodeString& value) noexcept;
    int AddChild(ZELLightXmlNode* child) noexcept;

    // A position is the index of the child plus one, so that it can be checked.
    ZELXmlPosition GetFirstChildPosition() const override { return childCount_ != 0 ? 1 : 0; }
    ZELLightXmlElementItf* GetNextChild(ZELXmlPosition& position) const override {
        if (position == 0 || position > childCount_) {
            return nullptr;
        }
        ZELLightXmlNode* child = children_[position - 1];
        position = position < childCount_ ? position + 1 : 0;
        return child;
    }
    int GetChildCount() const override { return static_cast<int>(childCount_); }
    const ZELUnicodeString& GetName() const override { return name_; }
    const ZELUnicodeString& GetValue() const override { return value_; }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name) const override;
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name,
                                         const ZELUnicodeString& fallback) const override;
    bool HasAttribute(const ZELUnicodeString& name) const override;
    int GetAttributeCount() const override { return static_cast<int>(attributeCount_); }
    const ZELUnicodeString& GetAttributeName(int index) const override {
        return index >= 0 && static_cast<std::uint32_t>(index) < attributeCount_
                   ? attributes_[index].name
                   : EmptyText();
    }
    const ZELUnicodeString& GetAttributeValue(int index) const override {
        return index >= 0 && static_cast<std::uint32_t>(index) < attributeCount_
                   ? attributes_[index].value
                   : EmptyText();
    }
    int GetLine() const override { return line_; }

    // True when XML can carry the node itself: it has a name (names are checked when set) and
    // every text of it is XML text.
    bool IsCarried() const noexcept { return textsCarried_ && !name_.IsEmpty(); }

    // The node's children, for the walks of the writer.
    ZELLightXmlNode* const* Children() const noexcept { return children_; }

    // The shared empty text returned for missing names, values and attributes.
    static const ZELUnicodeString& EmptyText() noexcept;

private:
    friend class ZELLightXmlParsedNodes;

    ZELLightXmlNode() noexcept = default;
    // A node of a parse below parent (see ZELLightXmlParsedNodes): texts.Name() and
    // texts.Empty() give its name and its still empty value, views made in place.
    template <class Texts>
    ZELLightXmlNode(ZELLightXmlNode* parent, ZELLightXmlArena* arena, const Texts& texts,
                    int line) noexcept
        : name_(texts.Name()), borrowsAll_(true), value_(texts.Empty()), parent_(parent),
          arena_(arena), line_(line) {}
    ~ZELLightXmlNode() = default;
    ZELLightXmlNode(const ZELLightXmlNode&) = delete;
    ZELLightXmlNode& operator=(const ZELLightXmlNode&) = delete;

    // Bytes behind a node made by hand that hold its name and its value when they are short,
    // so that building the usual element allocates nothing beyond the node.
    static constexpr std::size_t kInlineName = 24;
    static constexpr std::size_t kInlineValue = 40;
    // Gives target the text: a view of the node's own room at room (of roomSize bytes) when it
    // fits there, an owned copy otherwise. Returns 1, or 0 when memory cannot be had.
    int Store(ZELUnicodeString& target, const ZELUnicodeString& text, char* room,
              std::size_t roomSize) noexcept;
    char* InlineText() noexcept { return reinterpret_cast<char*>(this + 1); }
    // Notes a text set: carried tells whether XML can carry it, replaced whether it took the
    // place of another (which may have been the one XML could not carry).
    void NoteText(bool carried, bool replaced) noexcept;

    // The room of an attribute array the node allocated for count attributes: 4, then powers
    // of two, so that the capacity needs no field of its own.
    static std::uint32_t AttributeRoom(std::uint32_t count) noexcept {
        std::uint32_t room = 4;
        while (room < count && room != 0) {
            room <<= 1;
        }
        return room;
    }

    // Notes the node changed or held beyond its parent (see ZELLightXmlArena::SetIntactTree).
    void NoteTouched() noexcept;

    const ZELLightXmlAttribute* FindAttribute(const ZELUnicodeString& name) const noexcept;
    bool IsAncestorOrSelf(const ZELLightXmlNode* node) const noexcept;
    // Frees what the node owns (arrays and strings outside its arena); the node's memory goes
    // with its arena.
    void DestroySelf() noexcept;

    // The fields that the writer's check reads of every node (the name's size, the child count
    // and textsCarried_) lie within 13 bytes from byte 16 of the node, so that they share one
    // cache line wherever the 16-byte-aligned node starts.
    ZELUnicodeString name_;
    std::uint32_t childCount_ = 0;
    // True when the value and every attribute value are XML text, kept up to date as they
    // change so that the writer need not look at every character again.
    bool textsCarried_ = true;
    // True while every string of the node is a view of its arena or of its own room (nothing
    // owned): going then needs no destructor call per string.
    bool borrowsAll_ = false;
    // True for a node made by hand, allocated with room for short texts behind it (see
    // InlineText).
    bool hasInlineText_ = false;
    // True when the attribute array was allocated by the node (AttributeRoom items), false
    // while it lies in a parsed document's arena.
    bool attributesOwned_ = false;
    std::uint32_t attributeCount_ = 0;
    std::atomic<std::int32_t> references_{1};
    ZELLightXmlNode** children_ = nullptr;
    ZELUnicodeString value_;
    ZELLightXmlAttribute* attributes_ = nullptr;
    ZELLightXmlNode* parent_ = nullptr;
    ZELLightXmlArena* arena_ = nullptr; // the arena holding this node
    std::uint32_t childCapacity_ = 0;   // 0 while the child array is not ours to grow
    int line_ = 0;
};

#endif
