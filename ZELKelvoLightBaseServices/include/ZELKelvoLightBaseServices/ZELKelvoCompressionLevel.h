#ifndef ZELKelvoCompressionLevel_h
#define ZELKelvoCompressionLevel_h

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>

/// @file ZELKelvoCompressionLevel.h
/// @brief The compression level of the entries an output archive writes.
///
/// The level comes from the environment variable `COMPRESSION_LEVEL`, read once when the library
/// is loaded: 0 stores, 1 to 9 deflate (9 smallest), -1 stands for level 6. Every
/// ZELLightXmlOutputKelvoArchive compresses at it; a level outside -1 to 9 makes its Open fail,
/// saying so. Threads: the level never changes once the library is loaded; both functions may
/// run on any thread.

/// The level used when `COMPRESSION_LEVEL` is not set.
constexpr int ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL = 5;

/// Reads a level as the library reads `COMPRESSION_LEVEL`: atoi's reading (leading blanks, an
/// optional sign, decimal digits, the rest ignored).
///
/// @param text the variable's value; null when it is not set.
/// @returns
///   - ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL for a null text;
///   - 0 for a text that does not begin with a number;
///   - the number otherwise, saturated to INT_MIN or INT_MAX when it does not fit an int (such a
///     level is out of range, never a valid one by overflow).
ZEL_KELVO_EXPORT int ZELKelvoCompressionLevelOfText(const char* text) noexcept;

/// The level every output archive uses: ZELKelvoCompressionLevelOfText of `COMPRESSION_LEVEL` as
/// it was when the library was loaded.
///
/// @returns the level; it may be outside -1 to 9, which output archives refuse.
ZEL_KELVO_EXPORT int ZELKelvoCompressionLevel() noexcept;

#endif
