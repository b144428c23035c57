// Number texts of the framework string beside the C library's: BuildFromNum("%.10g") and a
// format with flags and width (the library's own printf) against snprintf, ConvertToNum("%le")
// against sscanf, on the same 4096 doubles.
#include <ZELPlatform/ZELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kCount = 4096;

// Coordinates of many magnitudes, as a document holds them.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(12345u);
        std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
        std::uniform_int_distribution<int> exponent(-6, 6);
        std::vector<double> made(kCount);
        for (double& value : made) {
            value = mantissa(random) * std::pow(10.0, exponent(random));
        }
        return made;
    }();
    return values;
}

// The same values as texts, each written with all the digits that round-trip.
const std::vector<ZELUnicodeString>& Texts() {
    static const std::vector<ZELUnicodeString> texts = [] {
        std::vector<ZELUnicodeString> made(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            made[i].BuildFromNum(Values()[i], "%.17g");
        }
        return made;
    }();
    return texts;
}

void BuildFromNum10g(benchmark::State& state) {
    const std::vector<double>& values = Values();
    ZELUnicodeString text;
    for (auto _ : state) {
        for (double value : values) {
            text.BuildFromNum(value, "%.10g");
            benchmark::DoNotOptimize(text.ConvertToChar());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BuildFromNum10g);

void Snprintf10g(benchmark::State& state) {
    const std::vector<double>& values = Values();
    char buffer[64];
    for (auto _ : state) {
        for (double value : values) {
            std::snprintf(buffer, sizeof buffer, "%.10g", value);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(Snprintf10g);

// A format outside the fast paths: flags, width and precision laid out by the library.
constexpr const char* kFlaggedFormat = "%+-14.6e|";

void BuildFromNumFlagged(benchmark::State& state) {
    const std::vector<double>& values = Values();
    ZELUnicodeString text;
    for (auto _ : state) {
        for (double value : values) {
            text.BuildFromNum(value, kFlaggedFormat);
            benchmark::DoNotOptimize(text.ConvertToChar());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BuildFromNumFlagged);

void SnprintfFlagged(benchmark::State& state) {
    const std::vector<double>& values = Values();
    char buffer[64];
    for (auto _ : state) {
        for (double value : values) {
            std::snprintf(buffer, sizeof buffer, kFlaggedFormat, value);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(SnprintfFlagged);

void ConvertToNumLe(benchmark::State& state) {
    const std::vector<ZELUnicodeString>& texts = Texts();
    double value = 0;
    for (auto _ : state) {
        for (const ZELUnicodeString& text : texts) {
            text.ConvertToNum(&value, "%le");
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(ConvertToNumLe);

void SscanfLe(benchmark::State& state) {
    const std::vector<ZELUnicodeString>& texts = Texts();
    double value = 0;
    for (auto _ : state) {
        for (const ZELUnicodeString& text : texts) {
            std::sscanf(text.ConvertToChar(), "%le", &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(SscanfLe);

} // namespace

BENCHMARK_MAIN();
