#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const ZELUnicodeString extensionName("ZELKelvoTestExtension");

std::string Fixture(const char* name) {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/extensions/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a zero-terminated result, and releases it as its owner must.
template <class Byte> std::string TakeResult(Byte* result) {
    std::string bytes(reinterpret_cast<const char*>(result));
    delete[] result;
    return bytes;
}

TEST(ZELKelvoSpecificExtensionCodec, RoundTripsAndGrowsPastTheFirstBlock) {
    const std::string text = Fixture("assembly_constraints.xml");
    unsigned char* binary = nullptr;
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), binary,
                                                                      extensionName),
              S_OK);
    ASSERT_NE(binary, nullptr);
    const std::string form = TakeResult(binary);
    EXPECT_GT(form.size(), 1024u) << "the working stream should have had to grow";

    char* decoded = nullptr;
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
                  reinterpret_cast<const unsigned char*>(form.c_str()), decoded, extensionName),
              S_OK);
    const std::string back = TakeResult(decoded);
    EXPECT_GT(back.size(), 1024u);
    EXPECT_NE(back.find("<Constraint id=\"c59\""), std::string::npos);

    // The text that came back encodes to the same form: nothing was lost on the way.
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(back.c_str(), binary,
                                                                      extensionName),
              S_OK);
    EXPECT_EQ(TakeResult(binary), form);
}

TEST(ZELKelvoSpecificExtensionCodec, InputEndsAtItsFirstZeroByte) {
    const char text[] = "<a b=\"1\"/>\0<broken";
    unsigned char* withTail = nullptr;
    unsigned char* plain = nullptr;
    ASSERT_EQ(
        ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text, withTail, extensionName),
        S_OK);
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension("<a b=\"1\"/>", plain,
                                                                      extensionName),
              S_OK);
    EXPECT_EQ(TakeResult(withTail), TakeResult(plain));
}

TEST(ZELKelvoSpecificExtensionCodec, FailuresLeaveTheOutputReferenceAlone) {
    unsigned char sentinelBytes[1] = {};
    char sentinelText[1] = {};
    unsigned char* binary = sentinelBytes;
    char* text = sentinelText;
    const unsigned char form[] = {0xC2, 'Z',  'B',  'X',  0x01, 0x01, 'x',  0x01, 0x02,
                                  'a',  0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    struct {
        const char* what;
        long result;
        long expected;
    } const cases[] = {
        {"null text, empty name",
         ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(nullptr, binary, ""),
         E_INVALIDARG},
        {"null text", ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(nullptr, binary, "x"),
         E_INVALIDARG},
        {"empty name", ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension("<a/>", binary, ""),
         E_INVALIDARG},
        {"not XML",
         ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension("<a>", binary, extensionName),
         E_FAIL},
        {"empty text",
         ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension("", binary, extensionName),
         E_FAIL},
        {"null form", ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(nullptr, text, ""),
         E_INVALIDARG},
        {"empty name", ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(form, text, ""),
         E_INVALIDARG},
        {"bad checksum", ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(form, text, "x"),
         E_FAIL},
        {"text given as a form",
         ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
             reinterpret_cast<const unsigned char*>("<a/>"), text, extensionName),
         E_FAIL},
    };
    for (const auto& failure : cases) {
        EXPECT_EQ(failure.result, failure.expected) << failure.what;
    }
    EXPECT_EQ(binary, sentinelBytes);
    EXPECT_EQ(text, sentinelText);

    // A form made under one name does not decode under another.
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension("<a/>", binary, "first"),
              S_OK);
    EXPECT_EQ(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(binary, text, "second"),
              E_FAIL);
    EXPECT_EQ(text, sentinelText);
    delete[] binary;
}

TEST(ZELKelvoSpecificExtensionCodec, ThreadsEncodeAndDecodeAtOnce) {
    const std::vector<std::string> texts = {Fixture("material_overrides.xml"),
                                            Fixture("annotations_international.xml"),
                                            Fixture("assembly_constraints.xml")};
    // What one thread alone gets, to compare every concurrent call with.
    std::vector<std::string> forms;
    std::vector<std::string> decodedTexts;
    for (const std::string& text : texts) {
        unsigned char* binary = nullptr;
        char* decoded = nullptr;
        ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), binary,
                                                                          extensionName),
                  S_OK);
        ASSERT_EQ(
            ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(binary, decoded, extensionName),
            S_OK);
        forms.push_back(TakeResult(binary));
        decodedTexts.push_back(TakeResult(decoded));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                const std::size_t k = static_cast<std::size_t>(t + i) % texts.size();
                unsigned char* binary = nullptr;
                char* decoded = nullptr;
                if (ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(
                        texts[k].c_str(), binary, extensionName) != S_OK ||
                    TakeResult(binary) != forms[k]) {
                    ++mismatches;
                    continue;
                }
                if (ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
                        reinterpret_cast<const unsigned char*>(forms[k].c_str()), decoded,
                        extensionName) != S_OK ||
                    TakeResult(decoded) != decodedTexts[k]) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
