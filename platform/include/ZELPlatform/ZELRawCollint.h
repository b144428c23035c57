#ifndef ZELRawCollint_h
#define ZELRawCollint_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

/// The framework list of int, indexed from 1 to its count. Nothing throws.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZELRawCollint {
public:
    /// An empty list.
    ZELRawCollint() noexcept;
    /// A copy of the other list's entries (an empty list when memory cannot be had).
    ZELRawCollint(const ZELRawCollint& other);
    /// Takes over the other list's entries; the other list is left empty.
    ZELRawCollint(ZELRawCollint&& other) noexcept;
    /// Makes this list a copy of the other (unchanged when memory cannot be had).
    ZELRawCollint& operator=(const ZELRawCollint& other);
    /// Takes over the other list's entries; the other list is left empty.
    ZELRawCollint& operator=(ZELRawCollint&& other) noexcept;
    ~ZELRawCollint();

    /// The number of entries.
    int Size() const noexcept { return count_; }
    /// The entry at index 1 to Size(); an index outside gives 0.
    int operator[](int index) const noexcept;
    /// Adds value at the end.
    /// @returns 1, or 0 when memory cannot be had (list unchanged).
    int Append(int value);
    /// Removes every entry.
    void RemoveAll() noexcept { count_ = 0; }

private:
    int* items_;
    int count_;
    int capacity_;
};

#endif
