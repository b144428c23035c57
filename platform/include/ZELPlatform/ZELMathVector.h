#ifndef ZELMathVector_h
#define ZELMathVector_h

#include <ZELPlatform/ZELMathVectorBase.h>

// A 3D vector in double precision: public x, y, z (default zero) and the arithmetic of
// ZELMathVectorBase.
class ZELMathVector : public ZELMathVectorBase<double, ZELMathVector> {
public:
    using ZELMathVectorBase<double, ZELMathVector>::ZELMathVectorBase;
};

#endif
