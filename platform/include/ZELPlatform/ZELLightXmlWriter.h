#ifndef ZELLightXmlWriter_h
#define ZELLightXmlWriter_h

/// @file

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// Outcome of a write.
struct ZELLightXmlWriteResult {
    /// What became of the write.
    enum Status {
        Ok = 0,          ///< the document was written
        InvalidArgument, ///< no root element, or a negative indent
        Refused,         ///< the tree holds what XML cannot carry (path and description say what)
        StreamFailed,    ///< the stream could not be opened, refused a Write or failed to close
        OutOfMemory      ///< memory for the work could not be had
    };
    Status status = Ok; ///< what became of the write
    /// For Refused: the refused element's path from the root, zero-terminated. Each step is the
    /// element's name and its place among its parent's children of that name, from 1
    /// ("/Root[1]/Child[3]"); bytes of a name that are not printable ASCII show as `\xNN`; a path
    /// longer than the field keeps its start and end with "..." between. Empty otherwise.
    char path[256] = {};
    char description[128] = {}; ///< what is wrong, in English, zero-terminated; empty for Ok
};

/// Serialises element trees as UTF-8 XML text with an XML declaration. Texts and attribute
/// values are escaped so that every character XML 1.0 can carry (tab, line breaks, the
/// ampersand, angle brackets and double quote) reads back the same; a name or text that XML 1.0
/// cannot carry (a control character other than tab, line feed and carriage return, U+FFFE, U+FFFF,
/// invalid UTF-8, an element without a name) is refused instead of written into a broken document.
/// The whole tree is checked before the stream is opened, so a refused tree leaves the stream
/// untouched. An element's value is written before its children; an element with neither is written
/// `<name/>`.
///
/// Threads: keeps no state; its operations may run on different threads at once, on different trees
/// and objects.
///
/// Writing a tree into memory, one space of indentation a level:
/// @code
/// ZELLightXmlMemoryOutputStream text;
/// ZELLightXmlWriteResult written;
/// if (ZELLightXmlWriter::Write(model.GetItf(), text, 1, &written) == S_OK) {
///     std::fputs(text.GetBuffer(), stdout); // the XML declaration, then <Model>...
/// } else {
///     std::printf("refused at %s: %s\n", written.path, written.description);
/// }
/// @endcode
class ZEL_PLATFORM_EXPORT ZELLightXmlWriter {
public:
    /// Writes root and everything below it to stream: Open, Write calls of up to 64 KiB, Close.
    /// indent is the number of spaces per level (0: no line breaks between elements; levels below
    /// the 64th are indented as the 64th; inside an element with a value nothing is indented, so
    /// that the value reads back as it is). result, when given, says what failed and, for a refused
    /// tree, where.
    /// @returns S_OK; E_INVALIDARG for a null root, a negative indent or a tree that XML cannot
    ///     carry; E_FAIL when the stream fails; E_OUTOFMEMORY.
    static long Write(const ZELLightXmlElementItf* root, ZELLightXmlOutputStream& stream,
                      int indent = 0, ZELLightXmlWriteResult* result = nullptr);
};

#endif
