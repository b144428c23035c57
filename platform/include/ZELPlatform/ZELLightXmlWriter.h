#ifndef ZELLightXmlWriter_h
#define ZELLightXmlWriter_h

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>

// Serialises element trees as UTF-8 XML text with an XML declaration. Texts and attribute
// values are escaped so that every character XML 1.0 can carry (tab, line breaks, & < > ")
// reads back the same; a name or text that XML 1.0 cannot carry (a control character other
// than tab, line feed and carriage return, invalid UTF-8, an element without a name) is refused
// instead of written into a broken document.
class ZEL_PLATFORM_EXPORT ZELLightXmlWriter {
public:
    // Writes root and everything below it to stream: Open, Write calls, Close. indent is the
    // number of spaces per level (0: no line breaks between elements; an element with a text
    // value is never indented inside). Returns S_OK; E_INVALIDARG for a null root or a tree
    // that XML cannot carry; E_FAIL when the stream fails; E_OUTOFMEMORY.
    static long Write(const ZELLightXmlElementItf* root, ZELLightXmlOutputStream& stream,
                      int indent = 0);
};

#endif
