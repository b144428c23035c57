// kelvo check: the command line over the host library's check.

#include "KelvoArchiveReader.h"
#include "KelvoCheck.h"
#include "KelvoCommands.h"
#include "KelvoPlatform.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

const char* const KELVO_CHECK_USAGE =
    "usage: kelvo check ARCHIVE [--json] [--max-problems N] [-j N] [--max-entry-size BYTES]\n\n"
    "Opens Manifest.xml and every document it reaches (the main document its Root element\n"
    "names, the representation files of the main document's ReferenceRep and RepFormat\n"
    "elements, and its specific extensions, which are decoded), parses each, and reads every\n"
    "element the library has a reader for back through that reader: colours, viewpoints,\n"
    "lights, materials, pixel images, render styles, coordinates, planes and 4x3 matrices,\n"
    "found by xsi:type or element name, and each number text such a reader reads that is not\n"
    "a number or holds more numbers than are read (the readers take them as 0, or pass them\n"
    "over). Also reports namespace faults (a prefix bound to no namespace, a misused xml or\n"
    "xmlns prefix, two attributes of one expanded name), xsi:type values outside the vocabulary,\n"
    "product-structure links to missing objects, documents that are missing or not well formed,\n"
    "texture materials whose image is not in the document, and entry names that more than one\n"
    "entry has (only the first is read).\n\n"
    "Each problem is printed as DOCUMENT:LINE: PATH: what failed (RESULT CODE), then a summary:\n"
    "\"D documents, N elements read, M failed\". Exit status 1 when anything failed. Paths\n"
    "deeper than 12 levels show their first 4 and last 7 levels.\n\n"
    "  --json             prints {\"archive\", \"documents\", \"elements\", \"failed\", \"read\":\n"
    "                     {kind: count}, \"problems\": [{\"document\", \"line\", \"column\",\n"
    "                     \"path\", \"message\", \"code\"}], \"omitted\": [{\"document\",\n"
    "                     \"count\"}]} instead (line and column 0 where unknown, code null\n"
    "                     where none)\n"
    "  --max-problems N   reports at most N problems per document (1 to 1000000000, default\n"
    "                     100) and counts the rest: \"DOCUMENT: and K more problems\"\n"
    "  -j N               checks the documents on N threads (1 to 256, default the cores kelvo\n"
    "                     may run on); above 1, the main document is read and checked on\n"
    "                     one more while the others are checked; the report is the same for\n"
    "                     every N\n" KELVO_MAX_ENTRY_SIZE_USAGE;

int KelvoCheckCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--json", "--max-problems", "-j", "--max-entry-size"},
                             {"--max-problems", "-j", "--max-entry-size"}, parsed, error)) {
        return KelvoUsageError(KELVO_CHECK_USAGE, error);
    }
    if (parsed.positional.size() != 1) {
        return KelvoUsageError(KELVO_CHECK_USAGE, "check takes one ARCHIVE");
    }
    KelvoCheckOptions options;
    options.json = parsed.Has("--json");
    options.progress = KelvoStandardErrorIsTerminal();
    long threads = KelvoAvailableCores();
    KelvoArchiveReader limits; // takes --max-entry-size; the check opens the archive itself
    if (!KelvoTakeMaxEntrySize(parsed, limits, error) ||
        !KelvoWholeNumberFlag(parsed, "--max-problems", 1, 1000000000,
                              options.maxProblemsPerDocument, error) ||
        !KelvoWholeNumberFlag(parsed, "-j", 1, 256, threads, error)) {
        return KelvoUsageError(KELVO_CHECK_USAGE, error);
    }
    options.threads = static_cast<unsigned int>(threads);
    options.maxEntrySize = limits.MaxEntrySize();
    KelvoKeepFreedMemory();
    // The check opens the archive while its helpers start.
    std::string report;
    const int status = KelvoCheckArchive(parsed.positional[0], options, report, error);
    if (status == KELVO_EXIT_USAGE) {
        KelvoError(error);
        return status;
    }
    std::fwrite(report.data(), 1, report.size(), stdout);
    return status;
}
