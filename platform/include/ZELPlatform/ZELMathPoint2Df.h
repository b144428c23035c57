#ifndef ZELMathPoint2Df_h
#define ZELMathPoint2Df_h

/// @file

#include <ZELPlatform/ZELMathPoint2DBase.h>
#include <ZELPlatform/ZELMathVector2Df.h>

/// A 2D point in single precision: public x, y (default the origin) and the arithmetic of
/// ZELMathPoint2DBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathPoint2Df : public ZELMathPoint2DBase<float, ZELMathPoint2Df, ZELMathVector2Df> {
public:
    using ZELMathPoint2DBase<float, ZELMathPoint2Df, ZELMathVector2Df>::ZELMathPoint2DBase;
};

#endif
