#ifndef ZELMathPointf_h
#define ZELMathPointf_h

#include <ZELPlatform/ZELMathPointBase.h>
#include <ZELPlatform/ZELMathVectorf.h>

// A 3D point in single precision: public x, y, z (default the origin) and the arithmetic of
// ZELMathPointBase.
class ZELMathPointf : public ZELMathPointBase<float, ZELMathPointf, ZELMathVectorf> {
public:
    using ZELMathPointBase<float, ZELMathPointf, ZELMathVectorf>::ZELMathPointBase;
};

#endif
