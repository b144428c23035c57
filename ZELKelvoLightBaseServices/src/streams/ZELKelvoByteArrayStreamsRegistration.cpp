#include "streams/ZELKelvoByteArrayStreamsRegistration.h"

#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELPlatform/ZELFillDictionary.h>
#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>

int ZELKelvoRegisterByteArrayStreams() {
    // Function-local so that the entries exist whatever the order of the library's static
    // initialisers; they leave the dictionary when the library is unloaded.
    static const ZELFillDictionary inputStreamEntry(
        ZELKelvoByteArrayInputStream::MetaObject(), ZELIXMLInputStream::MetaObject(),
        &CreateTIEZELIXMLInputStreamZELKelvoByteArrayInputStream, nullptr, 1);
    static const ZELFillDictionary outputStreamEntry(
        ZELKelvoByteArrayOutputStream::MetaObject(), ZELIXMLPPOutputSource::MetaObject(),
        &CreateTIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream, nullptr, 1);
    return 1;
}
