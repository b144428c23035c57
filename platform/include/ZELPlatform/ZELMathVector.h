#ifndef ZELMathVector_h
#define ZELMathVector_h

/// @file

#include <ZELPlatform/ZELMathVectorBase.h>

/// A 3D vector in double precision: public x, y, z (default zero) and the arithmetic of
/// ZELMathVectorBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathVector : public ZELMathVectorBase<double, ZELMathVector> {
public:
    using ZELMathVectorBase<double, ZELMathVector>::ZELMathVectorBase;
};

#endif
