#ifndef ZELMathVector2Df_h
#define ZELMathVector2Df_h

#include <ZELPlatform/ZELMathVector2DBase.h>

// A 2D vector in single precision: public x, y (default zero) and the arithmetic of
// ZELMathVector2DBase.
class ZELMathVector2Df : public ZELMathVector2DBase<float, ZELMathVector2Df> {
public:
    using ZELMathVector2DBase<float, ZELMathVector2Df>::ZELMathVector2DBase;
};

#endif
