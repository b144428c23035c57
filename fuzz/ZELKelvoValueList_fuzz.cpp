// Number texts and value lists over any bytes: ConvertToNum and BuildFromNum of the string, the
// integer-list reader, and the coordinate readers on an element whose value is the input (up to
// its first zero byte, as an element value can hold no zero byte).
//
// What must hold:
// - ConvertToNum reads what the C library reads in the "C" locale (strtod, strtol within the
//   int range), and so does ConvertBytesToNum on the same bytes; BuildFromNum writes what
//   snprintf writes, for every format the writers use and some with flags and widths;
// - "%.17g" of a number read gives that number back;
// - TranslateIntegerList and the coordinate readers take the space-separated numbers that the
//   value-list rule finds, converted one by one as ConvertToNum converts each alone;
// - a coordinate element written from what was read reads back to the same text.
#include "ZELFuzzSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELMathVector2D.h>
#include <ZELPlatform/ZELMathVector2Df.h>
#include <ZELPlatform/ZELMathVectorf.h>
#include <ZELPlatform/ZELRawCollint.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool SameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where the number of text starts: after white space and a sign.
const char* NumberStart(const char* text) {
    while (IsCSpace(*text)) {
        ++text;
    }
    return *text == '+' || *text == '-' ? text + 1 : text;
}

// The double strtod reads from text, and whether ConvertToNum may decline the text: scanf,
// which it follows, refuses some prefixes that strtod takes in part ("0x" alone, "infin").
struct DoubleOracle {
    bool read;
    bool mayDecline;
    double value;
};

DoubleOracle ReadDouble(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    const char first = *NumberStart(text);
    const bool hexadecimal =
        first == '0' && (NumberStart(text)[1] == 'x' || NumberStart(text)[1] == 'X');
    const bool decimal = first >= '0' && first <= '9' && !hexadecimal;
    return {end != text, end == text || !(decimal || first == '.'), value};
}

// The int strtol reads from text when it fits an int.
bool ReadInt(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// snprintf in the "C" locale with a format chosen at run time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string PrintC(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
#pragma GCC diagnostic pop

void CheckConversions(const std::string& text) {
    const ZELUnicodeString string(text.c_str());
    double number = -1.5;
    const int read = string.ConvertToNum(&number, "%le");
    const DoubleOracle oracle = ReadDouble(text.c_str());
    if (read == 1) {
        ZEL_FUZZ_CHECK(oracle.read && SameNumber(number, oracle.value));
    } else {
        ZEL_FUZZ_CHECK(read == 0 && oracle.mayDecline && SameNumber(number, -1.5));
    }

    int integer = -7;
    int expected = 0;
    const bool fits = ReadInt(text.c_str(), &expected);
    ZEL_FUZZ_CHECK(string.ConvertToNum(&integer, "%d") == (fits ? 1 : 0));
    ZEL_FUZZ_CHECK(integer == (fits ? expected : -7));

    // The same bytes read in place, as the value-list reader reads them.
    const char* const bytes = string.ConvertToChar();
    const char* const bytesEnd = bytes + string.GetLengthInByte();
    double inPlace = -1.5;
    ZEL_FUZZ_CHECK(ZELUnicodeString::ConvertBytesToNum(bytes, bytesEnd, &inPlace) == read);
    ZEL_FUZZ_CHECK(SameNumber(inPlace, number));
    int inPlaceInteger = -7;
    ZEL_FUZZ_CHECK(ZELUnicodeString::ConvertBytesToNum(bytes, bytesEnd, &inPlaceInteger) ==
                   (fits ? 1 : 0));
    ZEL_FUZZ_CHECK(inPlaceInteger == integer);

    // Every format the writers use, on the number read and on the input's first bytes.
    double raw = 0;
    std::memcpy(&raw, text.data(), text.size() < sizeof raw ? text.size() : sizeof raw);
    // The last ones go through the library's own printf rather than a fast path.
    static const char* const formats[] = {"%g",        "%.4g",  "%.10g",   "%.15g", "%.17g",  "%le",
                                          "%+-14.6e|", "%#.3a", "%010.4f", "% .0E", "%-9.3G", "%A"};
    for (const double value : {oracle.value, raw}) {
        for (const char* format : formats) {
            ZELUnicodeString built;
            ZEL_FUZZ_CHECK(built.BuildFromNum(value, format) == 1);
            ZEL_FUZZ_CHECK(PrintC(format, value) == built.ConvertToChar());
        }
        ZELUnicodeString exact;
        exact.BuildFromNum(value, "%.17g");
        double back = 0;
        ZEL_FUZZ_CHECK(exact.ConvertToNum(&back, "%le") == 1 && SameNumber(back, value));
    }
    int rawInt = 0;
    std::memcpy(&rawInt, &raw, sizeof rawInt);
    ZELUnicodeString signedText;
    signedText.BuildFromNum(rawInt, "%d");
    ZEL_FUZZ_CHECK(std::to_string(rawInt) == signedText.ConvertToChar());
    const unsigned int rawUnsigned = static_cast<unsigned int>(rawInt);
    ZELUnicodeString unsignedText;
    unsignedText.BuildFromNum(rawUnsigned, "%u");
    ZEL_FUZZ_CHECK(std::to_string(rawUnsigned) == unsignedText.ConvertToChar());
}

// The number texts of a value list by the value-list rule: after any spaces, up to the next
// space; an empty last text ends the list.
std::vector<std::string> NumberTexts(const std::string& text) {
    std::vector<std::string> numbers;
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && text[position] == ' ') {
            ++position;
        }
        if (position == text.size()) {
            break;
        }
        const std::size_t space = text.find(' ', position);
        numbers.push_back(text.substr(position, space == std::string::npos ? std::string::npos
                                                                           : space - position));
        if (space == std::string::npos) {
            break;
        }
        position = space + 1;
    }
    return numbers;
}

void CheckIntegerList(const std::string& text, const std::vector<std::string>& numbers) {
    ZELRawCollint list;
    list.Append(42); // appended to, never cleared
    ZEL_FUZZ_CHECK(ZELKelvoLightTranslatorServices::TranslateIntegerList(
                       ZELUnicodeString(text.c_str()), list) == S_OK);
    ZEL_FUZZ_CHECK(list.Size() == static_cast<int>(numbers.size()) + 1 && list[1] == 42);
    int value = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ZELUnicodeString(numbers[i].c_str()).ConvertToNum(&value, "%d");
        ZEL_FUZZ_CHECK(list[static_cast<int>(i) + 2] == value);
    }
}

// The numbers the coordinate readers take: the first count number texts, each converted alone
// into a 0.
std::vector<double> Coordinates(const std::vector<std::string>& numbers, std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count && i < numbers.size(); ++i) {
        double value = 0.0;
        ZELUnicodeString(numbers[i].c_str()).ConvertToNum(&value, "%le");
        values.push_back(value);
    }
    return values;
}

std::string ValueOf(const ZELLightXmlElement& element) {
    return element.GetItf()->GetValue().ConvertToChar();
}

// The doubles read are stored as they are; floats rounded to the nearest float where they fit.
template <typename Scalar> bool Stored(Scalar stored, double read) {
    if (sizeof(Scalar) == sizeof(double)) {
        return SameNumber(static_cast<double>(stored), read);
    }
    if (std::isnan(read) || std::fabs(read) > 3.0e38) {
        return true;
    }
    return SameNumber(static_cast<double>(stored), static_cast<double>(static_cast<float>(read)));
}

template <typename Object> void Check2D(const Object& object, const std::vector<double>& read) {
    ZEL_FUZZ_CHECK(Stored(object.x, read[0]) && Stored(object.y, read[1]));
}

template <typename Object> void Check3D(const Object& object, const std::vector<double>& read) {
    ZEL_FUZZ_CHECK(Stored(object.x, read[0]) && Stored(object.y, read[1]) &&
                   Stored(object.z, read[2]));
}

template <typename Object> void Unchecked(const Object&, const std::vector<double>&) {}

using Translator = ZELKelvoLightTranslatorServices;
using Generator = ZELKelvoLightGeneratorServices;

template <typename Object> auto ReaderOf() {
    return [](ZELLightXmlElementItf* element, Object& object) {
        if constexpr (std::is_same_v<Object, ZELMathPoint2D> ||
                      std::is_same_v<Object, ZELMathPoint2Df>) {
            return Translator::TranslateKelvo2DPoint(element, object);
        } else if constexpr (std::is_same_v<Object, ZELMathVector2D> ||
                             std::is_same_v<Object, ZELMathVector2Df>) {
            return Translator::TranslateKelvo2DVector(element, object);
        } else if constexpr (std::is_same_v<Object, ZELMathPoint> ||
                             std::is_same_v<Object, ZELMathPointf>) {
            return Translator::TranslateKelvo3DPoint(element, object);
        } else {
            return Translator::TranslateKelvo3DVector(element, object);
        }
    };
}

template <typename Object> auto WriterOf() {
    return [](const Object& object, const ZELUnicodeString& name, ZELLightXmlElement& element) {
        if constexpr (std::is_same_v<Object, ZELMathPoint2D> ||
                      std::is_same_v<Object, ZELMathPoint2Df>) {
            return Generator::CreateKelvo2DPoint(object, name, element);
        } else if constexpr (std::is_same_v<Object, ZELMathVector2D> ||
                             std::is_same_v<Object, ZELMathVector2Df>) {
            return Generator::CreateKelvo2DVector(object, name, element);
        } else if constexpr (std::is_same_v<Object, ZELMathPoint> ||
                             std::is_same_v<Object, ZELMathPointf>) {
            return Generator::CreateKelvo3DPoint(object, name, element);
        } else {
            return Generator::CreateKelvo3DVector(object, name, element);
        }
    };
}

// Reads element into an object, compares with what the rule gives, writes it back and checks
// that the text it writes reads and writes again unchanged.
template <typename Object, int Count, typename Get>
void CheckCoordinates(ZELLightXmlElement& element, const std::vector<std::string>& numbers, Get get,
                      bool rewritesExactly = true) {
    const auto read = ReaderOf<Object>();
    const auto write = WriterOf<Object>();
    Object object;
    const Object before = object;
    const long result = read(element.GetItf(), object);
    const std::vector<double> expected = Coordinates(numbers, Count);
    if (expected.size() < static_cast<std::size_t>(Count)) {
        ZEL_FUZZ_CHECK(result == E_FAIL);
        ZEL_FUZZ_CHECK(std::memcmp(&object, &before, sizeof object) == 0);
        return;
    }
    ZEL_FUZZ_CHECK(result == S_OK);
    get(object, expected);
    ZELLightXmlElement written;
    ZEL_FUZZ_CHECK(write(object, ZELUnicodeString("Coordinates"), written) == S_OK);
    if (!rewritesExactly) {
        return;
    }
    Object again;
    ZEL_FUZZ_CHECK(read(written.GetItf(), again) == S_OK);
    ZELLightXmlElement rewritten;
    ZEL_FUZZ_CHECK(write(again, ZELUnicodeString("Coordinates"), rewritten) == S_OK);
    ZEL_FUZZ_CHECK(ValueOf(written) == ValueOf(rewritten));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text = zel_fuzz::ZeroTerminated(bytes, size);
    CheckConversions(text);

    // Zero bytes and all: a string may hold them, and nothing may read past its end.
    const ZELUnicodeString whole(bytes, size);
    ZELRawCollint ignored;
    ZEL_FUZZ_CHECK(Translator::TranslateIntegerList(whole, ignored) == S_OK);

    const std::vector<std::string> numbers = NumberTexts(text);
    CheckIntegerList(text, numbers);

    ZELLightXmlElement element;
    if (element.SetName(ZELUnicodeString("Coordinates")) == 0 ||
        element.SetValue(ZELUnicodeString(text.c_str())) == 0) {
        return 0;
    }
    CheckCoordinates<ZELMathPoint2D, 2>(element, numbers, Check2D<ZELMathPoint2D>);
    CheckCoordinates<ZELMathPoint2Df, 2>(element, numbers, Check2D<ZELMathPoint2Df>);
    CheckCoordinates<ZELMathVector2D, 2>(element, numbers, Check2D<ZELMathVector2D>);
    CheckCoordinates<ZELMathVector2Df, 2>(element, numbers, Check2D<ZELMathVector2Df>);
    CheckCoordinates<ZELMathPoint, 3>(element, numbers, Check3D<ZELMathPoint>);
    CheckCoordinates<ZELMathPointf, 3>(element, numbers, Check3D<ZELMathPointf>);
    CheckCoordinates<ZELMathVector, 3>(element, numbers, Check3D<ZELMathVector>);
    CheckCoordinates<ZELMathVectorf, 3>(element, numbers, Check3D<ZELMathVectorf>);
    CheckCoordinates<ZELMathDirectionf, 3>(element, numbers, Check3D<ZELMathDirectionf>);
    // A direction is made a unit vector, again after each reading, which may move its last
    // written digit: only the outcome of the reading is checked.
    CheckCoordinates<ZELMathDirection, 3>(element, numbers, Unchecked<ZELMathDirection>, false);
    return 0;
}
