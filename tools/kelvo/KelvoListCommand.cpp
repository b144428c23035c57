// kelvo list: the entries of an archive with their sizes, compressed sizes and ratio.

#include "KelvoCommands.h"
#include "KelvoDocuments.h"

#include <ZELPlatform/ZELResult.h>

#include <cstdio>
#include <string>
#include <vector>

const char* const KELVO_LIST_USAGE =
    "usage: kelvo list ARCHIVE [--json]\n\n"
    "Lists the entries of ARCHIVE in archive order with their size, compressed size and\n"
    "ratio (compressed size over size), then the totals.\n\n"
    "  --json   prints {\"archive\", \"entries\": [{\"name\", \"size\", \"compressed\",\n"
    "           \"ratio\"}], \"size\", \"compressed\", \"ratio\"} instead\n";

namespace {

struct Entry {
    std::string name;
    unsigned long long size = 0;
    unsigned long long compressed = 0;
};

// compressed over size; 0 for an empty entry, which takes no room to speak of.
double Ratio(unsigned long long compressed, unsigned long long size) {
    return size == 0 ? 0.0 : static_cast<double>(compressed) / static_cast<double>(size);
}

} // namespace

int KelvoListCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--json"}, {}, parsed, error)) {
        return KelvoUsageError(KELVO_LIST_USAGE, error);
    }
    if (parsed.positional.size() != 1) {
        return KelvoUsageError(KELVO_LIST_USAGE, "list takes one ARCHIVE");
    }
    KelvoArchiveReader archive;
    if (!archive.Open(parsed.positional[0], error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    std::vector<Entry> entries(archive.EntryCount());
    unsigned long long totalSize = 0;
    unsigned long long totalCompressed = 0;
    for (unsigned int index = 0; index < archive.EntryCount(); ++index) {
        ZELUnicodeString name;
        Entry& entry = entries[index];
        if (archive.Zip().GetEntry(index, &name, &entry.size, &entry.compressed) < 0) {
            KelvoError(parsed.positional[0] + ": cannot read entry " + std::to_string(index));
            return KELVO_EXIT_USAGE;
        }
        entry.name = name.ConvertToChar();
        totalSize += entry.size;
        totalCompressed += entry.compressed;
    }
    if (parsed.Has("--json")) {
        std::printf("{\"archive\": %s, \"entries\": [",
                    KelvoJsonString(parsed.positional[0]).c_str());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Entry& entry = entries[index];
            std::printf(
                "%s\n  {\"name\": %s, \"size\": %llu, \"compressed\": %llu, \"ratio\": %.4f}",
                index == 0 ? "" : ",", KelvoJsonString(entry.name).c_str(), entry.size,
                entry.compressed, Ratio(entry.compressed, entry.size));
        }
        std::printf("],\n \"size\": %llu, \"compressed\": %llu, \"ratio\": %.4f}\n", totalSize,
                    totalCompressed, Ratio(totalCompressed, totalSize));
        return KELVO_EXIT_OK;
    }
    std::printf("%12s %12s %6s  %s\n", "size", "compressed", "ratio", "name");
    for (const Entry& entry : entries) {
        std::printf("%12llu %12llu %5.1f%%  %s\n", entry.size, entry.compressed,
                    100.0 * Ratio(entry.compressed, entry.size), entry.name.c_str());
    }
    std::printf("%12llu %12llu %5.1f%%  %zu entries\n", totalSize, totalCompressed,
                100.0 * Ratio(totalCompressed, totalSize), entries.size());
    return KELVO_EXIT_OK;
}
