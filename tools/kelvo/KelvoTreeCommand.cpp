#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoElementWalk.h"

#include <cstdio>
#include <string>
#include <vector>

const char* const KELVO_TREE_USAGE =
    "usage: kelvo tree FILE.xml\n"
    "       kelvo tree ARCHIVE DOCUMENT\n\n"
    "Parses FILE.xml, or DOCUMENT of the Kelvo archive ARCHIVE (an entry name such as\n"
    "Product.kelvo, or a resource name such as urn:KELVO:Representation:loc:Part_1.3DRep),\n"
    "and prints its elements, one per line, indented by depth, with their attributes and text\n"
    "values (below depth 40 each line shows its depth as [N]). Malformed input is reported as\n"
    "DOCUMENT:LINE:COLUMN: message.\n";

namespace {

void PrintNode(const ZELLightXmlElementItf& node, int depth) {
    std::fputs(KelvoIndent(depth).c_str(), stdout);
    std::printf("%s", node.GetName().ConvertToChar());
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

void KelvoPrintOutline(ZELLightXmlElementItf* root) {
    KelvoElementWalk walk(root);
    while (ZELLightXmlElementItf* node = walk.Next()) {
        PrintNode(*node, walk.Depth());
    }
}

int KelvoTreeCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        return KelvoUsageError(KELVO_TREE_USAGE, "tree takes FILE.xml, or ARCHIVE and DOCUMENT");
    }
    ZELLightXmlElement root;
    std::string error;
    if (arguments.size() == 2) {
        KelvoArchiveReader archive;
        if (!archive.Open(arguments[0], error) ||
            !archive.ParseDocument(arguments[1], root, error)) {
            KelvoError(error);
            return KELVO_EXIT_USAGE;
        }
    } else {
        std::string bytes;
        if (!KelvoReadFile(arguments[0], bytes, error)) {
            KelvoError(error);
            return KELVO_EXIT_USAGE;
        }
        if (!KelvoParseXml(arguments[0], bytes, root, error)) {
            // An archive given alone is not XML text: the document of it is what is missing.
            KelvoArchiveReader archive;
            std::string ignored;
            if (archive.Open(arguments[0], ignored)) {
                return KelvoUsageError(KELVO_TREE_USAGE,
                                       arguments[0] +
                                           " is a zip archive: name one of its documents "
                                           "(kelvo tree ARCHIVE DOCUMENT; kelvo list ARCHIVE "
                                           "lists them)");
            }
            KelvoError(error);
            return KELVO_EXIT_USAGE;
        }
    }
    KelvoPrintOutline(root.GetItf());
    return KELVO_EXIT_OK;
}
