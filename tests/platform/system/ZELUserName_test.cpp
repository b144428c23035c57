/*
 * Checks that a UTF-8 string becomes a user name of at most 255 UTF-16 units, and that the name
 * reported for the running process belongs to its effective user. A table drives the conversion:
 * accepted text must read back byte for byte, refused text must leave the target as it was. The
 * second test takes its expected value from the system's user database except on Windows, where a
 * non-empty name is enough.
 */
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUserName.h>

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

std::string Repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// The limit counts UTF-16 characters: not bytes, and a character beyond U+FFFF counts twice.
TEST(ZELUserName, BuildFromUtf8ConvertsWithinTheLimitAndRefusesTheRest) {
    // Four bytes in UTF-8 but two units in UTF-16: 253 letters and the pair make 255 and pass, 254
    // and the pair make 256 and fail.
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    struct Case {
        const char* label;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"ascii", "alice", true},
        {"two-byte", "Zo\xC3\xAB", true},
        {"supplementary", "x" + emoji, true},
        {"255 ascii", Repeat("a", 255), true},
        {"255 two-byte (510 bytes)", Repeat("\xC3\xA9", 255), true},
        {"253 + pair = 255 units", Repeat("a", 253) + emoji, true},
        {"256 ascii", Repeat("a", 256), false},
        {"254 + pair = 256 units", Repeat("a", 254) + emoji, false},
        {"empty", "", false},
        {"stray byte", "a\xFF", false},
        {"truncated", "a\xC3", false},
        {"overlong", "\xC0\x80", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Preset, so that a refused conversion which cleared or half filled the name would show.
        ZELUnicodeString name("kept");
        const long result = ZELBuildUserNameFromUtf8(c.text.c_str(), name);
        if (c.accepted) {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(c.text, name.ConvertToChar());
        } else {
            EXPECT_EQ(E_FAIL, result);
            EXPECT_STREQ("kept", name.ConvertToChar());
        }
    }
    ZELUnicodeString name("kept");
    EXPECT_EQ(E_FAIL, ZELBuildUserNameFromUtf8(nullptr, name));
    EXPECT_STREQ("kept", name.ConvertToChar());
}

TEST(ZELUserName, CurrentUserIsTheEffectiveUser) {
    ZELUnicodeString name;
    const long result = ZELGetUserName(name);
#ifdef _WIN32
    ASSERT_EQ(S_OK, result);
    EXPECT_FALSE(name.IsEmpty());
#else
    // getpwuid may return static storage that a later call overwrites, so the entry is fetched
    // after ZELGetUserName has run.
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) {
        GTEST_SKIP() << "the effective user has no entry in the user database";
    }
    ASSERT_EQ(S_OK, result);
    EXPECT_STREQ(entry->pw_name, name.ConvertToChar());
#endif
}

} // namespace
