#ifndef ZELKELVO_H
#define ZELKELVO_H

/// @file
/// The C interface of the Kelvo libraries, one stable ABI for every compiler and language (C,
/// C++, MSVC hosts through the MinGW DLLs, Python's ctypes, C# over P/Invoke).
///
/// The header is C99 and names no C++ type. Every function has C linkage and the platform's
/// default calling convention.
///
/// Results. Every function that can fail returns an int result code from the libraries' one
/// table (the ZK_ codes below; zk_result_name and zk_result_meaning give their names and
/// meanings). Successes are zero or positive, failures negative. After a failure, zk_last_error
/// gives the calling thread's message, in English, naming the function and the reason. Functions
/// that give a pointer give NULL on failure (and then set the message) unless their comment says
/// otherwise. Nothing is thrown or longjmp'd out of the library: running out of memory is
/// ZK_E_OUTOFMEMORY.
///
/// Text. Every string in and out is UTF-8 and zero-terminated: paths, entry names, element
/// names, texts and attribute values. A path, an entry name or an extension's name that is not
/// valid UTF-8 is refused with ZK_E_INVALIDARG.
///
/// Ownership. What a function hands out is either owned by a handle (the comment says which one,
/// and it stays valid while that handle lives) or is new memory that the caller gives back with
/// zk_free. Handles are given back with their own call: zk_archive_close, zk_document_free,
/// zk_writer_commit or zk_writer_abandon. NULL is accepted by every freeing call.
///
/// Threads. The library starts no thread. Different handles may be used on different threads at
/// once; one handle (an archive, a writer, a document with its elements) is used by one thread at
/// a time, and may move between threads. The C layer's own state is the calling thread's message
/// and the table of open writers, which is safe for concurrent use without a lock. zk_version,
/// zk_result_name, zk_result_meaning, zk_method_name and the calls that take no handle may be
/// called from any thread at any time. zk_last_error is per thread.

#include <stddef.h>

/// @cond
// ZK_API exports the functions from the library while it is built and imports them into its
// users (a DLL's import on Windows, default visibility elsewhere).
#if defined(_WIN32)
#if defined(ZK_BUILDING_LIBRARY)
#define ZK_API __declspec(dllexport)
#else
#define ZK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZK_API __attribute__((visibility("default")))
#else
#define ZK_API
#endif
/// @endcond

#ifdef __cplusplus
extern "C" {
#endif

/// @name Result codes
/// The 32-bit values of the libraries' table, as int.
//@{
#define ZK_S_OK 0                      ///< success
#define ZK_S_FALSE 1                   ///< success, but nothing found (check, export: problems)
#define ZK_S_ATTRIBUTE_MISSING 2       ///< success, but the attribute is missing or empty
#define ZK_E_FAIL (-2147467259)        ///< 0x80004005: unspecified failure
#define ZK_E_INVALIDARG (-2147024809)  ///< 0x80070057: an argument is not valid
#define ZK_E_NOTIMPL (-2147467263)     ///< 0x80004001: not implemented
#define ZK_E_OUTOFMEMORY (-2147024882) ///< 0x8007000E: memory cannot be had

#define ZK_SUCCEEDED(result) ((result) >= 0) ///< true for every success code
#define ZK_FAILED(result) ((result) < 0)     ///< true for every failure code
//@}

/// @name The version, result names, messages and memory
//@{
/// The libraries' version, "MAJOR.MINOR.PATCH".
/// @returns the version; never NULL.
ZK_API const char* zk_version(void);
/// The name of a result code: "S_OK", "E_INVALIDARG" ...
/// @returns the name; NULL for a value that is no code of the table.
ZK_API const char* zk_result_name(int code);
/// The one-line meaning of a result code ("an argument is not valid" ...).
/// @returns the meaning; NULL for a value that is no code of the table.
ZK_API const char* zk_result_meaning(int code);
/// The message of the calling thread's last failed call, "function: reason". A successful call
/// leaves it as it was.
/// @returns the message, "" before any call has failed; never NULL. Owned by the library and
///     valid until the thread's next failing call.
ZK_API const char* zk_last_error(void);
/// Gives back memory that zk_archive_read, zk_check, zk_resource_entry_name, zk_read_integer_list,
/// the glTF export and the codec handed out. NULL does nothing.
ZK_API void zk_free(void* memory);
//@}

/// @name Handles
//@{
typedef struct zk_archive zk_archive;   ///< a Kelvo archive open for reading
typedef struct zk_document zk_document; ///< a parsed XML document: its element tree
typedef struct zk_element zk_element;   ///< one element of a document, owned by the document
typedef struct zk_writer zk_writer;     ///< an archive being written
//@}

/// @name Archives
//@{
/// Opens the zip archive at path (UTF-8) for reading and lists its entries; `*out` receives a
/// new archive that the caller gives back with zk_archive_close. `*out` is NULL on failure.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or a path that is not UTF-8; ZK_E_FAIL
///     when the file cannot be opened or is no readable zip archive; ZK_E_OUTOFMEMORY.
ZK_API int zk_archive_open(const char* path, zk_archive** out);
/// Closes the archive and frees it. Documents made from it stay valid. NULL does nothing.
ZK_API void zk_archive_close(zk_archive* archive);
/// Sets the largest entry that zk_archive_read and zk_archive_document read, in bytes (256 MiB
/// until set; 1 to 4294967295): an archive from elsewhere can claim entries of gigabytes.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL archive or a size outside that range.
ZK_API int zk_archive_set_max_entry_size(zk_archive* archive, unsigned long long bytes);
/// The number of entries, duplicates included, in `*count`.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument.
ZK_API int zk_archive_entry_count(const zk_archive* archive, size_t* count);
/// The name of entry index (0 to count - 1, in archive order) in `*name`, owned by the archive.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or an index past the end.
ZK_API int zk_archive_entry_name(const zk_archive* archive, size_t index, const char** name);
/// The size and the compressed size of entry index, in bytes, as the archive lists them; either
/// output may be NULL.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL archive or an index past the end.
ZK_API int zk_archive_entry_size(const zk_archive* archive, size_t index, unsigned long long* size,
                                 unsigned long long* compressed_size);
/// The compression method of entry index (0 stored, 8 deflate, 12 bzip2 ...) and whether it is
/// encrypted (1 or 0); either output may be NULL.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL archive or an index past the end; ZK_E_FAIL when
///     the entry's record cannot be read.
ZK_API int zk_archive_entry_method(const zk_archive* archive, size_t index, unsigned int* method,
                                   int* encrypted);
/// The name of a compression method: "stored", "deflate", "bzip2" ...
/// @returns the name; "unknown" for a number that has none; never NULL.
ZK_API const char* zk_method_name(unsigned int method);
/// The index of the first entry called name in `*index`.
/// @returns ZK_S_OK; ZK_S_FALSE when there is none (`*index` unchanged); ZK_E_INVALIDARG for a
///     NULL argument or a name that is not UTF-8.
ZK_API int zk_archive_find(const zk_archive* archive, const char* name, size_t* index);
/// The main document that the archive's manifest names (its Root element) in `*name`, owned by
/// the archive until its next zk_archive_main_document or its close.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the manifest cannot be
///     read or names none; ZK_E_OUTOFMEMORY.
ZK_API int zk_archive_main_document(zk_archive* archive, const char** name);
/// Reads the entry that name designates (an entry name, or a resource name such as
/// "urn:KELVO:Representation:loc:Part_1.3DRep") whole: `*data` receives new memory of `*size`
/// bytes followed by a zero byte, which the caller gives back with zk_free (an empty entry gives
/// size 0). On failure `*data` is NULL and `*size` 0.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or a name that is not UTF-8; ZK_E_FAIL
///     when there is no such entry or it cannot be read (too large, encrypted, damaged, another
///     method); ZK_E_OUTOFMEMORY.
ZK_API int zk_archive_read(zk_archive* archive, const char* name, void** data, size_t* size);
/// Parses the XML document that name designates (as zk_archive_read takes it) into a new
/// document in `*out`, which the caller gives back with zk_document_free; it stays valid after
/// the archive is closed. `*out` is NULL on failure.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or a name that is not UTF-8; ZK_E_FAIL
///     when the entry cannot be read or is not well-formed XML (the message gives the line and
///     column); ZK_E_OUTOFMEMORY.
ZK_API int zk_archive_document(zk_archive* archive, const char* name, zk_document** out);
/// The entry name that a document or resource name designates, by the archives' rule: what
/// follows its last ':' ("Part_1.3DRep" for "urn:KELVO:Representation:loc:Part_1.3DRep"), cut
/// after ".kelvo" when it holds ".kelvo#". `*entry` receives new memory given back with zk_free.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or a name that is not UTF-8;
///     ZK_E_OUTOFMEMORY.
ZK_API int zk_resource_entry_name(const char* resource, char** entry);
//@}

/// @name Documents
//@{
/// Parses size bytes of XML text (UTF-8, or UTF-16 with its byte order mark, or declared
/// ISO-8859-1) into a new document in `*out`, given back with zk_document_free; the bytes are
/// copied.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL for text that is not
///     well-formed XML (the message gives the line and column); ZK_E_OUTOFMEMORY.
ZK_API int zk_parse_document(const void* text, size_t size, zk_document** out);
/// Frees the document and every element of it. NULL does nothing.
ZK_API void zk_document_free(zk_document* document);
/// The root element.
/// @returns the root, owned by the document; NULL for a NULL document.
ZK_API const zk_element* zk_document_root(const zk_document* document);
//@}

/// @name Elements
/// Every element pointer and every string these calls give is owned by the element's document
/// and valid while it lives.
//@{
/// The element's name.
/// @returns the name; NULL for a NULL element.
ZK_API const char* zk_element_name(const zk_element* element);
/// The element's text: its character data joined (white space between child elements is left
/// out).
/// @returns the text, "" when it has none; NULL for a NULL element.
ZK_API const char* zk_element_text(const zk_element* element);
/// The value of the attribute called name.
/// @returns the value; NULL when the element has no such attribute (no message: that is no
///     failure), for a NULL element or name.
ZK_API const char* zk_element_attribute(const zk_element* element, const char* name);
/// The number of attributes, in document order.
/// @returns the number; 0 for a NULL element.
ZK_API size_t zk_element_attribute_count(const zk_element* element);
/// The name and the value of attribute index (0 to count - 1); either output may be NULL.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL element or an index past the end.
ZK_API int zk_element_attribute_at(const zk_element* element, size_t index, const char** name,
                                   const char** value);
/// The number of child elements.
/// @returns the number; 0 for a NULL element.
ZK_API size_t zk_element_child_count(const zk_element* element);
/// Child element index (0 to count - 1, in document order).
/// @returns the child; NULL for a NULL element or an index past the end.
ZK_API const zk_element* zk_element_child(const zk_element* element, size_t index);
/// The first child element called name.
/// @returns the child; NULL when there is none (no message), for a NULL element or name.
ZK_API const zk_element* zk_element_find_child(const zk_element* element, const char* name);
/// The parent element.
/// @returns the parent; NULL for the root and for a NULL element.
ZK_API const zk_element* zk_element_parent(const zk_element* element);
/// The line (from 1) where the element starts in its document's text.
/// @returns the line; 0 for a NULL element.
ZK_API int zk_element_line(const zk_element* element);
//@}

/// @name Readers of the format's values
/// Each reads one element of the format into the caller's array, which is left untouched on
/// failure.
//@{
/// A 3D point from its text "x y z" (a Position, an origin ...).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value (too few numbers).
ZK_API int zk_read_point(const zk_element* element, double xyz[3]);
/// A 3D vector from its text "x y z", as read (a Direction is not normalised).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value (too few numbers).
ZK_API int zk_read_vector(const zk_element* element, double xyz[3]);
/// A 2D point from its text "x y".
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value (too few numbers).
ZK_API int zk_read_point2d(const zk_element* element, double xy[2]);
/// A placement from its text of 12 numbers: the three matrix columns, then the translation;
/// matrix[0..8] receive the columns one after another, matrix[9..11] the translation.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value (too few numbers).
ZK_API int zk_read_matrix4x3(const zk_element* element, double matrix[12]);
/// A colour from its red, green, blue and alpha attributes (0 to 1; a missing alpha gives 1).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value (a required attribute missing).
ZK_API int zk_read_color(const zk_element* element, float rgba[4]);
/// The render style from the element's text: 16, 1, 3, 2 or 128 (3 for any other text).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_FAIL when the element does not
///     hold the value.
ZK_API int zk_read_render_style(const zk_element* element, unsigned int* style);
/// The space-separated whole numbers of the element's text ("0 1 2 2 1 3"): `*values` receives
/// new memory of `*count` ints given back with zk_free (NULL and 0 when there are none).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument; ZK_E_OUTOFMEMORY.
ZK_API int zk_read_integer_list(const zk_element* element, int** values, size_t* count);
//@}

/// @name The check
//@{
/// Checks the archive at path (UTF-8) as the command `kelvo check --json PATH` does;
/// `*report_json` receives the same JSON text that command prints, as new memory given back with
/// zk_free.
/// @returns ZK_S_OK when nothing failed; ZK_S_FALSE (a success) when the report lists problems;
///     ZK_E_INVALIDARG for a NULL argument or a path that is not UTF-8; ZK_E_FAIL when the
///     archive cannot be read (no report: `*report_json` is NULL, the message says why);
///     ZK_E_OUTOFMEMORY.
ZK_API int zk_check(const char* path, char** report_json);
//@}

/// @name The glTF 2.0 export
//@{
/// Exports the archive at archive_path as glTF 2.0 to out_path (both UTF-8), as `kelvo export`
/// does: binary glTF (.glb) unless out_path ends in ".gltf", which writes the JSON and its
/// buffer as OUT.bin beside it. Files are written beside their target and put in its place once
/// whole. `*report`, when report is not NULL, receives the problems met, one per line, and last
/// the line "not mapped to glTF: N KIND, ..." when something had no glTF form ("" when
/// neither), as new memory given back with zk_free.
/// @returns ZK_S_OK; ZK_S_FALSE (a success) when problems were reported and the rest was
///     exported; ZK_E_INVALIDARG for a NULL path or one that is not UTF-8; ZK_E_FAIL when the
///     archive or its main document cannot be read or out_path cannot be written (no report);
///     ZK_E_OUTOFMEMORY.
ZK_API int zk_export_gltf(const char* archive_path, const char* out_path, char** report);
/// The same export as binary glTF in memory: `*glb` receives new memory of `*size` bytes, given
/// back with zk_free. On failure `*glb` is NULL and `*size` 0.
/// @returns as zk_export_gltf.
ZK_API int zk_export_glb(const char* archive_path, void** glb, size_t* size, char** report);
//@}

/// @name Specific extensions: the binary XML codec
//@{
/// Encodes the XML text of a specific extension under its name into the binary XML form:
/// `*binary` receives new memory of `*size` bytes (the form holds no zero byte) followed by a
/// zero byte, given back with zk_free; size may be NULL.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or an empty name; ZK_E_FAIL when the
///     text is not XML that can be encoded; ZK_E_OUTOFMEMORY.
ZK_API int zk_extension_encode(const char* xml_text, const char* name, char** binary, size_t* size);
/// Decodes a zero-terminated binary form made under the same name back into XML text:
/// `*xml_text` receives new zero-terminated memory given back with zk_free.
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument or an empty name; ZK_E_FAIL when the
///     form is not well formed or was made under another name; ZK_E_OUTOFMEMORY.
ZK_API int zk_extension_decode(const char* binary, const char* name, char** xml_text);
//@}

/// @name Writing archives
//@{
/// Starts writing an archive at path (UTF-8): entries go to a temporary file beside it, which
/// zk_writer_commit puts in place of the file at path, so that a failure or a crash leaves the
/// previous file as it was. level: 0 stores entries, 1 to 9 deflates them (9 smallest), -1 the
/// default (6). `*out` receives the new writer, which the caller ends with zk_writer_commit or
/// zk_writer_abandon; `*out` is NULL on failure. A writer handle is no address: one already
/// committed or abandoned is recognised, and every call refuses it (zk_writer_abandon ignores
/// it).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL argument, a path that is not UTF-8 or a level
///     outside -1 to 9; ZK_E_FAIL when the file cannot be made there (a missing or read-only
///     folder); ZK_E_OUTOFMEMORY.
ZK_API int zk_writer_open(const char* path, int level, zk_writer** out);
/// Adds an entry called name (UTF-8) holding size bytes at data (data may be NULL when size is
/// 0).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL writer or name, a name that is not UTF-8 or that
///     the archive already has, NULL data with a size, or a writer already committed or
///     abandoned; ZK_E_FAIL when the entry cannot be written; ZK_E_OUTOFMEMORY (the archive can
///     then no longer be committed).
ZK_API int zk_writer_add(zk_writer* writer, const char* name, const void* data, size_t size);
/// Completes the archive, replaces the file at the writer's path with it, then frees the writer
/// (also when it fails).
/// @returns ZK_S_OK; ZK_E_INVALIDARG for a NULL writer or one already committed or abandoned;
///     ZK_E_FAIL when the archive cannot be completed or put in place (the previous file is then
///     kept).
ZK_API int zk_writer_commit(zk_writer* writer);
/// Drops what was written, leaves the file at the writer's path as it was and frees the writer.
/// NULL, or a writer already committed or abandoned, does nothing.
ZK_API void zk_writer_abandon(zk_writer* writer);
//@}

#ifdef __cplusplus
}
#endif

#endif
