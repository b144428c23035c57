#ifndef KelvoReportText_h
#define KelvoReportText_h

// Pieces of the texts that reports are made of.

#include <string>

// The name of a result code ("S_OK", "E_FAIL" ...), or its value in hexadecimal.
std::string KelvoResultName(long result);

// text as a JSON string literal, quotes included.
std::string KelvoJsonString(const std::string& text);

#endif
