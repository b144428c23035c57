#ifndef Tie_StackCtx_h
#define Tie_StackCtx_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

class ZELBaseUnknown;
class ZELMetaClass;

/// The frame of one call through an interface tie, kept on the stack: while it lives the calling
/// thread knows through which interface its innermost tie call came; its end restores the
/// thread's previous frame. Not copyable.
class ZEL_PLATFORM_EXPORT Tie_StackCtx {
public:
    Tie_StackCtx() noexcept;
    /// Restores the thread's frame as it was before Run.
    ~Tie_StackCtx();
    Tie_StackCtx(const Tie_StackCtx&) = delete;
    Tie_StackCtx& operator=(const Tie_StackCtx&) = delete;

    /// Enters the call of a tie whose kind has the context (as Tie_Construct returned it) and
    /// returns the object that carries the call out: the implementation. A second Run on the same
    /// frame only changes the context of the frame.
    ZELBaseUnknown* Run(const void* context, ZELBaseUnknown* implementation) noexcept;

    /// The tie meta-class of the innermost tie call running on this thread; null outside one.
    static const ZELMetaClass* CurrentInterface() noexcept;

private:
    const void* previous_;
    bool entered_;
};

#endif
