// The XML text reader over any bytes. The first byte says how many of the next bytes are chunk
// sizes (0 to 7); the rest is the text, which a stream hands to the reader in chunks of those
// sizes, so that every token is cut somewhere.
//
// What must hold:
// - the chunked read and the read of the same text from one buffer give the same result, status
//   and tree; the stream is opened and closed once; a failure leaves the root as it was and says
//   where (a line and a column for malformed text);
// - an accepted text is one the writer can carry: written back (with and without indent) and
//   read again it gives the same tree, and writing that tree gives the same text byte for byte.
#include "ZELFuzzSupport.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

namespace {

void CheckRereadsAs(const ZELLightXmlElementItf* tree, int indent) {
    long written = E_FAIL;
    const std::string text = zel_fuzz::WriteTree(tree, indent, &written);
    ZEL_FUZZ_CHECK(written == S_OK);
    ZELLightXmlElement again;
    ZELLightXmlParseResult outcome;
    ZEL_FUZZ_CHECK(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), again, &outcome) ==
                   S_OK);
    ZEL_FUZZ_CHECK(zel_fuzz::SameTree(tree, again.GetItf()));
    long rewritten = E_FAIL;
    ZEL_FUZZ_CHECK(zel_fuzz::WriteTree(again.GetItf(), indent, &rewritten) == text);
    ZEL_FUZZ_CHECK(rewritten == S_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zel_fuzz::InputReader input(data, size);
    const std::uint8_t chunkCount = input.TakeByte() % 8;
    std::vector<unsigned int> chunks;
    for (const std::uint8_t byte : input.TakeBytes(chunkCount)) {
        chunks.push_back(zel_fuzz::ChunkSizeOf(byte));
    }
    const char* text = input.RestText();
    const std::size_t length = input.RestSize();

    ZELLightXmlElement streamed;
    const ZELLightXmlElementItf* untouched = streamed.GetItf();
    zel_fuzz::ChunkedInputStream stream(text, length, chunks);
    ZELLightXmlParseResult streamOutcome;
    const long streamResult = ZELLightXmlReader::Read(stream, streamed, &streamOutcome);
    ZEL_FUZZ_CHECK(stream.Opens() == 1 && stream.Closes() == 1);

    ZELLightXmlElement buffered;
    ZELLightXmlParseResult bufferOutcome;
    const long bufferResult = ZELLightXmlReader::ReadBuffer(text, length, buffered, &bufferOutcome);

    ZEL_FUZZ_CHECK(streamResult == bufferResult);
    ZEL_FUZZ_CHECK(streamOutcome.status == bufferOutcome.status);
    ZEL_FUZZ_CHECK(streamOutcome.line == bufferOutcome.line &&
                   streamOutcome.column == bufferOutcome.column);
    ZEL_FUZZ_CHECK((streamResult == S_OK) == (streamOutcome.status == ZELLightXmlParseResult::Ok));
    if (streamResult != S_OK) {
        ZEL_FUZZ_CHECK(streamResult < 0);
        ZEL_FUZZ_CHECK(streamed.GetItf() == untouched);
        ZEL_FUZZ_CHECK(streamOutcome.description[0] != 0);
        if (streamOutcome.status == ZELLightXmlParseResult::Malformed) {
            ZEL_FUZZ_CHECK(streamOutcome.line >= 1 && streamOutcome.column >= 1);
        }
        return 0;
    }
    ZEL_FUZZ_CHECK(zel_fuzz::SameTree(streamed.GetItf(), buffered.GetItf()));
    CheckRereadsAs(streamed.GetItf(), 0);
    CheckRereadsAs(streamed.GetItf(), 2);
    return 0;
}
