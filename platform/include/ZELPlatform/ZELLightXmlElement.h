#ifndef ZELLightXmlElement_h
#define ZELLightXmlElement_h

/// @file

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

class ZELLightXmlNode;

/// The writable element: a handle to a reference-counted node of a light XML element tree.
/// Copies share the node; what is set through any handle shows in the tree. AddChild links the
/// child's node into the parent, so the node stays in the tree when the child handle goes. A
/// node lives while a handle or its parent holds it: a child still held when its parent goes
/// becomes the root of a tree of its own. Handles to different trees may be used on different
/// threads at once; one tree is used by one thread at a time.
/// Every int result is nonzero on success and 0 on failure; nothing throws.
///
/// Building a tree:
/// @code
/// ZELLightXmlElement model;
/// ZELLightXmlElement part;
/// model.SetName("Model");
/// part.SetName("Part");
/// part.AddAttribute("id", "1");
/// model.AddChild(part); // part's node is now in model's tree: <Model><Part id="1"/></Model>
/// @endcode
class ZEL_PLATFORM_EXPORT ZELLightXmlElement {
public:
    /// A handle to a new node without name, value, attributes or children. When memory cannot be
    /// had the handle designates no node and every operation on it fails.
    ZELLightXmlElement();
    /// A handle that shares the other handle's node.
    ZELLightXmlElement(const ZELLightXmlElement& other) noexcept;
    /// A handle to the node behind a read interface of this framework's trees (a node handed out
    /// by GetNextChild or GetItf); any other pointer, or null, gives a handle with no node.
    explicit ZELLightXmlElement(ZELLightXmlElementItf* node) noexcept;
    /// Makes this handle share the other handle's node.
    ZELLightXmlElement& operator=(const ZELLightXmlElement& other) noexcept;
    /// Lets the node go; it stays while its tree or another handle holds it.
    ~ZELLightXmlElement();

    /// Sets the node's name.
    /// @returns nonzero; 0 for a name that XML cannot carry (empty, or not an XML name) or when
    /// there is no
    ///     node.
    int SetName(const ZELUnicodeString& name);
    /// Sets the node's text value (any text; the XML writer refuses one XML cannot carry).
    /// @returns nonzero; 0 when memory cannot be had or when there is no node.
    int SetValue(const ZELUnicodeString& value);
    /// Adds an attribute after those already there; a name the node already has gets the new value
    /// in place, so no name is carried twice.
    /// @returns nonzero; 0 for a name XML cannot carry (empty, or not an XML name), when memory
    /// cannot be
    ///     had or when there is no node.
    int AddAttribute(const ZELUnicodeString& name, const ZELUnicodeString& value);
    /// Appends the child's node as the last child.
    /// @returns nonzero; 0 when the child already has a parent, is this node or one of its
    /// ancestors, or
    ///     when either handle has no node.
    int AddChild(ZELLightXmlElement& child);
    /// The attribute's text; an empty text when the node has no such attribute.
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name) const;

    /// The read interface of the node, owned by the tree; null when the handle has no node.
    ZELLightXmlElementItf* GetItf() const noexcept;
    /// True when the handle designates a node.
    bool IsValid() const noexcept { return node_ != nullptr; }

private:
    friend class ZELLightXmlParsedNodes; // hands a parsed tree's root over without a count
    ZELLightXmlNode* node_;
};

#endif
