#ifndef ZELGeneralFormat_h
#define ZELGeneralFormat_h

namespace ZELGeneralFormat {

// The largest precision that FormatGeneral handles.
constexpr int kMaxPrecision = 15;

// Writes value as printf's "%.<precision>g" writes it in the "C" locale, for a normal (not zero,
// not subnormal, finite) value and a precision of 1 to kMaxPrecision, into out, which has room
// for 32 characters. Returns the end of the text, or null when the value lies so close to a
// rounding tie that only an exact conversion can decide it (or is outside what is handled).
char* FormatGeneral(double value, int precision, char* out);

} // namespace ZELGeneralFormat

#endif
