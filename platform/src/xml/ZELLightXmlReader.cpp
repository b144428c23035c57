/*
 * Both entry points obtain a padded buffer, have it parsed into a tree and hand that tree to the
 * caller's root. A stream's text is already in the buffer when parsing starts, while ReadBuffer's
 * is still in the caller's memory.
 */
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELResult.h>

#include "xml/ZELLightXmlParse.h"
#include "xml/ZELLightXmlTreeParser.h"

namespace {

// Parses the buffer (taken over; with source, still to be filled from there) and hands its tree
// to root.
long ReadTree(char* buffer, std::size_t size, ZELLightXmlElement& root,
              ZELLightXmlParseResult& outcome, const char* source = nullptr) noexcept {
    ZELLightXmlNode* top = ZELLightXmlParseTree(buffer, size, outcome, source);
    // On this path root is left untouched, since only a finished tree is adopted.
    if (top == nullptr) {
        return ZELLightXmlParse::CodeOf(outcome.status);
    }
    ZELLightXmlAdoptTree(root, top);
    return S_OK;
}

long Finish(long code, const ZELLightXmlParseResult& outcome,
            ZELLightXmlParseResult* result) noexcept {
    // Callers may pass no result; the outcome is local so that the code can still come from its
    // status.
    if (result != nullptr) {
        *result = outcome;
    }
    return code;
}

} // namespace

long ZELLightXmlReader::Read(ZELLightXmlInputStream& stream, ZELLightXmlElement& root,
                             ZELLightXmlParseResult* result) {
    ZELLightXmlParseResult outcome;
    std::size_t size = 0;
    char* buffer = ZELLightXmlParse::Gather(stream, &size, outcome);
    if (buffer == nullptr) {
        return Finish(ZELLightXmlParse::CodeOf(outcome.status), outcome, result);
    }
    return Finish(ReadTree(buffer, size, root, outcome), outcome, result);
}

long ZELLightXmlReader::ReadBuffer(const char* text, std::size_t byteCount,
                                   ZELLightXmlElement& root, ZELLightXmlParseResult* result) {
    ZELLightXmlParseResult outcome;
    char* buffer = ZELLightXmlParse::BufferFor(text, byteCount, outcome);
    if (buffer == nullptr) {
        return Finish(ZELLightXmlParse::CodeOf(outcome.status), outcome, result);
    }
    // Passing text lets the scan copy it while checking. A null text with byteCount 0 gets this
    // far too and counts as a buffer already filled with zero bytes.
    return Finish(ReadTree(buffer, byteCount, root, outcome, text), outcome, result);
}
