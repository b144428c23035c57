#ifndef ZELMathDirection_h
#define ZELMathDirection_h

/// @file

#include <ZELPlatform/ZELMathDirectionBase.h>
#include <ZELPlatform/ZELMathVector.h>

/// A 3D direction in double precision: public x, y, z, default (1, 0, 0), made unit when built from
/// components or a vector (see ZELMathDirectionBase).
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathDirection : public ZELMathDirectionBase<double, ZELMathDirection, ZELMathVector> {
public:
    using ZELMathDirectionBase<double, ZELMathDirection, ZELMathVector>::ZELMathDirectionBase;
};

#endif
