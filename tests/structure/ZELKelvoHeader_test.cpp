#include "ZELKelvoStructureTestTree.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELPlatform/ZELTime.h>
#include <ZELPlatform/ZELUserName.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// A clock fixed at noon of the given local date, whatever the machine's time zone.
ZELTime LocalNoon(int year, int month, int day) {
    ZELTime noon(0);
    EXPECT_TRUE(ZELTime::FromCalendar(year, month, day, 12, 0, 0, ZELTzLocal, noon));
    return noon;
}

TextPairs HeaderSet(const std::string& title, const std::string& author,
                    const std::string& generator, const std::string& created) {
    return {{"SchemaVersion", "4.3"},
            {"Title", title},
            {"Author", author},
            {"Generator", generator},
            {"Created", created}};
}

TEST(ZELKelvoHeader, CreatedIsTheLocalDateWithTwoDigitMonthAndDay) {
    struct Case {
        int year, month, day;
        const char* created;
    };
    const Case cases[] = {
        {2024, 3, 7, "2024-03-07"},  {2023, 12, 25, "2023-12-25"},
        {999, 1, 5, "999-01-05"}, // the year keeps no leading zeros
        {1969, 7, 20, "1969-07-20"}, {1900, 2, 28, "1900-02-28"},
        {1904, 2, 29, "1904-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        ZELLightXmlElement header;
        const ZELUnicodeString author("alice");
        ASSERT_EQ(S_OK, ZELKelvoLightGeneratorServices::CreateKelvoHeader(
                            header, "T", "G", LocalNoon(c.year, c.month, c.day), &author));
        EXPECT_EQ(HeaderSet("T", "alice", "G", c.created), ChildTextsOf(header.GetItf()));
    }
}

TEST(ZELKelvoHeader, AppendsAfterExistingChildrenAndASecondCallAppendsASecondSet) {
    ZELLightXmlElement header;
    ZELLightXmlElement existing;
    ASSERT_NE(0, existing.SetName("Existing"));
    ASSERT_NE(0, header.AddChild(existing));
    const ZELUnicodeString author("Zoë");
    const ZELTime now = LocalNoon(2024, 3, 7);

    ASSERT_EQ(S_OK, ZELKelvoLightGeneratorServices::CreateKelvoHeader(header, "Bracket <A&B>", "",
                                                                      now, &author));
    TextPairs expected = {{"Existing", ""}};
    const TextPairs set = HeaderSet("Bracket <A&B>", "Zoë", "", "2024-03-07");
    expected.insert(expected.end(), set.begin(), set.end());
    EXPECT_EQ(expected, ChildTextsOf(header.GetItf()));

    ASSERT_EQ(S_OK, ZELKelvoLightGeneratorServices::CreateKelvoHeader(header, "Bracket <A&B>", "",
                                                                      now, &author));
    expected.insert(expected.end(), set.begin(), set.end());
    EXPECT_EQ(expected, ChildTextsOf(header.GetItf()));

    // The caller names and places the header; the writer adds only children.
    EXPECT_TRUE(header.GetItf()->GetName().IsEmpty());
    EXPECT_EQ(0, header.GetItf()->GetAttributeCount());
    for (const ZELLightXmlElementItf* child : ChildrenOf(header.GetItf())) {
        EXPECT_EQ(0, child->GetAttributeCount());
        EXPECT_EQ(0, child->GetChildCount());
    }
}

TEST(ZELKelvoHeader, AuthorIsUnknownWhenTheSystemSuppliesNoName) {
    const ZELUnicodeString empty;
    const ZELUnicodeString* authors[] = {nullptr, &empty};
    for (const ZELUnicodeString* author : authors) {
        ZELLightXmlElement header;
        ASSERT_EQ(S_OK, ZELKelvoLightGeneratorServices::CreateKelvoHeader(
                            header, "T", "G", LocalNoon(2023, 12, 25), author));
        EXPECT_EQ(HeaderSet("T", "Unknown", "G", "2023-12-25"), ChildTextsOf(header.GetItf()));
    }
}

TEST(ZELKelvoHeader, RefusedOrUndatedHeaderFailsWithNothingWritten) {
    const ZELUnicodeString author("alice");

    ZELLightXmlElement refusing = RefusingElement();
    EXPECT_EQ(E_FAIL, ZELKelvoLightGeneratorServices::CreateKelvoHeader(
                          refusing, "T", "G", LocalNoon(2024, 3, 7), &author));
    EXPECT_EQ(E_FAIL, ZELKelvoLightGeneratorServices::CreateKelvoHeader(refusing, "T", "G"));

    // A clock beyond every calendar would otherwise leave a header without its date.
    ZELLightXmlElement header;
    EXPECT_EQ(E_FAIL,
              ZELKelvoLightGeneratorServices::CreateKelvoHeader(
                  header, "T", "G", ZELTime(std::numeric_limits<std::int64_t>::max()), &author));
    EXPECT_EQ(0, header.GetItf()->GetChildCount());
}

std::string LocalDateText(const ZELTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", time.GetYear(ZELTzLocal),
                  time.GetMonth(ZELTzLocal), time.GetDay(ZELTzLocal));
    return text;
}

TEST(ZELKelvoHeader, WithoutClockAndNameUsesTodayAndTheCurrentUser) {
    ZELUnicodeString user;
    const std::string expectedAuthor =
        ZELGetUserName(user) == S_OK ? user.ConvertToChar() : "Unknown";
    const std::string before = LocalDateText(ZELTime());

    ZELLightXmlElement header;
    ASSERT_EQ(S_OK, ZELKelvoLightGeneratorServices::CreateKelvoHeader(header, "T", "G"));
    const std::string after = LocalDateText(ZELTime());

    const TextPairs children = ChildTextsOf(header.GetItf());
    ASSERT_EQ(5u, children.size());
    EXPECT_EQ(expectedAuthor, children[2].second);
    // Midnight may pass during the call.
    EXPECT_TRUE(children[4].second == before || children[4].second == after) << children[4].second;
}

} // namespace
