#ifndef ZELKelvoValueList_h
#define ZELKelvoValueList_h

// The value-list reading rule: numbers in an element's text are separated by spaces (U+0020)
// and by nothing else. Positions here are byte offsets into the UTF-8 text; numbers are ASCII,
// so a caller that only chains end + 1 into the next start never sees the difference.

#include <ZELPlatform/ZELUnicodeString.h>

struct ZELKelvoNumberListReport;

// Reads the number that starts at start after any spaces: its text runs to the next space or to
// the end of the text and is converted as scanf's "%le" does (an empty or non-numeric text leaves
// number as it was). end receives the offset of the space that ended it, or -1 when the number
// ran to the end of the text. Always S_OK.
long ZELKelvoReadNextNumber(const ZELUnicodeString& text, int start, double& number, int& end);

// Reads count numbers by the rule above, the first from the start of the text and each further
// one from just after the space that ended the previous one. A number text that is not a number
// gives 0. S_OK; E_FAIL when the text holds fewer than count numbers (numbers then unspecified).
// report, when not null, receives what the text holds beside those numbers.
long ZELKelvoReadNumbers(const ZELUnicodeString& text, double* numbers, int count,
                         ZELKelvoNumberListReport* report = nullptr);

#endif
