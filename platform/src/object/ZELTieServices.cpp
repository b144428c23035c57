/*
 * Implements the shared behaviour of ties, objects that offer an interface on behalf of an
 * implementation. Tie_Construct fills the two reference fields, Tie_Query answers for the tie's
 * own interface or passes the question on, and the last Tie_Release drops both references through
 * Tie_Destruct. Separately, Tie_StackCtx records per thread which tie call is running and restores
 * the outer one when it ends.
 */
#include <ZELPlatform/Tie_StackCtx.h>
#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTieServices.h>

namespace {

// The context of the innermost tie call running on this thread: its kind's tie meta-class.
thread_local const void* currentTieContext = nullptr;

bool IsOfComponent(ZELBaseUnknown* object, const ZELGUID& componentClassId) {
    for (const ZELMetaClass* meta = object->GetMetaObject(); meta != nullptr;
         meta = meta->GetBase()) {
        if (meta->GetClassId() == componentClassId) {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns tieMeta when the tie is attached; otherwise returns context with both fields null. A
// given implementation gains a reference, while one made by createItself already carries the
// reference that the tie takes over.
const void* Tie_Construct(const ZELMetaClass* tieMeta, ZELBaseUnknown*& implementationField,
                          ZELBaseUnknown* implementation, const ZELGUID& componentClassId,
                          const void* context, ZELCreateItselfFunction createItself,
                          ZELBaseUnknown* origin, ZELBaseUnknown*& linkField) noexcept {
    implementationField = nullptr;
    linkField = nullptr;
    if (tieMeta == nullptr) {
        return context;
    }
    bool made = false;
    if (implementation == nullptr && createItself != nullptr) {
        implementation = createItself();
        made = implementation != nullptr;
    }
    if (implementation == nullptr) {
        return context;
    }
    // The tie calls the component's own operations on its implementation, so anything else
    // must be refused here.
    if (!IsOfComponent(implementation, componentClassId)) {
        if (made) {
            implementation->Release();
        }
        return context;
    }
    if (!made) {
        implementation->AddRef();
    }
    implementationField = implementation;
    // An origin that is the implementation itself needs no second reference; the null link makes
    // Tie_Query fall back to the implementation.
    if (origin != nullptr && origin != implementation) {
        origin->AddRef();
        linkField = origin;
    }
    return tieMeta;
}

long Tie_Query(ZELBaseUnknown* tie, ZELBaseUnknown* implementation, ZELBaseUnknown* link,
               const ZELMetaClass* tieMeta, int delegate, const ZELIID& iid,
               ZELBaseUnknown** object) noexcept {
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    if (tieMeta != nullptr && tieMeta->GetClassId() == iid) {
        tie->AddRef();
        *object = tie;
        return S_OK;
    }
    // The link comes first, so other interfaces are asked of the origin object when there is one.
    ZELBaseUnknown* target = link != nullptr ? link : implementation;
    if (delegate == 1 && target != nullptr) {
        return target->QueryInterface(iid, object);
    }
    return E_FAIL;
}

unsigned long Tie_AddRef(std::atomic<std::int32_t>& referenceCount) noexcept {
    return static_cast<unsigned long>(referenceCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

unsigned long Tie_Release(int& destroy, ZELBaseUnknown*& implementationField,
                          ZELBaseUnknown*& linkField,
                          std::atomic<std::int32_t>& referenceCount) noexcept {
    destroy = 0;
    std::int32_t count = referenceCount.load(std::memory_order_relaxed);
    // A plain decrement could take the count below zero. A failed exchange reloads count, so the
    // zero test runs again before each try. From 2 it stores 1 and returns 1; from 1 it stores 0
    // and destroys.
    do {
        if (count <= 0) {
            return 0;
        }
    } while (!referenceCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                   std::memory_order_relaxed));
    if (count != 1) {
        return static_cast<unsigned long>(count - 1);
    }
    Tie_Destruct(implementationField, linkField);
    destroy = 1;
    return 0;
}

void Tie_Destruct(ZELBaseUnknown*& implementationField, ZELBaseUnknown*& linkField) noexcept {
    ZELBaseUnknown* implementation = implementationField;
    ZELBaseUnknown* link = linkField;
    // Cleared before the releases, so code reached through them finds no stale pointers and a
    // repeated call releases nothing.
    implementationField = nullptr;
    linkField = nullptr;
    if (link != nullptr) {
        link->Release();
    }
    if (implementation != nullptr) {
        implementation->Release();
    }
}

Tie_StackCtx::Tie_StackCtx() noexcept : previous_(currentTieContext), entered_(false) {}

// Contexts must end in reverse order on the thread that made them. One that never ran leaves the
// current context alone.
Tie_StackCtx::~Tie_StackCtx() {
    if (entered_) {
        currentTieContext = previous_;
    }
}

ZELBaseUnknown* Tie_StackCtx::Run(const void* context, ZELBaseUnknown* implementation) noexcept {
    currentTieContext = context;
    entered_ = true;
    return implementation;
}

// The cast requires that every context given to Run is null or points to a ZELMetaClass.
const ZELMetaClass* Tie_StackCtx::CurrentInterface() noexcept {
    return static_cast<const ZELMetaClass*>(currentTieContext);
}
