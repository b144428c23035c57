#ifndef ZELLightXmlPages_h
#define ZELLightXmlPages_h

// Internal: what the arena needs of the operating system, in a POSIX half and a Windows half
// (ZELLightXmlArenaPosix.cpp, ZELLightXmlArenaWindows.cpp; the build takes the half of its
// target). The thread slot declared in ZELLightXmlArena.h is the other half of them.

#include <cstddef>

namespace ZELLightXmlPages {

// The unit of mapped memory: spans are few and large, so that one document's tree takes a
// handful and the system backs each in one call.
constexpr std::size_t kSpanUnit = std::size_t{2} << 20;

// size bytes (a multiple of kSpanUnit) of zeroed memory, backed by the system at once where it
// can rather than a page at a time as it is first touched; null when it cannot be had. Released
// with Unmap.
void* Map(std::size_t size) noexcept;
// Gives back a span from Map of that size.
void Unmap(void* span, std::size_t size) noexcept;

} // namespace ZELLightXmlPages

#endif
