#ifndef ZELMathDirectionf_h
#define ZELMathDirectionf_h

/// @file

#include <ZELPlatform/ZELMathDirectionBase.h>
#include <ZELPlatform/ZELMathVectorf.h>

/// A 3D direction in single precision: public x, y, z, default (1, 0, 0), made unit when built from
/// components or a vector (see ZELMathDirectionBase).
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathDirectionf : public ZELMathDirectionBase<float, ZELMathDirectionf, ZELMathVectorf> {
public:
    using ZELMathDirectionBase<float, ZELMathDirectionf, ZELMathVectorf>::ZELMathDirectionBase;
};

#endif
