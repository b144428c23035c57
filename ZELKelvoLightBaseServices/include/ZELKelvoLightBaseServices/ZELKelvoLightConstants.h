#ifndef ZELKelvoLightConstants_h
#define ZELKelvoLightConstants_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

/// The 212 exported string constants of the Kelvo vocabulary: element and attribute names, type
/// names, enumerated values, versions, file names and resource-name prefixes. They are
/// constructed when the library is loaded and destroyed when it is unloaded; treat them as
/// read-only.
#define ZEL_KELVO_CONSTANT(name, text) extern ZEL_KELVO_EXPORT ZELUnicodeString name;
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstantsTable.h>
#undef ZEL_KELVO_CONSTANT

/// One entry of the vocabulary, for listing it.
struct ZELKelvoLightConstant {
    const char* name;             ///< the exported name, e.g. "XSI_TYPE_S"
    const ZELUnicodeString* text; ///< the constant itself
};

/// The vocabulary in table order; count receives the number of entries (212).
ZEL_KELVO_EXPORT const ZELKelvoLightConstant* ZELKelvoLightConstantTable(int& count);

/// The library's marker: returns 1 and does nothing else.
extern "C" ZEL_KELVO_EXPORT int MARVEN_INTERNAL_ZELKelvoLightBaseServices();

#endif
