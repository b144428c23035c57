// kelvo cat: prints a document of an archive, found by the input archive's path form (which
// opens the archive, lists it and resolves the name itself).

#include "KelvoCommands.h"
#include "KelvoDocuments.h"

#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>

#include <cstdio>
#include <string>
#include <vector>

const char* const KELVO_CAT_USAGE =
    "usage: kelvo cat ARCHIVE DOCUMENT\n\n"
    "Prints DOCUMENT of ARCHIVE byte for byte. DOCUMENT is an entry name (Product.kelvo) or a\n"
    "resource name, resolved as the library's input archive resolves it: what follows the\n"
    "last ':' (urn:KELVO:Representation:loc:Part_1.3DRep names Part_1.3DRep), up to and with\n"
    "'.kelvo' when a '#' follows it (Product.kelvo#3 names Product.kelvo).\n";

int KelvoCatCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return KelvoUsageError(KELVO_CAT_USAGE, "cat takes ARCHIVE and DOCUMENT");
    }
    const std::string& archivePath = arguments[0];
    const std::string& documentPath = arguments[1];
    // The path form says only "not opened"; opening the archive first tells an unreadable
    // archive from a document it does not hold.
    {
        KelvoArchiveReader probe;
        std::string error;
        if (!probe.Open(archivePath, error)) {
            KelvoError(error);
            return KELVO_EXIT_USAGE;
        }
    }
    ZELLightXmlInputKelvoArchive document(ZELUnicodeString(archivePath.c_str()),
                                          ZELUnicodeString(documentPath.c_str()));
    const int opened = document.Open();
    if (opened != 1) {
        KelvoError(documentPath + (opened < 0 ? ": cannot be read from " + archivePath
                                              : ": no such document in " + archivePath +
                                                    " (or it is empty or damaged)"));
        return KELVO_EXIT_USAGE;
    }
    char chunk[65536];
    for (unsigned int count; (count = document.Read(chunk, sizeof chunk)) != 0;) {
        if (std::fwrite(chunk, 1, count, stdout) != count) {
            KelvoError("cannot write to standard output");
            document.Close();
            return KELVO_EXIT_USAGE;
        }
    }
    document.Close();
    return KELVO_EXIT_OK;
}
