// kelvo cat: prints a document of an archive, found by the input archive's rule for names.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"

#include <cstdio>
#include <string>
#include <vector>

const char* const KELVO_CAT_USAGE =
    "usage: kelvo cat ARCHIVE DOCUMENT [--max-entry-size BYTES]\n\n"
    "Prints DOCUMENT of ARCHIVE byte for byte. DOCUMENT is an entry name (Product.kelvo) or a\n"
    "resource name, resolved as the library's input archive resolves it: what follows the\n"
    "last ':' (urn:KELVO:Representation:loc:Part_1.3DRep names Part_1.3DRep), up to and with\n"
    "'.kelvo' when a '#' follows it (Product.kelvo#3 names Product.kelvo). The document is\n"
    "read whole into memory: entries above the limit are refused.\n\n" KELVO_MAX_ENTRY_SIZE_USAGE;

int KelvoCatCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--max-entry-size"}, {"--max-entry-size"}, parsed,
                             error)) {
        return KelvoUsageError(KELVO_CAT_USAGE, error);
    }
    if (parsed.positional.size() != 2) {
        return KelvoUsageError(KELVO_CAT_USAGE, "cat takes ARCHIVE and DOCUMENT");
    }
    KelvoArchiveReader archive;
    if (!KelvoTakeMaxEntrySize(parsed, archive, error)) {
        return KelvoUsageError(KELVO_CAT_USAGE, error);
    }
    std::string bytes;
    if (!archive.Open(parsed.positional[0], error) ||
        !archive.ReadDocument(parsed.positional[1], bytes, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        KelvoError("cannot write to standard output");
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}
