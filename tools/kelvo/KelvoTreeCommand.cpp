#include "KelvoCommands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const TREE_USAGE = "usage: kelvo tree FILE.xml\n";

void PrintNode(const ZELLightXmlElementItf& node, int depth) {
    std::printf("%*s%s", depth * 2, "", node.GetName().ConvertToChar());
    for (int index = 0; index < node.GetAttributeCount(); ++index) {
        std::printf(" %s=\"%s\"", node.GetAttributeName(index).ConvertToChar(),
                    node.GetAttributeValue(index).ConvertToChar());
    }
    if (!node.GetValue().IsEmpty()) {
        std::printf(" = \"%s\"", node.GetValue().ConvertToChar());
    }
    std::printf("\n");
}

} // namespace

// Prints the outline depth first without recursion, so any depth of nesting is safe.
void KelvoPrintOutline(ZELLightXmlElementItf* root) {
    std::vector<std::pair<ZELLightXmlElementItf*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        PrintNode(*node, depth);
        const std::size_t firstChild = pending.size();
        ZELXmlPosition position = node->GetFirstChildPosition();
        while (position != 0) {
            ZELLightXmlElementItf* child = node->GetNextChild(position);
            if (child == nullptr) {
                break;
            }
            pending.emplace_back(child, depth + 1);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
    }
}

int KelvoTreeCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return KelvoUsageError(TREE_USAGE, "tree takes one FILE.xml");
    }
    std::string bytes;
    std::string error;
    if (!KelvoReadFile(arguments[0], bytes, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    ZELLightXmlElement root;
    if (!KelvoParseXml(arguments[0], bytes, root, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return KELVO_EXIT_USAGE;
    }
    KelvoPrintOutline(root.GetItf());
    return KELVO_EXIT_OK;
}
