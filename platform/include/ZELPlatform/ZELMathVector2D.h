#ifndef ZELMathVector2D_h
#define ZELMathVector2D_h

/// @file

#include <ZELPlatform/ZELMathVector2DBase.h>

/// A 2D vector in double precision: public x, y (default zero) and the arithmetic of
/// ZELMathVector2DBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathVector2D : public ZELMathVector2DBase<double, ZELMathVector2D> {
public:
    using ZELMathVector2DBase<double, ZELMathVector2D>::ZELMathVector2DBase;
};

#endif
