// Base64 throughput of ZELCodePage (goal: encoding and decoding at least 1 GB/s on one core).
// Sizes are those of textures: 64 KiB to 4 MiB. Throughput is reported in bytes of binary data.
#include <ZELPlatform/ZELCodePage.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t state = 12345u;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

std::string EncodeToString(const std::vector<unsigned char>& bytes) {
    char* text = nullptr;
    ZELCodePage::ConvertToBase64(bytes.data(), static_cast<unsigned int>(bytes.size()), text);
    std::string result(text != nullptr ? text : "");
    delete[] text;
    return result;
}

void BM_Encode(benchmark::State& state) {
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        char* text = nullptr;
        ZELCodePage::ConvertToBase64(bytes.data(), static_cast<unsigned int>(bytes.size()), text);
        benchmark::DoNotOptimize(text);
        delete[] text;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecodeText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        unsigned char* bytes = nullptr;
        unsigned int count = 0;
        ZELCodePage::ConvertFromBase64(text.c_str(), bytes, count);
        benchmark::DoNotOptimize(bytes);
        delete[] bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Decode(benchmark::State& state) {
    DecodeText(state, EncodeToString(RandomBytes(static_cast<std::size_t>(state.range(0)))));
}

// The same text broken into lines of 76 characters with CR LF, as mail-style encoders write.
void BM_DecodeWithLineBreaks(benchmark::State& state) {
    const std::string flat = EncodeToString(RandomBytes(static_cast<std::size_t>(state.range(0))));
    std::string text;
    for (std::size_t at = 0; at < flat.size(); at += 76) {
        text += flat.substr(at, 76);
        text += "\r\n";
    }
    DecodeText(state, text);
}

} // namespace

BENCHMARK(BM_Encode)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_Decode)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_DecodeWithLineBreaks)->Arg(64 << 10)->Arg(4 << 20);

BENCHMARK_MAIN();
