/*
 * Registers class records by name for the whole process and answers kind questions by following
 * their base links. fct_RetrieveMetaObject hashes an identifier from the names, then takes the
 * same path as callers that bring their own to ZELEnterMetaObject. Lookup and insertion happen
 * under one lock, so concurrent callers asking for the same name get the same record. The first
 * registration of a name wins; arguments passed later for it are ignored.
 */
#include "object/ZELObjectRegistry.h"

#include <ZELPlatform/ZELMetaClass.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

struct MetaClassRegistry {
    std::mutex guard;
    std::vector<const ZELMetaClass*> records;
};

// Null only when memory for it could not be had. Never destroyed: records must outlive every
// static object of every library.
MetaClassRegistry* Registry() {
    static MetaClassRegistry* const registry = new (std::nothrow) MetaClassRegistry;
    return registry;
}

// 64-bit FNV-1a over the text, continuing from hash.
std::uint64_t HashText(std::uint64_t hash, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, giving
        // other identifiers there.
        hash ^= static_cast<unsigned char>(*c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// A stable identifier made from the framework and class names, shaped as a name-based GUID.
ZELGUID GuidFromNames(const char* frameworkName, const char* className) {
    // The separator keeps the boundary between the names: "ab" and "c" feed "ab/c", while "a" and
    // "bc" feed "a/bc".
    std::uint64_t high = HashText(HashText(0xcbf29ce484222325ull, frameworkName), "/");
    high = HashText(high, className);
    std::uint64_t low = HashText(HashText(0x84222325cbf29ce4ull, className), "@");
    low = HashText(low, frameworkName);
    ZELGUID guid{};
    guid.Data1 = static_cast<std::uint32_t>(high >> 32);
    guid.Data2 = static_cast<std::uint16_t>(high >> 16);
    // The top four bits become version 5 and bits 12 to 15 of high are dropped: 0xabcd gives
    // 0x5bcd.
    guid.Data3 = static_cast<std::uint16_t>((high & 0x0fffu) | 0x5000u);
    for (int i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3fu) | 0x80u);
    return guid;
}

} // namespace

// className_ holds the caller's pointer, so that text must live as long as the record.
ZELMetaClass::ZELMetaClass(const ZELGUID& classId, const char* className, const ZELMetaClass* base,
                           const char* lateType, const char* frameworkName,
                           ENUMTypeOfClass typeOfClass, std::size_t objectSize) noexcept
    : classId_(classId), className_(TextOrEmpty(className)), base_(base),
      lateType_(TextOrEmpty(lateType)), frameworkName_(TextOrEmpty(frameworkName)),
      typeOfClass_(typeOfClass), objectSize_(objectSize), implementation_(nullptr) {}

// The kind chain of this record runs through interfaceMeta; componentMeta is kept apart as the
// implementation and only lends its framework name.
ZELMetaClass::ZELMetaClass(const ZELIID& interfaceId, const char* interfaceName,
                           const ZELMetaClass* interfaceMeta, const ZELMetaClass* componentMeta,
                           ENUMTypeOfClass typeOfClass) noexcept
    : classId_(interfaceId), className_(TextOrEmpty(interfaceName)), base_(interfaceMeta),
      lateType_(""),
      frameworkName_(componentMeta != nullptr ? componentMeta->GetFrameworkName() : ""),
      typeOfClass_(typeOfClass), objectSize_(0), implementation_(componentMeta) {}

bool ZELMetaClass::IsAKindOf(const char* className) const noexcept {
    if (className == nullptr) {
        return false;
    }
    for (const ZELMetaClass* meta = this; meta != nullptr; meta = meta->base_) {
        if (std::strcmp(meta->className_, className) == 0) {
            return true;
        }
    }
    return false;
}

// Because this is noexcept, a null result makes the new expression skip the constructor and yield
// null, which ZELEnterMetaObject tests for.
void* ZELMetaClass::operator new(std::size_t size) noexcept {
    return std::malloc(size);
}

void ZELMetaClass::operator delete(void* memory) noexcept {
    std::free(memory);
}

const ZELMetaClass* ZELEnterMetaObject(const ZELGUID& classId, const char* className,
                                       ENUMTypeOfClass typeOfClass, const ZELMetaClass* base,
                                       const char* lateType, const char* frameworkName,
                                       std::size_t objectSize) noexcept {
    MetaClassRegistry* registry = Registry();
    if (className == nullptr || *className == '\0' || registry == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(registry->guard);
    for (const ZELMetaClass* record : registry->records) {
        if (std::strcmp(record->GetClassName(), className) == 0) {
            return record;
        }
    }
    ZELMetaClass* record = new ZELMetaClass(classId, className, base, lateType, frameworkName,
                                            typeOfClass, objectSize);
    if (record == nullptr) {
        return nullptr;
    }
    // An exception leaving this noexcept function would end the process. A failed push_back leaves
    // the list unchanged, so the record can be deleted.
    try {
        registry->records.push_back(record);
    } catch (...) {
        delete record;
        return nullptr;
    }
    return record;
}

const ZELMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass typeOfClass,
                                           const ZELMetaClass* base, const char* lateType,
                                           const char* frameworkName, std::size_t objectSize) {
    // Tested here as well because GuidFromNames reads the name before ZELEnterMetaObject checks
    // it.
    if (className == nullptr || *className == '\0') {
        return nullptr;
    }
    return ZELEnterMetaObject(GuidFromNames(TextOrEmpty(frameworkName), className), className,
                              typeOfClass, base, lateType, frameworkName, objectSize);
}
