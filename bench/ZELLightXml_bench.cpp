// The element tree and its XML text I/O beside pugixml. Building the tree and saving it to memory
// run on one document of a million coordinate elements (<Position>1.5 2.25 -3</Position>
// children of one root); parsing text and releasing the parsed tree run on that document, on one
// shaped like the format's own (400,000 elements with three attributes and two coordinate
// children each), on deep nesting with many attributes, on long number texts, on a small
// document parsed many times, and on the main document and a representation of `kelvo sample
// --scale 100` (the kelvo binary is taken from KELVO_BINARY, else from ../tools/kelvo/kelvo
// beside this program's folder; without it those two are skipped). Parsing also runs with both
// sides taking turns in every run (ParseSideBySide), which gives the parse ratios. At the end the
// ratios ours/pugixml are printed (goals: build and save no slower, parse at most 1.0x, release
// at most 2x, memory at most 2x).
//
// The heap is measured by standing in for malloc and its kin in this program (which the shared
// libraries then call too): while counting is on, every byte asked for is counted, and the peak
// over one operation is reported as a counter. Counting is on only for one extra run of each
// operation before the timed ones, so that it costs the timed runs nothing.
#include "ZELFormatShapedText.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <minizip/unzip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Heap counting

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> gCounting{false};
// Signed: a block allocated before counting began may be freed while it is on.
std::atomic<std::int64_t> gHeapInUse{0};
std::atomic<std::int64_t> gHeapPeak{0};

std::int64_t SizeOf(void* block) noexcept {
    return static_cast<std::int64_t>(malloc_usable_size(block));
}

void Counted(void* block) noexcept {
    if (block != nullptr && gCounting.load(std::memory_order_relaxed)) {
        const std::int64_t size = SizeOf(block);
        const std::int64_t now = gHeapInUse.fetch_add(size, std::memory_order_relaxed) + size;
        std::int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
        while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
        }
    }
}

void Uncounted(void* block) noexcept {
    if (block != nullptr && gCounting.load(std::memory_order_relaxed)) {
        gHeapInUse.fetch_sub(SizeOf(block), std::memory_order_relaxed);
    }
}

} // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    Counted(block);
    return block;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    Counted(block);
    return block;
}
void* realloc(void* block, std::size_t size) noexcept {
    Uncounted(block);
    void* moved = __libc_realloc(block, size);
    Counted(moved != nullptr ? moved : (size != 0 ? block : nullptr));
    return moved;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Counted(block);
    return block;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}
void free(void* block) noexcept {
    Uncounted(block);
    __libc_free(block);
}
}

namespace {

// Runs work once with the heap counted and returns what it took at its peak and what it still
// held at its end (beyond what was in use before). Everything work allocates must be freed by
// release, which runs after the count.
template <class Work, class Release>
void MeasureHeap(benchmark::State& state, Work work, Release release) {
    gHeapInUse.store(0);
    gHeapPeak.store(0);
    gCounting.store(true);
    work();
    const double peak = static_cast<double>(gHeapPeak.load());
    const double held = static_cast<double>(gHeapInUse.load());
    release();
    gCounting.store(false);
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["held_MiB"] = held / (1024.0 * 1024.0);
}

constexpr int kElements = 1000000;
const char kName[] = "Position";
const char kValue[] = "1.5 2.25 -3";

ZELLightXmlElement BuildOurs() {
    const ZELUnicodeString name(kName);
    const ZELUnicodeString value(kValue);
    ZELLightXmlElement root;
    root.SetName("Positions");
    for (int i = 0; i < kElements; ++i) {
        ZELLightXmlElement child;
        child.SetName(name);
        child.SetValue(value);
        root.AddChild(child);
    }
    return root;
}

void BuildPugixml(pugi::xml_document& document) {
    pugi::xml_node root = document.append_child("Positions");
    for (int i = 0; i < kElements; ++i) {
        root.append_child(kName).text().set(kValue);
    }
}

// The document as text, written once by our writer without indentation.
const std::string& DocumentText() {
    static const std::string text = [] {
        ZELLightXmlElement root = BuildOurs();
        ZELLightXmlMemoryOutputStream out;
        ZELLightXmlWriter::Write(root.GetItf(), out, 0);
        return std::string(out.GetBuffer(), out.GetLength());
    }();
    return text;
}

// Writes what pugixml saves into a memory buffer, as our memory stream does.
struct PugixmlBufferWriter : pugi::xml_writer {
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

void Build_ours(benchmark::State& state) {
    ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
    const ZELLightXmlElement none = root;
    MeasureHeap(
        state, [&] { root = BuildOurs(); }, [&] { root = none; });
    for (auto _ : state) {
        root = BuildOurs();
        benchmark::DoNotOptimize(root.GetItf());
        state.PauseTiming();
        root = none;
        state.ResumeTiming();
    }
}
BENCHMARK(Build_ours)->Unit(benchmark::kMillisecond);

void Build_pugixml(benchmark::State& state) {
    pugi::xml_document* document = nullptr;
    MeasureHeap(
        state,
        [&] {
            document = new pugi::xml_document();
            BuildPugixml(*document);
        },
        [&] { delete document; });
    for (auto _ : state) {
        document = new pugi::xml_document();
        BuildPugixml(*document);
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        delete document;
        state.ResumeTiming();
    }
}
BENCHMARK(Build_pugixml)->Unit(benchmark::kMillisecond);

void Save_ours(benchmark::State& state) {
    ZELLightXmlElement root = BuildOurs();
    std::size_t bytes = 0;
    for (auto _ : state) {
        ZELLightXmlMemoryOutputStream out;
        ZELLightXmlWriter::Write(root.GetItf(), out, 0);
        bytes = out.GetLength();
        benchmark::DoNotOptimize(out.GetBuffer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(Save_ours)->Unit(benchmark::kMillisecond);

void Save_pugixml(benchmark::State& state) {
    pugi::xml_document document;
    BuildPugixml(document);
    std::size_t bytes = 0;
    for (auto _ : state) {
        PugixmlBufferWriter out;
        document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        bytes = out.text.size();
        benchmark::DoNotOptimize(out.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(Save_pugixml)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Parsing and releasing, on documents of several shapes

// A document to parse: its name in the benchmarks' names and its text.
struct Shape {
    std::string name;
    std::string text;
};

// Runs argv (no shell); true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The entry of a zip archive, or an empty text.
std::string ReadEntry(const std::string& archive, const char* entry) {
    std::string text;
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) {
        return text;
    }
    if (unzLocateFile(zip, entry, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char chunk[65536];
        int got;
        while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return text;
}

// Deep nesting with many attributes: 200 chains of 500 nested elements, eight attributes each.
std::string DeepText() {
    std::string text = "<Deep>";
    char attributes[256];
    for (int chain = 0; chain < 200; ++chain) {
        for (int depth = 0; depth < 500; ++depth) {
            std::snprintf(attributes, sizeof attributes,
                          "<Node id=\"%d\" depth=\"%d\" kind=\"Reference3DType\" a=\"1\" "
                          "b=\"two\" c=\"0.5\" visible=\"true\" name=\"n_%d_%d\">",
                          chain * 500 + depth, depth, chain, depth);
            text += attributes;
        }
        for (int depth = 0; depth < 500; ++depth) {
            text += "</Node>";
        }
    }
    return text + "</Deep>";
}

// Long number texts: 200 elements of 20,000 coordinates each, as a mesh's vertices are written.
std::string NumbersText() {
    std::string text = "<Vertices>\n";
    char number[32];
    for (int element = 0; element < 200; ++element) {
        text += "<Positions>";
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(number, sizeof number, i == 0 ? "%.7g" : " %.7g",
                          (element * 20000 + i) * 0.0137 - 1000.0);
            text += number;
        }
        text += "</Positions>\n";
    }
    return text + "</Vertices>\n";
}

// A small document, as an archive holds thousands of: its batch parses a few thousand.
std::string SmallText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Representation xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"1\">\n"
           " <Rep xsi:type=\"PolygonalRepType\" id=\"2\">\n"
           "  <Faces><Face strips=\"0 1 2 3\" triangles=\"4 5 6\"/></Faces>\n"
           "  <VertexBuffer>\n"
           "   <Positions>0 0 0 1 0 0 1 1 0 0 1 0 0.5 0.5 1 0.25 0.75 1 0.75 0.25 1</Positions>\n"
           "   <Normals>0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1</Normals>\n"
           "  </VertexBuffer>\n"
           " </Rep>\n"
           "</Representation>\n";
}

// The shapes: the bare <Position> elements, the format-shaped document, deep nesting with many
// attributes, long number texts, many small documents and, when the kelvo tool can be run, the
// main document and a representation of its sample at scale 100.
std::vector<Shape> Shapes(const std::string& kelvo) {
    std::vector<Shape> shapes{{"positions", DocumentText()},
                              {"format", ZELFormatShapedText()},
                              {"deep", DeepText()},
                              {"numbers", NumbersText()},
                              {"small", SmallText()}};
    char folder[] = "/tmp/zel-xml-bench-XXXXXX";
    if (access(kelvo.c_str(), X_OK) != 0 || mkdtemp(folder) == nullptr) {
        std::fprintf(stderr, "no kelvo at %s (set KELVO_BINARY): sample documents skipped\n",
                     kelvo.c_str());
        return shapes;
    }
    const std::string archive = std::string(folder) + "/sample.kelvo";
    if (RunProgram({kelvo, "sample", archive, "--scale", "100"})) {
        shapes.push_back({"Product.kelvo", ReadEntry(archive, "Product.kelvo")});
        shapes.push_back({"Part_1.3DRep", ReadEntry(archive, "Part_1.3DRep")});
    }
    std::remove(archive.c_str());
    rmdir(folder);
    return shapes;
}

// How many documents one timed run parses or releases: enough for a few MB, so that small
// documents are timed over many.
std::size_t BatchOf(const Shape& shape) {
    constexpr std::size_t kBatchBytes = 8u << 20;
    return std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(1, shape.text.size()));
}

struct OurSide {
    using Document = ZELLightXmlElement;
    static void Parse(const std::string& text, Document& document) {
        ZELLightXmlReader::ReadBuffer(text.data(), text.size(), document);
    }
    static void Release(Document& document) {
        document = ZELLightXmlElement(static_cast<ZELLightXmlElementItf*>(nullptr));
    }
};

struct PugixmlSide {
    using Document = std::unique_ptr<pugi::xml_document>;
    static void Parse(const std::string& text, Document& document) {
        document.reset(new pugi::xml_document());
        document->load_buffer(text.data(), text.size());
    }
    static void Release(Document& document) { document.reset(); }
};

using Clock = std::chrono::steady_clock;

// Parses a batch of the shape's documents, timed; releases them untimed.
template <class Side> void Parse(benchmark::State& state, const Shape* shape) {
    std::vector<typename Side::Document> documents(BatchOf(*shape));
    for (auto& document : documents) {
        Side::Release(document);
    }
    MeasureHeap(
        state, [&] { Side::Parse(shape->text, documents[0]); },
        [&] { Side::Release(documents[0]); });
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (auto& document : documents) {
            Side::Parse(shape->text, document);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        for (auto& document : documents) {
            Side::Release(document);
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(shape->text.size() * documents.size() * state.iterations()));
}

// Releases a batch of the shape's documents, timed; parses them untimed.
template <class Side> void Release(benchmark::State& state, const Shape* shape) {
    std::vector<typename Side::Document> documents(BatchOf(*shape));
    for (auto _ : state) {
        for (auto& document : documents) {
            Side::Parse(shape->text, document);
        }
        const Clock::time_point start = Clock::now();
        for (auto& document : documents) {
            Side::Release(document);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The process's user and system time and minor faults so far.
struct Usage {
    double user = 0;
    double system = 0;
    double faults = 0;
};

Usage UsageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return Usage{seconds(usage.ru_utime), seconds(usage.ru_stime),
                 static_cast<double>(usage.ru_minflt)};
}

// What one side's batches took over the runs: wall times, and cpu time split into user and
// system.
struct SideRuns {
    std::vector<double> times;
    Usage used;
    void Add(double time, const Usage& before, const Usage& after) {
        times.push_back(time);
        used.user += after.user - before.user;
        used.system += after.system - before.system;
        used.faults += after.faults - before.faults;
    }
};

// Parses a batch of the shape's documents with one side, timed, into runs; releases them
// untimed.
template <class Side>
void TimedBatch(const Shape& shape, std::vector<typename Side::Document>& documents,
                SideRuns& runs) {
    const Usage before = UsageNow();
    const Clock::time_point start = Clock::now();
    for (auto& document : documents) {
        Side::Parse(shape.text, document);
    }
    const double time = std::chrono::duration<double>(Clock::now() - start).count();
    runs.Add(time, before, UsageNow());
    for (auto& document : documents) {
        Side::Release(document);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Both sides parse a batch in every run, taking turns at going first, so that a change in the
// machine's load falls on both alike. Reports each side's fastest batch, the median over the
// runs of ours / pugixml, the kernel's share of each side's cpu time and each side's minor
// faults per batch.
void ParseSideBySide(benchmark::State& state, const Shape* shape) {
    std::vector<OurSide::Document> ours(BatchOf(*shape));
    std::vector<PugixmlSide::Document> theirs(BatchOf(*shape));
    for (auto& document : ours) {
        OurSide::Release(document);
    }
    SideRuns ourRuns;
    SideRuns theirRuns;
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            TimedBatch<OurSide>(*shape, ours, ourRuns);
            TimedBatch<PugixmlSide>(*shape, theirs, theirRuns);
        } else {
            TimedBatch<PugixmlSide>(*shape, theirs, theirRuns);
            TimedBatch<OurSide>(*shape, ours, ourRuns);
        }
        oursFirst = !oursFirst;
        ratios.push_back(ourRuns.times.back() / theirRuns.times.back());
        state.SetIterationTime(ourRuns.times.back() + theirRuns.times.back());
    }
    const auto share = [](const Usage& used) {
        const double cpu = used.user + used.system;
        return cpu > 0 ? used.system / cpu : 0;
    };
    const double runs = static_cast<double>(ratios.size());
    state.counters["ours_ms"] = 1e3 * *std::min_element(ourRuns.times.begin(), ourRuns.times.end());
    state.counters["pugixml_ms"] =
        1e3 * *std::min_element(theirRuns.times.begin(), theirRuns.times.end());
    state.counters["ratio"] = Median(ratios);
    state.counters["ours_kernel"] = share(ourRuns.used);
    state.counters["pugixml_kernel"] = share(theirRuns.used);
    state.counters["ours_faults"] = ourRuns.used.faults / runs;
    state.counters["pugixml_faults"] = theirRuns.used.faults / runs;
}

void RegisterShapes(const std::vector<Shape>& shapes) {
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark(("ParseSideBySide/" + shape.name).c_str(), ParseSideBySide,
                                     &shape)
            ->UseManualTime()
            ->MinTime(1.0)
            ->Unit(benchmark::kMillisecond);
        // Each timed release needs an untimed parse of its batch: a fixed count keeps that
        // to seconds.
        const std::size_t batchBytes = BatchOf(shape) * shape.text.size();
        const auto releaseRuns = static_cast<benchmark::IterationCount>(
            std::max<std::size_t>(5, (200u << 20) / batchBytes));
        const std::string suffix = "/" + shape.name;
        benchmark::RegisterBenchmark(("Parse_ours" + suffix).c_str(), Parse<OurSide>, &shape)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Parse_pugixml" + suffix).c_str(), Parse<PugixmlSide>, &shape)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Release_ours" + suffix).c_str(), Release<OurSide>, &shape)
            ->UseManualTime()
            ->Iterations(releaseRuns)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Release_pugixml" + suffix).c_str(), Release<PugixmlSide>,
                                     &shape)
            ->UseManualTime()
            ->Iterations(releaseRuns)
            ->Unit(benchmark::kMillisecond);
    }
}

// Keeps every run and, at the end, prints each "<operation>_ours" against its
// "<operation>_pugixml".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Measure& measure = measures_[run.benchmark_name()];
            measure.time = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters) {
                measure.counters[counter.first] = counter.second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nparse side by side (median of ours / pugixml over runs taking turns; the "
                    "kernel's share of each side's cpu time; minor faults per batch)\n");
        for (const auto& entry : measures_) {
            if (entry.first.rfind("ParseSideBySide/", 0) != 0) {
                continue;
            }
            const auto& c = entry.second.counters;
            const auto at = [&c](const char* key) {
                const auto found = c.find(key);
                return found != c.end() ? found->second : 0.0;
            };
            std::printf("  %-16s %.3f %s  ours %.2f ms kernel %.1f%% faults %.0f  pugixml %.2f ms "
                        "kernel %.1f%% faults %.0f\n",
                        entry.first.substr(16, entry.first.find('/', 16) - 16).c_str(), at("ratio"),
                        at("ratio") <= 1.0 ? "met" : "NOT MET", at("ours_ms"),
                        100 * at("ours_kernel"), at("ours_faults"), at("pugixml_ms"),
                        100 * at("pugixml_kernel"), at("pugixml_faults"));
        }
        std::printf("\nours / pugixml\n");
        for (const auto& entry : measures_) {
            const std::string& name = entry.first;
            const std::size_t cut = name.find("_ours");
            if (cut == std::string::npos || name.find("_stddev") != std::string::npos ||
                name.find("_cv") != std::string::npos) {
                continue;
            }
            std::string peerName = name;
            peerName.replace(cut, 5, "_pugixml");
            const auto peer = measures_.find(peerName);
            if (peer == measures_.end()) {
                continue;
            }
            std::printf("  %-16s time %.2f", (name.substr(0, cut) + name.substr(cut + 5)).c_str(),
                        entry.second.time / peer->second.time);
            for (const auto& counter : entry.second.counters) {
                const auto other = peer->second.counters.find(counter.first);
                if (other != peer->second.counters.end() && other->second > 0) {
                    std::printf("  %s %.2f", counter.first.c_str(), counter.second / other->second);
                }
            }
            std::printf("\n");
        }
    }

private:
    struct Measure {
        double time = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Measure> measures_;
};

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the heap instead of handing it back to the system after each
    // document: otherwise each run measures the kernel zeroing fresh pages as much as the code,
    // and which side gets its pages back warm depends on allocation sizes, not on the code.
    // ZEL_BENCH_DEFAULT_HEAP=1 leaves the heap as a host gets it, to show what each side's
    // memory costs the kernel there.
    const char* defaultHeap = std::getenv("ZEL_BENCH_DEFAULT_HEAP");
    if (defaultHeap == nullptr || std::strcmp(defaultHeap, "1") != 0) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    const std::string self = argv[0];
    const char* given = std::getenv("KELVO_BINARY");
    const std::string kelvo =
        given != nullptr ? given : self.substr(0, self.rfind('/') + 1) + "../tools/kelvo/kelvo";
    const std::vector<Shape> shapes = Shapes(kelvo);
    RegisterShapes(shapes);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
