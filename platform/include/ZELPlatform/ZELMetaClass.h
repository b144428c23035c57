#ifndef ZELMetaClass_h
#define ZELMetaClass_h

/// @file

#include <ZELPlatform/ZELGUID.h>
#include <ZELPlatform/ZELPlatformExport.h>

#include <cstddef>
#include <new>

/// What a meta-class describes.
enum ENUMTypeOfClass {
    TypeOfClass_Component = 1, ///< a component: objects made and used through their own class
    TypeOfClass_Interface = 2, ///< an interface: an abstract class reached through ties
    TypeOfClass_Tie = 6        ///< an interface tie: forwards one interface to a component
};

/// The record that the framework keeps of a class: its name, base, late type, framework,
/// identifier, kind and object size. Records live as long as the process and are never copied;
/// the names they are given must live as long (string literals).
class ZEL_PLATFORM_EXPORT ZELMetaClass {
public:
    /// The record of a component or an interface class.
    ZELMetaClass(const ZELGUID& classId, const char* className, const ZELMetaClass* base,
                 const char* lateType, const char* frameworkName, ENUMTypeOfClass typeOfClass,
                 std::size_t objectSize) noexcept;
    /// The record of the ties that offer an interface for a component: named after the interface
    /// and derived from it, with the interface's identifier.
    ZELMetaClass(const ZELIID& interfaceId, const char* interfaceName,
                 const ZELMetaClass* interfaceMeta, const ZELMetaClass* componentMeta,
                 ENUMTypeOfClass typeOfClass) noexcept;
    ZELMetaClass(const ZELMetaClass&) = delete;
    ZELMetaClass& operator=(const ZELMetaClass&) = delete;

    /// The class name; never null ("" when made with null).
    const char* GetClassName() const noexcept { return className_; }
    /// The meta-class of the base class, or null for a root class.
    const ZELMetaClass* GetBase() const noexcept { return base_; }
    /// The late type name ("ZELNull" for a component without one); never null.
    const char* GetLateType() const noexcept { return lateType_; }
    /// The name of the framework that the class belongs to; never null.
    const char* GetFrameworkName() const noexcept { return frameworkName_; }
    /// The class identifier (the interface identifier for an interface or a tie).
    const ZELGUID& GetClassId() const noexcept { return classId_; }
    /// What the record describes.
    ENUMTypeOfClass GetTypeOfClass() const noexcept { return typeOfClass_; }
    /// sizeof an object of the class; 0 for an interface or a tie record.
    std::size_t GetObjectSize() const noexcept { return objectSize_; }
    /// For a tie record the component's meta-class; null otherwise.
    const ZELMetaClass* GetImplementationMeta() const noexcept { return implementation_; }

    /// True when this class is the named class or derives from it (the bases are walked);
    /// false for null.
    bool IsAKindOf(const char* className) const noexcept;

    /// Memory for a record: null when it cannot be had (never throws).
    static void* operator new(std::size_t size) noexcept;
    /// Releases memory that operator new gave; null is ignored.
    static void operator delete(void* memory) noexcept;

private:
    ZELGUID classId_;
    const char* className_;
    const ZELMetaClass* base_;
    const char* lateType_;
    const char* frameworkName_;
    ENUMTypeOfClass typeOfClass_;
    std::size_t objectSize_;
    const ZELMetaClass* implementation_;
};

/// The one record of the named class: found in the framework's registry, or made and entered there
/// on first use, with an identifier derived from the framework and class names. Safe to call from
/// several threads.
/// @returns null for a null or empty name, or when memory cannot be had.
ZEL_PLATFORM_EXPORT const ZELMetaClass*
fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass typeOfClass, const ZELMetaClass* base,
                       const char* lateType, const char* frameworkName, std::size_t objectSize);

#endif
