#include <ZELPlatform/ZELCodePage.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes) {
    char* text = nullptr;
    EXPECT_EQ(S_OK,
              ZELCodePage::ConvertToBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()), text));
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? std::string(text) : std::string("<null>");
}

// Decodes from a heap copy of exactly the text and its zero, so that a read past the end shows
// under the address sanitizer.
long Decode(const std::string& text, std::string& bytes) {
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    text.copy(exact.get(), text.size());
    exact[text.size()] = '\0';
    unsigned char* decoded = reinterpret_cast<unsigned char*>(1);
    unsigned int count = 7;
    const long result = ZELCodePage::ConvertFromBase64(exact.get(), decoded, count);
    if (result == S_OK) {
        EXPECT_NE(nullptr, decoded);
        bytes.assign(reinterpret_cast<const char*>(decoded), count);
    } else {
        EXPECT_EQ(nullptr, decoded);
        EXPECT_EQ(0u, count);
    }
    delete[] decoded;
    return result;
}

TEST(ZELCodePage, EncodesAndDecodesTheStandardVectors) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xff\xfe\xfd", "//79"},
                 {"\xfb\xef", "++8="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Encode(c.bytes));
        std::string bytes;
        EXPECT_EQ(S_OK, Decode(c.text, bytes));
        EXPECT_EQ(c.bytes, bytes);
    }
}

TEST(ZELCodePage, RoundTripsEveryByteValueAtEveryTailLength) {
    for (std::size_t size = 0; size < 300; ++size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
        }
        std::string decoded;
        ASSERT_EQ(S_OK, Decode(Encode(bytes), decoded)) << size;
        ASSERT_EQ(bytes, decoded) << size;
    }
}

TEST(ZELCodePage, DecoderSkipsWhiteSpaceAnywhere) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"Zm9v\r\nYmFy", "foobar"},
                 {" Zm9vYmFy ", "foobar"},
                 {"Z m 9 v\tY m F y\n", "foobar"},
                 {"Zm9vYmE=\n\n", "fooba"},
                 {"Zm9vY\nmE=", "fooba"},
                 {"Zm9vYmE\t=", "fooba"},
                 {" \r\n\t", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = "x";
        ASSERT_EQ(S_OK, Decode(c.text, bytes));
        EXPECT_EQ(c.bytes, bytes);
    }
}

TEST(ZELCodePage, DecoderRefusesWhatIsNotBase64) {
    const char* texts[] = {
        "Zm9",         // not a multiple of four
        "Z",           // lone character
        "Zm9vY",       // partial last group
        "Zm9v-mFy",    // character outside the alphabet
        "Zm9vYmF_",    // url-safe alphabet is not this one
        "Zm9v\vYmFy",  // vertical tab is not skipped
        "Zg==Zm9v",    // padding before the end
        "Zg=a",        // alphabet after padding inside a group
        "Z===",        // too much padding
        "====",        // padding alone
        "Zm9vYg=",     // padding short of the group
        "Zg==\n=",     // stray padding after the end
        "Zm\xc3\xa9v", // non-ASCII byte
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string bytes;
        EXPECT_EQ(E_INVALIDARG, Decode(text, bytes));
    }
}

TEST(ZELCodePage, RefusesNullArguments) {
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(E_INVALIDARG, ZELCodePage::ConvertToBase64(nullptr, 3, text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(S_OK, ZELCodePage::ConvertToBase64(nullptr, 0, text));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
    delete[] text;

    unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
    unsigned int count = 5;
    EXPECT_EQ(E_INVALIDARG, ZELCodePage::ConvertFromBase64(nullptr, bytes, count));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(0u, count);
}

} // namespace
