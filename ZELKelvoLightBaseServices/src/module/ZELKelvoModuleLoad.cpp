// Everything the library does when it is loaded, in one unit so that the order is fixed: the
// stream components are registered first, then the vocabulary constants are constructed.
// Destruction of the constants at unload runs in reverse order.
// What a Windows DLL does at load besides is in ZELKelvoModuleWindows.cpp.

#include "streams/ZELKelvoByteArrayStreamsRegistration.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>

namespace {
const int byteArrayStreamsRegistered = ZELKelvoRegisterByteArrayStreams();
} // namespace

#define ZEL_KELVO_CONSTANT(name, text) ZELUnicodeString name(text);
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstantsTable.h>
#undef ZEL_KELVO_CONSTANT

const ZELKelvoLightConstant* ZELKelvoLightConstantTable(int& count) {
    static const ZELKelvoLightConstant table[] = {
#define ZEL_KELVO_CONSTANT(name, text) {#name, &name},
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstantsTable.h>
#undef ZEL_KELVO_CONSTANT
    };
    (void)byteArrayStreamsRegistered;
    count = static_cast<int>(sizeof(table) / sizeof(table[0]));
    return table;
}

extern "C" int MARVEN_INTERNAL_ZELKelvoLightBaseServices() {
    return 1;
}
