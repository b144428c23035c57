#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryInputStream.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

long ReadText(const std::string& text, ZELLightXmlElement& root,
              ZELLightXmlParseResult* result = nullptr) {
    return ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root, result);
}

std::string WriteText(const ZELLightXmlElementItf* root, int indent) {
    ZELLightXmlMemoryOutputStream out;
    EXPECT_EQ(ZELLightXmlWriter::Write(root, out, indent), S_OK);
    return std::string(out.GetBuffer(), out.GetLength());
}

ZELLightXmlElementItf* FirstChild(const ZELLightXmlElementItf* node) {
    ZELXmlPosition position = node->GetFirstChildPosition();
    return position != 0 ? node->GetNextChild(position) : nullptr;
}

// Compares two trees: names, values, attributes in order, children in order.
void ExpectSameTree(const ZELLightXmlElementItf* expected, const ZELLightXmlElementItf* actual) {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(std::string(actual->GetName().ConvertToChar()), expected->GetName().ConvertToChar());
    EXPECT_EQ(
        std::string(actual->GetValue().ConvertToChar(), actual->GetValue().GetLengthInByte()),
        std::string(expected->GetValue().ConvertToChar(), expected->GetValue().GetLengthInByte()))
        << "value of " << expected->GetName().ConvertToChar();
    ASSERT_EQ(actual->GetAttributeCount(), expected->GetAttributeCount());
    for (int i = 0; i < expected->GetAttributeCount(); ++i) {
        EXPECT_EQ(std::string(actual->GetAttributeName(i).ConvertToChar()),
                  expected->GetAttributeName(i).ConvertToChar());
        EXPECT_EQ(std::string(actual->GetAttributeValue(i).ConvertToChar()),
                  expected->GetAttributeValue(i).ConvertToChar());
    }
    ASSERT_EQ(actual->GetChildCount(), expected->GetChildCount());
    ZELXmlPosition e = expected->GetFirstChildPosition();
    ZELXmlPosition a = actual->GetFirstChildPosition();
    while (e != 0) {
        ASSERT_NE(a, 0u);
        const ZELLightXmlElementItf* expectedChild = expected->GetNextChild(e);
        const ZELLightXmlElementItf* actualChild = actual->GetNextChild(a);
        ExpectSameTree(expectedChild, actualChild);
    }
    EXPECT_EQ(a, 0u);
}

TEST(ZELLightXmlReader, TreesSurviveARoundTripThroughText) {
    // Each row becomes one child carrying the text as its value and as an attribute value.
    const char* const texts[] = {
        "plain",
        "& < > \" ' ]]>",
        "tab\there",
        "line\nfeed",
        "carriage\rreturn and\r\nboth",
        "  padded  ",
        "   ",
        "\n",
        "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", // e acute, a CJK character, an emoji
        "&amp; stays as written",
        "",
    };
    ZELLightXmlElement root;
    ASSERT_TRUE(root.SetName("root"));
    for (const char* text : texts) {
        ZELLightXmlElement child;
        ASSERT_TRUE(child.SetName("item"));
        ASSERT_TRUE(root.AddChild(child));
        EXPECT_TRUE(child.AddAttribute("z", text));
        EXPECT_TRUE(child.AddAttribute("a", "second"));
        EXPECT_TRUE(child.SetValue(text));
    }
    ZELLightXmlElement empty;
    ASSERT_TRUE(empty.SetName("empty"));
    ASSERT_TRUE(root.AddChild(empty));
    // Mixed content: a value and children; indentation must not leak into the value.
    ZELLightXmlElement mixed;
    ASSERT_TRUE(mixed.SetName("mixed"));
    ASSERT_TRUE(mixed.SetValue(" value "));
    ASSERT_TRUE(root.AddChild(mixed));
    ZELLightXmlElement inner;
    ASSERT_TRUE(inner.SetName("inner"));
    ASSERT_TRUE(inner.SetValue("x"));
    ASSERT_TRUE(mixed.AddChild(inner));
    ZELLightXmlElement deeper;
    ASSERT_TRUE(deeper.SetName("deeper"));
    ASSERT_TRUE(inner.AddChild(deeper));

    for (int indent : {0, 2}) {
        SCOPED_TRACE(indent);
        const std::string text = WriteText(root.GetItf(), indent);
        ZELLightXmlElement back;
        ZELLightXmlParseResult result;
        ASSERT_EQ(ReadText(text, back, &result), S_OK) << result.description << "\n" << text;
        ExpectSameTree(root.GetItf(), back.GetItf());
        // Writing what was read gives the same text again.
        EXPECT_EQ(WriteText(back.GetItf(), indent), text);
    }
}

TEST(ZELLightXmlReader, TextOfAnElementFollowsTheTextRules) {
    struct Case {
        const char* document;
        const char* value; // of the root
    };
    const Case cases[] = {
        {"<a>  </a>", "  "},                     // whitespace alone is text
        {"<a> <![CDATA[x]]> </a>", " x "},       // pieces joined as they are
        {"<a><![CDATA[<&#0;>]]></a>", "<&#0;>"}, // CDATA is taken literally
        {"<a>x<b/>y</a>", "xy"},                 // mixed content: pieces joined
        {"<a>\n  <b/>\n  <c/>\n</a>", ""},       // layout between children
        {"<a> x <b/></a>", " x "},               // beside children, text stays
        {"<a>&#32;<b/>\t</a>", ""},              // layout even when written as a reference
        {"<a>\t<b/>x\r\n</a>", "x\n"},
        {"<a> \r\n</a>", " \n"},
        {"<!-- c --><a> <?p?> </a>", "  "}, // whitespace pieces of one run, joined
        // a comment or a processing instruction does not make text of a run layout
        {"<a>?<?p?>\n<b/></a>", "?\n"},
        {"<a>\n<!-- c -->x<b/> <!-- c --> <c/></a>", "\nx"},
        // whitespace after the last child is text when its run is more than whitespace
        {"<a><b/>x<!-- c -->  </a>", "x  "},
        {"<a><b/>  <!-- c -->x</a>", "  x"},
        {"<a>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#xE9;</a>", "<&>\"'AB\xC3\xA9"},
        {"<a>l1\r\nl2\rl3</a>", "l1\nl2\nl3"}, // line ends as XML reads them
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><?pi x?><a>v</a><!-- after -->", "v"},
        {"<a><!-- &undeclared; --></a>", ""},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        ASSERT_EQ(ReadText(c.document, root, &result), S_OK)
            << c.document << ": " << result.description;
        EXPECT_EQ(std::string(root.GetItf()->GetValue().ConvertToChar()), c.value) << c.document;
    }

    // Whitespace alone is the text of an element without children, below the root too.
    ZELLightXmlElement indented;
    ASSERT_EQ(ReadText("<a>\n <b> </b>\n <c>\n</c>\n</a>", indented), S_OK);
    ZELXmlPosition position = indented.GetItf()->GetFirstChildPosition();
    EXPECT_EQ(std::string(indented.GetItf()->GetNextChild(position)->GetValue().ConvertToChar()),
              " ");
    EXPECT_EQ(std::string(indented.GetItf()->GetNextChild(position)->GetValue().ConvertToChar()),
              "\n");

    ZELLightXmlElement root;
    ASSERT_EQ(ReadText("<a v=\"x\ty\nz\" w=\"&#9;&#10;&#13;&quot;&lt;&#60;\">"
                       "<!-- <a v='&bad;'> --><b k='>'/></a>",
                       root),
              S_OK);
    EXPECT_EQ(root.GetAttribute("v"), "x y z"); // literal white space in a value is normalised
    EXPECT_EQ(root.GetAttribute("w"), "\t\n\r\"<<");
    EXPECT_EQ(FirstChild(root.GetItf())->GetAttribute("k"), ">");
}

TEST(ZELLightXmlReader, MalformedInputIsReportedWithItsPlace) {
    using S = ZELLightXmlParseResult;
    struct Case {
        std::string document;
        S::Status status;
        int line;
        int column;
    };
    const Case cases[] = {
        {"<a>\n<b>\n</a>", S::Malformed, 3, 3},
        {"<a x=1/>", S::Malformed, 1, 6},
        {"<a>\n  &undeclared;</a>", S::Malformed, 2, 3},
        {"<a>&#1;</a>", S::Malformed, 1, 4},
        {"<a>&#0;</a>", S::Malformed, 1, 4},
        {"<a>&#xD800;</a>", S::Malformed, 1, 4},
        {"<a>&#x110000;</a>", S::Malformed, 1, 4},
        {"<a>& b</a>", S::Malformed, 1, 4},
        {"<a v='&bogus;'/>", S::Malformed, 1, 7},
        {std::string("<a>\x01</a>"), S::Malformed, 1, 4},
        {std::string("<a>\n\xC3(</a>"), S::Malformed, 2, 1},      // truncated sequence
        {std::string("<a>\xC0\xAF</a>"), S::Malformed, 1, 4},     // overlong
        {std::string("<a>\xED\xA0\x80</a>"), S::Malformed, 1, 4}, // surrogate
        {std::string("<a>\xEF\xBF\xBE</a>"), S::Malformed, 1, 4}, // U+FFFE
        {"<a x='1' x='2'/>", S::Malformed, 1, 10},
        {"<a/>\n<b/>", S::Malformed, 2, 1},
        {"text<a/>", S::Malformed, 1, 1},
        {"<a/><![CDATA[x]]>", S::Malformed, 1, 14},
        {"<1a/>", S::Malformed, 1, 2},
        // XML allows no '<' in an attribute value (pugixml does), and one there must not hide
        // what follows from the checks, with or without a reference that stands for '<'.
        {"<a v=\"<\"/>", S::Malformed, 1, 7},
        {"<a v=\"<!--\">&#0;x</a>", S::Malformed, 1, 7},
        {"<a w=\"&lt;\" v=\"<?\">&#1;</a>", S::Malformed, 1, 16},
        {"<a\xC3\x97/>", S::Malformed, 1, 2}, // U+00D7 may not be in a name
        // the place of a '<' in a value is where it lands once the references before it are read
        {"<a x=\"&amp;<\"/>", S::Malformed, 1, 8},
        // a fault of the markup, then one beside the root, comes before what a node refuses
        {"<a v=\"<\"><b></a>", S::Malformed, 1, 15},
        {"<a v=\"<\"/><b/>", S::Malformed, 1, 11},
        {"<a/> <>", S::Malformed, 1, 7}, // a '<' that the last byte alone follows
        {"<a/>\n<>", S::Malformed, 2, 2},
        {"<a><!-- c --></a>\n<>", S::Malformed, 2, 2}, // with a section in the text too
        {"<!-- c --><a/><>", S::Malformed, 1, 16},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", S::DoctypeRefused, 1, 1},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", S::DoctypeRefused, 2, 1},
        {"", S::NoRootElement, 0, 0},
        {"<!-- only a comment -->\n", S::NoRootElement, 0, 0},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root;
        ASSERT_TRUE(root.SetName("untouched"));
        ZELLightXmlParseResult result;
        EXPECT_EQ(ReadText(c.document, root, &result), E_FAIL) << c.document;
        EXPECT_EQ(result.status, c.status) << c.document;
        EXPECT_EQ(result.line, c.line) << c.document;
        EXPECT_EQ(result.column, c.column) << c.document;
        EXPECT_NE(result.description[0], 0) << c.document;
        EXPECT_EQ(root.GetItf()->GetName(), "untouched") << c.document;
    }
}

TEST(ZELLightXmlReader, AttributeValuesAndNamesAreCheckedWhereverTheyLie) {
    // Values are measured several bytes at a time: a '<' in one is refused wherever it lies
    // against those steps, while the '<' of the next tag, right behind a short value, is not
    // part of it.
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string value(length, 'v');
            value[at] = '<';
            const std::string document = "<a v=\"" + value + "\" w=\"x\"/>";
            ZELLightXmlElement root;
            ZELLightXmlParseResult result;
            EXPECT_EQ(ReadText(document, root, &result), E_FAIL) << document;
            EXPECT_EQ(result.status, ZELLightXmlParseResult::Malformed) << document;
            EXPECT_EQ(result.column, static_cast<int>(7 + at)) << document;
        }
        const std::string document =
            "<r><a v=\"" + std::string(length, 'v') + "\"/><b w=\"\"/><c x='1'>t</c></r>";
        ZELLightXmlElement root;
        ASSERT_EQ(ReadText(document, root), S_OK) << document;
        const ZELLightXmlElementItf* a = FirstChild(root.GetItf());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetAttributeValue(0).GetLengthInByte(), static_cast<int>(length));
    }
    // Names are told apart by their bytes, not only by their lengths; the name reported is the
    // second of the pair, among few attributes and among many.
    struct Case {
        const char* document;
        long code;
        int column;
    };
    const Case cases[] = {
        {"<a ab='1' ac='2' ba='3' b='4' a='5'/>", S_OK, 0},
        {"<a ab='1' ac='2' ba='3' ac='4' a='5'/>", E_FAIL, 25},
        {"<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b1='' b2='' b3='' b4='' "
         "b5='' b6='' b7='' b8='' a3=''/>",
         E_FAIL, 106},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        EXPECT_EQ(ReadText(c.document, root, &result), c.code) << c.document;
        EXPECT_EQ(result.column, c.column) << c.document;
    }
}

TEST(ZELLightXmlReader, RecordsTheLineOfEachElement) {
    ZELLightXmlElement root;
    ASSERT_EQ(ReadText("<?xml version=\"1.0\"?>\n<a>\n  <b\n    x='1'/><c/>\n\n<d>\r\n"
                       "<e/></d></a>",
                       root),
              S_OK);
    const ZELLightXmlElementItf* a = root.GetItf();
    EXPECT_EQ(a->GetLine(), 2);
    ZELXmlPosition position = a->GetFirstChildPosition();
    const int expected[] = {3, 4, 6};
    for (int line : expected) {
        const ZELLightXmlElementItf* child = a->GetNextChild(position);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetLine(), line) << child->GetName().ConvertToChar();
        if (child->GetName() == "d") {
            EXPECT_EQ(FirstChild(child)->GetLine(), 7);
        }
    }
    ZELLightXmlElement built;
    EXPECT_EQ(built.GetItf()->GetLine(), 0);
}

// A long document, indented as written, with a mark (an element, a fault) at every place of a
// stretch that crosses the blocks the check reads and copies: the text read from a buffer and
// from a stream gives the same tree, the same lines and the same place of a refusal.
TEST(ZELLightXmlReader, LongTextsGiveTheSameLinesAndPlacesFromABufferAndAStream) {
    std::string document = "<?xml version=\"1.0\"?>\n<r>\n";
    std::vector<int> lines;
    for (int i = 0; i < 900; ++i) {
        document += std::string(static_cast<std::size_t>(1 + i % 37), ' ') + "<e a=\"" +
                    std::to_string(i) + "\">" + std::string(static_cast<std::size_t>(i % 70), 'x') +
                    "</e>" + (i % 5 == 0 ? "\n\n" : "\n");
        lines.push_back(i == 0 ? 3 : lines.back() + ((i - 1) % 5 == 0 ? 2 : 1));
    }
    document += "</r>\n";
    const auto readBoth = [](const std::string& text, ZELLightXmlElement& fromBuffer,
                             ZELLightXmlParseResult& result) {
        const long code = ReadText(text, fromBuffer, &result);
        ZELLightXmlMemoryInputStream memory(text.data(), text.size());
        ZELLightXmlElement fromStream;
        ZELLightXmlParseResult streamed;
        EXPECT_EQ(ZELLightXmlReader::Read(memory, fromStream, &streamed), code);
        EXPECT_EQ(streamed.line, result.line);
        EXPECT_EQ(streamed.column, result.column);
        if (code == S_OK) {
            ExpectSameTree(fromStream.GetItf(), fromBuffer.GetItf());
        }
        return code;
    };
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    ASSERT_EQ(readBoth(document, root, result), S_OK);
    ZELXmlPosition position = root.GetItf()->GetFirstChildPosition();
    for (const int line : lines) {
        const ZELLightXmlElementItf* child = root.GetItf()->GetNextChild(position);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetLine(), line);
    }
    // Each refused byte or reference at each place of a short document, and at each place
    // around the end of the first block the check copies.
    const char* const faults[] = {"\x01", "\xC3(", "&bogus;", "]]>", "&#0;"};
    const auto refuseEverywhere = [&](const std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) {
            if (text[at] != 'x') {
                continue;
            }
            const std::size_t lineStart = text.rfind('\n', at);
            const int line =
                1 + static_cast<int>(std::count(
                        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            for (const char* fault : faults) {
                const std::string broken = text.substr(0, at) + fault + text.substr(at + 1);
                ZELLightXmlElement ignored;
                EXPECT_EQ(readBoth(broken, ignored, result), E_FAIL) << at << " " << fault;
                EXPECT_EQ(result.line, line) << at << " " << fault;
                EXPECT_EQ(result.column, static_cast<int>(at - lineStart)) << at << " " << fault;
            }
        }
    };
    const std::string shortText = document.substr(0, document.find("<e a=\"40\">")) + "</r>";
    refuseEverywhere(shortText, 0, shortText.size());
    refuseEverywhere(document, 8 * 1024 - 200, 8 * 1024 + 200);
}

TEST(ZELLightXmlReader, DeepNestingNeedsNoCallStack) {
    constexpr int kDepth = 200000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) {
        text += "<n>";
    }
    text += "bottom";
    for (int i = 0; i < kDepth; ++i) {
        text += "</n>";
    }
    ZELLightXmlElement root;
    ASSERT_EQ(ReadText(text, root), S_OK);
    const ZELLightXmlElementItf* node = root.GetItf();
    int depth = 1;
    while (node->GetChildCount() == 1) {
        node = FirstChild(node);
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(node->GetValue(), "bottom");
    ZELLightXmlMemoryOutputStream out;
    ASSERT_EQ(ZELLightXmlWriter::Write(root.GetItf(), out, 0), S_OK);
    ZELLightXmlElement again;
    ASSERT_EQ(ZELLightXmlReader::ReadBuffer(out.GetBuffer(), out.GetLength(), again), S_OK);
    EXPECT_EQ(out.GetLength(), text.size() + 40); // the declaration and the final line feed
}

TEST(ZELLightXmlReader, ReleasingAParsedRootKeepsWhatIsHeldOrChanged) {
    // A parsed tree that nobody changed or holds inside goes at once with its root; each of
    // these makes it go node by node, so that what is held stays and what was added is freed
    // (the sanitizer build sees a node lost or read after it went).
    const char* const document = "<r a='1'><c k='v'>text<g>deep</g></c><d/></r>";
    enum Touch { Nothing, HoldChild, HoldGrandchild, ChangeRoot, AddToRoot, AddToChild };
    for (const Touch touch :
         {Nothing, HoldChild, HoldGrandchild, ChangeRoot, AddToRoot, AddToChild}) {
        ZELLightXmlElement held;
        {
            ZELLightXmlElement root;
            ASSERT_EQ(ReadText(document, root), S_OK);
            ZELLightXmlElementItf* child = FirstChild(root.GetItf());
            ZELLightXmlElement built;
            built.SetName("built");
            built.SetValue("a value longer than any room a node has for its own text");
            switch (touch) {
            case Nothing:
                break;
            case HoldChild:
                held = ZELLightXmlElement(child);
                break;
            case HoldGrandchild:
                held = ZELLightXmlElement(FirstChild(child));
                break;
            case ChangeRoot:
                ASSERT_TRUE(root.SetValue("a value that the root now owns, longer than a room"));
                ASSERT_TRUE(root.AddAttribute("added", "owned"));
                break;
            case AddToRoot:
                ASSERT_TRUE(root.AddChild(built));
                break;
            case AddToChild:
                ASSERT_TRUE(ZELLightXmlElement(child).AddChild(built));
                break;
            }
        }
        if (touch == HoldChild) {
            EXPECT_EQ(held.GetAttribute("k"), "v");
            EXPECT_EQ(held.GetItf()->GetValue(), "text");
            EXPECT_EQ(FirstChild(held.GetItf())->GetValue(), "deep");
        } else if (touch == HoldGrandchild) {
            EXPECT_EQ(held.GetItf()->GetValue(), "deep");
        }
    }
}

TEST(ZELLightXmlReader, TreesOfEverySizeKeepTheirNodesWhileOneIsHeld) {
    // Small texts share one allocation with their tree; larger ones, texts that are converted
    // or lose a byte order mark, and trees that outgrow their first block do not. Whatever the
    // case, a node held past its root keeps its texts, and a refused text frees all of it (the
    // sanitizer build sees a use after free or a leak).
    struct Case {
        std::size_t children;
        std::size_t padding; // bytes of a comment that make the text longer
        bool bom;
        bool utf16;
    };
    const Case cases[] = {{1, 0, false, false},     {3, 0, true, false},
                          {2, 0, false, true},      {4000, 0, false, false},
                          {1, 32700, false, false}, {1, 32800, false, false},
                          {50, 40000, true, false}};
    for (const Case& c : cases) {
        std::string text = "<root><!--" + std::string(c.padding, 'x') + "-->";
        for (std::size_t i = 0; i < c.children; ++i) {
            text += "<c n='" + std::to_string(i) + "'>v" + std::to_string(i) + "</c>";
        }
        text += "</root>";
        if (c.bom) {
            text = "\xEF\xBB\xBF" + text;
        }
        if (c.utf16) {
            std::string wide = "\xFF\xFE";
            for (const char byte : text) {
                wide += byte;
                wide += '\0';
            }
            text = wide;
        }
        const std::string last = std::to_string(c.children - 1);
        ZELLightXmlElement held;
        {
            ZELLightXmlElement root;
            ASSERT_EQ(ReadText(text, root), S_OK) << text.size();
            ASSERT_EQ(root.GetItf()->GetChildCount(), static_cast<int>(c.children));
            ZELXmlPosition position = root.GetItf()->GetFirstChildPosition();
            ZELLightXmlElementItf* child = nullptr;
            while (position != 0) {
                child = root.GetItf()->GetNextChild(position);
            }
            held = ZELLightXmlElement(child);
        }
        EXPECT_EQ(held.GetAttribute("n"), last.c_str());
        EXPECT_EQ(held.GetItf()->GetValue(), ("v" + last).c_str());
        ZELLightXmlElement refused;
        EXPECT_EQ(ReadText(text.substr(0, text.size() - (c.utf16 ? 4 : 2)), refused), E_FAIL);
    }
}

// Hands out one byte per Read, and can be told to fail at Open or Close.
class TrickleStream : public ZELLightXmlInputStream {
public:
    explicit TrickleStream(std::string text, int openResult = 1, int closeResult = 1)
        : text_(std::move(text)), openResult_(openResult), closeResult_(closeResult) {}
    int Open() override {
        ++opens;
        position_ = 0;
        return openResult_;
    }
    unsigned int Read(char* buffer, unsigned int size) override {
        if (position_ == text_.size() || size == 0) {
            return 0;
        }
        buffer[0] = text_[position_++];
        return 1;
    }
    int Close() override {
        ++closes;
        return closeResult_;
    }
    int opens = 0;
    int closes = 0;

private:
    std::string text_;
    std::size_t position_ = 0;
    int openResult_;
    int closeResult_;
};

TEST(ZELLightXmlReader, ReadsAStreamThatDeliversOneByteAtATime) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\xC3\xA9\">\xF0\x9F\x98\x80"
        "<c>" +
        std::string(100000, 'x') + "</c></r>";
    TrickleStream stream(text);
    ZELLightXmlElement fromStream;
    ASSERT_EQ(ZELLightXmlReader::Read(stream, fromStream), S_OK);
    EXPECT_EQ(stream.opens, 1);
    EXPECT_EQ(stream.closes, 1);
    ZELLightXmlElement fromBuffer;
    ASSERT_EQ(ReadText(text, fromBuffer), S_OK);
    ExpectSameTree(fromBuffer.GetItf(), fromStream.GetItf());

    ZELLightXmlMemoryInputStream memory(text.data(), text.size());
    ZELLightXmlElement fromMemory;
    ASSERT_EQ(ZELLightXmlReader::Read(memory, fromMemory), S_OK);
    ExpectSameTree(fromBuffer.GetItf(), fromMemory.GetItf());
}

TEST(ZELLightXmlReader, StreamFailuresAndOversizedTextAreReported) {
    struct Case {
        int openResult;
        int closeResult;
    };
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{1, 0}}) {
        TrickleStream stream("<a/>", c.openResult, c.closeResult);
        ZELLightXmlElement root;
        ASSERT_TRUE(root.SetName("untouched"));
        ZELLightXmlParseResult result;
        EXPECT_EQ(ZELLightXmlReader::Read(stream, root, &result), E_FAIL);
        EXPECT_EQ(result.status, ZELLightXmlParseResult::StreamFailed);
        EXPECT_EQ(root.GetItf()->GetName(), "untouched");
    }

    // The size is refused before a byte is looked at.
    const char text[] = "<a/>";
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text, (std::size_t{1} << 32) + 1, root, &result),
              E_FAIL);
    EXPECT_EQ(result.status, ZELLightXmlParseResult::TooLarge);
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(nullptr, 4, root, &result), E_FAIL);
}

} // namespace

namespace {

// Each text below is refused by a validating XML processor as well.
TEST(ZELLightXmlReader, RefusesWhatIsNotXmlWithItsPlace) {
    struct Case {
        std::string document;
        int line;
        int column;
    };
    const Case cases[] = {
        {"<r/>x", 1, 5},
        {"<r></r>1", 1, 8},
        {"<r/>\n  x \n", 2, 3},
        {"<r>a]]>b</r>", 1, 5},
        {"<r><!-- a -- b --></r>", 1, 11},
        {"<r><!-- a ---></r>", 1, 11},
        {"<!-- -- -->\n<r/>", 1, 6},
        {" <?xml version=\"1.0\"?><r/>", 1, 2},
        {"\n<?xml version=\"1.0\"?><r/>", 2, 1},
        {"<r/><?xml version=\"1.0\"?>", 1, 5},
        {"<?xml encoding=\"UTF-8\"?><r/>", 1, 6},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?><r/>", 1, 33},
        {"<?xml version=\"2.0\"?><r/>", 1, 16},
        {"<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>", 1, 20},
        {"<?xml version=\"1.0\" foo=\"x\"?><r/>", 1, 21},
        {"<r><?xml x?></r>", 1, 4},
        {"<r><?XmL x?></r>", 1, 4},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<r>\xC3\xA9</r>", 2, 4},
        {"<?xml version=\"1.0\" encoding=\"X-NOPE\"?><r/>", 1, 31},
        {"<?xml version=\"1.0\" encoding=\"1abc\"?><r/>", 1, 31},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", 1, 31},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        EXPECT_EQ(ReadText(c.document, root, &result), E_FAIL) << c.document;
        EXPECT_EQ(result.status, ZELLightXmlParseResult::Malformed) << c.document;
        EXPECT_EQ(result.line, c.line) << c.document;
        EXPECT_EQ(result.column, c.column) << c.document;
    }
    // The message names an encoding the reader does not read.
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    ReadText("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>", root, &result);
    EXPECT_NE(std::strstr(result.description, "windows-1252"), nullptr) << result.description;
}

TEST(ZELLightXmlReader, ReadsWhatXmlAllowsNearTheRefusedCases) {
    const char* const accepted[] = {
        "<r a=\"]]>\"/>",
        "<r>a]]b ]] > ]></r>",
        "<r><!----></r>",
        "<r><?xml-stylesheet href=\"a\"?><?xmlx?></r>",
        "<?xml version=\"1.1\"?><r/>",
        "<?xml  version = '1.0'  encoding='utf-8' standalone='no' ?>\n<r/>\n",
        "<?xml version=\"1.0\" encoding=\"ascii\"?><r/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>",
    };
    for (const char* document : accepted) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        EXPECT_EQ(ReadText(document, root, &result), S_OK)
            << document << ": " << result.description;
    }
}

TEST(ZELLightXmlReader, ReadsUtf16AndLatin1AsUtf8) {
    const std::string value = "\xC3\xA9\xF0\x9F\x98\x80"; // e acute and an emoji
    const auto utf16 = [](const std::u16string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\">"
                                u"\u00E9\U0001F600</r>";
    struct Case {
        std::string document;
        std::string value;
    };
    const Case cases[] = {
        {utf16(text, false), value},
        {utf16(text, true), value},
        {utf16(u"<r a=\"\u00E9\">\u00E9</r>", false), "\xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xE9\xFF</r>",
         "\xC3\xA9\xC3\xBF"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        ASSERT_EQ(ReadText(c.document, root, &result), S_OK) << result.description;
        const ZELLightXmlElementItf* node = root.GetItf();
        EXPECT_EQ(std::string(node->GetValue().ConvertToChar()), c.value);
        EXPECT_EQ(std::string(node->GetAttributeValue(0).ConvertToChar()), "\xC3\xA9");
    }
    // UTF-16 that is cut, or holds a lone surrogate, or declares another encoding.
    const std::string refused[] = {
        utf16(u"<r/>", false) + "x",
        utf16(u"<r>\xD800</r>", false),
        utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true),
    };
    for (const std::string& document : refused) {
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        EXPECT_EQ(ReadText(document, root, &result), E_FAIL);
        EXPECT_EQ(result.status, ZELLightXmlParseResult::Malformed);
    }
}

} // namespace
