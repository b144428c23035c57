// kelvo list: the entries of an archive with their method, sizes, compressed sizes and the space
// saved.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"

#include <ZELPlatform/ZELResult.h>

#include <cstdio>
#include <string>
#include <vector>

const char* const KELVO_LIST_USAGE =
    "usage: kelvo list ARCHIVE [--json]\n\n"
    "Lists the entries of ARCHIVE in archive order with their size, compressed size, the space\n"
    "saved (1 - compressed size over size, as unzip -v shows it) and compression method, then\n"
    "the totals. Control characters in names are shown as \\xHH. Entry names that more than\n"
    "one entry has, and records of the archive that disagree (an end record that counts fewer\n"
    "entries than the central directory holds), are reported as a problem (exit status 1):\n"
    "other tools may read another entry, or other entries.\n\n"
    "  --json   prints {\"archive\", \"entries\": [{\"name\", \"size\", \"compressed\",\n"
    "           \"ratio\", \"method\"}], \"size\", \"compressed\", \"ratio\"} instead, ratio\n"
    "           being the compressed size over the size (0 for an empty entry)\n";

namespace {

struct Entry {
    std::string name;
    unsigned long long size = 0;
    unsigned long long compressed = 0;
    std::string method; // "deflate", "stored", "bzip2" ...; "+encrypted" when it is
};

// compressed over size; 0 for an empty entry, which takes no room to speak of.
double Ratio(unsigned long long compressed, unsigned long long size) {
    return size == 0 ? 0.0 : static_cast<double>(compressed) / static_cast<double>(size);
}

// The space compression saved, in percent, as unzip -v shows it: 90 when an entry takes a tenth
// of its size, negative when it grew; 0 for an empty entry.
double Saved(unsigned long long compressed, unsigned long long size) {
    return size == 0 ? 0.0 : 100.0 * (1.0 - Ratio(compressed, size));
}

// A name as a terminal shows it safely: control characters as \xHH, and the backslash doubled
// so that the form cannot be mistaken for a name's own text.
std::string Printable(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

int KelvoListCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    KelvoArchiveReader archive;
    if (!KelvoOpenArchiveCommand(arguments, "list", KELVO_LIST_USAGE, {"--json"}, {}, parsed,
                                 archive)) {
        return KELVO_EXIT_USAGE;
    }
    std::vector<Entry> entries(archive.EntryCount());
    unsigned long long totalSize = 0;
    unsigned long long totalCompressed = 0;
    for (unsigned int index = 0; index < archive.EntryCount(); ++index) {
        ZELUnicodeString name;
        Entry& entry = entries[index];
        unsigned int method = 0;
        bool encrypted = false;
        if (archive.Zip().GetEntry(index, &name, &entry.size, &entry.compressed) < 0 ||
            archive.Zip().GetEntryMethod(index, &method, &encrypted) < 0) {
            KelvoError(parsed.positional[0] + ": cannot read entry " + std::to_string(index));
            return KELVO_EXIT_USAGE;
        }
        entry.name = name.ConvertToChar();
        entry.method = ZELSysZipFile::GetMethodName(method);
        if (entry.method == "unknown") {
            entry.method = "method " + std::to_string(method);
        }
        if (encrypted) {
            entry.method += "+encrypted";
        }
        totalSize += entry.size;
        totalCompressed += entry.compressed;
    }
    if (parsed.Has("--json")) {
        std::printf("{\"archive\": %s, \"entries\": [",
                    KelvoJsonString(parsed.positional[0]).c_str());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Entry& entry = entries[index];
            std::printf("%s\n  {\"name\": %s, \"size\": %llu, \"compressed\": %llu, \"ratio\": "
                        "%.4f, \"method\": %s}",
                        index == 0 ? "" : ",", KelvoJsonString(entry.name).c_str(), entry.size,
                        entry.compressed, Ratio(entry.compressed, entry.size),
                        KelvoJsonString(entry.method).c_str());
        }
        std::printf("],\n \"size\": %llu, \"compressed\": %llu, \"ratio\": %.4f}\n", totalSize,
                    totalCompressed, Ratio(totalCompressed, totalSize));
    } else {
        std::printf("%12s %12s %6s  %-9s %s\n", "size", "compressed", "saved", "method", "name");
        for (const Entry& entry : entries) {
            std::printf("%12llu %12llu %5.1f%%  %-9s %s\n", entry.size, entry.compressed,
                        Saved(entry.compressed, entry.size), entry.method.c_str(),
                        Printable(entry.name).c_str());
        }
        std::printf("%12llu %12llu %5.1f%%  %-9s %zu entries\n", totalSize, totalCompressed,
                    Saved(totalCompressed, totalSize), "", entries.size());
    }
    std::fflush(stdout);
    return KelvoReportDuplicateNames(archive) == 0 ? KELVO_EXIT_OK : KELVO_EXIT_PROBLEMS;
}
