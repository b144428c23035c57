#ifndef ZELMathPoint_h
#define ZELMathPoint_h

/// @file

#include <ZELPlatform/ZELMathPointBase.h>
#include <ZELPlatform/ZELMathVector.h>

/// A 3D point in double precision: public x, y, z (default the origin) and the arithmetic of
/// ZELMathPointBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathPoint : public ZELMathPointBase<double, ZELMathPoint, ZELMathVector> {
public:
    using ZELMathPointBase<double, ZELMathPoint, ZELMathVector>::ZELMathPointBase;
};

#endif
