#ifndef ZELLightXmlElementItf_h
#define ZELLightXmlElementItf_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstdint>

/// An opaque child position: 0 means "no child", every other value designates one child.
typedef std::uintptr_t ZELXmlPosition;

/// The read interface of one node of a light XML element tree. Pointers handed out by
/// GetNextChild belong to the tree and stay valid while the tree lives; they are never released
/// by the caller. A returned string reference is valid until the node next changes.
///
/// Threads: one tree is used by one thread at a time; nodes of different trees may be read on
/// different threads at once.
///
/// Walking a tree:
/// @code
/// void Walk(const ZELLightXmlElementItf* node, int depth) {
///     std::printf("%*s%s\n", 2 * depth, "", node->GetName().ConvertToChar());
///     ZELXmlPosition position = node->GetFirstChildPosition();
///     while (position != 0) {
///         Walk(node->GetNextChild(position), depth + 1);
///     }
/// }
/// @endcode
class ZEL_PLATFORM_EXPORT ZELLightXmlElementItf {
public:
    /// The position of the first child, or 0 when the node has none.
    virtual ZELXmlPosition GetFirstChildPosition() const = 0;
    /// The child at position, with position moved to the next child (0 after the last one).
    /// @returns null, position unchanged, when position designates no child of this node.
    virtual ZELLightXmlElementItf* GetNextChild(ZELXmlPosition& position) const = 0;
    /// The number of children.
    virtual int GetChildCount() const = 0;

    /// The node's name; empty when it has none.
    virtual const ZELUnicodeString& GetName() const = 0;
    /// The node's text value; empty when it has none.
    virtual const ZELUnicodeString& GetValue() const = 0;
    /// The text of the attribute called name; an empty text when the node has no such attribute.
    virtual const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name) const = 0;
    /// The text of the attribute called name, or fallback when the node has no such attribute.
    virtual const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name,
                                                 const ZELUnicodeString& fallback) const = 0;
    /// True when the node has an attribute called name (also with an empty value).
    virtual bool HasAttribute(const ZELUnicodeString& name) const = 0;

    /// The number of attributes, in the order in which they were added.
    virtual int GetAttributeCount() const = 0;
    /// The name of attribute index (0 to count - 1); an empty text outside that range.
    virtual const ZELUnicodeString& GetAttributeName(int index) const = 0;
    /// The value of attribute index (0 to count - 1); an empty text outside that range.
    virtual const ZELUnicodeString& GetAttributeValue(int index) const = 0;

    /// The line (from 1) where the node started in the XML text it was read from; 0 when the
    /// node was not read from text.
    virtual int GetLine() const = 0;

protected:
    /// Nodes are owned by their tree, never deleted through this interface.
    ~ZELLightXmlElementItf() = default;
};

#endif
