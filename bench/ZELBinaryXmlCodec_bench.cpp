// Encode and decode throughput of the binary XML codec, and the size of the binary form as a
// fraction of the text, beside pugixml parsing and printing the same documents. Throughput is
// counted in bytes of XML text on both sides, so that the two directions compare.

#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELPlatform/ZELBinaryXmlCodec.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Many small elements with a few attributes each: the shape of assembly and material extensions.
std::string ElementHeavyDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<AssemblyConstraints product=\"Gearbox-GX200\" revision=\"C\">\n";
    const char* const kinds[] = {"coincidence", "contact", "offset", "angle"};
    char line[256];
    for (int i = 0; i < 20000; ++i) {
        // For i = 5 the record has kind "contact" (5 % 4 = 1), refs part5/face5 and part6/face1,
        // and the value 1.25. With five-digit numbers a record takes at most 230 characters, so it
        // fits in line; longer attributes or more elements need a larger buffer, as snprintf would
        // cut the record short.
        std::snprintf(line, sizeof line,
                      "  <Constraint id=\"c%d\" kind=\"%s\" status=\"valid\">\n"
                      "    <Element ref=\"part%d/face%d\" orientation=\"same\"/>\n"
                      "    <Element ref=\"part%d/face%d\" orientation=\"opposite\"/>\n"
                      "    <Value unit=\"mm\">%g</Value>\n"
                      "  </Constraint>\n",
                      i, kinds[i % 4], i, i % 7, i + 1, (i + 3) % 7, i * 0.25);
        text += line;
    }
    return text + "</AssemblyConstraints>\n";
}

// Few elements with long texts: notes and scripts.
std::string TextHeavyDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Notes>\n";
    std::string paragraph;
    // One sentence is 69 characters, so each note carries 2760 characters of text, and the
    // thousand notes about 2.8 MB.
    for (int i = 0; i < 40; ++i) {
        paragraph += "The wall thickness must stay above two millimetres in every section. ";
    }
    for (int i = 0; i < 1000; ++i) {
        text += "  <Note author=\"site " + std::to_string(i % 9) + "\">" + paragraph + "</Note>\n";
    }
    return text + "</Notes>\n";
}

// A negative result means the operation failed; the benchmarks test it before they use output.
struct Conversion {
    long result;
    std::string output;
};

// Encode and Decode share this signature, so both directions pay the same cost for streams,
// handles and the final copy. The input is not const because the input stream is built on a
// pointer to non-const bytes.
Conversion Convert(long (*operation)(const ZELIXMLInputStream_var&, const ZELUnicodeString&,
                                     const ZELIXMLPPOutputSource_var&),
                   std::string& input) {
    ZELKelvoByteArrayInputStream* in = new ZELKelvoByteArrayInputStream(
        reinterpret_cast<unsigned char*>(&input[0]), static_cast<unsigned int>(input.size()));
    ZELKelvoByteArrayOutputStream* out = new ZELKelvoByteArrayOutputStream;
    Conversion conversion{E_FAIL, {}};
    {
        // The handles live in an inner block so that they are gone before the two Release calls
        // below give up the references held since new.
        const ZELIXMLInputStream_var inHandle(in);
        const ZELIXMLPPOutputSource_var outHandle(out);
        conversion.result = operation(inHandle, "BenchExtension", outHandle);
        // The length is passed explicitly because the binary form may contain zero bytes. The copy
        // must be made while the stream still exists, as the buffer belongs to it.
        conversion.output.assign(reinterpret_cast<const char*>(out->GetBuffer()), out->GetLength());
    }
    out->Release();
    in->Release();
    return conversion;
}

std::string Document(int kind) {
    return kind == 0 ? ElementHeavyDocument() : TextHeavyDocument();
}

void BM_Encode(benchmark::State& state) {
    std::string text = Document(static_cast<int>(state.range(0)));
    std::size_t binarySize = 0;
    for (auto _ : state) {
        Conversion binary = Convert(&ZELBinaryXmlCodec::Encode, text);
        if (binary.result < 0) {
            state.SkipWithError("encode failed");
            return;
        }
        binarySize = binary.output.size();
        benchmark::DoNotOptimize(binary.output.data());
    }
    // Encoding consumes the text, so its input size is counted; BM_Decode counts its output size
    // instead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["binary/text"] =
        static_cast<double>(binarySize) / static_cast<double>(text.size());
}

void BM_Decode(benchmark::State& state) {
    std::string text = Document(static_cast<int>(state.range(0)));
    // Encoding once, ahead of the loop, keeps its cost out of the decode time.
    std::string binary = Convert(&ZELBinaryXmlCodec::Encode, text).output;
    std::size_t textSize = 0;
    for (auto _ : state) {
        Conversion decoded = Convert(&ZELBinaryXmlCodec::Decode, binary);
        if (decoded.result < 0) {
            state.SkipWithError("decode failed");
            return;
        }
        textSize = decoded.output.size();
        benchmark::DoNotOptimize(decoded.output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textSize));
    state.counters["binary/text"] =
        static_cast<double>(binary.size()) / static_cast<double>(textSize);
}

// The peers: pugixml reading the text into its own tree, and printing that tree unindented.
void BM_PugixmlParse(benchmark::State& state) {
    const std::string text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The tree is declared inside the loop, so building and destroying it are both timed, and
        // no iteration reuses the nodes of the last. load_buffer works on a copy, which leaves the
        // const text intact for the next pass.
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(parsed.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// pugixml hands over its output in chunks, so write appends to what has already arrived.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

void BM_PugixmlPrint(benchmark::State& state) {
    const std::string text = Document(static_cast<int>(state.range(0)));
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    std::size_t printed = 0;
    for (auto _ : state) {
        StringWriter writer;
        // Default parsing drops text nodes made only of white space and format_raw adds none, so
        // the output is shorter than the source text. Throughput is therefore counted from the
        // printed size.
        document.save(writer, "", pugi::format_raw);
        printed = writer.text.size();
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * printed));
}

// Argument 0: element-heavy document; 1: text-heavy document.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlPrint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
