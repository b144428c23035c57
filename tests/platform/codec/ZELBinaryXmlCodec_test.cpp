/*
 * Checks the binary XML codec in both directions: XML text to the compact form and back. Run feeds
 * bytes through the framework's streams, and Encode and Decode wrap it for the two operations. A
 * second set of helpers, from Count up to Form, builds forms byte by byte with a right checksum,
 * so tests can compare the encoder's output exactly and hand the decoder forms that the encoder
 * would not write. The remaining tests cover round trips, refused input, damaged forms and the
 * place of texts among elements.
 */
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELPlatform/ZELBinaryXmlCodec.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using CodecOperation = long (*)(const ZELIXMLInputStream_var&, const ZELUnicodeString&,
                                const ZELIXMLPPOutputSource_var&);

// What one call gave: its result code and whatever the output stream held afterwards. The output
// is filled in on failure too, so check result first.
struct CodecRun {
    long result;
    std::string output;
};

// Runs the codec from the bytes to a fresh output stream, as the framework's users do.
CodecRun Run(CodecOperation operation, const std::string& input,
             const ZELUnicodeString& name = "TestExtension") {
    // The buffer is declared outside the block with the handles, so it stays valid for as long as
    // the input stream can be read.
    std::vector<unsigned char> bytes(input.begin(), input.end());
    ZELKelvoByteArrayInputStream* in =
        new ZELKelvoByteArrayInputStream(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ZELKelvoByteArrayOutputStream* out = new ZELKelvoByteArrayOutputStream;
    CodecRun run{E_FAIL, {}};
    {
        // The handles live only in this block. They are gone before the two Release calls below
        // give up the references that came with new.
        const ZELIXMLInputStream_var inHandle(in);
        const ZELIXMLPPOutputSource_var outHandle(out);
        run.result = operation(inHandle, name, outHandle);
        // The bytes must be copied before out is released, and by length, so that a zero byte in
        // the output would not cut them short and go unnoticed.
        run.output.assign(reinterpret_cast<const char*>(out->GetBuffer()), out->GetLength());
    }
    out->Release();
    in->Release();
    return run;
}

CodecRun Encode(const std::string& text, const ZELUnicodeString& name = "TestExtension") {
    return Run(&ZELBinaryXmlCodec::Encode, text, name);
}

CodecRun Decode(const std::string& form, const ZELUnicodeString& name = "TestExtension") {
    return Run(&ZELBinaryXmlCodec::Decode, form, name);
}

std::string Quoted(const std::string& bytes) {
    return ::testing::PrintToString(bytes);
}

// The first difference between two trees, or "" when they are the same.
std::string Difference(const ZELLightXmlElementItf* a, const ZELLightXmlElementItf* b,
                       const std::string& path = "") {
    const std::string here = path + "/" + a->GetName().ConvertToChar();
    if (a->GetName() != b->GetName()) {
        return here + ": name " + b->GetName().ConvertToChar();
    }
    if (a->GetValue() != b->GetValue()) {
        return here + ": value " + Quoted(a->GetValue().ConvertToChar()) + " against " +
               Quoted(b->GetValue().ConvertToChar());
    }
    if (a->GetAttributeCount() != b->GetAttributeCount()) {
        return here + ": attribute count";
    }
    // Attributes are compared by index, so the same attributes in another order count as a
    // difference.
    for (int i = 0; i < a->GetAttributeCount(); ++i) {
        if (a->GetAttributeName(i) != b->GetAttributeName(i) ||
            a->GetAttributeValue(i) != b->GetAttributeValue(i)) {
            return here + ": attribute " + a->GetAttributeName(i).ConvertToChar();
        }
    }
    if (a->GetChildCount() != b->GetChildCount()) {
        return here + ": child count";
    }
    // Each GetNextChild call moves its position on. The child counts are equal at this point, so
    // both positions run out together.
    ZELXmlPosition pa = a->GetFirstChildPosition();
    ZELXmlPosition pb = b->GetFirstChildPosition();
    while (pa != 0 && pb != 0) {
        const std::string inner = Difference(a->GetNextChild(pa), b->GetNextChild(pb), here);
        if (!inner.empty()) {
            return inner;
        }
    }
    return "";
}

// EXPECT_EQ is used because ASSERT_EQ needs a function that returns void. After a failure the test
// goes on with whatever the reader left in root.
ZELLightXmlElement Parse(const std::string& text) {
    ZELLightXmlElement root;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root), S_OK) << text;
    return root;
}

std::vector<std::filesystem::path> ExtensionDocuments() {
    std::vector<std::filesystem::path> paths;
    for (const auto& item :
         std::filesystem::directory_iterator(std::string(ZEL_TEST_DATA_DIR) + "/extensions")) {
        paths.push_back(item.path());
    }
    // Directory order is unspecified; sorting makes the documents come in the same order on every
    // run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string with no error, so callers have to
    // notice that themselves, as the checks on the size of the form do.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Forms made by hand, with the CRC-32 trailer the codec checks ---------------------------

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes a number in groups of seven bits, lowest first, with the high bit set on each group but
// the last. 300 becomes AC 02: 300 & 0x7f is 2C, plus 80, and 300 >> 7 is 2. Zero would be a zero
// byte, which a form must not hold, so the helpers below add an offset to what they count.
std::string Count(std::uint32_t value) {
    std::string groups;
    while (value >= 0x80) {
        groups += static_cast<char>(0x80 | (value & 0x7f));
        value >>= 7;
    }
    return groups + static_cast<char>(value);
}

// A string at its first use: the tag 1, its length plus one, then its bytes. "abc" is 01 04 61 62
// 63, and the empty string is 01 01. The length counts bytes, not characters.
std::string Literal(const std::string& text) {
    return Count(1) + Count(static_cast<std::uint32_t>(text.size()) + 1) + text;
}

// A table reference in the current form, and in the first one.
std::string Reference(std::uint32_t index) {
    // Tags 1, 2 and 3 mean a literal, the end of the items and a text, so table index 0 is written
    // as 4.
    return Count(index + 4);
}
// The first version has neither end mark nor text item. Only tag 1 is taken, and index 0 is
// written as 2.
std::string FirstFormReference(std::uint32_t index) {
    return Count(index + 2);
}

// The end of an element's items, and a text among them.
const std::string End = "\x02";
// The string is a Literal or a Reference, so texts share the table with names and values.
std::string TextItem(const std::string& string) {
    return Count(3) + string;
}

// Packs the attribute count and two flags into one number. Two attributes with a value and
// children give 4*2 + 2 + 1 + 1 = 12. The last 1 keeps an element with nothing in it from being a
// zero byte.
std::string Shape(std::uint32_t attributes, bool value, bool children) {
    return Count(4 * attributes + (value ? 2 : 0) + (children ? 1 : 0) + 1);
}

// Appends the checksum as five groups of seven bits, lowest first. Unlike in Count, the high bit
// is set on all five, so the trailer has a fixed length and no zero byte. Tests that cut off the
// last 5 bytes rely on that length.
std::string WithTrailer(const std::string& body) {
    const std::uint32_t crc = Crc32(body);
    std::string form = body;
    for (int i = 0; i < 5; ++i) {
        form += static_cast<char>(0x80 | ((crc >> (7 * i)) & 0x7f));
    }
    return form;
}

// Puts four fixed bytes, the version, the name's length and the name before the root, then adds
// the trailer. The version is therefore at offset 4 and the name's length begins at offset 5,
// which the tests that change bytes depend on. The name's length has no offset added, so an empty
// name would bring a zero byte into the form.
std::string Form(const std::string& root, const std::string& name = "TestExtension",
                 char version = '\x02') {
    return WithTrailer(std::string("\xC2ZBX") + version +
                       Count(static_cast<std::uint32_t>(name.size())) + name + root);
}

// The decoder writes this line, with its newline, before the root element, so each expected text
// starts with it.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---- Tests ----------------------------------------------------------------------------------

TEST(ZELBinaryXmlCodec, RoundTripsEveryExtensionDocument) {
    const std::vector<std::filesystem::path> documents = ExtensionDocuments();
    // Without a lower limit, an empty directory would let the loop pass without checking anything.
    ASSERT_GE(documents.size(), 5u);
    for (const std::filesystem::path& path : documents) {
        SCOPED_TRACE(path.filename().string());
        const std::string text = ReadFile(path);
        const CodecRun binary = Encode(text);
        ASSERT_EQ(binary.result, S_OK);
        EXPECT_EQ(binary.output.find('\0'), std::string::npos) << "zero byte in the form";
        EXPECT_LT(binary.output.size(), text.size());

        const CodecRun decoded = Decode(binary.output);
        ASSERT_EQ(decoded.result, S_OK);
        const ZELLightXmlElement original = Parse(text);
        const ZELLightXmlElement back = Parse(decoded.output);
        ASSERT_TRUE(back.IsValid());
        EXPECT_EQ(Difference(original.GetItf(), back.GetItf()), "");

        // A second round gives the same bytes.
        const CodecRun again = Encode(decoded.output);
        ASSERT_EQ(again.result, S_OK);
        // The document itself may hold things that decoding drops, so the bytes are compared
        // between the two forms and not between the two texts.
        EXPECT_EQ(again.output, binary.output);
        EXPECT_EQ(Decode(again.output).output, decoded.output);
    }
}

TEST(ZELBinaryXmlCodec, FormIsTheDocumentedOne) {
    // Names and values are entered in the table in order of first use: r=0, k=1, v=2, c=3;
    // the texts after the first child are items in their place.
    const std::string form =
        Form(Literal("r") + Shape(2, true, true) + Literal("k") + Literal("v") + Literal("c") +
             Reference(2) + Literal("a&<\"") + Reference(3) + Shape(0, false, false) +
             TextItem(Literal(" ")) + Reference(1) + Shape(0, true, false) + Reference(2) +
             TextItem(Literal("z")) + End);
    // One table serves element names, attribute names and strings alike: the child c reuses entry
    // 3 from the attribute c, and <k>v</k> is made of entries 1 and 2. The text before the first
    // child is the value of r. Only r has the children flag, so only r is closed by End; c and k
    // stop after their own parts.
    const std::string text = "<r k=\"v\" c=\"v\">a&amp;&lt;\"<c/> <k>v</k>z</r>";
    const CodecRun decoded = Decode(form);
    ASSERT_EQ(decoded.result, S_OK);
    EXPECT_EQ(decoded.output, declaration + text);
    const CodecRun encoded = Encode(text);
    ASSERT_EQ(encoded.result, S_OK);
    EXPECT_EQ(encoded.output, form);
}

TEST(ZELBinaryXmlCodec, FormsOfTheFirstVersionStillDecode) {
    // Children counted up front, table references from 2, one value per element.
    const std::string form =
        Form(Literal("r") + Shape(2, true, true) + Literal("k") + Literal("v") + Literal("c") +
                 FirstFormReference(2) + Literal("a&<\"") + Count(2) + FirstFormReference(3) +
                 Shape(0, false, false) + FirstFormReference(1) + Shape(0, true, false) +
                 FirstFormReference(2),
             "TestExtension", '\x01');
    // Only decoding is checked for this version, since the encoder writes version 2.
    const CodecRun decoded = Decode(form);
    ASSERT_EQ(decoded.result, S_OK);
    EXPECT_EQ(decoded.output, declaration + "<r k=\"v\" c=\"v\">a&amp;&lt;\"<c/><k>v</k></r>");
    // A count of children that the form does not hold is refused.
    const std::string cut = Form(Literal("r") + Shape(0, false, true) + Count(2) + Literal("c") +
                                     Shape(0, false, false),
                                 "TestExtension", '\x01');
    EXPECT_LT(Decode(cut).result, 0);
}

// The encoder writes an element with nothing inside as <e/>; a form may say "nothing" in other
// ways, and each decodes as <e/> too, so that a decoded text encoded and decoded again is the
// same text.
TEST(ZELBinaryXmlCodec, AnElementWithNothingInsideDecodesAsAnEmptyTag) {
    const std::string e = Literal("e");
    const std::string empty = Literal("");
    // An empty string takes a table entry like any other. In the third case e is entry 0 and "" is
    // entry 1, so Reference(1) is a second empty text. In the fourth, Reference(0) names the child
    // e and Reference(1) is its empty value.
    const struct {
        const char* how;
        std::string element;
        const char* text;
    } cases[] = {
        {"an empty value", e + Shape(0, true, false) + empty, "<e/>"},
        {"items that end at once", e + Shape(0, false, true) + End, "<e/>"},
        {"an empty value and empty texts",
         e + Shape(0, true, true) + empty + TextItem(empty) + TextItem(Reference(1)) + End, "<e/>"},
        {"an empty child after an empty text",
         e + Shape(0, false, true) + TextItem(empty) + Reference(0) + Shape(0, true, false) +
             Reference(1) + End,
         "<e><e/></e>"},
        {"a text after an empty value",
         e + Shape(0, true, true) + empty + TextItem(Literal("t")) + End, "<e>t</e>"},
        {"the first version's empty value", e + Shape(0, true, false) + empty, "<e/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The wording of how picks the version, so keep "first version" in that label. The element
        // is the same as in the first case, and only the version byte differs.
        const bool first = std::string(c.how).find("first version") != std::string::npos;
        const CodecRun decoded = Decode(Form(c.element, "TestExtension", first ? '\x01' : '\x02'));
        ASSERT_EQ(decoded.result, S_OK);
        EXPECT_EQ(decoded.output, declaration + c.text);
        const CodecRun encoded = Encode(decoded.output);
        ASSERT_EQ(encoded.result, S_OK);
        // Texts are compared here, not forms: the encoder picks its own way to say "nothing",
        // which need not be the one in the table above.
        EXPECT_EQ(Decode(encoded.output).output, decoded.output);
    }
}

TEST(ZELBinaryXmlCodec, ReferencesStayRightAsTheTableGrows) {
    // Thousands of short values, far more than the text's size makes room for up front, each
    // used once more after all of them are in the table.
    const int count = 5000;
    std::string text = "<r>";
    std::string first;
    std::string again;
    for (int i = 0; i < count; ++i) {
        const std::string value = std::to_string(i);
        text += "<e v=\"" + value + "\"/>";
        // r is entry 0, e is 1, v is 2 and value i is 3 + i. Only the first element spells out e
        // and v. In the second pass value 7 is entry 10, written as 14; from entry 124 on, a
        // reference takes more than one byte.
        first += (i == 0 ? Literal("e") : Reference(1)) + Shape(1, false, false) +
                 (i == 0 ? Literal("v") : Reference(2)) + Literal(value);
        again += Reference(1) + Shape(1, false, false) + Reference(2) +
                 Reference(3 + static_cast<std::uint32_t>(i));
    }
    // substr(3) skips "<r>", so all the elements are repeated once before the root is closed.
    text += text.substr(3) + "</r>";
    const CodecRun encoded = Encode(text);
    ASSERT_EQ(encoded.result, S_OK);
    EXPECT_EQ(encoded.output, Form(Literal("r") + Shape(0, false, true) + first + again + End));
}

TEST(ZELBinaryXmlCodec, DecodeTakesEveryKindOfNameAndText) {
    // The values are pasted into the expected text as they are, so they must need no escaping. The
    // name with the middle dot is split into two literals because b is a hex digit and would be
    // read as part of the escape before it.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"_a", "DEL \x7f is text"},
        {":a", "\xc3\xa9t\xc3\xa9"},
        {"a-b.c9", ""},
        {"\xc3\xa9t\xc3\xa9", "tab\there"},
        {"a\xc2\xb7"
         "b",
         "x"}, // the middle dot may follow in a name
        {"longer_than-eight.bytes", "a value longer than eight bytes"},
    };
    for (const auto& good : cases) {
        const std::string value = good.value;
        // An empty value is left out and not written as an empty literal, because the form must
        // match what the encoder makes of an empty tag.
        const std::string form =
            Form(Literal(good.name) +
                 (value.empty() ? Shape(0, false, false) : Shape(0, true, false) + Literal(value)));
        const CodecRun decoded = Decode(form);
        ASSERT_EQ(decoded.result, S_OK) << Quoted(good.name);
        const std::string element =
            value.empty() ? "<" + std::string(good.name) + "/>"
                          : "<" + std::string(good.name) + ">" + value + "</" + good.name + ">";
        EXPECT_EQ(decoded.output, declaration + element);
        EXPECT_EQ(Encode(decoded.output).output, form) << Quoted(good.name);
    }
}

TEST(ZELBinaryXmlCodec, EscapesWhatXmlWouldChange) {
    ZELLightXmlElement root;
    ASSERT_TRUE(root.SetName("e"));
    ASSERT_TRUE(root.SetValue("a\rb>c"));
    ASSERT_TRUE(root.AddAttribute("v", "t\tn\nr\r&q\""));
    // The form holds the raw characters. An XML parser turns tabs and line ends in an attribute
    // into spaces, and a carriage return in text into a newline, so the decoder has to write them
    // as character references for the parsed text to match root.
    const std::string form = Form(Literal("e") + Shape(1, true, false) + Literal("v") +
                                  Literal("t\tn\nr\r&q\"") + Literal("a\rb>c"));
    const CodecRun decoded = Decode(form);
    ASSERT_EQ(decoded.result, S_OK);
    EXPECT_EQ(decoded.output,
              declaration + "<e v=\"t&#9;n&#10;r&#13;&amp;q&quot;\">a&#13;b&gt;c</e>");
    EXPECT_EQ(Difference(root.GetItf(), Parse(decoded.output).GetItf()), "");
}

TEST(ZELBinaryXmlCodec, RefusesBadArguments) {
    const std::string text = "<a/>";
    EXPECT_EQ(Encode(text, "").result, E_INVALIDARG);
    // The length is given so that the zero byte becomes part of the name instead of ending it.
    EXPECT_EQ(Encode(text, ZELUnicodeString("a\0b", 3)).result, E_INVALIDARG);
    EXPECT_EQ(Decode(Encode(text).output, "").result, E_INVALIDARG);
    ZELKelvoByteArrayOutputStream* out = new ZELKelvoByteArrayOutputStream;
    const ZELIXMLPPOutputSource_var outHandle(out);
    const ZELIXMLInputStream_var noInput;
    EXPECT_EQ(ZELBinaryXmlCodec::Encode(noInput, "x", outHandle), E_INVALIDARG);
    EXPECT_EQ(ZELBinaryXmlCodec::Decode(noInput, "x", outHandle), E_INVALIDARG);
    // An output stream handed in as the input is refused with the same code as no input at all.
    EXPECT_EQ(ZELBinaryXmlCodec::Encode(ZELIXMLInputStream_var(out), "x", outHandle), E_INVALIDARG);
    out->Release();
}

TEST(ZELBinaryXmlCodec, RefusesTextThatIsNotXmlItCanCarry) {
    const char* const texts[] = {
        "",                                           // no element
        "just words",                                 //
        "<a><b></a>",                                 // not well formed
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", // document type declaration
        "<a>\xff\xfe</a>",                            // not UTF-8
        "<a b=\"\xc0\xaf\"/>",                        // overlong UTF-8
        "<a>\xed\xa0\x80</a>",                        // a surrogate
    };
    for (const char* text : texts) {
        EXPECT_LT(Encode(text).result, 0) << Quoted(text);
    }
}

TEST(ZELBinaryXmlCodec, DecodeRefusesEveryCutAndEveryChangedByte) {
    const std::string form =
        Encode(ReadFile(std::string(ZEL_TEST_DATA_DIR) + "/extensions/material_overrides.xml"))
            .output;
    ASSERT_FALSE(form.empty());
    ASSERT_EQ(Decode(form).result, S_OK);
    // The name is stored in the form and must match exactly: a different name fails, and so does
    // one of the same length that differs only in the case of its last letter.
    EXPECT_LT(Decode(form, "OtherExtension").result, 0);
    EXPECT_LT(Decode(form, "TestExtensioN").result, 0);
    for (std::size_t cut = 0; cut < form.size(); ++cut) {
        ASSERT_LT(Decode(form.substr(0, cut)).result, 0) << "cut at " << cut;
    }
    ASSERT_LT(Decode(form + "x").result, 0);
    // One byte differs at a time. CRC-32 detects any error within 32 bits, so no changed byte
    // before the trailer can pass. In the trailer the decoder must also refuse a cleared high bit
    // and the three spare bits of the last group, as five groups hold 35 bits.
    for (std::size_t at = 0; at < form.size(); ++at) {
        std::string changed = form;
        for (int value = 0; value < 256; ++value) {
            if (static_cast<unsigned char>(form[at]) == value) {
                continue;
            }
            changed[at] = static_cast<char>(value);
            ASSERT_LT(Decode(changed).result, 0) << "byte " << at << " set to " << value;
        }
    }
}

TEST(ZELBinaryXmlCodec, DecodeRefusesMalformedFormsWithARightChecksum) {
    const std::string a = Literal("a");
    // The entries can be followed by index. With a as 0, Reference(1) is just past the table. In
    // "attribute twice", b is 1 and its value 2, so the last two references repeat b="1". In the
    // longer case p0 is 1 and the tenth attribute names it again. A 32-bit count needs at most
    // five groups, and the fifth has room for four bits, so 7f there is too large.
    const struct {
        const char* what;
        std::string root;
    } cases[] = {
        {"nothing after the header", ""},
        {"element cut after its name", a},
        {"more attributes than bytes", a + Shape(1000, false, false)},
        {"more children than bytes", a + Shape(0, false, true) + Count(1000000)},
        {"child missing",
         a + Shape(0, false, true) + Count(2) + Reference(0) + Shape(0, false, false)},
        {"reference past the table", a + Shape(0, true, false) + Reference(1)},
        {"literal longer than the form", a + Shape(0, true, false) + Count(1) + Count(100) + "x"},
        {"bytes after the root", a + Shape(0, false, false) + "\x01"},
        {"name that is no XML name", Literal("1a") + Shape(0, false, false)},
        {"empty name", Literal("") + Shape(0, false, false)},
        {"name with a space", Literal("a b") + Shape(0, false, false)},
        {"name that starts with a hyphen", Literal("-a") + Shape(0, false, false)},
        {"name with an ampersand after eight bytes", Literal("abcdefgh&") + Shape(0, false, false)},
        {"name with a non-ASCII character that is no name character",
         Literal("a\xc2\xa0") + Shape(0, false, false)},
        {"text with a control character", a + Shape(0, true, false) + Literal("x\x01y")},
        {"text that is not UTF-8", a + Shape(0, true, false) + Literal("\xc3")},
        {"text with U+FFFE", a + Shape(0, true, false) + Literal("\xef\xbf\xbe")},
        {"attribute twice",
         a + Shape(2, false, false) + Literal("b") + Literal("1") + Reference(1) + Reference(2)},
        {"attribute twice among many",
         a + Shape(10, false, false) + Literal("p0") + Literal("") + Literal("p1") + Reference(2) +
             Literal("p2") + Reference(2) + Literal("p3") + Reference(2) + Literal("p4") +
             Reference(2) + Literal("p5") + Reference(2) + Literal("p6") + Reference(2) +
             Literal("p7") + Reference(2) + Literal("p8") + Reference(2) + Reference(1) +
             Reference(2)},
        {"count of six groups", a + "\x81\x80\x80\x80\x80\x01"},
        {"count past 32 bits", a + "\x81\x80\x80\x80\x7f"},
    };
    for (const auto& bad : cases) {
        EXPECT_LT(Decode(Form(bad.root)).result, 0) << bad.what;
    }
    // Another version, with its own right checksum.
    std::string body = Form(a + Shape(0, false, false));
    // The trailer covers the version byte, so it is cut off and made again after the change.
    // Otherwise the form would be refused for its checksum and not for its version.
    body = body.substr(0, body.size() - 5);
    body[4] = '\x03';
    EXPECT_LT(Decode(WithTrailer(body)).result, 0);
}

TEST(ZELBinaryXmlCodec, DecodeOfAnyMutationIsRefusedOrParses) {
    // Mutations with the checksum made right again reach the structural checks: each must be
    // refused or decode to text that parses.
    const std::string text =
        ReadFile(std::string(ZEL_TEST_DATA_DIR) + "/extensions/annotations_international.xml");
    const std::string form = Encode(text).output;
    // If encoding failed, form would be empty and the subtraction below would wrap around; this
    // stops the test first.
    ASSERT_GT(form.size(), 40u);
    const std::string body = form.substr(0, form.size() - 5);
    // The seed is fixed and the numbers are reduced with %, because the standard fixes the output
    // of mt19937 but not that of its distributions. A failing round can thus be repeated on any
    // platform.
    std::mt19937 random(20240601u);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string mutated = body;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // The first five bytes, version included, are left alone, as changing them would end
            // most rounds at the header. The name and everything after it may change.
            const std::size_t at = 5 + random() % (mutated.size() - 5);
            switch (random() % 3) {
            case 0:
                mutated[at] = static_cast<char>(1 + random() % 255);
                break;
            case 1:
                // erase stops at the end of the string, so a count that reaches past it does no
                // harm.
                mutated.erase(at, 1 + random() % 3);
                break;
            default:
                mutated.insert(at, 1, static_cast<char>(1 + random() % 255));
                break;
            }
            // With five bytes left, the next % would divide by zero. This break leaves the loop
            // over changes, while those above leave only the switch.
            if (mutated.size() < 6) {
                break;
            }
        }
        const CodecRun run = Decode(WithTrailer(mutated));
        if (run.result >= 0) {
            ++decoded;
            ZELLightXmlElement root;
            ASSERT_EQ(ZELLightXmlReader::ReadBuffer(run.output.data(), run.output.size(), root),
                      S_OK)
                << Quoted(run.output);
        }
    }
    EXPECT_GT(decoded, 0) << "no mutation reached the writer";
}

} // namespace

namespace {

TEST(ZELBinaryXmlCodec, KeepsTextsInTheirPlaceAmongElements) {
    // What decoding gives back, after the declaration: the same elements, attributes and texts
    // in document order, white space included; comments and processing instructions go.
    struct Case {
        std::string text;
        std::string decoded;
    };
    // Comments, processing instructions and CDATA borders do not split a text: in the fourth case
    // the pieces join into one value, a<b>cde, which is escaped again on the way out. Text made of
    // white space alone is kept, even between elements.
    const Case cases[] = {
        {"<p>a <i>b</i> c</p>", "<p>a <i>b</i> c</p>"},
        {"<r>\n  <a/>\n  <b>t</b>\n</r>", "<r>\n  <a/>\n  <b>t</b>\n</r>"},
        {"<r><a/>x<b/>y</r>", "<r><a/>x<b/>y</r>"},
        {"<r>a<![CDATA[<b>]]>c<!-- gone -->d<?pi gone?>e<x/></r>", "<r>a&lt;b&gt;cde<x/></r>"},
        {"<r> </r>", "<r> </r>"},
        {"<r><a>1</a><a>1</a> <a/></r>", "<r><a>1</a><a>1</a> <a/></r>"},
        {"<r k='v'>\t<c>&#13;</c>&amp;</r>", "<r k=\"v\">\t<c>&#13;</c>&amp;</r>"},
    };
    for (const Case& c : cases) {
        const CodecRun encoded = Encode(c.text);
        ASSERT_EQ(encoded.result, S_OK) << c.text;
        const CodecRun decoded = Decode(encoded.output);
        ASSERT_EQ(decoded.result, S_OK) << c.text;
        EXPECT_EQ(decoded.output, declaration + c.decoded);
        // What was dropped never reached the form, so encoding the shorter text gives the same
        // bytes.
        EXPECT_EQ(Encode(decoded.output).output, encoded.output) << c.text;
    }
}

TEST(ZELBinaryXmlCodec, EncodeRefusesWhatTheReaderRefuses) {
    // The cases with something after </r> or <r/> have a complete root already, so they are
    // refused only if the encoder reads on to the end of the input. C3 97 is the multiplication
    // sign, which no XML name may contain.
    const char* const refused[] = {
        "<r/>x",
        "<r>]]></r>",
        "<r><!-- -- --></r>",
        "<r a='1' a='2'/>",
        "<r a='<'/>",
        "<?xml version='1.0' encoding='X-NOPE'?><r/>",
        "<\xC3\x97/>",
        "<r/>\n<>",
        "<r><!-- c --></r>\n<>",
    };
    for (const char* text : refused) {
        // The exact code matters here: bad text gives E_FAIL, while bad arguments give
        // E_INVALIDARG.
        EXPECT_EQ(Encode(text).result, E_FAIL) << text;
    }
}

} // namespace
