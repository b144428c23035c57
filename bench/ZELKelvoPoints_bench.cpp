// One million single-precision 3D points written as coordinate elements and read back, beside
// the same work done with pugixml's own nodes and the C library's number texts (snprintf
// "%.10g" into set_value, strtod of child_value). The program ends with the peer's time over
// ours for writing and for reading.
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathPointf.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Four benchmarks run over one shared set of points. The two writers build a whole tree in every
// iteration, while the two readers build theirs once before the loop and time only the walk and
// the number conversion. Results reach the closing ratios by name: the reporter files each time
// under the benchmark's function name, and main looks those names up after the run. Renaming a
// benchmark function therefore means changing the strings in main too, or its ratio is silently
// left out.
constexpr std::size_t kCount = 1000000;

// Coordinates of a part a few metres across, in millimetres with a fractional part.
const std::vector<ZELMathPointf>& Points() {
    // Built on the first call and kept. Each benchmark calls Points() before its timing loop, so
    // generation is never timed, and the fixed seed gives both sides the same input.
    static const std::vector<ZELMathPointf> points = [] {
        std::mt19937 random(2024u);
        std::uniform_real_distribution<float> coordinate(-5000.0f, 5000.0f);
        std::vector<ZELMathPointf> made(kCount);
        for (ZELMathPointf& point : made) {
            point = ZELMathPointf(coordinate(random), coordinate(random), coordinate(random));
        }
        return made;
    }();
    return points;
}

void WriteKelvo(const std::vector<ZELMathPointf>& points, ZELLightXmlElement& root) {
    // Made once per pass rather than once per point, so a million name constructions do not enter
    // the time.
    const ZELUnicodeString name("Position");
    for (const ZELMathPointf& point : points) {
        ZELLightXmlElement element;
        ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(point, name, element);
        root.AddChild(element);
    }
}

void WritePugi(const std::vector<ZELMathPointf>& points, pugi::xml_node root) {
    // Ten significant digits of a float take at most 16 characters, as in -1.234567891e-05, so
    // three numbers, two spaces and the terminator need 51.
    char text[96];
    for (const ZELMathPointf& point : points) {
        pugi::xml_node element = root.append_child("Position");
        std::snprintf(text, sizeof text, "%.10g %.10g %.10g", static_cast<double>(point.x),
                      static_cast<double>(point.y), static_cast<double>(point.z));
        element.append_child(pugi::node_pcdata).set_value(text);
    }
}

void KelvoWrite(benchmark::State& state) {
    const std::vector<ZELMathPointf>& points = Points();
    for (auto _ : state) {
        // The root lives inside the iteration, so its destruction is timed as well; PeerWrite
        // places its document the same way to keep the two comparable.
        ZELLightXmlElement root;
        root.SetName("Root");
        WriteKelvo(points, root);
        benchmark::DoNotOptimize(root.GetItf());
    }
    // Turns the time into points per second: 3 iterations count as 3,000,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(KelvoWrite)->Unit(benchmark::kMillisecond);

void PeerWrite(benchmark::State& state) {
    const std::vector<ZELMathPointf>& points = Points();
    for (auto _ : state) {
        pugi::xml_document document;
        WritePugi(points, document.append_child("Root"));
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(PeerWrite)->Unit(benchmark::kMillisecond);

void KelvoRead(benchmark::State& state) {
    ZELLightXmlElement root;
    root.SetName("Root");
    WriteKelvo(Points(), root);
    // The tree is reached through root, which must stay in scope until the loop ends.
    const ZELLightXmlElementItf* tree = root.GetItf();
    for (auto _ : state) {
        float sum = 0.0f;
        ZELXmlPosition position = tree->GetFirstChildPosition();
        while (position != 0) {
            ZELMathPointf point;
            // GetNextChild also moves position on; nothing else in the loop does, and 0 marks the
            // end.
            ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(tree->GetNextChild(position),
                                                                   point);
            sum += point.x + point.y + point.z;
        }
        // Using every coordinate in a sum that must be kept stops the compiler from dropping the
        // conversions. The sum itself is not checked.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(KelvoRead)->Unit(benchmark::kMillisecond);

void PeerRead(benchmark::State& state) {
    pugi::xml_document document;
    WritePugi(Points(), document.append_child("Root"));
    const pugi::xml_node root = document.first_child();
    for (auto _ : state) {
        float sum = 0.0f;
        for (pugi::xml_node element = root.first_child(); element;
             element = element.next_sibling()) {
            const char* text = element.child_value();
            char* end = nullptr;
            const double x = std::strtod(text, &end);
            // strtod skips leading blanks and leaves end just past the number it read, so the
            // order of the calls matters: in "1.5 2.25 -3" the first stops before " 2.25 -3" and
            // the second continues there.
            const double y = std::strtod(end, &end);
            const double z = std::strtod(end, &end);
            ZELMathPointf point(static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z));
            sum += point.x + point.y + point.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(PeerRead)->Unit(benchmark::kMillisecond);

// Keeps the shortest real time of every benchmark by name (over --benchmark_repetitions, the
// least disturbed run on a busy machine), for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as the standard deviation arrive as runs too; a small deviation
            // would otherwise be taken for the shortest time.
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            // The time is expressed in the benchmark's own unit, so ratios hold only while both
            // sides are registered with the same one, here milliseconds.
            const double time = run.GetAdjustedRealTime();
            const auto found = times_.find(name);
            // Repetitions of 120, 110 and 115 ms leave 110.
            if (found == times_.end() || time < found->second) {
                times_[name] = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* what, const char* ours, const char* peer) const {
        const auto o = times_.find(ours);
        const auto p = times_.find(peer);
        // A benchmark excluded by a filter has no entry, and then no ratio is printed. With 300 ms
        // for the peer and 100 ms for ours the line shows 3.00x.
        if (o != times_.end() && p != times_.end() && o->second > 0.0) {
            std::printf("%s: peer / ours = %.2fx (goal: at least 2x)\n", what,
                        p->second / o->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever remains is an
    // error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("writing 1M float points", "KelvoWrite", "PeerWrite");
    reporter.PrintRatio("reading 1M float points", "KelvoRead", "PeerRead");
    benchmark::Shutdown();
    return 0;
}
