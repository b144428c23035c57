#ifndef ZELObjectRegistry_h
#define ZELObjectRegistry_h

// The framework's process-wide records behind the object model: the meta-class registry and the
// interface dictionary. Both are guarded by a mutex and never destroyed, so that objects released
// during static destruction still find them.

#include <ZELPlatform/ZELFillDictionary.h>
#include <ZELPlatform/ZELMetaClass.h>

#include <cstddef>

// The registered record of the named class, made with the given identifier when there is none.
// Null for a null or empty name or when memory cannot be had.
const ZELMetaClass* ZELEnterMetaObject(const ZELGUID& classId, const char* className,
                                       ENUMTypeOfClass typeOfClass, const ZELMetaClass* base,
                                       const char* lateType, const char* frameworkName,
                                       std::size_t objectSize) noexcept;

// The creation function of the tie that offers the interface with the identifier for objects of
// the class (its own entry or the nearest base's), or null.
ZELTieCreateFunction ZELFindTieCreator(const ZELMetaClass* classMeta, const ZELIID& iid) noexcept;

// The same for the interface registered under the name.
ZELTieCreateFunction ZELFindTieCreator(const ZELMetaClass* classMeta, const char* name) noexcept;

#endif
