#ifndef ZELMathPointf_h
#define ZELMathPointf_h

/// @file

#include <ZELPlatform/ZELMathPointBase.h>
#include <ZELPlatform/ZELMathVectorf.h>

/// A 3D point in single precision: public x, y, z (default the origin) and the arithmetic of
/// ZELMathPointBase.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathPointf : public ZELMathPointBase<float, ZELMathPointf, ZELMathVectorf> {
public:
    using ZELMathPointBase<float, ZELMathPointf, ZELMathVectorf>::ZELMathPointBase;
};

#endif
