#ifndef ZELLightXmlReader_h
#define ZELLightXmlReader_h

/// @file

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// Outcome of a parse.
struct ZELLightXmlParseResult {
    /// What became of the parse.
    enum Status {
        Ok = 0,         ///< the document was read
        StreamFailed,   ///< the stream could not be opened
        OutOfMemory,    ///< memory for the text or the tree could not be had
        Malformed,      ///< the text is not well-formed XML (line, column, description say where)
        DoctypeRefused, ///< the text holds a document type declaration, which is refused
        NoRootElement,  ///< the text holds no element
        TooLarge        ///< the text is larger than the reader accepts (4 GiB)
    };
    Status status = Ok;         ///< what became of the parse
    int line = 0;               ///< line (from 1) of the fault, 0 when it has no place
    int column = 0;             ///< column (from 1, in bytes) of the fault, 0 when it has no place
    char description[128] = {}; ///< what is wrong, in English, zero-terminated
};

/// Builds element trees from XML text. The reader opens the stream, pulls it through Read until
/// Read returns 0, closes it, parses the text and builds the tree. The texts of the tree stay in
/// the parsed buffer, which the tree owns; a copy of one of them owns its own bytes.
///
/// What is read:
/// - UTF-8 text (a byte order mark is skipped); UTF-16 with its byte order mark (either byte
///   order) and text declared ISO-8859-1 are turned into UTF-8 first, and lines and columns of
///   faults then count in the UTF-8 text. A declaration of any other encoding is Malformed with
///   a description that names it; text declared US-ASCII must be ASCII. The XML declaration,
///   when there is one, stands at the very start and is well formed (version 1.x, standalone
///   yes or no); no other processing instruction is named xml in any case.
/// - Bytes that are not UTF-8, characters XML 1.0
///   does not allow, a reference to anything but a predefined entity or an allowed character,
///   an attribute given twice, a name XML does not allow, a second root element and text
///   beside the root, "--" inside a comment and "]]>" in text are Malformed; a document type
///   declaration is DoctypeRefused.
/// - The value of an element is its text and CDATA pieces joined in document order. Beside
///   child elements the text between two of them (or before the first, after the last) that is
///   mere white space is layout and is left out, whatever comments cut it; an element without
///   child elements keeps its text exactly, white space included. Line ends read as XML reads
///   them (CR LF and CR become LF), and so do attribute values (literal tab, CR and LF become
///   spaces; their character references stay).
/// - Comments and processing instructions are passed over. Each element records its line.
///
/// Threads: keeps no state; its operations may run on different threads at once, on different trees
/// and objects.
///
/// Reading a document held in memory:
/// @code
/// const char* xml = "<Model><Position>1 2.5 -3</Position></Model>";
/// ZELLightXmlElement root;
/// ZELLightXmlParseResult parsed;
/// if (ZELLightXmlReader::ReadBuffer(xml, std::strlen(xml), root, &parsed) != S_OK) {
///     std::printf("%d:%d: %s\n", parsed.line, parsed.column, parsed.description);
/// }
/// @endcode
class ZEL_PLATFORM_EXPORT ZELLightXmlReader {
public:
    /// Reads the document of stream; on success root designates its root element.
    /// @returns S_OK, E_OUTOFMEMORY, or E_FAIL for any other failure (result, when given, says
    ///     which and where); root is unchanged on failure.
    static long Read(ZELLightXmlInputStream& stream, ZELLightXmlElement& root,
                     ZELLightXmlParseResult* result = nullptr);
    /// Reads a document held in memory (byteCount bytes; the bytes are copied). As Read.
    static long ReadBuffer(const char* text, std::size_t byteCount, ZELLightXmlElement& root,
                           ZELLightXmlParseResult* result = nullptr);
};

#endif
