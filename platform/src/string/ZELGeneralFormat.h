#ifndef ZELGeneralFormat_h
#define ZELGeneralFormat_h

namespace ZELGeneralFormat {

// The largest precision that FormatGeneral handles.
constexpr int kMaxPrecision = 15;

// The room out must have. The text takes at most 22 characters, but its digits are copied in
// blocks of sixteen, which may reach that far past them.
constexpr int kOutputSize = 32;

// Writes value as printf's "%.<precision>g" writes it in the "C" locale, for a zero or normal
// (not subnormal, finite) value and a precision of 1 to kMaxPrecision, into out, which has room
// for kOutputSize characters; the characters after the text's end may be overwritten. Returns
// the end of the text, or null when the value lies so close to a rounding tie, without being
// one, that only an exact conversion can decide it (or is outside what is handled).
char* FormatGeneral(double value, int precision, char* out);

} // namespace ZELGeneralFormat

#endif
