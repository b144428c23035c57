#ifndef ZELBaseUnknown_h
#define ZELBaseUnknown_h

/// @file

#include <ZELPlatform/ZELGUID.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELResult.h>

#include <atomic>
#include <cstddef>
#include <new>

class ZELMetaClass;

/// The identifier of ZELBaseUnknown itself: querying it gives the object's own identity.
extern ZEL_PLATFORM_EXPORT const ZELIID IID_ZELBaseUnknown;

/// Root of the framework's reference-counted objects. An object starts with a count of 1 that
/// belongs to its creator; AddRef takes a further reference and Release gives one up, deleting the
/// object through its virtual destructor when the last one goes. Objects are allocated with the
/// class's own operator new, which gives null instead of throwing when memory cannot be had (the
/// new-expression then gives null and constructs nothing).
///
/// The virtual operations are declared in the framework's slot order, which derived classes and
/// interface ties keep.
///
/// Threads: AddRef and Release may be called on any thread (the count is atomic); the other
/// operations of one object are used by one thread at a time.
class ZEL_PLATFORM_EXPORT ZELBaseUnknown {
public:
    /// A new object with a reference count of 1.
    ZELBaseUnknown() noexcept;
    /// A new object with a count of 1 of its own: the count is never copied.
    ZELBaseUnknown(const ZELBaseUnknown& other) noexcept;
    /// Keeps this object's count: references belong to an object, not to its value.
    ZELBaseUnknown& operator=(const ZELBaseUnknown& other) noexcept;

    /// Finds the interface with the identifier: the object itself for IID_ZELBaseUnknown, else a
    /// tie made through the interface dictionary; *object then holds a new reference that the
    /// caller releases.
    /// @returns S_OK, E_FAIL (with *object null) when the object has no such interface,
    ///     E_INVALIDARG for a null out pointer.
    virtual long QueryInterface(const ZELIID& iid, ZELBaseUnknown** object);
    /// Takes a reference.
    /// @returns the new count.
    virtual unsigned long AddRef();
    /// Gives up a reference and deletes the object when it was the last.
    /// @returns the new count.
    virtual unsigned long Release();
    /// Dispatch support is not offered: returns E_NOTIMPL.
    virtual long GetTypeInfoCount(unsigned int* count);
    /// Dispatch support is not offered: returns E_NOTIMPL.
    virtual long GetTypeInfo(unsigned int index, unsigned long locale, void** typeInfo);
    /// Dispatch support is not offered: returns E_NOTIMPL.
    virtual long GetIDsOfNames(const ZELIID& iid, char** names, unsigned int count,
                               unsigned long locale, long* ids);
    /// Dispatch support is not offered: returns E_NOTIMPL.
    virtual long Invoke(long id, const ZELIID& iid, unsigned long locale, unsigned short flags,
                        void* parameters, void* result, void* exception, unsigned int* argError);
    /// Finds the interface registered under the name, as the identifier form does.
    /// @returns S_OK, E_FAIL when there is none, E_INVALIDARG for a null name or out pointer.
    virtual long QueryInterface(const char* interfaceName, ZELBaseUnknown** object);
    virtual ~ZELBaseUnknown();
    /// The meta-class of the object's class. Never null.
    virtual const ZELMetaClass* GetMetaObject() const;
    /// The class name of the object, taken from its meta-class.
    virtual const char* IsA() const;
    /// True when the object's class is the named class or derives from it; false for null.
    virtual bool IsAKindOf(const char* className) const;
    /// The object that implements this one: itself for a plain component.
    virtual ZELBaseUnknown* GetImpl() const;
    /// Hands the implementation to another object. Plain components implement themselves and
    /// refuse with E_NOTIMPL.
    virtual long SetImpl(ZELBaseUnknown* implementation);
    /// True for a null object standing in for a missing one; false for a real object.
    virtual bool IsNull() const;
    /// True when both objects have the same implementation; false for null.
    virtual bool IsEqual(const ZELBaseUnknown* other) const;
    /// Components of this framework have no life-cycle states: returns E_NOTIMPL.
    virtual long ChangeComponentState(int fromState, int toState);

    /// The meta-class of ZELBaseUnknown ("ZELBaseUnknown", no base), made on first use.
    static const ZELMetaClass* MetaObject();
    /// "ZELBaseUnknown".
    static const char* ClassName();
    /// IID_ZELBaseUnknown.
    static const ZELGUID& ClassId();

    /// Memory for an object: null when it cannot be had (never throws).
    static void* operator new(std::size_t size) noexcept;
    /// The same, for callers that spell the nothrow form.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    /// Releases memory that operator new gave; null is ignored.
    static void operator delete(void* memory) noexcept;
    /// Releases memory of a construction that threw.
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;

private:
    std::atomic<unsigned long> referenceCount_;
};

#endif
