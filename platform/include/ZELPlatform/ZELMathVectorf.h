#ifndef ZELMathVectorf_h
#define ZELMathVectorf_h

#include <ZELPlatform/ZELMathVectorBase.h>

// A 3D vector in single precision: public x, y, z (default zero) and the arithmetic of
// ZELMathVectorBase.
class ZELMathVectorf : public ZELMathVectorBase<float, ZELMathVectorf> {
public:
    using ZELMathVectorBase<float, ZELMathVectorf>::ZELMathVectorBase;
};

#endif
