#include "KelvoReportText.h"

#include <ZELPlatform/ZELResult.h>

#include <cstdint>
#include <cstdio>

std::string KelvoResultName(long result) {
    if (const char* name = ZELResultName(result)) {
        return name;
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X",
                  static_cast<unsigned int>(static_cast<std::uint32_t>(result)));
    return text;
}

std::string KelvoJsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}
