#ifndef ZELLightXmlPages_h
#define ZELLightXmlPages_h

// Internal: what the arena needs of the operating system, in a POSIX half and a Windows half
// (ZELLightXmlArenaPosix.cpp, ZELLightXmlArenaWindows.cpp; the build takes the half of its
// target). The thread slot declared in ZELLightXmlArena.h is the other half of them.

#include <cstddef>

namespace ZELLightXmlPages {

// The unit of mapped memory: large enough for the system to back it with huge pages where it
// can, so that a span costs one fault and few translation entries, not one per 4 KiB page.
constexpr std::size_t kSpanUnit = std::size_t{2} << 20;

// size bytes (a multiple of kSpanUnit) of zeroed memory, aligned to kSpanUnit where the system
// maps huge pages and backed by it at once rather than a page at a time as it is first touched;
// null when it cannot be had. Released with Unmap.
void* Map(std::size_t size) noexcept;
// Gives back a span from Map of that size.
void Unmap(void* span, std::size_t size) noexcept;

} // namespace ZELLightXmlPages

#endif
