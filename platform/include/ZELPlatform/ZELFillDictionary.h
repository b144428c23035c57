#ifndef ZELFillDictionary_h
#define ZELFillDictionary_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

class ZELBaseUnknown;
class ZELMetaClass;

/// Makes a new tie that offers an interface for the implementation. The origin is the object that
/// was queried (the implementation itself, or an object that hands its implementation on); queries
/// for other interfaces made on the tie go to it.
/// @returns null when memory cannot be had or the implementation is not of the component the tie
///     serves.
using ZELTieCreateFunction = ZELBaseUnknown* (*)(ZELBaseUnknown* implementation,
                                                 ZELBaseUnknown* origin);

/// One entry of the framework's interface dictionary: while the object lives, querying an object
/// of the component class (or of a class derived from it) for the interface makes a tie with the
/// creation function. Libraries construct one static object per pairing at load; the entry goes
/// when the object is destroyed (at unload). The dictionary is safe for concurrent use.
///
/// Threads: the dictionary is guarded; entries may be added and looked up on any thread.
class ZEL_PLATFORM_EXPORT ZELFillDictionary {
public:
    /// Enters the pairing. queryName is the name under which QueryInterface by name finds the
    /// interface (null: the interface's class name; it must live as long as the entry). With
    /// replace 1 the entry takes the place of one that pairs the same classes; with 0 an existing
    /// entry is kept and this one stays out. Null classes or function enter nothing.
    ZELFillDictionary(const ZELMetaClass* componentMeta, const ZELMetaClass* interfaceMeta,
                      ZELTieCreateFunction createTie, const char* queryName, int replace) noexcept;
    /// Removes the entry when it is still in the dictionary.
    ~ZELFillDictionary();
    ZELFillDictionary(const ZELFillDictionary&) = delete;
    ZELFillDictionary& operator=(const ZELFillDictionary&) = delete;

    /// True when the entry is in the dictionary (false when refused or replaced since).
    bool IsEntered() const noexcept;
};

#endif
