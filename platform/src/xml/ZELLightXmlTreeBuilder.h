#ifndef ZELLightXmlTreeBuilder_h
#define ZELLightXmlTreeBuilder_h

// Internal: builds the element tree of a parsed document.

#include <ZELPlatform/ZELLightXmlReader.h>

#include "xml/ZELLightXmlNode.h"
#include "xml/ZELLightXmlParse.h"

// Builds our nodes from the parsed document, in an arena that takes over the document's
// buffer. Returns the root node (one reference, the caller's), or null with result filled.
ZELLightXmlNode* ZELLightXmlBuildTree(ZELLightXmlParse::Document& document,
                                      ZELLightXmlParseResult& result) noexcept;

#endif
