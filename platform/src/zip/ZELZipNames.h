#ifndef ZELZipNames_h
#define ZELZipNames_h

// The encodings of zip entry names: UTF-8 where the entry says so, code page 437 otherwise.

#include <cstddef>
#include <string>

// The UTF-8 form of a name as recorded: as it stands with the UTF-8 flag, else read as code
// page 437.
std::string ZELZipDecodeName(const char* bytes, std::size_t length, bool utf8);

// True when the bytes are well-formed UTF-8; allAscii tells whether every byte is below 0x80.
bool ZELZipIsUtf8(const unsigned char* bytes, std::size_t length, bool& allAscii) noexcept;

#endif
