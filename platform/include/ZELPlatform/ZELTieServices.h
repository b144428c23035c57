#ifndef ZELTieServices_h
#define ZELTieServices_h

/// @file
/// The services that interface ties (ZELTieOf) call: they keep a tie's implementation, link and
/// reference count, and answer its queries. Only ZELTieOf needs to call them.
///
/// Threads: ties of one kind may be made and used on any thread; a tie's count is atomic.

#include <ZELPlatform/ZELGUID.h>
#include <ZELPlatform/ZELPlatformExport.h>

#include <atomic>
#include <cstdint>

class ZELBaseUnknown;
class ZELMetaClass;

/// Makes a component by itself for a tie that is given none; null when the component cannot be
/// made that way.
using ZELCreateItselfFunction = ZELBaseUnknown* (*)();

/// Sets up a new tie of the kind described by tieMeta. The implementation must be an object of
/// the component with the class identifier (or of a class derived from it); with a null
/// implementation one is made with createItself when it is given. The tie holds a reference on
/// its implementation, and on the origin too when that is another object (the link field). On
/// success the implementation field is set and the kind's context is returned (the same value for
/// every tie of the kind); on failure the fields stay null and the given context is returned.
ZEL_PLATFORM_EXPORT const void*
Tie_Construct(const ZELMetaClass* tieMeta, ZELBaseUnknown*& implementationField,
              ZELBaseUnknown* implementation, const ZELGUID& componentClassId, const void* context,
              ZELCreateItselfFunction createItself, ZELBaseUnknown* origin,
              ZELBaseUnknown*& linkField) noexcept;

/// Answers a query made on a tie: the tie itself (with a new reference) for its own interface; with
/// delegate 1 any other query goes to the link, or to the implementation when there is no link.
/// @returns S_OK, E_FAIL with *object null when there is no such interface, E_INVALIDARG for a null
///     out pointer.
ZEL_PLATFORM_EXPORT long Tie_Query(ZELBaseUnknown* tie, ZELBaseUnknown* implementation,
                                   ZELBaseUnknown* link, const ZELMetaClass* tieMeta, int delegate,
                                   const ZELIID& iid, ZELBaseUnknown** object) noexcept;

/// Takes a reference on a tie.
/// @returns the new count.
ZEL_PLATFORM_EXPORT unsigned long Tie_AddRef(std::atomic<std::int32_t>& referenceCount) noexcept;

/// Gives up a reference on a tie. When it was the last, the implementation and the link are
/// released, their fields cleared and destroy set to 1 (the tie must then delete itself); otherwise
/// destroy is 0. A release on a count that is already 0 changes nothing.
/// @returns the new count.
ZEL_PLATFORM_EXPORT unsigned long Tie_Release(int& destroy, ZELBaseUnknown*& implementationField,
                                              ZELBaseUnknown*& linkField,
                                              std::atomic<std::int32_t>& referenceCount) noexcept;

/// Releases what a tie still holds when it is deleted, and clears the fields.
ZEL_PLATFORM_EXPORT void Tie_Destruct(ZELBaseUnknown*& implementationField,
                                      ZELBaseUnknown*& linkField) noexcept;

#endif
