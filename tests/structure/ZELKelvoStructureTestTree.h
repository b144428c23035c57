#ifndef ZELKelvoStructureTestTree_h
#define ZELKelvoStructureTestTree_h

// What the structure tests add to the shared element-test helpers.

#include "ZELTestTrees.h"

#include <ZELPlatform/ZELLightXmlElement.h>

// A handle that designates no node: the tree refuses every child, attribute and value on it.
inline ZELLightXmlElement RefusingElement() {
    return ZELLightXmlElement(static_cast<ZELLightXmlElementItf*>(nullptr));
}

#endif
