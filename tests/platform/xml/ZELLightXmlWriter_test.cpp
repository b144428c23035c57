/*
 * Checks the XML writer by building small trees in memory, writing them and comparing the exact
 * bytes, the returned status and the calls the stream received. Named makes the elements and
 * Written collects the output of a write that must succeed, while RecordingStream stands in where
 * a test needs call counts, chunk sizes or a stream that fails. PlainNode supplies a tree that is
 * not made of ZELLightXmlElement, so the writer has to work through the read interface alone. The
 * deep tree test also sends the written text back through ZELLightXmlReader, which ties the two
 * together.
 */
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The returned element is a handle to a node, not a deep copy: the tests attach an element to its
// parent first and give it children or a value afterwards, and the change shows in the written
// tree.
ZELLightXmlElement Named(const char* name, const char* value = nullptr) {
    ZELLightXmlElement element;
    EXPECT_TRUE(element.SetName(name));
    if (value != nullptr) {
        // EXPECT is needed here because the ASSERT macros of GoogleTest return without a value and
        // so compile only in functions returning void.
        EXPECT_TRUE(element.SetValue(value));
    }
    return element;
}

// Expects the write to succeed, so it suits only trees and indents the writer accepts. A refusal
// is reported as a failure here and the text is still returned for the caller's comparison.
std::string Written(const ZELLightXmlElementItf* root, int indent) {
    ZELLightXmlMemoryOutputStream out;
    EXPECT_EQ(ZELLightXmlWriter::Write(root, out, indent), S_OK);
    return std::string(out.GetBuffer(), out.GetLength());
}

// Records every call, and can fail Open, a Write or Close.
class RecordingStream : public ZELLightXmlOutputStream {
public:
    // Success is any 1 and failure 0, as in Close, whereas Write answers with the number of bytes
    // taken or -1. The call is counted even when it is made to fail.
    int Open() override {
        ++opens;
        return failOpen ? 0 : 1;
    }
    int Write(char* buffer, int length) override {
        // The length is recorded before the failure check, so a rejected chunk still appears in
        // writes but adds nothing to text.
        writes.push_back(length);
        if (failWrite) {
            return -1;
        }
        text.append(buffer, static_cast<std::size_t>(length));
        return length;
    }
    int Close() override {
        ++closes;
        return failClose ? 0 : 1;
    }
    bool failOpen = false;
    bool failWrite = false;
    bool failClose = false;
    int opens = 0;
    int closes = 0;
    std::vector<int> writes;
    std::string text;
};

TEST(ZELLightXmlWriter, WritesTheExpectedText) {
    ZELLightXmlElement root = Named("root");
    ASSERT_TRUE(root.AddAttribute("id", "1"));
    ZELLightXmlElement position = Named("Position", "1.5 2.25 -3");
    ASSERT_TRUE(root.AddChild(position));
    ZELLightXmlElement empty = Named("empty");
    ASSERT_TRUE(root.AddChild(empty));
    ZELLightXmlElement group = Named("group");
    ASSERT_TRUE(root.AddChild(group));
    ZELLightXmlElement leaf = Named("leaf");
    ASSERT_TRUE(leaf.AddAttribute("k", "v"));
    // group already hangs under root when leaf is added; the expected text below shows leaf, so
    // attaching must share the node.
    ASSERT_TRUE(group.AddChild(leaf));
    ZELLightXmlElement mixed = Named("mixed", "text");
    ASSERT_TRUE(root.AddChild(mixed));
    ZELLightXmlElement inside = Named("inside");
    ASSERT_TRUE(mixed.AddChild(inside));
    ZELLightXmlElement below = Named("below");
    ASSERT_TRUE(inside.AddChild(below));

    EXPECT_EQ(Written(root.GetItf(), 0),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root id=\"1\"><Position>1.5 2.25 -3</Position><empty/><group><leaf k=\"v\"/>"
              "</group><mixed>text<inside><below/></inside></mixed></root>\n");
    // An element with only children gets a line for each child, but mixed has text too and stays
    // on one line with everything below it, since added line breaks would become part of its text.
    EXPECT_EQ(Written(root.GetItf(), 2), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<root id=\"1\">\n"
                                         "  <Position>1.5 2.25 -3</Position>\n"
                                         "  <empty/>\n"
                                         "  <group>\n"
                                         "    <leaf k=\"v\"/>\n"
                                         "  </group>\n"
                                         "  <mixed>text<inside><below/></inside></mixed>\n"
                                         "</root>\n");
    // Writing starts from the node passed in, even one that has a parent. It counts as level 0, so
    // the indent of 4 adds no spaces.
    EXPECT_EQ(Written(empty.GetItf(), 4), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<empty/>\n");
}

TEST(ZELLightXmlWriter, EscapesWhatXmlWouldReadDifferently) {
    ZELLightXmlElement element = Named("e", "a&b<c>d\"e'f\tg\nh\ri");
    ASSERT_TRUE(element.AddAttribute("v", "a&b<c>d\"e'f\tg\nh\ri"));
    // Attributes and text differ on purpose. A parser turns a raw tab or newline in an attribute
    // into a space, so these become references there but stay raw in text. A raw carriage return
    // would be read as a newline in either place, so it is escaped in both. The apostrophe can
    // stay because attributes are put in double quotes.
    EXPECT_EQ(Written(element.GetItf(), 0), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<e v=\"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i\">"
                                            "a&amp;b&lt;c&gt;d\"e'f\tg\nh&#13;i</e>\n");
}

TEST(ZELLightXmlWriter, RefusesTreesXmlCannotCarryWithoutTouchingTheStream) {
    const std::string refused[] = {
        std::string("control \x01"),
        std::string("nul \0 inside", 12),
        std::string("escape \x1B"),
        std::string("truncated \xC3"),
        std::string("lone continuation \x80"),
        std::string("surrogate \xED\xA0\x80"),
        std::string("U+FFFE \xEF\xBF\xBE"),
        std::string("U+FFFF \xEF\xBF\xBF"),
    };
    for (const std::string& text : refused) {
        // The length is passed explicitly so that the string with a nul inside keeps all 12 of its
        // bytes instead of ending at the nul.
        const ZELUnicodeString bad(text.data(), text.size());
        for (int where = 0; where < 2; ++where) {
            ZELLightXmlElement root = Named("root");
            ZELLightXmlElement child = Named("child");
            ASSERT_TRUE(root.AddChild(child));
            if (where == 0) {
                ASSERT_TRUE(child.SetValue(bad));
            } else {
                ASSERT_TRUE(child.AddAttribute("a", bad));
            }
            RecordingStream stream;
            EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream), E_INVALIDARG) << text;
            // No Open at all means the whole tree is checked before output begins, so a refused
            // tree cannot leave half a document behind.
            EXPECT_EQ(stream.opens, 0) << text;
            EXPECT_TRUE(stream.writes.empty()) << text;
        }
    }

    // Whether a node can be written follows its texts as they change.
    {
        ZELLightXmlElement node = Named("node");
        const ZELUnicodeString bad("bad \x01");
        ASSERT_TRUE(node.SetValue(bad));
        ASSERT_TRUE(node.AddAttribute("a", bad));
        RecordingStream stream;
        EXPECT_EQ(ZELLightXmlWriter::Write(node.GetItf(), stream), E_INVALIDARG);
        ASSERT_TRUE(node.SetValue("good"));
        EXPECT_EQ(ZELLightXmlWriter::Write(node.GetItf(), stream), E_INVALIDARG); // a still bad
        // Adding a name that exists must replace its value. Were a second attribute appended, the
        // bad one would remain and the next write would be refused.
        ASSERT_TRUE(node.AddAttribute("a", "good"));
        EXPECT_EQ(ZELLightXmlWriter::Write(node.GetItf(), stream), S_OK);
        ASSERT_TRUE(node.AddAttribute("b", bad));
        EXPECT_EQ(ZELLightXmlWriter::Write(node.GetItf(), stream), E_INVALIDARG);
    }

    ZELLightXmlElement root = Named("root");
    // A default constructed element has a node but no name. It can be attached as a child, and the
    // refusal comes only when the tree is written.
    ZELLightXmlElement unnamed;
    ASSERT_TRUE(root.AddChild(unnamed));
    RecordingStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream), E_INVALIDARG);
    EXPECT_EQ(stream.opens, 0);
    EXPECT_EQ(ZELLightXmlWriter::Write(nullptr, stream), E_INVALIDARG);
    EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream, -1), E_INVALIDARG);
}

TEST(ZELLightXmlWriter, ReportsAFailingStream) {
    ZELLightXmlElement root = Named("root", "value");
    for (int failing = 0; failing < 3; ++failing) {
        RecordingStream stream;
        stream.failOpen = failing == 0;
        stream.failWrite = failing == 1;
        stream.failClose = failing == 2;
        EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream), E_FAIL) << failing;
        // A stream that did not open must not be closed, while one that opened is closed exactly
        // once, even after a failed Write. A failing Close alone is enough to turn the result into
        // E_FAIL.
        EXPECT_EQ(stream.closes, failing == 0 ? 0 : 1) << failing;
    }
}

TEST(ZELLightXmlWriter, HandsTheStreamLargeChunks) {
    ZELLightXmlElement root = Named("root");
    for (int i = 0; i < 20000; ++i) {
        ZELLightXmlElement child = Named("Position", "1.5 2.25 -3");
        ASSERT_TRUE(root.AddChild(child));
    }
    RecordingStream stream;
    ASSERT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream), S_OK);
    // Each child takes 32 bytes, so 20000 of them give 640000, enough for nine full chunks of
    // 65536 bytes and a shorter last one.
    ASSERT_GT(stream.text.size(), 600000u);
    // Every chunk but the last is full.
    for (std::size_t i = 0; i + 1 < stream.writes.size(); ++i) {
        EXPECT_EQ(stream.writes[i], 64 * 1024);
    }
    EXPECT_EQ(stream.text, Written(root.GetItf(), 0));
}

// A tree of another implementation of the read interface: a name, one attribute, a value and
// a list of children.
class PlainNode final : public ZELLightXmlElementItf {
public:
    PlainNode(const char* name, const char* value) : name_(name), value_(value) {}
    // Keeps the bare pointer without owning it, so a child must outlive its parent's use, as the
    // locals in the test do.
    void Add(PlainNode* child) { children_.push_back(child); }

    ZELXmlPosition GetFirstChildPosition() const override { return children_.empty() ? 0 : 1; }
    // A position is the child's index plus one, and 0 means the end. With two children, position 1
    // yields the first and becomes 2, then 2 yields the second and becomes 0, which ends the
    // caller's loop.
    ZELLightXmlElementItf* GetNextChild(ZELXmlPosition& position) const override {
        if (position == 0 || position > children_.size()) {
            return nullptr;
        }
        PlainNode* child = children_[position - 1];
        position = position < children_.size() ? position + 1 : 0;
        return child;
    }
    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    const ZELUnicodeString& GetName() const override { return name_; }
    const ZELUnicodeString& GetValue() const override { return value_; }
    // The name asked for is ignored, which is enough for a node with one attribute. The getters
    // return references, so the strings they give out have to be members.
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString&) const override { return kind_; }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString&,
                                         const ZELUnicodeString&) const override {
        return kind_;
    }
    bool HasAttribute(const ZELUnicodeString& name) const override { return name == "kind"; }
    int GetAttributeCount() const override { return 1; }
    const ZELUnicodeString& GetAttributeName(int) const override { return kindName_; }
    const ZELUnicodeString& GetAttributeValue(int) const override { return kind_; }
    int GetLine() const override { return 0; }

private:
    ZELUnicodeString name_;
    ZELUnicodeString value_;
    ZELUnicodeString kindName_{"kind"};
    ZELUnicodeString kind_{"plain & simple"};
    std::vector<PlainNode*> children_;
};

TEST(ZELLightXmlWriter, WritesAnyImplementationOfTheReadInterface) {
    PlainNode root("root", "");
    PlainNode child("child", "x<y");
    root.Add(&child);
    EXPECT_EQ(Written(&root, 1), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<root kind=\"plain &amp; simple\">\n"
                                 " <child kind=\"plain &amp; simple\">x&lt;y</child>\n"
                                 "</root>\n");
    // Added after a successful write of the same tree, so the missing name has to be noticed on a
    // fresh walk through the interface.
    PlainNode unnamed("", "");
    root.Add(&unnamed);
    RecordingStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(&root, stream), E_INVALIDARG);
}

} // namespace

namespace {

TEST(ZELLightXmlWriter, DeepTreesAreIndentedInLinearSpace) {
    // 100,000 nested elements: indenting every level by its depth would write about 10 GB.
    const int depth = 100000;
    ZELLightXmlElement root = Named("d");
    ZELLightXmlElement parent = root;
    for (int level = 1; level < depth; ++level) {
        ZELLightXmlElement child = Named("d");
        ASSERT_TRUE(parent.AddChild(child));
        // Moves the handle one level down; root still refers to the top node and keeps the chain
        // reachable.
        parent = child;
    }
    const std::string text = Written(root.GetItf(), 2);
    // Two lines an element (start and end tag), each indented at most 64 levels.
    EXPECT_LT(text.size(), static_cast<std::size_t>(depth) * 2 * (2 * 64 + 8));
    // Indentation stops growing at 64 levels of 2 spaces, which is 128. The first check proves
    // that this depth is reached, the next that no line goes one step further to 130.
    EXPECT_NE(text.find("\n" + std::string(128, ' ') + "<d>"), std::string::npos);
    EXPECT_EQ(text.find(std::string(130, ' ')), std::string::npos);

    ZELLightXmlElement parsed;
    ASSERT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), parsed), S_OK);
    int levels = 1;
    // Counting starts at 1 for the root and ends at the innermost element, which has no child.
    for (ZELLightXmlElementItf* node = parsed.GetItf(); node->GetChildCount() == 1; ++levels) {
        ZELXmlPosition position = node->GetFirstChildPosition();
        node = node->GetNextChild(position);
        // The line breaks and spaces added by indenting must not come back as element values.
        ASSERT_TRUE(node->GetValue().IsEmpty());
    }
    EXPECT_EQ(levels, depth);
}

} // namespace

namespace {

TEST(ZELLightXmlWriter, ReportsTheRefusedElementByItsPath) {
    // root > a, b, b > (x, y); what the second b or its second child holds is refused.
    struct Case {
        int refusedAt; // 0: the second b's value, 1: its second child's name, 2: root's name
        const char* path;
        const char* description;
    };
    // The number in brackets counts siblings of the same name, so the second b is b[2] although it
    // is the third child. Likewise y without a name is [1], the first nameless child, although x
    // stands before it.
    const Case cases[] = {
        {0, "/root[1]/b[2]", "element text that XML cannot carry"},
        {1, "/root[1]/b[2]/[1]", "element without a name"}, // the first without a name
        {2, "/[1]", "element without a name"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root = c.refusedAt == 2 ? ZELLightXmlElement() : Named("root");
        ZELLightXmlElement a = Named("a");
        ZELLightXmlElement b1 = Named("b");
        ZELLightXmlElement b2 = Named("b");
        ZELLightXmlElement x = Named("x");
        ZELLightXmlElement y = c.refusedAt == 1 ? ZELLightXmlElement() : Named("y");
        ASSERT_TRUE(root.AddChild(a) && root.AddChild(b1) && root.AddChild(b2));
        ASSERT_TRUE(b2.AddChild(x) && b2.AddChild(y));
        if (c.refusedAt == 0) {
            ASSERT_TRUE(b2.SetValue(ZELUnicodeString("bad \x01", 5)));
        }
        RecordingStream stream;
        ZELLightXmlWriteResult result;
        EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream, 0, &result), E_INVALIDARG);
        EXPECT_EQ(result.status, ZELLightXmlWriteResult::Refused);
        // The path and description are C strings, so they are compared by content and not by
        // pointer.
        EXPECT_STREQ(result.path, c.path);
        EXPECT_STREQ(result.description, c.description);
        EXPECT_EQ(stream.opens, 0);
    }
    // A path too long for the report keeps its start and its end.
    ZELLightXmlElement root = Named("root");
    ZELLightXmlElement parent = root;
    // The full path would be 8 characters for the root, 200 times 9 for the levels and 4 for the
    // nameless leaf, 1812 in all.
    for (int level = 0; level < 200; ++level) {
        ZELLightXmlElement child = Named("level");
        ASSERT_TRUE(parent.AddChild(child));
        parent = child;
    }
    ZELLightXmlElement last;
    ASSERT_TRUE(parent.AddChild(last));
    ZELLightXmlWriteResult result;
    RecordingStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), stream, 0, &result), E_INVALIDARG);
    const std::string path = result.path;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(path.rfind("/root[1]/level[1]", 0), 0u) << path;
    EXPECT_NE(path.find("..."), std::string::npos) << path;
    // The last 13 characters are the 9 of the deepest level and the 4 of the nameless element, so
    // the refused element itself stays visible after shortening.
    EXPECT_EQ(path.substr(path.size() - 13), "/level[1]/[1]") << path;
    // A tree that is written says so.
    ZELLightXmlWriteResult written;
    // The temporary element lives until the end of the full expression, so its node stays valid
    // throughout the write.
    EXPECT_EQ(ZELLightXmlWriter::Write(Named("ok").GetItf(), stream, 0, &written), S_OK);
    EXPECT_EQ(written.status, ZELLightXmlWriteResult::Ok);
    EXPECT_STREQ(written.path, "");
}

} // namespace
