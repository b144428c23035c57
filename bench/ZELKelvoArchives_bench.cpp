// Writing and reading back a 50 MB document through the Kelvo archives, beside minizip called
// directly with the same level, pieces and Zip64 setting; and reading every document of an
// archive of many small entries by name, as kelvo check does, beside minizip with an index of its
// own. At the end the ratio of each pair is printed, from the fastest of seven repetitions of each
// (goal: at most 1.05), and the cost per entry at each entry count (goal: flat within 5%, so that
// reading an archive is linear in its entries).

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

// 50 << 20 is 52,428,800 bytes, exactly 800 pieces of 64 KiB. The write loops pass a full kPiece
// on each call, so this size must stay a multiple of kPiece or the last call would read past the
// end of the text.
constexpr std::size_t kDocumentSize = 50u << 20;
constexpr std::size_t kPiece = 64u << 10; // what an XML writer or reader passes per call
// The path that BM_ReadInputArchive opens ends in this same name; change both together, or that
// benchmark finds no document and reports an error.
const char* const kEntry = "Product.3DRep";

// A 50 MB product-structure document: repetitive XML, as Kelvo documents are.
const std::string& Document() {
    // Built on the first call and kept for the whole run. The generator starts from a fixed seed
    // and wraps modulo 2^32, so each run writes the same text: the first state is 1103527590,
    // which gives id 27590 and the name "Part 261".
    static const std::string document = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Model_Kelvo>\n";
        std::uint32_t state = 1;
        while (text.size() < kDocumentSize) {
            state = state * 1103515245u + 12345u;
            text += "  <Instance3D id=\"" + std::to_string(state % 100000) + "\" name=\"Part " +
                    std::to_string((state >> 7) % 977) + "\"><IsAggregatedBy>" +
                    std::to_string((state >> 3) % 5000) +
                    "</IsAggregatedBy><RelativeMatrix>1 0 0 0 1 0 0 0 1 " +
                    std::to_string((state >> 5) % 1000) + ".5 0 " +
                    std::to_string((state >> 11) % 300) + "</RelativeMatrix></Instance3D>\n";
        }
        // The loop stops up to one element past the target, so the text is cut to the exact size
        // that the write loops and the read checks count on. It ends in the middle of an element,
        // which does not matter here because the benchmarks only move its bytes.
        text.resize(kDocumentSize);
        return text;
    }();
    return document;
}

// The process id keeps two runs of this program at the same time from writing over each other's
// archives, and the name keeps the benchmarks of one run apart.
std::string ArchivePath(const char* name) {
    return "/tmp/zel-archives-bench-" + std::to_string(getpid()) + "-" + name + ".kelvo";
}

// Times the whole life of an archive: creating the zip, writing one entry in pieces, and closing
// both.
void WriteThroughOutputArchive(const std::string& path) {
    ZELSysZipFile* zip = new ZELSysZipFile;
    ZELUnicodeString archivePath(path.c_str());
    zip->OpenZip(&archivePath, ZELSysZipCreate);
    {
        // The archive works on the zip through a plain pointer, so the inner scope ends its life
        // before the zip is closed and deleted.
        ZELLightXmlOutputKelvoArchive archive(zip);
        archive.SetFileToWrite(ZELUnicodeString(kEntry));
        archive.Open();
        // The cast only fits the parameter type of Write. The text is shared by the write and read
        // benchmarks and must not be changed through this pointer.
        char* bytes = const_cast<char*>(Document().data());
        for (std::size_t at = 0; at < kDocumentSize; at += kPiece) {
            archive.Write(bytes + at, static_cast<int>(kPiece));
        }
        archive.Close();
    }
    zip->Close();
    delete zip;
}

void WriteMinizipDirect(const std::string& path) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info = {};
    // Level 0 selects storing and any other level deflate. The negative window size asks for a raw
    // deflate stream without a zlib header, as zip entries need, and the final 1 turns on Zip64
    // for the entry. A change to the level, the pieces or the Zip64 setting on one side only would
    // make the ratio compare different work.
    zipOpenNewFileInZip4_64(zip, kEntry, &info, nullptr, 0, nullptr, 0, nullptr,
                            ZELKelvoCompressionLevel() == 0 ? 0 : Z_DEFLATED,
                            ZELKelvoCompressionLevel(), 0, -MAX_WBITS, DEF_MEM_LEVEL,
                            Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 1);
    const char* bytes = Document().data();
    for (std::size_t at = 0; at < kDocumentSize; at += kPiece) {
        zipWriteInFileInZip(zip, bytes + at, static_cast<unsigned>(kPiece));
    }
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
}

// The same path is created anew in each iteration, so the file never grows from one to the next.
// Removing it comes after the loop and is not timed.
void BM_WriteOutputArchive(benchmark::State& state) {
    const std::string path = ArchivePath("write-ours");
    for (auto _ : state) {
        WriteThroughOutputArchive(path);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDocumentSize));
}

void BM_WriteMinizipDirect(benchmark::State& state) {
    const std::string path = ArchivePath("write-minizip");
    for (auto _ : state) {
        WriteMinizipDirect(path);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDocumentSize));
}

void BM_ReadInputArchive(benchmark::State& state) {
    const std::string path = ArchivePath("read-ours");
    // The archive comes from minizip here as well as in BM_ReadMinizipDirect, so both readers get
    // the same compressed entry and the result does not depend on our writer.
    WriteMinizipDirect(path);
    std::vector<char> piece(kPiece);
    for (auto _ : state) {
        // Constructed inside the loop, so that opening the archive and finding the entry are part
        // of the measured time, as they are for minizip.
        ZELLightXmlInputKelvoArchive archive(ZELUnicodeString(path.c_str()),
                                             ZELUnicodeString("urn:KELVO:loc:Product.3DRep"));
        std::size_t total = 0;
        if (archive.Open() == 1) {
            unsigned int count = 0;
            while ((count = archive.Read(piece.data(), static_cast<unsigned int>(kPiece))) > 0) {
                total += count;
            }
        }
        archive.Close();
        // If Open fails, the total stays 0 and ends up here too, so a failed read cannot pass for
        // a fast one. SkipWithError does not leave the loop body: the rest of it still runs, and
        // the loop ends afterwards.
        if (total != kDocumentSize) {
            state.SkipWithError("the document did not come back whole");
        }
        benchmark::DoNotOptimize(piece.data());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDocumentSize));
}

void BM_ReadMinizipDirect(benchmark::State& state) {
    const std::string path = ArchivePath("read-minizip");
    WriteMinizipDirect(path);
    for (auto _ : state) {
        unzFile zip = unzOpen64(path.c_str());
        unz_file_info64 info;
        unzLocateFile(zip, kEntry, 1);
        // The uncompressed size has to be known before the buffer is allocated, because this side
        // takes the whole entry with a single read call. The 52,428,800 bytes fit in the int that
        // the call returns.
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        char* buffer = new char[info.uncompressed_size];
        unzOpenCurrentFile(zip);
        const int read =
            unzReadCurrentFile(zip, buffer, static_cast<unsigned>(info.uncompressed_size));
        unzCloseCurrentFile(zip);
        unzClose(zip);
        // Error codes from minizip are negative, so this comparison catches them as well as a
        // short read.
        if (read != static_cast<int>(kDocumentSize)) {
            state.SkipWithError("the document did not come back whole");
        }
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDocumentSize));
}

// ---- Many entries, each read by name ----------------------------------------------------------

// The entry counts of sample archives at scales 250, 1000 and 3000.
const int kEntryCounts[] = {1003, 4003, 12003};
constexpr std::size_t kSmallDocument = 512;

// Gives "Part7.3DRep" for 7. The archive, the document paths and the lookups in the minizip index
// all take their names from here, so they stay in step.
std::string SmallEntryName(int index) {
    return "Part" + std::to_string(index) + ".3DRep";
}

// An archive of count small deflated documents written with minizip; its path.
std::string ManyEntriesArchive(int count) {
    // Both read-by-name benchmarks use the same path for a given count. That works because they
    // run one after another and each removes the file at its end.
    const std::string path = ArchivePath(("entries" + std::to_string(count)).c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    std::string document = "<?xml version=\"1.0\"?>\n<XMLRepresentation>";
    // The closing tag and its newline are 21 characters. Padding to 491 first, 450 of them x,
    // makes each document exactly 512 bytes, which the totals checked after reading rely on.
    document.resize(kSmallDocument - 21, 'x');
    document += "</XMLRepresentation>\n";
    for (int i = 0; i < count; ++i) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(zip, SmallEntryName(i).c_str(), &info, nullptr, 0, nullptr, 0,
                              nullptr, Z_DEFLATED, 5, 1);
        zipWriteInFileInZip(zip, document.data(), static_cast<unsigned>(document.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

// Opens the archive, lists it, and reads every entry by its document path through the zip form
// of the input archive, in an order unlike the archive's (last first).
void BM_ReadEntriesByName(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = ManyEntriesArchive(count);
    // The paths are prepared before the loop so that building strings is not timed; the minizip
    // benchmark prepares its names the same way.
    std::vector<ZELUnicodeString> documents;
    for (int i = 0; i < count; ++i) {
        documents.emplace_back(("urn:KELVO:Representation:loc:" + SmallEntryName(i)).c_str());
    }
    char piece[4096];
    for (auto _ : state) {
        ZELSysZipFile zip;
        ZELUnicodeString archivePath(path.c_str());
        // Both arrays start as null so that the delete[] calls below are harmless when opening or
        // listing fails.
        ZELUnicodeString* names = nullptr;
        unsigned long long* sizes = nullptr;
        unsigned int listed = 0;
        std::size_t total = 0;
        if (zip.OpenZip(&archivePath, ZELSysZipRead) >= 0 &&
            zip.ListEntries(names, sizes, listed) >= 0) {
            for (int i = count - 1; i >= 0; --i) {
                // The one listing is handed to each document instead of being made again per
                // entry. The arrays are therefore freed only after the last document is gone.
                ZELLightXmlInputKelvoArchive document(&zip, names, sizes, listed,
                                                      documents[static_cast<std::size_t>(i)]);
                if (document.Open() == 1) {
                    for (unsigned int n; (n = document.Read(piece, sizeof piece)) != 0;) {
                        total += n;
                    }
                }
            }
        }
        delete[] names;
        delete[] sizes;
        // For 1003 entries the total must be 513,536 bytes. A document that does not open adds
        // nothing, so a single failure shows here.
        if (total != static_cast<std::size_t>(count) * kSmallDocument) {
            state.SkipWithError("the documents did not come back whole");
        }
    }
    std::remove(path.c_str());
}

// The same with minizip and an index of entry positions by name built while listing.
void BM_ReadEntriesMinizipIndexed(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = ManyEntriesArchive(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(SmallEntryName(i));
    }
    // Kept outside the loop so that its memory is reused from entry to entry.
    std::vector<char> bytes;
    for (auto _ : state) {
        unzFile zip = unzOpen64(path.c_str());
        // Rebuilt in each iteration, so the cost of indexing is timed along with the reads, as
        // opening and listing are on our side.
        std::unordered_map<std::string, unz64_file_pos> index;
        char name[1024];
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz64_file_pos position;
            unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
            unzGetFilePos64(zip, &position);
            index.emplace(name, position);
        }
        std::size_t total = 0;
        for (int i = count - 1; i >= 0; --i) {
            auto found = index.find(names[static_cast<std::size_t>(i)]);
            unz_file_info64 info;
            // The order matters: the stored position makes the entry current without a scan, and
            // only then can its size be asked for and its data opened. A failure at any step skips
            // the entry and leaves the total short.
            if (found == index.end() || unzGoToFilePos64(zip, &found->second) != UNZ_OK ||
                unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(zip) != UNZ_OK) {
                continue;
            }
            bytes.resize(info.uncompressed_size);
            const int read =
                unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            total += read > 0 ? static_cast<std::size_t>(read) : 0;
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
        if (total != static_cast<std::size_t>(count) * kSmallDocument) {
            state.SkipWithError("the documents did not come back whole");
        }
    }
    std::remove(path.c_str());
}

// The fastest of several runs is compared: on a shared machine the others only add noise.
double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// Each of the seven repetitions averages three iterations, and only aggregates are reported. The
// name "min" is what RatioReporter looks for. The macro ends without a semicolon so that ->Arg can
// follow it.
#define ZEL_ARCHIVE_BENCHMARK(function)                                                            \
    BENCHMARK(function)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(3)                                                                            \
        ->Repetitions(7)                                                                           \
        ->ComputeStatistics("min", Fastest)                                                        \
        ->ReportAggregatesOnly(true)

ZEL_ARCHIVE_BENCHMARK(BM_WriteOutputArchive);
ZEL_ARCHIVE_BENCHMARK(BM_WriteMinizipDirect);
ZEL_ARCHIVE_BENCHMARK(BM_ReadInputArchive);
ZEL_ARCHIVE_BENCHMARK(BM_ReadMinizipDirect);
ZEL_ARCHIVE_BENCHMARK(BM_ReadEntriesByName)
    ->Arg(kEntryCounts[0])
    ->Arg(kEntryCounts[1])
    ->Arg(kEntryCounts[2]);
ZEL_ARCHIVE_BENCHMARK(BM_ReadEntriesMinizipIndexed)
    ->Arg(kEntryCounts[0])
    ->Arg(kEntryCounts[1])
    ->Arg(kEntryCounts[2]);

// The console report, followed by the ratio of each of our runs to its minizip peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only the "min" aggregates, in the unit of the benchmark, which the macro sets to
    // milliseconds; the console output is passed on unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "min") {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintRatio("write", "BM_WriteOutputArchive", "BM_WriteMinizipDirect");
        PrintRatio("read", "BM_ReadInputArchive", "BM_ReadMinizipDirect");
        PrintPerEntry();
    }

private:
    void PrintRatio(const char* what, const std::string& ours, const std::string& peer) {
        const auto a = Find(ours);
        const auto b = Find(peer);
        // Find gives 0 for a benchmark that did not run, so a filtered run prints no ratio and
        // never divides by zero. Times of 420 and 400 ms print 1.050.
        if (a > 0 && b > 0) {
            std::printf("%s: archives / minizip = %.3f\n", what, a / b);
        }
    }
    // Microseconds per entry read by name at each entry count, and how far ours spreads.
    void PrintPerEntry() {
        double low = 0;
        double high = 0;
        int measured = 0;
        std::printf("entries  us/entry: archives  minizip indexed  archives / minizip\n");
        for (const int count : kEntryCounts) {
            // Reported names continue after the argument, as in
            // "BM_ReadEntriesByName/1003/iterations:3", so the closing slash makes the whole count
            // match and not just its first digits.
            const std::string suffix = "/" + std::to_string(count) + "/";
            // Milliseconds times 1000 over the count gives microseconds per entry: 20.06 ms for
            // 1003 entries is 20.00.
            const double ours = Find("BM_ReadEntriesByName" + suffix) * 1e3 / count;
            const double peer = Find("BM_ReadEntriesMinizipIndexed" + suffix) * 1e3 / count;
            if (ours <= 0 || peer <= 0) {
                continue; // left out by a filter
            }
            // A low of 0 means that nothing has been measured yet; the first cost replaces it,
            // since the minimum with 0 would stay 0.
            low = low == 0 ? ours : std::min(low, ours);
            high = std::max(high, ours);
            ++measured;
            std::printf("%7d  %18.2f  %15.2f  %18.3f\n", count, ours, peer, ours / peer);
        }
        // A spread needs at least two entry counts. With costs from 10.0 to 10.4 the line below
        // prints 4.0%.
        if (measured < 2) {
            return;
        }
        std::printf("read by name: cost per entry spreads %.1f%% over these entry counts (largest "
                    "over smallest, less 1; goal: at most 5%%)\n",
                    100 * (high / low - 1));
    }
    // Returns the first time whose name starts with the prefix, because the full names also carry
    // iteration and repetition suffixes. A new benchmark whose name extends an existing one could
    // be picked by mistake.
    double Find(const std::string& prefix) const {
        for (const auto& [name, time] : times_) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                return time;
            }
        }
        return 0;
    }
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the 50 MB text up front, so that its cost does not fall into the first timed
    // iteration that asks for it.
    Document();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
