// Number texts of the framework string beside the C library's: BuildFromNum("%.Ng") at the
// precisions the library writes and a format with flags and width (the library's own printf)
// against snprintf, ConvertToNum("%le") against sscanf, on the same 4096 doubles.
#include <ZELPlatform/ZELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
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

// The "%.Ng" formats the library writes: colours (4), plain "%g" (6), coordinates, axes and
// planes (10), transformations (15).
constexpr int kLibraryPrecisions[] = {4, 6, 10, 15};

void LibraryPrecisions(benchmark::internal::Benchmark* benchmark) {
    for (int precision : kLibraryPrecisions) {
        benchmark->Arg(precision);
    }
}

void BuildFromNumGeneral(benchmark::State& state) {
    const std::vector<double>& values = Values();
    const std::string format = "%." + std::to_string(state.range(0)) + "g";
    ZELUnicodeString text;
    for (auto _ : state) {
        for (double value : values) {
            text.BuildFromNum(value, format.c_str());
            benchmark::DoNotOptimize(text.ConvertToChar());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BuildFromNumGeneral)->Apply(LibraryPrecisions);

void SnprintfGeneral(benchmark::State& state) {
    const std::vector<double>& values = Values();
    const int precision = static_cast<int>(state.range(0));
    char buffer[64];
    for (auto _ : state) {
        for (double value : values) {
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(SnprintfGeneral)->Apply(LibraryPrecisions);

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
