#ifndef ZELLightXmlEvents_h
#define ZELLightXmlEvents_h

// Internal: the reader's stream of elements, attributes and texts, for those that want a
// document's XML as it is rather than its element tree (the binary codec). The text passes the
// same checks as the tree reader's.
//
// The texts are what the tree reader's would be before they are joined per element: every
// run of text and CDATA between two tags, white space included, in document order (a comment
// or processing instruction inside a run does not split it). Only the root element and what it
// holds is reported; comments and processing instructions are not.

#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <cstddef>
#include <cstdint>

struct ZELLightXmlEventAttribute {
    const char* name;
    std::uint32_t nameLength;
    const char* value;
    std::uint32_t valueLength;
};

// Receives the events. Every text given stays valid and unchanged until ZELLightXmlReadEvents
// returns. A false result stops the reading.
class ZELLightXmlEventSink {
public:
    virtual ~ZELLightXmlEventSink() = default;
    // Before the first element: the size in bytes of the UTF-8 text.
    virtual bool Begin(std::size_t textSize) = 0;
    virtual bool StartElement(const char* name, std::uint32_t nameLength,
                              const ZELLightXmlEventAttribute* attributes, std::size_t count) = 0;
    virtual bool Text(const char* text, std::uint32_t length) = 0;
    virtual bool EndElement() = 0;
    // After the root element's end, while the texts are still valid.
    virtual bool End() = 0;
};

// Reads the document of stream as the tree reader does and reports it to sink. Returns S_OK;
// E_OUTOFMEMORY; E_FAIL when the text is refused (result, when given, says why and where) or
// the sink stops the reading (result then says Ok).
long ZELLightXmlReadEvents(ZELLightXmlInputStream& stream, ZELLightXmlEventSink& sink,
                           ZELLightXmlParseResult* result = nullptr) noexcept;

#endif
