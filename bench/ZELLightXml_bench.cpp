// The element tree and its XML text I/O beside pugixml, on one document of a million coordinate
// elements (<Position>1.5 2.25 -3</Position> children of one root): building the tree, saving it
// to memory, parsing the text back, and the heap each takes. At the end the ratios ours/pugixml
// are printed (goals: build and save no slower, parse at most 2x, memory at most 2x).
//
// The heap is measured by standing in for malloc and its kin in this program (which the shared
// libraries then call too): while counting is on, every byte asked for is counted, and the peak
// over one operation is reported as a counter. Counting is on only for one extra run of each
// operation before the timed ones, so that it costs the timed runs nothing.
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

void Parse_ours(benchmark::State& state) {
    const std::string& text = DocumentText();
    ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
    const ZELLightXmlElement none = root;
    MeasureHeap(
        state, [&] { ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root); },
        [&] { root = none; });
    for (auto _ : state) {
        ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root);
        benchmark::DoNotOptimize(root.GetItf());
        state.PauseTiming();
        root = none;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(Parse_ours)->Unit(benchmark::kMillisecond);

void Parse_pugixml(benchmark::State& state) {
    const std::string& text = DocumentText();
    pugi::xml_document* document = nullptr;
    MeasureHeap(
        state,
        [&] {
            document = new pugi::xml_document();
            document->load_buffer(text.data(), text.size());
        },
        [&] { delete document; });
    for (auto _ : state) {
        document = new pugi::xml_document();
        document->load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        delete document;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(Parse_pugixml)->Unit(benchmark::kMillisecond);

// Tearing a parsed tree down, beside deleting pugixml's document of the same text.
void Release_ours(benchmark::State& state) {
    const std::string& text = DocumentText();
    ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
    const ZELLightXmlElement none = root;
    for (auto _ : state) {
        state.PauseTiming();
        ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root);
        state.ResumeTiming();
        root = none;
    }
}
BENCHMARK(Release_ours)->Unit(benchmark::kMillisecond)->Iterations(20);

void Release_pugixml(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        state.PauseTiming();
        pugi::xml_document* document = new pugi::xml_document();
        document->load_buffer(text.data(), text.size());
        state.ResumeTiming();
        delete document;
    }
}
// A fixed count: each run parses first, untimed, which would take minutes at the count that
// deleting a document alone would call for.
BENCHMARK(Release_pugixml)->Unit(benchmark::kMillisecond)->Iterations(20);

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
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
