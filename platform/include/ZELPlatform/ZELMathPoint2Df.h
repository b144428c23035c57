#ifndef ZELMathPoint2Df_h
#define ZELMathPoint2Df_h

#include <ZELPlatform/ZELMathPoint2DBase.h>
#include <ZELPlatform/ZELMathVector2Df.h>

// A 2D point in single precision: public x, y (default the origin) and the arithmetic of
// ZELMathPoint2DBase.
class ZELMathPoint2Df : public ZELMathPoint2DBase<float, ZELMathPoint2Df, ZELMathVector2Df> {
public:
    using ZELMathPoint2DBase<float, ZELMathPoint2Df, ZELMathVector2Df>::ZELMathPoint2DBase;
};

#endif
