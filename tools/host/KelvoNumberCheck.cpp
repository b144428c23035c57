#include "KelvoNumberCheck.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// True when the bytes from at start with word, in any case; at moves past it.
bool TakeWord(const char*& at, const char* end, const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end - at) < length) {
        return false;
    }
    for (std::size_t index = 0; index < length; ++index) {
        char c = at[index];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[index]) {
            return false;
        }
    }
    at += length;
    return true;
}

// Moves at past the digits there; returns their number.
int TakeDigits(const char*& at, const char* end, bool hex) {
    int count = 0;
    while (at < end && IsDigit(*at, hex)) {
        ++at;
        ++count;
    }
    return count;
}

// Moves at past a floating number as strtod reads one; false when none starts there.
bool TakeFloat(const char*& at, const char* end) {
    const char first = at < end ? static_cast<char>(*at | 0x20) : '\0';
    if (first == 'i' && (TakeWord(at, end, "infinity") || TakeWord(at, end, "inf"))) {
        return true;
    }
    if (first == 'n' && TakeWord(at, end, "nan")) {
        const char* open = at;
        if (at < end && *at == '(') {
            ++at;
            while (at < end && (IsDigit(*at, true) || *at == '_' || (*at >= 'g' && *at <= 'z') ||
                                (*at >= 'G' && *at <= 'Z'))) {
                ++at;
            }
            if (at < end && *at == ')') {
                ++at;
            } else {
                at = open; // "nan(" without its end: the nan alone
            }
        }
        return true;
    }
    const bool hex =
        end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
        (IsDigit(at[2], true) || (at[2] == '.' && end - at > 3 && IsDigit(at[3], true)));
    if (hex) {
        at += 2;
    }
    int digits = TakeDigits(at, end, hex);
    if (at < end && *at == '.') {
        ++at;
        digits += TakeDigits(at, end, hex);
    }
    if (digits == 0) {
        return false;
    }
    const char exponent = hex ? 'p' : 'e';
    if (at < end && (*at == exponent || *at == exponent - 'a' + 'A')) {
        const char* mark = at++;
        if (at < end && (*at == '+' || *at == '-')) {
            ++at;
        }
        if (TakeDigits(at, end, false) == 0) {
            at = mark; // "1e" is the number 1 followed by an "e"
        }
    }
    return true;
}

// text as a message quotes it: at most 40 bytes, not cut inside a UTF-8 sequence.
std::string Quoted(const char* begin, const char* end) {
    std::size_t length = static_cast<std::size_t>(end - begin);
    std::string suffix;
    if (length > 40) {
        length = 40;
        while (length > 0 && (static_cast<unsigned char>(begin[length]) & 0xC0) == 0x80) {
            --length;
        }
        suffix = "...";
    }
    return "'" + std::string(begin, length) + suffix + "'";
}

// The first byte from p on that is no decimal digit (or end): eight bytes a step while they are
// all digits, as the long fractions of coordinates are.
const char* SkipDecimalDigits(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    while (end - p >= 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        // A byte below '0' borrows in the first term, one above '9' carries into the high bit
        // in the second: either sets the high bit of that byte.
        const std::uint64_t outside =
            ((bytes - ones * '0') | (bytes + ones * (0x7F - '9'))) & (ones * 0x80);
        if (outside != 0) {
            break;
        }
        p += 8;
    }
    while (p < end && IsDigit(*p, false)) {
        ++p;
    }
    return p;
}

// Moves at past a plain decimal number that ends at a space or at end ("-1.5e3"), the form
// nearly every number text has; false, at unchanged, when another form starts there.
bool TakePlainNumber(const char*& at, const char* end) {
    const char* p = at;
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    const char* digits = p;
    p = SkipDecimalDigits(p, end);
    std::ptrdiff_t count = p - digits;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        p = SkipDecimalDigits(p, end);
        count += p - fraction;
    }
    if (count == 0) {
        return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '-' || *p == '+')) {
            ++p;
        }
        const char* exponent = p;
        while (p < end && IsDigit(*p, false)) {
            ++p;
        }
        if (p == exponent) {
            return false;
        }
    }
    if (p < end && *p != ' ') {
        return false;
    }
    at = p;
    return true;
}

// The numbers of an element's text value, as the value-list rule reads them: separated by
// spaces, count of them read. Faults for a number text that is not a number and for more
// numbers than are read. Every coordinate of a document comes here; its text is scanned only
// when the reader's report does not show exactly count whole decimal numbers and nothing after
// them (the plain form is then taken in the one pass that finds where each number ends).
void CheckNumberList(const ZELLightXmlElementItf* element, int count,
                     const ZELKelvoNumberListReport* report, std::vector<std::string>& faults) {
    if (report != nullptr && report->numbers == count && report->wholeNumbers == count) {
        return;
    }
    const ZELUnicodeString& value = element->GetValue();
    const char* at = value.ConvertToChar();
    const char* const end = at + value.GetLengthInByte();
    int found = 0;
    for (;;) {
        while (at < end && *at == ' ') {
            ++at;
        }
        if (at == end) {
            break;
        }
        ++found;
        if (TakePlainNumber(at, end)) {
            continue;
        }
        const char* start = at;
        const void* space = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
        at = space != nullptr ? static_cast<const char*>(space) : end;
        if (found <= count && !KelvoIsNumberText(start, at, false)) {
            faults.push_back(Quoted(start, at) + " is not a number (number " +
                             std::to_string(found) + " of " + std::to_string(count) + ")");
        }
    }
    if (found > count) {
        faults.push_back("holds " + std::to_string(found) + " numbers; " + std::to_string(count) +
                         " are read");
    }
}

// Each of the attributes given that element has must be one number.
void CheckNumberAttributes(const ZELLightXmlElementItf* element,
                           std::initializer_list<const ZELUnicodeString*> names, bool integer,
                           std::vector<std::string>& faults) {
    for (const ZELUnicodeString* name : names) {
        if (!element->HasAttribute(*name)) {
            continue;
        }
        const ZELUnicodeString& text = element->GetAttribute(*name);
        const char* begin = text.ConvertToChar();
        const char* end = begin + text.GetLengthInByte();
        if (begin != end && !KelvoIsNumberText(begin, end, integer)) {
            faults.push_back(std::string(name->ConvertToChar()) + "=" + Quoted(begin, end) +
                             (integer ? " is not a whole number" : " is not a number"));
        }
    }
}

} // namespace

bool KelvoIsNumberText(const char* begin, const char* end, bool integer) {
    while (begin < end && IsBlank(*begin)) {
        ++begin;
    }
    while (end > begin && IsBlank(end[-1])) {
        --end;
    }
    const char* at = begin;
    if (at < end && (*at == '+' || *at == '-')) {
        ++at;
    }
    if (integer) {
        const char* digits = at;
        if (TakeDigits(at, end, false) == 0 || at != end) {
            return false;
        }
        // In the range of an int, as the reader needs it to read the number at all.
        long long value = 0;
        for (const char* digit = digits; digit < end; ++digit) {
            value = value * 10 + (*digit - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) {
                return false;
            }
        }
        return *begin == '-' || value <= INT_MAX;
    }
    return TakeFloat(at, end) && at == end;
}

void KelvoCheckNumberTexts(KelvoElementFamily family, const ZELLightXmlElementItf* element,
                           const ZELLightXmlElementItf* parent,
                           const ZELKelvoNumberListReport* report,
                           std::vector<std::string>& faults) {
    using Family = KelvoElementFamily;
    switch (family) {
    case Family::Point:
        CheckNumberList(element, KelvoIs2DViewpoint(parent) ? 2 : 3, report, faults);
        break;
    case Family::Direction:
        CheckNumberList(element, 3, report, faults);
        break;
    case Family::Transformation:
    case Family::Axis:
        CheckNumberList(element, 12, report, faults);
        break;
    case Family::Plane:
        CheckNumberList(element, 4, report, faults);
        break;
    case Family::Color:
        CheckNumberAttributes(element, {&RED_S, &GREEN_S, &BLUE_S, &ALPHA_S}, false, faults);
        break;
    case Family::Viewpoint:
        if (KelvoIs2DViewpoint(element)) {
            CheckNumberAttributes(element, {&VISUALIZED_HEIGHT_S}, false, faults);
        } else {
            const bool perspective =
                element->GetAttribute(XSI_TYPE_S) == PERSPECTIVE_VIEWPOINT_TYPE_S;
            CheckNumberAttributes(element,
                                  {&TARGET_DISTANCE_S,
                                   perspective ? &FIELD_OF_VIEW_S : &VISUALIZED_HEIGHT_S,
                                   &NEAR_PLANE_DISTANCE_S, &FAR_PLANE_DISTANCE_S},
                                  false, faults);
        }
        break;
    case Family::Light: {
        const ZELUnicodeString& type = element->GetAttribute(XSI_TYPE_S);
        if (type == SPOT_LIGHT_SOURCE_TYPE_S) {
            CheckNumberAttributes(element,
                                  {&CONSTANTE_ATTENUATION_S, &LINEAR_ATTENUATION_S,
                                   &QUADRATIC_ATTENUATION_S, &OUTER_ANGLE_S},
                                  false, faults);
        } else if (type == POINT_LIGHT_SOURCE_TYPE_S) {
            CheckNumberAttributes(
                element,
                {&CONSTANTE_ATTENUATION_S, &LINEAR_ATTENUATION_S, &QUADRATIC_ATTENUATION_S}, false,
                faults);
        }
        break;
    }
    case Family::BasicMaterial:
    case Family::TextureMaterial:
        CheckNumberAttributes(element,
                              {&AMBIENT_COEF_S, &DIFFUSE_COEF_S, &SPECULAR_COEF_S,
                               &SPECULAR_EXPONENT_S, &TRANSPARENCY_COEF_S, &REFLECTIVITY_COEF_S},
                              false, faults);
        break;
    case Family::PixelImage:
        CheckNumberAttributes(element, {&WIDTH_S, &HEIGHT_S}, true, faults);
        break;
    case Family::RenderStyle:
        break;
    }
}
