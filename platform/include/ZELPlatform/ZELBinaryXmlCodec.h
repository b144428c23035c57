#ifndef ZELBinaryXmlCodec_h
#define ZELBinaryXmlCodec_h

/// @file

#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

/// Converts XML between its text form and the framework's compact binary form, which names the
/// document it holds (an extension's name) and never contains a zero byte, so that it can travel
/// as a zero-terminated byte string. Text -> binary -> text keeps every element, attribute and
/// text in document order, white space and mixed content included (texts before, between and
/// after child elements stay where they were); converting that text again gives the same binary
/// form byte for byte. Not kept: comments, processing instructions, the XML declaration (the
/// text is written back as UTF-8 with a declaration of its own), white space outside the root
/// element, and the way characters were written (references and CDATA sections become plain,
/// escaped text). Forms written before texts could stand among child elements still decode. Either
/// operation may have written part of its output when it fails. Safe to call from several threads
/// on different streams.
class ZEL_PLATFORM_EXPORT ZELBinaryXmlCodec {
public:
    /// Reads XML text from input up to its end and writes its binary form, under the name, to
    /// output.
    /// @returns S_OK; E_INVALIDARG for an empty handle, an empty name or one with a zero byte;
    ///     E_OUTOFMEMORY; E_FAIL when the input cannot be read, the text is refused by the XML
    ///     reader (not well-formed, a document type declaration ...), holds a name or text that XML
    ///     cannot carry (invalid UTF-8, a control character), or output refuses a Write.
    static long Encode(const ZELIXMLInputStream_var& input, const ZELUnicodeString& name,
                       const ZELIXMLPPOutputSource_var& output);
    /// Reads a binary form from input up to its end and writes it as UTF-8 XML text (with an XML
    /// declaration) to output.
    /// @returns S_OK; E_INVALIDARG as Encode; E_OUTOFMEMORY; E_FAIL when the input cannot be read,
    ///     the form is not well formed (cut, altered, another version), it holds another name than
    ///     the one given, or output refuses a Write.
    static long Decode(const ZELIXMLInputStream_var& input, const ZELUnicodeString& name,
                       const ZELIXMLPPOutputSource_var& output);
};

#endif
