#ifndef ZELMathDirectionf_h
#define ZELMathDirectionf_h

#include <ZELPlatform/ZELMathDirectionBase.h>
#include <ZELPlatform/ZELMathVectorf.h>

// A 3D direction in single precision: public x, y, z, default (1, 0, 0), made unit when built from
// components or a vector (see ZELMathDirectionBase).
class ZELMathDirectionf : public ZELMathDirectionBase<float, ZELMathDirectionf, ZELMathVectorf> {
public:
    using ZELMathDirectionBase<float, ZELMathDirectionf, ZELMathVectorf>::ZELMathDirectionBase;
};

#endif
