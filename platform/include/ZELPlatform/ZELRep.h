#ifndef ZELRep_h
#define ZELRep_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

#include <atomic>
#include <cstddef>

/// Base of the visualization representations (the light source representation ...): a
/// reference-counted object. A new representation starts with one reference, which belongs to
/// whoever created it (a reader that creates one hands that reference to its caller); AddRef
/// takes a further reference and Release gives one up, deleting the object when the last one
/// goes. A representation is therefore never deleted directly and never lives on the stack.
///
/// Representations are allocated with the class's own operator new, which gives null instead of
/// throwing when memory cannot be had; the new-expression then gives null and constructs nothing:
///     ZEL3DLightSourceRep* light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
///
/// Threads: AddRef and Release may be called on any thread (the count is atomic); the other
/// operations of one object are used by one thread at a time.
class ZEL_PLATFORM_EXPORT ZELRep {
public:
    ZELRep(const ZELRep&) = delete;
    ZELRep& operator=(const ZELRep&) = delete;

    /// Takes a further reference.
    /// @returns the new count.
    unsigned long AddRef() noexcept;
    /// Gives up a reference and deletes the object when it was the last.
    /// @returns the new count (0 when the object is gone).
    unsigned long Release() noexcept;

    /// Memory for a representation; the three framework arguments (two pools and a flag) are
    /// accepted and not used. Null when memory cannot be had (never throws).
    static void* operator new(std::size_t size, void* pool, void* owner, int flags) noexcept;
    /// Memory for a representation, as above without the framework arguments.
    static void* operator new(std::size_t size) noexcept;
    /// Releases memory that operator new gave; null is ignored.
    static void operator delete(void* memory) noexcept;
    /// Releases the memory of a construction that did not complete.
    static void operator delete(void* memory, void* pool, void* owner, int flags) noexcept;

protected:
    /// A representation with a reference count of 1.
    ZELRep() noexcept;
    /// Deleted only by the last Release.
    virtual ~ZELRep();

private:
    std::atomic<unsigned long> referenceCount_;
};

#endif
