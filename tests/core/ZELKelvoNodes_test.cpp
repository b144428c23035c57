#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELRawCollint.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;

ZELLightXmlElement Parse(const std::string& text) {
    ZELLightXmlElement root;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root), S_OK) << text;
    return root;
}

ZELLightXmlElementItf* ChildAt(ZELLightXmlElementItf* parent, int index) {
    ZELXmlPosition position = parent->GetFirstChildPosition();
    ZELLightXmlElementItf* child = nullptr;
    for (int at = 0; at <= index && position != 0; ++at) {
        child = parent->GetNextChild(position);
    }
    return child;
}

TEST(AddXmlNodeAttribute, FormatsEachTypeOfValue) {
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::AddXmlNodeAttribute(element, "f", 0.1f), S_OK);
    ASSERT_EQ(Gen::AddXmlNodeAttribute(element, "d", 1.0 / 3.0), S_OK);
    ASSERT_EQ(Gen::AddXmlNodeAttribute(element, "u", 4294967295u), S_OK);
    ASSERT_EQ(Gen::AddXmlNodeAttribute(element, "s", ZELUnicodeString("text")), S_OK);
    EXPECT_STREQ(element.GetAttribute("f").ConvertToChar(), "0.1");
    EXPECT_STREQ(element.GetAttribute("d").ConvertToChar(), "0.333333");
    EXPECT_STREQ(element.GetAttribute("u").ConvertToChar(), "4294967295");
    EXPECT_STREQ(element.GetAttribute("s").ConvertToChar(), "text");
    EXPECT_EQ(Gen::AddXmlNodeAttribute(element, "", 1u), E_FAIL);
}

TEST(NamedChild, ValuesAndAttributesShowInTheParentsTree) {
    ZELLightXmlElement parent;
    ASSERT_EQ(Gen::CreateKelvoNodeWithValue(parent, "IsAggregatedBy", 42u), S_OK);
    ASSERT_EQ(Gen::CreateKelvoNodeWithValue(parent, "Scale", 2.25), S_OK);
    ASSERT_EQ(Gen::CreateKelvoNodeWithValue(parent, "Ratio", 0.5f), S_OK);
    ZELLightXmlElement child;
    ASSERT_EQ(Gen::CreateKelvoNodeWithAttribute(parent, "Light", "id", "7", child), S_OK);
    // The caller's child designates the appended node: what it adds later shows in the tree.
    child.AddAttribute("late", "yes");

    ZELLightXmlElementItf* tree = parent.GetItf();
    ASSERT_EQ(tree->GetChildCount(), 4);
    EXPECT_STREQ(ChildAt(tree, 0)->GetName().ConvertToChar(), "IsAggregatedBy");
    EXPECT_STREQ(ChildAt(tree, 0)->GetValue().ConvertToChar(), "42");
    EXPECT_STREQ(ChildAt(tree, 1)->GetValue().ConvertToChar(), "2.25");
    EXPECT_STREQ(ChildAt(tree, 2)->GetValue().ConvertToChar(), "0.5");
    EXPECT_STREQ(ChildAt(tree, 3)->GetAttribute("id").ConvertToChar(), "7");
    EXPECT_STREQ(ChildAt(tree, 3)->GetAttribute("late").ConvertToChar(), "yes");
}

TEST(NamedChild, RefusedNameAppendsNothing) {
    ZELLightXmlElement parent;
    ZELLightXmlElement child;
    EXPECT_EQ(Gen::CreateKelvoNode(parent, "", child), E_FAIL);
    EXPECT_EQ(Gen::CreateKelvoNodeWithValue(parent, "1bad", ZELUnicodeString("v")), E_FAIL);
    EXPECT_EQ(Gen::CreateKelvoNodeWithAttribute(parent, "has space", "a", "b"), E_FAIL);
    EXPECT_EQ(parent.GetItf()->GetChildCount(), 0);
    // A child that already has a parent is refused by the tree.
    ZELLightXmlElement other;
    ASSERT_EQ(Gen::CreateKelvoNode(other, "Taken", child), S_OK);
    EXPECT_EQ(Gen::CreateKelvoNode(parent, "Taken", child), E_FAIL);
    EXPECT_EQ(parent.GetItf()->GetChildCount(), 0);
}

TEST(IntegerList, WritesEveryEntryWithATrailingSpace) {
    ZELRawCollint list;
    list.Append(3);
    list.Append(-1);
    list.Append(7);
    ZELUnicodeString text("A");
    EXPECT_EQ(Gen::CreateListOfUnsignedInt(list, text), S_OK);
    EXPECT_STREQ(text.ConvertToChar(), "A3 -1 7 ");
    ZELUnicodeString untouched("B");
    EXPECT_EQ(Gen::CreateListOfUnsignedInt(ZELRawCollint(), untouched), S_OK);
    EXPECT_STREQ(untouched.ConvertToChar(), "B");
}

TEST(IntegerList, ReadsSpaceSeparatedNumbers) {
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"3 -1 7 ", {3, -1, 7}},
        {"  10   20", {10, 20}},
        {"5", {5}},
        {"1 x 3 ", {1, 1, 3}}, // a number that does not convert repeats the previous one
        {"x", {0}},
        {"", {}},
        {"   ", {}}, // no phantom entry for an empty last number
        {"4 5  ", {4, 5}},
        {"1\t2 3", {1, 3}}, // only the space separates numbers
    };
    for (const auto& testCase : cases) {
        ZELRawCollint list;
        list.Append(99); // appended to, never cleared
        EXPECT_EQ(Tr::TranslateIntegerList(testCase.text, list), S_OK);
        ASSERT_EQ(list.Size(), static_cast<int>(testCase.expected.size()) + 1) << testCase.text;
        for (std::size_t index = 0; index < testCase.expected.size(); ++index) {
            EXPECT_EQ(list[static_cast<int>(index) + 2], testCase.expected[index]) << testCase.text;
        }
    }
}

TEST(GetAttributeValue, ConvertsOrKeepsTheValue) {
    ZELLightXmlElement element;
    element.AddAttribute("half", "2.5");
    element.AddAttribute("word", "abc");
    element.AddAttribute("empty", "");
    element.AddAttribute("huge", "99999999999");
    ZELLightXmlElementItf* node = element.GetItf();

    int integer = 5;
    EXPECT_EQ(Tr::GetAttributeValue(node, "half", integer), S_OK);
    EXPECT_EQ(integer, 2);
    integer = 5;
    EXPECT_EQ(Tr::GetAttributeValue(node, "word", integer), S_OK);
    EXPECT_EQ(integer, 5);
    EXPECT_EQ(Tr::GetAttributeValue(node, "huge", integer), S_OK);
    EXPECT_EQ(integer, 5) << "a number that does not fit an int leaves the value as it was";
    EXPECT_EQ(Tr::GetAttributeValue(node, "missing", integer), ZEL_S_ATTRIBUTE_MISSING);
    EXPECT_EQ(Tr::GetAttributeValue(node, "empty", integer), ZEL_S_ATTRIBUTE_MISSING);
    EXPECT_EQ(integer, 5);

    double real = 7.0;
    EXPECT_EQ(Tr::GetAttributeValue(node, "word", real), S_OK);
    EXPECT_EQ(real, 7.0);
    EXPECT_EQ(Tr::GetAttributeValue(node, "half", real), S_OK);
    EXPECT_EQ(real, 2.5);

    float single = 7.0f;
    EXPECT_EQ(Tr::GetAttributeValue(node, "word", single), S_OK);
    EXPECT_EQ(single, 0.0f) << "a float given a non-number becomes 0";
    single = 7.0f;
    EXPECT_EQ(Tr::GetAttributeValue(node, "missing", single), ZEL_S_ATTRIBUTE_MISSING);
    EXPECT_EQ(single, 7.0f);

    EXPECT_EQ(Tr::GetAttributeValue(nullptr, "half", real), E_INVALIDARG);
}

// Texts beyond the float range round as IEEE rounding does (a plain cast of such a double is
// undefined).
TEST(GetAttributeValue, FloatBeyondItsRangeRoundsToTheNearest) {
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        float expected;
    } cases[] = {{"1e300", infinity},         {"-1e300", -infinity},
                 {"inf", infinity},           {"1e-300", 0.0f},
                 {"-1e-300", -0.0f},          {"3.4028235e38", FLT_MAX},
                 {"3.40282356e38", FLT_MAX}, // below FLT_MAX plus half its last place
                 {"3.40282357e38", infinity}, {"1e-45", std::numeric_limits<float>::denorm_min()}};
    for (const auto& c : cases) {
        ZELLightXmlElement element;
        element.AddAttribute("value", c.text);
        float value = 7.0f;
        EXPECT_EQ(Tr::GetAttributeValue(element.GetItf(), "value", value), S_OK);
        EXPECT_EQ(c.expected, value) << c.text;
        EXPECT_EQ(std::signbit(c.expected), std::signbit(value)) << c.text;
    }
    ZELLightXmlElement element;
    element.AddAttribute("value", "nan");
    float value = 7.0f;
    EXPECT_EQ(Tr::GetAttributeValue(element.GetItf(), "value", value), S_OK);
    EXPECT_TRUE(std::isnan(value));
}

TEST(ResultCodes, EveryCodeHasItsNameAndMeaning) {
    const struct {
        long code;
        const char* name;
    } codes[] = {{S_OK, "S_OK"},
                 {S_FALSE, "S_FALSE"},
                 {ZEL_S_ATTRIBUTE_MISSING, "ZEL_S_ATTRIBUTE_MISSING"},
                 {E_FAIL, "E_FAIL"},
                 {E_INVALIDARG, "E_INVALIDARG"},
                 {E_NOTIMPL, "E_NOTIMPL"},
                 {E_OUTOFMEMORY, "E_OUTOFMEMORY"}};
    for (const auto& c : codes) {
        ASSERT_NE(nullptr, ZELResultName(c.code)) << c.name;
        EXPECT_STREQ(c.name, ZELResultName(c.code));
        ASSERT_NE(nullptr, ZELResultMeaning(c.code)) << c.name;
        EXPECT_NE('\0', ZELResultMeaning(c.code)[0]) << c.name;
    }
    EXPECT_TRUE(ZEL_SUCCEEDED(ZEL_S_ATTRIBUTE_MISSING));
    EXPECT_TRUE(ZEL_FAILED(E_OUTOFMEMORY));
    // Failures keep their 32-bit value also where long is wider.
    EXPECT_EQ(-2147467259L, E_FAIL);
    for (long unknown : {3L, -1L, 0x7FFFFFFFL, E_FAIL - 1}) {
        EXPECT_EQ(nullptr, ZELResultName(unknown)) << unknown;
        EXPECT_EQ(nullptr, ZELResultMeaning(unknown)) << unknown;
    }
}

TEST(ChildSearch, FindsTheFirstDirectChildThatPasses) {
    ZELLightXmlElement root =
        Parse("<r xmlns:xsi='x'><Light id='1'/><Light id='2' xsi:type='T'/><Other/>"
              "<Deep><Light id='9'/></Deep><Light xsi:type='T' id='3'/></r>");
    ZELLightXmlElementItf* node = root.GetItf();
    ZELLightXmlElementItf* found = nullptr;

    ASSERT_EQ(Tr::GetChildNodeFromName(node, "Light", &found), S_OK);
    EXPECT_STREQ(found->GetAttribute("id").ConvertToChar(), "1");
    ASSERT_EQ(Tr::GetChildNodeFromType(node, "T", &found), S_OK);
    EXPECT_STREQ(found->GetAttribute("id").ConvertToChar(), "2");
    ASSERT_EQ(Tr::GetChildNodeFromAttributeValue(node, "id", "3", &found), S_OK);
    EXPECT_STREQ(found->GetAttribute(XSI_TYPE_S).ConvertToChar(), "T");
    // An empty value matches the first child that lacks the attribute.
    ASSERT_EQ(Tr::GetChildNodeFromAttributeValue(node, "id", "", &found), S_OK);
    EXPECT_STREQ(found->GetName().ConvertToChar(), "Other");
    // A name that matches with an attribute that does not is passed over.
    ASSERT_EQ(Tr::GetChildNodeFromNameAndAttributeValue(node, "Light", "id", "2", &found), S_OK);
    EXPECT_STREQ(found->GetAttribute("id").ConvertToChar(), "2");
    ASSERT_EQ(Tr::GetChildNodeFromTypeAndAttributeValue(node, "T", "id", "3", &found), S_OK);
    EXPECT_STREQ(found->GetAttribute("id").ConvertToChar(), "3");
    // Children of children are not searched.
    EXPECT_EQ(Tr::GetChildNodeFromAttributeValue(node, "id", "9", &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
}

TEST(ChildSearch, NothingFoundAndBadArguments) {
    ZELLightXmlElement empty;
    ZELLightXmlElementItf* node = empty.GetItf();
    ZELLightXmlElementItf* sentinel = node;
    ZELLightXmlElementItf* found = sentinel;
    // By name the result is left as it was; the others clear it.
    EXPECT_EQ(Tr::GetChildNodeFromName(node, "Light", &found), S_FALSE);
    EXPECT_EQ(found, sentinel);
    EXPECT_EQ(Tr::GetChildNodeFromType(node, "T", &found), S_FALSE);
    EXPECT_EQ(found, nullptr);

    EXPECT_EQ(Tr::GetChildNodeFromName(nullptr, "a", &found), E_INVALIDARG);
    EXPECT_EQ(Tr::GetChildNodeFromName(node, "a", nullptr), E_INVALIDARG);
    EXPECT_EQ(Tr::GetChildNodeFromType(nullptr, "a", &found), E_FAIL);
    EXPECT_EQ(Tr::GetChildNodeFromAttributeValue(node, "a", "b", nullptr), E_FAIL);
    EXPECT_EQ(Tr::GetChildNodeFromNameAndAttributeValue(nullptr, "a", "b", "c", &found), E_FAIL);
    EXPECT_EQ(Tr::GetChildNodeFromTypeAndAttributeValue(nullptr, "a", "b", "c", &found), E_FAIL);
}

} // namespace
