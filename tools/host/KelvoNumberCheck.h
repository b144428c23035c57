#ifndef KelvoNumberCheck_h
#define KelvoNumberCheck_h

// The number texts that an element's reader reads, checked: the readers take a text that is not
// a number as 0 and pass over numbers beyond those they read (that is their contract), so the
// check says where a document holds such a text.

#include "KelvoReaderTable.h"

#include <ZELPlatform/ZELLightXmlElementItf.h>

#include <string>
#include <vector>

struct ZELKelvoNumberListReport;

// What is wrong with the number texts that the reader of family reads from element (parent is
// its parent, which tells a 2D viewpoint's Position): one message a fault ("'two' is not a
// number (number 2 of 3)", "holds 5 numbers; 3 are read", "red='abc' is not a number"), added to
// faults. Call it for an element its reader read without failing. report, when not null, is what
// the reader of a number list found in the text: a text it shows to hold exactly the numbers read,
// each a whole decimal number, is not looked at again.
void KelvoCheckNumberTexts(KelvoElementFamily family, const ZELLightXmlElementItf* element,
                           const ZELLightXmlElementItf* parent,
                           const ZELKelvoNumberListReport* report,
                           std::vector<std::string>& faults);

// True when the bytes [begin, end) are one whole number as the readers read it ("%le": blanks
// around it, a sign, decimal, exponent or hexadecimal form, inf, nan), or, for integer, one
// whole number in the range of an int ("%d"), with nothing else.
bool KelvoIsNumberText(const char* begin, const char* end, bool integer);

#endif
