#ifndef ZELLightXmlTreeParser_h
#define ZELLightXmlTreeParser_h

// Internal: parses a document's text straight into the element tree.

#include <ZELPlatform/ZELLightXmlReader.h>

#include "xml/ZELLightXmlNode.h"

#include <cstddef>

// Takes over buffer (from ZELLightXmlParse::Gather or Copy, size bytes of text) whatever happens,
// checks it (ZELLightXmlScan::ScanText) and parses it in place into nodes of an arena that owns
// it from then on. Returns the root node (one reference, the caller's), or null with result
// filled.
ZELLightXmlNode* ZELLightXmlParseTree(char* buffer, std::size_t size,
                                      ZELLightXmlParseResult& result) noexcept;

#endif
