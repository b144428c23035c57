/*
 * Checks the namespace use of one element at a time against a stack of the declarations in scope.
 * Enter first drops the bindings of elements that the walk has left, then takes in the element's
 * own declarations, and only then checks its name and its attributes, looking prefixes up through
 * Find. Faults are collected as messages and do not stop the check. The stack holds views rather
 * than copies, so the document's texts must stay alive and unchanged until Clear or the end of the
 * walk, and elements must arrive in document order with their true depth.
 */
#include "KelvoNamespaceCheck.h"

#include <algorithm>

namespace {

constexpr std::string_view XML_PREFIX = "xml";
constexpr std::string_view XMLNS = "xmlns";
constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";

// Borrows the characters without copying them, so the view is valid only as long as the string's
// own buffer.
std::string_view View(const ZELUnicodeString& text) {
    return {text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte())};
}

// A name split at its colon: prefix "" when it has none; false when it is no qualified name
// (more than one colon, or an empty prefix or local part).
bool Split(std::string_view name, std::string_view& prefix, std::string_view& local) {
    // Names are short: a plain loop finds the colon sooner than a call would.
    std::size_t colon = 0;
    while (colon < name.size() && name[colon] != ':') {
        ++colon;
    }
    if (colon == name.size()) {
        prefix = {};
        local = name;
        return true;
    }
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
    // The first colon ends the prefix, so "a:b:c" leaves "b:c" as local part and is refused, as
    // are ":b" and "a:".
    return !prefix.empty() && !local.empty() && local.find(':') == std::string_view::npos;
}

std::string Quote(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace

const std::string_view* KelvoNamespaceScopes::Find(std::string_view prefix) const {
    // Searching from the innermost binding lets a redeclared prefix hide the outer one. An empty
    // uri ends the search with null: xmlns="" cancels an outer default namespace instead of
    // letting it show through.
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
        if (binding->prefix == prefix) {
            return binding->uri.empty() ? nullptr : &binding->uri;
        }
    }
    return nullptr;
}

void KelvoNamespaceScopes::Enter(const ZELLightXmlElementItf* element, int depth,
                                 std::vector<std::string>& faults) {
    // Bindings at the same depth come from an earlier sibling, deeper ones from its descendants.
    // After a root at 0 and a child at 1, a second child at 1 drops the first child's bindings and
    // keeps the root's. This must come before the early return below, or stale bindings would
    // survive.
    while (!bindings_.empty() && bindings_.back().depth >= depth) {
        bindings_.pop_back();
    }
    const int attributes = element->GetAttributeCount();
    std::string_view prefix;
    std::string_view local;
    const std::string_view elementName = View(element->GetName());
    if (attributes == 0 && Split(elementName, prefix, local) && prefix.empty()) {
        return; // most elements: nothing declared, nothing prefixed
    }
    // The element's own declarations first: they hold for its own name and attributes.
    for (int index = 0; index < attributes; ++index) {
        const std::string_view name = View(element->GetAttributeName(index));
        // Accepts exactly "xmlns" and names starting with "xmlns:"; one like "xmlnsfoo" is an
        // ordinary attribute.
        if (name.size() < XMLNS.size() || name.compare(0, XMLNS.size(), XMLNS) != 0 ||
            (name.size() > XMLNS.size() && name[XMLNS.size()] != ':')) {
            continue;
        }
        const std::string_view uri = View(element->GetAttributeValue(index));
        const std::string_view declared =
            name.size() == XMLNS.size() ? std::string_view() : name.substr(XMLNS.size() + 1);
        if (declared == XMLNS) {
            faults.push_back("the prefix xmlns is declared (" + std::string(name) + "=" +
                             Quote(uri) + "); it is reserved and may not be");
            continue;
        }
        // Declaring xml with its own namespace is allowed and needs no binding, as the prefix
        // counts as bound anyway.
        if (declared == XML_PREFIX) {
            if (uri != XML_NAMESPACE) {
                faults.push_back("the prefix xml is bound to " + Quote(uri) +
                                 "; it is reserved for " + std::string(XML_NAMESPACE));
            }
            continue;
        }
        if (uri == XML_NAMESPACE || uri == XMLNS_NAMESPACE) {
            faults.push_back(std::string(name) + " binds " + Quote(uri) +
                             ", a namespace reserved for the prefix " +
                             std::string(uri == XML_NAMESPACE ? XML_PREFIX : XMLNS));
            continue;
        }
        if (!declared.empty() && uri.empty()) {
            faults.push_back(std::string(name) + "=\"\" unbinds a prefix, which XML 1.0 "
                                                 "namespaces do not allow");
            continue;
        }
        // Only declarations without a fault get here, so a prefix whose declaration was refused
        // can be reported again as unbound where it is used.
        bindings_.push_back({declared, uri, depth});
    }
    // The prefix of a name must be bound; xml always is.
    auto bound = [this](std::string_view used) {
        return used == XML_PREFIX || Find(used) != nullptr;
    };
    // An element name without a prefix passes even when no default namespace is declared.
    if (!Split(elementName, prefix, local)) {
        faults.push_back("the element name " + Quote(elementName) + " is no qualified name");
    } else if (prefix == XMLNS) {
        faults.push_back("the element name " + Quote(elementName) +
                         " has the reserved prefix xmlns");
    } else if (!prefix.empty() && !bound(prefix)) {
        faults.push_back("the prefix " + Quote(prefix) + " of the element " + Quote(elementName) +
                         " is bound to no namespace");
    }
    expanded_.clear();
    for (int index = 0; index < attributes; ++index) {
        const std::string_view name = View(element->GetAttributeName(index));
        if (!Split(name, prefix, local)) {
            faults.push_back("the attribute name " + Quote(name) + " is no qualified name");
            continue;
        }
        if (prefix == XMLNS || (prefix.empty() && local == XMLNS)) {
            continue; // a declaration, taken above
        }
        if (prefix.empty()) {
            continue; // an unprefixed attribute is in no namespace: its name alone is its own
        }
        if (!bound(prefix)) {
            faults.push_back("the prefix " + Quote(prefix) + " of the attribute " + Quote(name) +
                             " is bound to no namespace");
            continue;
        }
        // Find cannot return null here, since bound has just accepted the prefix and xml is
        // handled apart.
        const std::string_view uri = prefix == XML_PREFIX ? XML_NAMESPACE : *Find(prefix);
        // Namespaces are compared, not prefixes: with a and b both bound to "u", the attributes
        // a:x and b:x clash as {u}x.
        for (const auto& [otherUri, otherLocal] : expanded_) {
            if (otherUri == uri && otherLocal == local) {
                faults.push_back("two attributes have the expanded name {" + std::string(uri) +
                                 "}" + std::string(local) + " (" + std::string(name) +
                                 " is the second)");
                break;
            }
        }
        expanded_.emplace_back(uri, local);
    }
}
