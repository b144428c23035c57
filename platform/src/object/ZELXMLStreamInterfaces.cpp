/*
 * Defines the identifiers and meta-class records of two XML stream interfaces. Each MetaObject
 * registers its record on the first call and keeps the pointer in a static, so later calls skip
 * the registry lock and search.
 */
#include "object/ZELObjectRegistry.h"

#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELMetaClass.h>

const ZELIID IID_ZELIXMLInputStream = {
    0x82d1565d, 0x78a8, 0x4870, {0x8e, 0x7f, 0xe1, 0x24, 0xec, 0x66, 0xc5, 0xe0}};

const ZELIID IID_ZELIXMLPPOutputSource = {
    0x817a5d93, 0x8a71, 0x4a89, {0xbc, 0x4e, 0x09, 0x42, 0xeb, 0x63, 0xd6, 0x7a}};

// The base's MetaObject is evaluated as an argument, before ZELEnterMetaObject takes its lock. The
// registry's mutex is not recursive, so registering a base while holding it would not work.
const ZELMetaClass* ZELIXMLInputStream::MetaObject() {
    static const ZELMetaClass* const meta =
        ZELEnterMetaObject(IID_ZELIXMLInputStream, ClassName(), TypeOfClass_Interface,
                           ZELBaseUnknown::MetaObject(), "ZELNull", "ZELPlatform", 0);
    return meta;
}

const char* ZELIXMLInputStream::ClassName() {
    return "ZELIXMLInputStream";
}

const ZELIID& ZELIXMLInputStream::ClassId() {
    return IID_ZELIXMLInputStream;
}

const ZELMetaClass* ZELIXMLPPOutputSource::MetaObject() {
    static const ZELMetaClass* const meta =
        ZELEnterMetaObject(IID_ZELIXMLPPOutputSource, ClassName(), TypeOfClass_Interface,
                           ZELBaseUnknown::MetaObject(), "ZELNull", "ZELPlatform", 0);
    return meta;
}

const char* ZELIXMLPPOutputSource::ClassName() {
    return "ZELIXMLPPOutputSource";
}

const ZELIID& ZELIXMLPPOutputSource::ClassId() {
    return IID_ZELIXMLPPOutputSource;
}
