#ifndef KelvoNamespaceCheck_h
#define KelvoNamespaceCheck_h

// The namespace faults of a document, found element by element as a walk meets them: an element
// or attribute prefix bound to no namespace, a misused reserved prefix (xml bound elsewhere,
// xmlns declared or used as a name's prefix, their namespaces bound to another prefix, a prefix
// unbound), a name that is no qualified name ("a:b:c"), and two attributes of one element with
// the same expanded name. The XML text reader keeps prefixed names as they are written; the
// check is where such documents are told of.

#include <ZELPlatform/ZELLightXmlElementItf.h>

#include <string>
#include <string_view>
#include <vector>

class KelvoNamespaceScopes {
public:
    // Takes element, at depth (0 for the root) in a depth-first walk in document order: its
    // declarations come into scope for it and its descendants, those of elements no longer on
    // its path leave. Adds a message to faults for each namespace fault of the element.
    void Enter(const ZELLightXmlElementItf* element, int depth, std::vector<std::string>& faults);

    // Forgets every declaration, for the next document.
    void Clear() { bindings_.clear(); }

private:
    struct Binding {
        std::string_view prefix; // views of the document's own texts, which outlive the walk
        std::string_view uri;
        int depth;
    };
    // The namespace prefix is bound to; null when it is bound to none.
    const std::string_view* Find(std::string_view prefix) const;

    std::vector<Binding> bindings_;                                       // innermost last
    std::vector<std::pair<std::string_view, std::string_view>> expanded_; // per element, reused
};

#endif
