#ifndef ZELMathPoint2D_h
#define ZELMathPoint2D_h

/// @file

#include <ZELPlatform/ZELMathPoint2DBase.h>
#include <ZELPlatform/ZELMathVector2D.h>

/// A 2D point in double precision: public x, y (default the origin) and the arithmetic of
/// ZELMathPoint2DBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathPoint2D : public ZELMathPoint2DBase<double, ZELMathPoint2D, ZELMathVector2D> {
public:
    using ZELMathPoint2DBase<double, ZELMathPoint2D, ZELMathVector2D>::ZELMathPoint2DBase;
};

#endif
