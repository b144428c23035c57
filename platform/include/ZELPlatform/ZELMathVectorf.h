#ifndef ZELMathVectorf_h
#define ZELMathVectorf_h

/// @file

#include <ZELPlatform/ZELMathVectorBase.h>

/// A 3D vector in single precision: public x, y, z (default zero) and the arithmetic of
/// ZELMathVectorBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathVectorf : public ZELMathVectorBase<float, ZELMathVectorf> {
public:
    using ZELMathVectorBase<float, ZELMathVectorf>::ZELMathVectorBase;
};

#endif
