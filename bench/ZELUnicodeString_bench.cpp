// Number texts of the framework string beside the C library's: BuildFromNum("%.Ng") at the
// precisions the library writes and a format with flags and width (the library's own printf)
// against snprintf, ConvertToNum("%le") against sscanf, on the same 4096 doubles; and
// ConvertBytesToNum on those numbers in place in one coordinate list against from_chars.
#include <ZELPlatform/ZELUnicodeString.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two pairs of benchmarks, one formatting and one parsing, each run a framework call and its C
// counterpart over identical input. The parsing input is derived from the formatting input, and
// both sets are cached on first use, ahead of the timing loops. Every pass handles the whole set,
// and the item count turns the result into numbers per second.
constexpr std::size_t kCount = 4096;

// Coordinates of many magnitudes, as a document holds them.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(12345u);
        std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
        std::uniform_int_distribution<int> exponent(-6, 6);
        std::vector<double> made(kCount);
        for (double& value : made) {
            // Both exponent ends are included, so magnitudes reach about 1e9; a mantissa of 512.5
            // with exponent -6 gives 0.0005125.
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
            // Seventeen significant digits are enough to identify any double, which makes these
            // long texts to parse.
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
            // The l in "%le" is required because value is a double; plain "%e" would make sscanf
            // store a float. ConvertToChar is part of the timed work here.
            std::sscanf(text.ConvertToChar(), "%le", &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(SscanfLe);

// The numbers of a coordinate list as the readers find them in place: one text of the 4096
// values written "%.9g" (as coordinates are) separated by spaces, and each number's range in it.
struct NumberList {
    std::string text;
    std::vector<std::pair<const char*, const char*>> ranges;
};

NumberList MakeNumbers(int precision) {
    NumberList made;
    char number[32];
    std::vector<std::size_t> starts;
    for (double value : Values()) {
        const int length = std::snprintf(number, sizeof number, "%.*g", precision, value);
        starts.push_back(made.text.size());
        made.text.append(number, static_cast<std::size_t>(length));
        made.text += ' ';
    }
    for (std::size_t start : starts) {
        const char* begin = made.text.data() + start;
        made.ranges.emplace_back(begin, static_cast<const char*>(std::memchr(begin, ' ', 32)));
    }
    return made;
}

const NumberList& Numbers() {
    static const NumberList list = MakeNumbers(9);
    return list;
}

// The same values with every digit that round-trips, as other writers may give them: past the
// short path, read by from_chars itself (no goal; shown for what the short path costs them).
const NumberList& LongNumbers() {
    static const NumberList list = MakeNumbers(17);
    return list;
}

double ReadWithConvertBytesToNum(const NumberList& list) {
    double sum = 0;
    for (const auto& range : list.ranges) {
        double value = 0;
        ZELUnicodeString::ConvertBytesToNum(range.first, range.second, &value);
        sum += value;
    }
    return sum;
}

double ReadWithFromChars(const NumberList& list) {
    double sum = 0;
    for (const auto& range : list.ranges) {
        double value = 0;
        std::from_chars(range.first, range.second, value);
        sum += value;
    }
    return sum;
}

// The whole list read at once, and by a from_chars loop that steps over the spaces itself.
double ReadListWithConvertBytesToNums(const NumberList& list) {
    static std::vector<double> values(kCount);
    ZELUnicodeString::ConvertBytesToNums(list.text.data(), list.text.data() + list.text.size(),
                                         values.data(), static_cast<int>(kCount));
    return values[kCount / 2];
}

double ReadListWithFromChars(const NumberList& list) {
    static std::vector<double> values(kCount);
    const char* p = list.text.data();
    const char* const end = p + list.text.size();
    for (std::size_t i = 0; i < kCount; ++i) {
        while (p < end && *p == ' ') {
            ++p;
        }
        p = std::from_chars(p, end, values[i]).ptr;
    }
    return values[kCount / 2];
}

// The median over pairs of runs of the geometric mean of a pair's two ratios, the runs of a pair
// taking turns at going first. The side that goes second in a run is measurably slower on this
// machine (by up to a third, whichever side it is), so the median of single runs lands in the half
// of the runs where ours went second; the mean of a pair cancels that.
double MedianOfTurnPairs(const std::vector<double>& ratios) {
    std::vector<double> pairs;
    for (std::size_t i = 1; i < ratios.size(); i += 2) {
        pairs.push_back(std::sqrt(ratios[i - 1] * ratios[i]));
    }
    if (pairs.empty()) {
        return ratios.empty() ? 0 : ratios.front();
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs[pairs.size() / 2];
}

// Ours against a direct from_chars loop over the same texts, the two taking turns in every run;
// reports the median over pairs of runs of ours / from_chars (goal: at most 1.02):
// ConvertBytesToNum on each number's range, and ConvertBytesToNums on the whole list.
void NumbersSideBySide(benchmark::State& state, const NumberList& list,
                       double (*ours)(const NumberList&), double (*peer)(const NumberList&),
                       const char* label, bool hasGoal = true) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double oursTotal = 0;
    double peerTotal = 0;
    constexpr int kRounds = 20; // lists per timed side, so that a clock read costs nothing
    for (auto _ : state) {
        const auto timed = [&list](double (*read)(const NumberList&)) {
            const Clock::time_point start = Clock::now();
            for (int round = 0; round < kRounds; ++round) {
                benchmark::DoNotOptimize(read(list));
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = timed(oursFirst ? ours : peer);
        const double second = timed(oursFirst ? peer : ours);
        const double oursTime = oursFirst ? first : second;
        const double peerTime = oursFirst ? second : first;
        oursTotal += oursTime;
        peerTotal += peerTime;
        ratios.push_back(oursTime / peerTime);
        state.SetIterationTime(first + second);
    }
    const double numbers = static_cast<double>(ratios.size()) * kRounds * kCount;
    const double ratio = MedianOfTurnPairs(ratios);
    state.counters["ours_ns"] = 1e9 * oursTotal / numbers;
    state.counters["from_chars_ns"] = 1e9 * peerTotal / numbers;
    state.counters["ratio"] = ratio;
    if (hasGoal) {
        std::printf("numbers in place, %s / from_chars: %.3f (%s; goal at most 1.02)\n", label,
                    ratio, ratio <= 1.02 ? "met" : "NOT MET");
    } else {
        std::printf("numbers in place, %s / from_chars: %.3f (no goal)\n", label, ratio);
    }
}

void NumberRanges(benchmark::State& state) {
    NumbersSideBySide(state, Numbers(), ReadWithConvertBytesToNum, ReadWithFromChars,
                      "ConvertBytesToNum");
}
BENCHMARK(NumberRanges)->UseManualTime()->MinTime(1.0);

void LongNumberRanges(benchmark::State& state) {
    NumbersSideBySide(state, LongNumbers(), ReadWithConvertBytesToNum, ReadWithFromChars,
                      "ConvertBytesToNum on 17 digits", false);
}
BENCHMARK(LongNumberRanges)->UseManualTime()->MinTime(1.0);

void WholeNumberList(benchmark::State& state) {
    NumbersSideBySide(state, Numbers(), ReadListWithConvertBytesToNums, ReadListWithFromChars,
                      "ConvertBytesToNums");
}
BENCHMARK(WholeNumberList)->UseManualTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
