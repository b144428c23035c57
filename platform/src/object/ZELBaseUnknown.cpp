/*
 * Gives objects a counted lifetime, interface lookup by id or name, and class tests along the
 * meta-class chain. A lookup first tries the object's own classes and hands out the object itself
 * with one more reference. Failing that, it asks the registry for a tie creator matching the class
 * of the GetImpl object, and lets it build the answer. Type information, invocation, SetImpl and
 * ChangeComponentState only report E_NOTIMPL here.
 */
#include "object/ZELObjectRegistry.h"

#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>

#include <cstdlib>

const ZELIID IID_ZELBaseUnknown = {
    0xc200a578, 0xaea1, 0x4918, {0xa9, 0x7e, 0x7b, 0x80, 0x6b, 0xd4, 0x5c, 0x76}};

// The creator holds the first reference and gives it up with Release.
ZELBaseUnknown::ZELBaseUnknown() noexcept : referenceCount_(1) {}

// A copy is a new object with its own single reference; the source's count describes pointers to
// the source.
ZELBaseUnknown::ZELBaseUnknown(const ZELBaseUnknown&) noexcept : referenceCount_(1) {}

// The count stays as it is, because existing pointers to this object remain after an assignment.
ZELBaseUnknown& ZELBaseUnknown::operator=(const ZELBaseUnknown&) noexcept {
    return *this;
}

ZELBaseUnknown::~ZELBaseUnknown() = default;

long ZELBaseUnknown::QueryInterface(const ZELIID& iid, ZELBaseUnknown** object) {
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    // The object itself for its identity and for every interface its class derives from.
    bool isOwnClass = iid == IID_ZELBaseUnknown;
    // Skipped when the root id was asked for; otherwise it climbs until an id matches or the bases
    // run out.
    for (const ZELMetaClass* meta = GetMetaObject(); meta != nullptr && !isOwnClass;
         meta = meta->GetBase()) {
        isOwnClass = meta->GetClassId() == iid;
    }
    if (isOwnClass) {
        AddRef();
        *object = this;
        return S_OK;
    }
    // The creator is sought by the implementation's class, yet receives both the implementation
    // and this object.
    ZELBaseUnknown* implementation = GetImpl();
    const ZELTieCreateFunction createTie = ZELFindTieCreator(implementation->GetMetaObject(), iid);
    if (createTie == nullptr) {
        return E_FAIL;
    }
    *object = createTie(implementation, this);
    return *object != nullptr ? S_OK : E_OUTOFMEMORY;
}

unsigned long ZELBaseUnknown::AddRef() {
    // Relaxed order suffices, as the caller already holds a reference and the increment publishes
    // no data.
    return referenceCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long ZELBaseUnknown::Release() {
    // Release order makes this thread's earlier writes visible to whichever thread deletes the
    // object; acquire order lets the deleting thread see them.
    const unsigned long previous = referenceCount_.fetch_sub(1, std::memory_order_acq_rel);
    if (previous == 1) {
        delete this;
    }
    // Uses the local copy, since the object may be gone by now.
    return previous - 1;
}

long ZELBaseUnknown::GetTypeInfoCount(unsigned int*) {
    return E_NOTIMPL;
}

long ZELBaseUnknown::GetTypeInfo(unsigned int, unsigned long, void**) {
    return E_NOTIMPL;
}

long ZELBaseUnknown::GetIDsOfNames(const ZELIID&, char**, unsigned int, unsigned long, long*) {
    return E_NOTIMPL;
}

long ZELBaseUnknown::Invoke(long, const ZELIID&, unsigned long, unsigned short, void*, void*, void*,
                            unsigned int*) {
    return E_NOTIMPL;
}

long ZELBaseUnknown::QueryInterface(const char* interfaceName, ZELBaseUnknown** object) {
    if (object == nullptr || interfaceName == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    // Unlike the lookup by id, there is no shortcut for the root; the meta-class chain decides.
    if (IsAKindOf(interfaceName)) {
        AddRef();
        *object = this;
        return S_OK;
    }
    ZELBaseUnknown* implementation = GetImpl();
    const ZELTieCreateFunction createTie =
        ZELFindTieCreator(implementation->GetMetaObject(), interfaceName);
    if (createTie == nullptr) {
        return E_FAIL;
    }
    *object = createTie(implementation, this);
    return *object != nullptr ? S_OK : E_OUTOFMEMORY;
}

const ZELMetaClass* ZELBaseUnknown::GetMetaObject() const {
    return MetaObject();
}

const char* ZELBaseUnknown::IsA() const {
    const ZELMetaClass* meta = GetMetaObject();
    return meta != nullptr ? meta->GetClassName() : "";
}

bool ZELBaseUnknown::IsAKindOf(const char* className) const {
    const ZELMetaClass* meta = GetMetaObject();
    return meta != nullptr && meta->IsAKindOf(className);
}

ZELBaseUnknown* ZELBaseUnknown::GetImpl() const {
    return const_cast<ZELBaseUnknown*>(this);
}

long ZELBaseUnknown::SetImpl(ZELBaseUnknown*) {
    return E_NOTIMPL;
}

bool ZELBaseUnknown::IsNull() const {
    return false;
}

// Compares implementations, so distinct objects sharing one are equal.
bool ZELBaseUnknown::IsEqual(const ZELBaseUnknown* other) const {
    return other != nullptr && other->GetImpl() == GetImpl();
}

long ZELBaseUnknown::ChangeComponentState(int, int) {
    return E_NOTIMPL;
}

// The local static registers the class once, on first use, even when threads race.
const ZELMetaClass* ZELBaseUnknown::MetaObject() {
    static const ZELMetaClass* const meta =
        ZELEnterMetaObject(IID_ZELBaseUnknown, "ZELBaseUnknown", TypeOfClass_Component, nullptr,
                           "ZELNull", "ZELPlatform", sizeof(ZELBaseUnknown));
    return meta;
}

const char* ZELBaseUnknown::ClassName() {
    return "ZELBaseUnknown";
}

const ZELGUID& ZELBaseUnknown::ClassId() {
    return IID_ZELBaseUnknown;
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor.
void* ZELBaseUnknown::operator new(std::size_t size) noexcept {
    return std::malloc(size);
}

void* ZELBaseUnknown::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
}

void ZELBaseUnknown::operator delete(void* memory) noexcept {
    std::free(memory);
}

void ZELBaseUnknown::operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
