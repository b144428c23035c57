// kelvo cat: prints a document of an archive, found by its entry name or the input archive's
// rule for resource names.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The text for --max-entry-size is a macro joined on as a string literal.
const char* const KELVO_CAT_USAGE =
    "usage: kelvo cat ARCHIVE DOCUMENT [--max-entry-size BYTES]\n\n"
    "Prints DOCUMENT of ARCHIVE byte for byte (nothing for an empty entry). DOCUMENT is an\n"
    "entry name (Product.kelvo), which wins when an entry has it, or a resource name,\n"
    "resolved as the library's input archive resolves it: what follows the last ':'\n"
    "(urn:KELVO:Representation:loc:Part_1.3DRep names Part_1.3DRep), up to and with '.kelvo'\n"
    "when a '#' follows it (Product.kelvo#3 names Product.kelvo). The document is read whole\n"
    "into memory: entries above the limit are refused.\n\n" KELVO_MAX_ENTRY_SIZE_USAGE;

// Bad arguments are reported with the usage text, while archive, document and write errors print
// only their message; the latter return KELVO_EXIT_USAGE too.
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
    // The limit has to be in the reader before the document is read, since the whole entry is held
    // in bytes.
    if (!KelvoTakeMaxEntrySize(parsed, archive, error)) {
        return KelvoUsageError(KELVO_CAT_USAGE, error);
    }
    std::string bytes;
    if (!archive.Open(parsed.positional[0], error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    // An empty entry is an empty document, as other zip readers give it.
    if (!archive.ReadDocument(parsed.positional[1], bytes, error) &&
        archive.LastReason() != KelvoReason::EntryEmpty) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    // Cleared so that a write failure that sets no errno is reported as "write error" and not with
    // the text of some earlier one.
    errno = 0;
    // The flush belongs to the test: a short document may fit in the stdio buffer, so fwrite
    // reports full success and a full disk shows only when the buffer is written out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        // Saved first, because the call below may change errno.
        const int reason = errno;
        if (KelvoStandardOutputIsClosed()) {
            return KELVO_EXIT_OK; // the reader had all it wanted
        }
        KelvoError(std::string("cannot write to standard output: ") +
                   (reason != 0 ? std::strerror(reason) : "write error"));
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}
