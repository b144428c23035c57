#ifndef ZELMathVector2Df_h
#define ZELMathVector2Df_h

/// @file

#include <ZELPlatform/ZELMathVector2DBase.h>

/// A 2D vector in single precision: public x, y (default zero) and the arithmetic of
/// ZELMathVector2DBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathVector2Df : public ZELMathVector2DBase<float, ZELMathVector2Df> {
public:
    using ZELMathVector2DBase<float, ZELMathVector2Df>::ZELMathVector2DBase;
};

#endif
