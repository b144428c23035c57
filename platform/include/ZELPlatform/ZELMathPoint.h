#ifndef ZELMathPoint_h
#define ZELMathPoint_h

#include <ZELPlatform/ZELMathPointBase.h>
#include <ZELPlatform/ZELMathVector.h>

// A 3D point in double precision: public x, y, z (default the origin) and the arithmetic of
// ZELMathPointBase.
class ZELMathPoint : public ZELMathPointBase<double, ZELMathPoint, ZELMathVector> {
public:
    using ZELMathPointBase<double, ZELMathPoint, ZELMathVector>::ZELMathPointBase;
};

#endif
