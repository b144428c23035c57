// kelvo structure: the product structure of an archive's main document as an assembly tree:
// each reference with the instances under it, resolved through their IsAggregatedBy and
// IsInstanceOf links, and its representations; as indented text or as a Graphviz graph.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoStructure.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Prints how the references of a product structure contain one another, either as a tree or as a
// graph. The command finds and parses the main document, KelvoReadStructure turns it into flat
// lists of items, and Links indexes those lists by id. PrintTree walks the index from the roots
// and expands each reference once, while PrintDot goes through the lists in order and uses the
// index only to tell whether a target exists. Links and both printers hold pointers into the
// KelvoStructure, which must stay alive and unchanged meanwhile.
const char* const KELVO_STRUCTURE_USAGE =
    "usage: kelvo structure ARCHIVE [--dot]\n\n"
    "Prints the product structure of the main document (the one Manifest.xml names) as an\n"
    "assembly tree: from the root reference (the ProductStructure's root attribute, else every\n"
    "reference that no instance instantiates), each instance aggregated by a reference, the\n"
    "reference it instantiates, and the representations of each reference. A reference is\n"
    "expanded where it first appears; later instances of it say \"shown above\". Links to\n"
    "missing objects and cycles are marked. Below depth 40 each line shows its depth as [N].\n\n"
    "  --dot   prints the structure as a Graphviz digraph instead (references and\n"
    "          representations as nodes, instances as edges)\n";

namespace {

using Item = KelvoStructure::Item;

// The links of the structure, by id.
struct Links {
    // The items are not copied. Adding to the structure's lists after Links has been built could
    // move them and leave these pointers dangling.
    std::unordered_map<std::string, const Item*> references;
    std::unordered_map<std::string, const Item*> representations;
    std::unordered_map<std::string, std::vector<const Item*>> instancesOf;       // by parent
    std::unordered_map<std::string, std::vector<const Item*>> representationsOf; // by parent

    explicit Links(const KelvoStructure& structure) {
        // emplace keeps an existing entry, so if two references share an id, links resolve to the
        // one that comes first in the list.
        for (const Item& item : structure.references) {
            references.emplace(item.id, &item);
        }
        for (const Item& item : structure.representations) {
            representations.emplace(item.id, &item);
        }
        // Appending keeps the list order within each parent, which becomes the order of the
        // printed children.
        for (const Item& item : structure.instances) {
            instancesOf[item.parent].push_back(&item);
        }
        for (const Item& item : structure.representationInstances) {
            representationsOf[item.parent].push_back(&item);
        }
    }

    template <typename T>
    static const T* Find(const std::unordered_map<std::string, T>& map, const std::string& id) {
        // Returns the address of the stored value, or null when the id is unknown; unlike
        // operator[], it never adds an entry. In the maps that store pointers the result is a
        // pointer to a pointer, hence the double dereference in the callers.
        const auto found = map.find(id);
        return found == map.end() ? nullptr : &found->second;
    }
};

std::vector<const Item*> Roots(const KelvoStructure& structure, const Links& links) {
    std::vector<const Item*> roots;
    // A root id that names no known reference is not an error; the search below takes over.
    if (const Item* const* root = Links::Find(links.references, structure.rootId)) {
        roots.push_back(*root);
        return roots;
    }
    // With references 1, 2, 3 and instances targeting 2 and 3, only 1 is left as a root. When each
    // reference is the target of some instance, the result is empty.
    std::unordered_set<std::string> instantiated;
    for (const Item& instance : structure.instances) {
        instantiated.insert(instance.target);
    }
    for (const Item& reference : structure.references) {
        if (instantiated.count(reference.id) == 0) {
            roots.push_back(&reference);
        }
    }
    return roots;
}

// Leaves the parenthesis open, as in "Wheel (instance 7", so that the caller can add details such
// as ", cycle" before closing it.
std::string Describe(const Item& item, const char* kind) {
    return item.name + " (" + kind + " " + item.id;
}

// Prints the tree depth first with an explicit stack, so that no depth of nesting can exhaust
// the call stack. Each reference is expanded once: shared sub-assemblies would otherwise repeat
// (and a chain of doubly instanced references grow) exponentially.
void PrintTree(const KelvoStructure& structure, const Links& links) {
    struct Step {
        const Item* instance;  // null for a root
        const Item* reference; // null when the link is missing
        int depth;
        bool leave; // pops the reference off the current path
    };
    // expanded only grows, while onPath holds just the ancestors of the current line. Being in the
    // first means already printed somewhere; being in the second means the reference contains
    // itself.
    std::unordered_set<const Item*> expanded;
    std::unordered_set<const Item*> onPath;
    std::vector<Step> pending;
    const std::vector<const Item*> roots = Roots(structure, links);
    // Pushed in reverse, because the stack hands back the last one first.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        pending.push_back({nullptr, *root, 0, false});
    }
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.leave) {
            onPath.erase(step.reference);
            continue;
        }
        std::string line = KelvoIndent(step.depth);
        if (step.instance != nullptr) {
            line += Describe(*step.instance, "instance") + "): ";
        }
        // Only a child step can lack its reference, since roots are pushed with one, so
        // step.instance is not null here.
        if (step.reference == nullptr) {
            std::printf("%smissing reference %s\n", line.c_str(), step.instance->target.c_str());
            continue;
        }
        line += Describe(*step.reference, "reference");
        // Must come before the test of expanded. An ancestor is in both sets, so the other order
        // would report a cycle as "shown above".
        if (onPath.count(step.reference) != 0) {
            std::printf("%s, cycle)\n", line.c_str());
            continue;
        }
        if (!expanded.insert(step.reference).second) {
            std::printf("%s, shown above)\n", line.c_str());
            continue;
        }
        std::printf("%s)\n", line.c_str());
        const std::string indent = KelvoIndent(step.depth + 1);
        // Representations are printed at once, while child instances wait on the stack, so they
        // appear directly below their reference and ahead of its children.
        if (const auto* reps = Links::Find(links.representationsOf, step.reference->id)) {
            for (const Item* use : *reps) {
                const Item* const* rep = Links::Find(links.representations, use->target);
                if (rep == nullptr) {
                    std::printf("%s%s): missing representation %s\n", indent.c_str(),
                                Describe(*use, "instance").c_str(), use->target.c_str());
                    continue;
                }
                std::printf("%s%s): %s, %s, %s)\n", indent.c_str(),
                            Describe(*use, "instance").c_str(),
                            Describe(**rep, "representation").c_str(), (*rep)->format.c_str(),
                            (*rep)->file.c_str());
            }
        }
        // The leave step goes under the children and is popped once their whole subtrees are done.
        // For A with children B and C the stack is leave A, C, B from the bottom up. Without it, A
        // would stay on the path and a later sibling's use of A would be called a cycle.
        onPath.insert(step.reference);
        pending.push_back({nullptr, step.reference, step.depth, true});
        if (const auto* children = Links::Find(links.instancesOf, step.reference->id)) {
            for (auto child = children->rbegin(); child != children->rend(); ++child) {
                // A child with an unknown target is pushed all the same, with a null reference, so
                // its message appears in the child's proper place.
                const Item* const* target = Links::Find(links.references, (*child)->target);
                pending.push_back(
                    {*child, target != nullptr ? *target : nullptr, step.depth + 1, false});
            }
        }
    }
}

// text as the inside of a Graphviz string.
std::string Dot(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // A name such as a"b becomes a\"b. The \n between name and id in the labels is added by
        // PrintDot outside this function, so it remains a line break for Graphviz.
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c == '\n' ? ' ' : c;
    }
    return escaped;
}

void PrintDot(const KelvoStructure& structure, const Links& links) {
    // The lists are printed flat, so cycles and shared references need no special treatment. The
    // prefixes "ref:" and "rep:" keep a reference and a representation with the same id apart as
    // nodes.
    std::printf("digraph ProductStructure {\n  node [shape=box];\n");
    for (const Item& reference : structure.references) {
        std::printf("  \"ref:%s\" [label=\"%s\\n%s\"];\n", Dot(reference.id).c_str(),
                    Dot(reference.name).c_str(), Dot(reference.id).c_str());
    }
    for (const Item& rep : structure.representations) {
        std::printf("  \"rep:%s\" [shape=ellipse, label=\"%s\\n%s\"];\n", Dot(rep.id).c_str(),
                    Dot(rep.name).c_str(), Dot(rep.format).c_str());
    }
    // A missing target gets a red node of its own, named "missing:ref:12" for instance. Several
    // edges to it repeat the same node statement, which Graphviz merges into one node.
    auto edge = [](const Item& instance, const char* targetKind, bool found, const char* style) {
        if (!found) {
            std::printf("  \"missing:%s:%s\" [shape=plaintext, fontcolor=red, label=\"missing "
                        "%s\"];\n",
                        targetKind, Dot(instance.target).c_str(), Dot(instance.target).c_str());
        }
        // The temporary string behind c_str() lives until the end of the printf statement, so the
        // pointer is valid for the call.
        std::printf("  \"ref:%s\" -> \"%s:%s\" [label=\"%s\"%s];\n", Dot(instance.parent).c_str(),
                    found ? targetKind : (std::string("missing:") + targetKind).c_str(),
                    Dot(instance.target).c_str(), Dot(instance.name).c_str(), style);
    };
    for (const Item& instance : structure.instances) {
        edge(instance, "ref", Links::Find(links.references, instance.target) != nullptr, "");
    }
    for (const Item& use : structure.representationInstances) {
        edge(use, "rep", Links::Find(links.representations, use.target) != nullptr,
             ", style=dashed");
    }
    std::printf("}\n");
}

} // namespace

int KelvoStructureCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    KelvoArchiveReader archive;
    if (!KelvoOpenArchiveCommand(arguments, "structure", KELVO_STRUCTURE_USAGE, {"--dot"}, {},
                                 parsed, archive)) {
        return KELVO_EXIT_USAGE;
    }
    std::string error;
    std::string mainDocument;
    ZELLightXmlElement root;
    if (!archive.FindMainDocument(mainDocument, error) ||
        !archive.ParseDocument(mainDocument, root, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    KelvoStructure structure;
    KelvoReadStructure(root.GetItf(), structure);
    // An absent ProductStructure is reported as an error rather than printed as an empty tree or
    // graph.
    if (!structure.found) {
        KelvoError(mainDocument + ": no ProductStructure element");
        return KELVO_EXIT_USAGE;
    }
    // Built only after the structure has been filled, because it stores addresses of the items.
    const Links links(structure);
    if (parsed.Has("--dot")) {
        PrintDot(structure, links);
    } else {
        PrintTree(structure, links);
    }
    return KELVO_EXIT_OK;
}
