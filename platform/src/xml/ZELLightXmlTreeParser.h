#ifndef ZELLightXmlTreeParser_h
#define ZELLightXmlTreeParser_h

// Internal: parses a document's text straight into the element tree.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include "xml/ZELLightXmlNode.h"

#include <cstddef>

// Takes over buffer (from ZELLightXmlParse::Gather, size bytes of text, or from
// ZELLightXmlParse::BufferFor the size bytes at source) whatever happens, checks the text
// (ZELLightXmlScan::ScanText, which copies source into the buffer) and parses it in place into
// nodes of an arena that owns the buffer from then on. Returns the root node (one reference, the
// caller's), or null with result filled.
ZELLightXmlNode* ZELLightXmlParseTree(char* buffer, std::size_t size,
                                      ZELLightXmlParseResult& result,
                                      const char* source = nullptr) noexcept;

// Makes root the handle of top (from ZELLightXmlParseTree), which keeps top's reference; the
// node root had is let go.
void ZELLightXmlAdoptTree(ZELLightXmlElement& root, ZELLightXmlNode* top) noexcept;

#endif
