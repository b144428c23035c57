#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELPlatform/ZELTime.h>
#include <ZELPlatform/ZELUserName.h>

namespace {

// The calendar date of now in local time as year-month-day, month and day on two digits and
// the year without leading zeros (2024-03-07). False when now has no calendar date.
bool BuildDateText(const ZELTime& now, ZELUnicodeString& text) {
    const ZELTz tz = ZELTzLocal;
    const int month = now.GetMonth(tz);
    const int day = now.GetDay(tz);
    if (month == 0 || day == 0) {
        return false;
    }
    ZELUnicodeString monthText;
    ZELUnicodeString dayText;
    return text.BuildFromNum(now.GetYear(tz), "%d") != 0 &&
           monthText.BuildFromNum(month, "%02d") != 0 && dayText.BuildFromNum(day, "%02d") != 0 &&
           text.Append("-") != 0 && text.Append(monthText) != 0 && text.Append("-") != 0 &&
           text.Append(dayText) != 0;
}

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoHeader(ZELLightXmlElement& header,
                                                       const ZELUnicodeString& title,
                                                       const ZELUnicodeString& generator) {
    ZELUnicodeString userName;
    const bool haveUserName = ZELGetUserName(userName) == S_OK;
    return CreateKelvoHeader(header, title, generator, ZELTime(),
                             haveUserName ? &userName : nullptr);
}

long ZELKelvoLightGeneratorServices::CreateKelvoHeader(ZELLightXmlElement& header,
                                                       const ZELUnicodeString& title,
                                                       const ZELUnicodeString& generator,
                                                       const ZELTime& now,
                                                       const ZELUnicodeString* author) {
    // The date is made first so that a clock without a date leaves the header untouched
    // rather than half written.
    ZELUnicodeString created;
    if (!BuildDateText(now, created)) {
        return E_FAIL;
    }
    const ZELUnicodeString& authorText =
        author != nullptr && !author->IsEmpty() ? *author : UNKNOWN_S;

    struct HeaderChild {
        const ZELUnicodeString& name;
        const ZELUnicodeString& value;
    };
    const HeaderChild children[] = {
        {SCHEMA_VERSION_S, XML_VERSION_4_S},
        {TITLE_S, title},
        {AUTHOR_S, authorText},
        {GENERATOR_S, generator},
        {CREATED_S, created},
    };
    for (const HeaderChild& child : children) {
        if (CreateKelvoNodeWithValue(header, child.name, child.value) < 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}
