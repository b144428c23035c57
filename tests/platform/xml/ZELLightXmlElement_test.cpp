/*
 * Exercises XML element handles: building and editing trees, reading them through the interface,
 * and how long nodes live. A handle shares its node with its copies, and a parent node holds its
 * children, so a node stays while a handle or its parent's tree keeps it. Trees come from
 * hand-made elements or from the reader, and both kinds must mix, survive their root and move
 * between threads. Child pointers from a scan hold nothing themselves, so the tests keep a handle
 * or tree alive while they use them.
 */
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so compile
// only in functions returning void.
ZELLightXmlElement Named(const char* name) {
    ZELLightXmlElement element;
    EXPECT_TRUE(element.SetName(name));
    return element;
}

// The children of node in the order the child scan delivers them.
std::vector<ZELLightXmlElementItf*> Children(const ZELLightXmlElementItf* node) {
    std::vector<ZELLightXmlElementItf*> children;
    ZELXmlPosition position = node->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = node->GetNextChild(position);
        EXPECT_NE(child, nullptr);
        // A refused position stays unchanged, so without this break a null child would make the
        // loop run forever.
        if (child == nullptr) {
            break;
        }
        children.push_back(child);
    }
    return children;
}

// The handle returned shares the parsed node, so the tree outlives the local root.
ZELLightXmlElement Parse(const char* text) {
    ZELLightXmlElement root;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text, std::strlen(text), root), 0) << text;
    return root;
}

TEST(ZELLightXmlElement, CopiesShareTheNodeAndLaterChangesShowInTheTree) {
    ZELLightXmlElement parent = Named("parent");
    ZELLightXmlElement copy = parent;
    EXPECT_EQ(copy.GetItf(), parent.GetItf());
    {
        ZELLightXmlElement child = Named("child");
        ASSERT_TRUE(parent.AddChild(child));
        // Set after AddChild, through the writer's own handle, which then goes.
        EXPECT_TRUE(child.AddAttribute("id", "7"));
        EXPECT_TRUE(child.SetValue("text"));
        ZELLightXmlElement grandchild = Named("grandchild");
        EXPECT_TRUE(child.AddChild(grandchild));
    }
    // Written through one handle and read through the other, since both designate one node.
    EXPECT_TRUE(copy.AddAttribute("via", "copy"));
    EXPECT_EQ(parent.GetAttribute("via"), "copy");

    const std::vector<ZELLightXmlElementItf*> children = Children(parent.GetItf());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->GetName(), "child");
    EXPECT_EQ(children[0]->GetAttribute("id"), "7");
    EXPECT_EQ(children[0]->GetValue(), "text");
    EXPECT_EQ(children[0]->GetChildCount(), 1);

    // A handle made from a child pointer designates the same node.
    ZELLightXmlElement again(children[0]);
    EXPECT_TRUE(again.SetValue("changed"));
    EXPECT_EQ(children[0]->GetValue(), "changed");
}

TEST(ZELLightXmlElement, AddAttributeReplacesAnExistingNameInPlace) {
    ZELLightXmlElement element = Named("e");
    EXPECT_TRUE(element.AddAttribute("a", "1"));
    EXPECT_TRUE(element.AddAttribute("xsi:type", "First"));
    EXPECT_TRUE(element.AddAttribute("b", "2"));
    // The second xsi:type takes the slot of the first: the count stays 3, index 1 now reads Second
    // and b stays at index 2.
    EXPECT_TRUE(element.AddAttribute("xsi:type", "Second"));
    const ZELLightXmlElementItf* node = element.GetItf();
    ASSERT_EQ(node->GetAttributeCount(), 3);
    EXPECT_EQ(node->GetAttributeName(1), "xsi:type");
    EXPECT_EQ(node->GetAttributeValue(1), "Second");
    EXPECT_EQ(node->GetAttributeName(2), "b");

    EXPECT_TRUE(node->HasAttribute("a"));
    EXPECT_FALSE(node->HasAttribute("missing"));
    EXPECT_TRUE(node->GetAttribute("missing").IsEmpty());
    const ZELUnicodeString fallback("fallback");
    // Compares addresses: the caller's own fallback comes back by reference, so it has to outlive
    // the use of the result.
    EXPECT_EQ(&node->GetAttribute("missing", fallback), &fallback);
    EXPECT_EQ(node->GetAttribute("b", fallback), "2");
    // Valid indices are 0 to 2 here; one below and one past them give an empty string.
    EXPECT_TRUE(node->GetAttributeName(-1).IsEmpty());
    EXPECT_TRUE(node->GetAttributeValue(3).IsEmpty());

    // An empty value still counts as present. GetAttribute gives an empty string for a missing
    // name too, so HasAttribute is what tells them apart.
    EXPECT_TRUE(element.AddAttribute("empty", ""));
    EXPECT_TRUE(node->HasAttribute("empty"));
}

TEST(ZELLightXmlElement, NamesThatXmlCannotCarryAreRefused) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Digits, hyphens and dots may follow the first character but not start a name. The list also
    // covers markup characters and broken UTF-8.
    const Case cases[] = {
        {"Position", true},  {"xsi:type", true},
        {"_a.b-c9", true},   {"\xC3\xA9l\xC3\xA9ment", true},
        {"", false},         {"9lives", false},
        {"-a", false},       {".a", false},
        {"a b", false},      {"a<b", false},
        {"a&b", false},      {"a\"", false},
        {"\xFF", false},     {"a\xC3", false},
        {"\xC3\x97", false}, // U+00D7 is no name char
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        EXPECT_EQ(element.SetName(c.name) != 0, c.accepted) << c.name;
        EXPECT_EQ(element.AddAttribute(c.name, "v") != 0, c.accepted) << c.name;
        // A refused name must leave nothing behind, neither an element name nor a half-added
        // attribute.
        if (!c.accepted) {
            EXPECT_TRUE(element.GetItf()->GetName().IsEmpty()) << c.name;
            EXPECT_EQ(element.GetItf()->GetAttributeCount(), 0) << c.name;
        }
    }
}

TEST(ZELLightXmlElement, AddChildRefusesParentedChildrenAndCycles) {
    ZELLightXmlElement root = Named("root");
    ZELLightXmlElement middle = Named("middle");
    ZELLightXmlElement leaf = Named("leaf");
    ASSERT_TRUE(root.AddChild(middle));
    ASSERT_TRUE(middle.AddChild(leaf));

    EXPECT_FALSE(root.AddChild(root)); // itself
    EXPECT_FALSE(leaf.AddChild(root)); // an ancestor
    EXPECT_FALSE(root.AddChild(leaf)); // already has a parent
    ZELLightXmlElement other = Named("other");
    EXPECT_FALSE(other.AddChild(middle)); // already has a parent elsewhere
    // The refused calls must not have changed the tree: root still has middle alone and leaf has
    // no child.
    EXPECT_EQ(root.GetItf()->GetChildCount(), 1);
    EXPECT_EQ(leaf.GetItf()->GetChildCount(), 0);

    // The cast makes this a handle built from a null interface pointer, unlike a default one,
    // which has a node to name. Calls through it must fail or give an empty string.
    ZELLightXmlElement none(static_cast<ZELLightXmlElementItf*>(nullptr));
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(root.AddChild(none));
    EXPECT_FALSE(none.AddChild(other));
    EXPECT_FALSE(none.SetName("a"));
    EXPECT_FALSE(none.SetValue("a"));
    EXPECT_FALSE(none.AddAttribute("a", "b"));
    EXPECT_TRUE(none.GetAttribute("a").IsEmpty());
    EXPECT_EQ(none.GetItf(), nullptr);
}

TEST(ZELLightXmlElement, ChildScanKeepsOrderAndRejectsForeignPositions) {
    ZELLightXmlElement root = Named("root");
    // Zero is the end mark of a scan, so a node without children starts at it.
    EXPECT_EQ(root.GetItf()->GetFirstChildPosition(), 0u);
    for (const char* name : {"a", "b", "c"}) {
        ZELLightXmlElement child = Named(name);
        ASSERT_TRUE(root.AddChild(child));
    }
    const std::vector<ZELLightXmlElementItf*> children = Children(root.GetItf());
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->GetName(), "a");
    EXPECT_EQ(children[2]->GetName(), "c");
    EXPECT_EQ(root.GetItf()->GetChildCount(), 3);

    // A position of another node, or any made-up one, designates no child of this one.
    ZELXmlPosition bogus = 12345;
    EXPECT_EQ(root.GetItf()->GetNextChild(bogus), nullptr);
    // A refused position is left as it was, not reset to zero.
    EXPECT_EQ(bogus, 12345u);
    ZELXmlPosition zero = 0;
    EXPECT_EQ(root.GetItf()->GetNextChild(zero), nullptr);
    // This position is valid for root but is handed to root's first child, which must not return a
    // child of another node.
    ZELXmlPosition ofOther = root.GetItf()->GetFirstChildPosition();
    EXPECT_EQ(children[0]->GetNextChild(ofOther), nullptr);
}

TEST(ZELLightXmlElement, NodesLiveAsLongAsAHandleOrTheirTree) {
    ZELLightXmlElement survivor;
    ZELLightXmlElementItf* kept = nullptr;
    {
        ZELLightXmlElement root = Named("root");
        ZELLightXmlElement child = Named("child");
        ZELLightXmlElement grandchild = Named("grandchild");
        ASSERT_TRUE(root.AddChild(child));
        ASSERT_TRUE(child.AddChild(grandchild));
        survivor = child;
        // A bare pointer that holds nothing. It stays usable after the block because the
        // grandchild's node is held by the child's, which survivor keeps.
        kept = grandchild.GetItf();
    }
    // The root went; the child it held is still held by survivor, and its own child with it.
    ASSERT_TRUE(survivor.IsValid());
    EXPECT_EQ(survivor.GetItf()->GetName(), "child");
    ASSERT_EQ(Children(survivor.GetItf()).size(), 1u);
    EXPECT_EQ(Children(survivor.GetItf())[0], kept);
    EXPECT_EQ(kept->GetName(), "grandchild");
    // Freed of its parent, it can join another tree.
    ZELLightXmlElement other = Named("other");
    // Succeeds only if the end of root cleared the child's parent link, as a child that still has
    // a parent is refused.
    EXPECT_TRUE(other.AddChild(survivor));
}

TEST(ZELLightXmlElement, ParsedTreesCanBeEditedAndOutliveTheirRoot) {
    ZELLightXmlElement child;
    {
        ZELLightXmlElement root = Parse("<root a=\"1\"><child b=\"2\">text</child><x/></root>");
        ZELLightXmlElementItf* first = Children(root.GetItf())[0];
        // Turns the bare pointer into a handle while root is alive; after the block the handle is
        // what keeps the node.
        child = ZELLightXmlElement(first);
        EXPECT_TRUE(root.AddAttribute("a", "replaced"));
        EXPECT_TRUE(root.AddAttribute("added", "3"));
        EXPECT_EQ(root.GetAttribute("a"), "replaced");
        // Replacing a keeps index 0, so the new attribute lands at index 1.
        EXPECT_EQ(root.GetItf()->GetAttributeName(1), "added");
        ZELLightXmlElement built = Named("built");
        EXPECT_TRUE(root.AddChild(built));
        // Two parsed children, child and x, plus the built one, which comes last.
        EXPECT_EQ(root.GetItf()->GetChildCount(), 3);
        EXPECT_EQ(Children(root.GetItf())[2]->GetName(), "built");
    }
    // The parsed text of the child is still there after its root went.
    EXPECT_EQ(child.GetItf()->GetValue(), "text");
    EXPECT_EQ(child.GetAttribute("b"), "2");
    EXPECT_TRUE(child.SetValue("new"));
    EXPECT_EQ(child.GetItf()->GetValue(), "new");
    // A copy of a parsed string owns its bytes.
    ZELUnicodeString copy = child.GetAttribute("b");
    // Drops the last handle to the parsed child, whose root is already gone, so the copy is read
    // after its source's node.
    child = ZELLightXmlElement();
    EXPECT_EQ(copy, "2");

    // A parsed root joins a built tree.
    ZELLightXmlElement parsed = Parse("<inner k=\"v\"/>");
    ZELLightXmlElement host = Named("host");
    EXPECT_TRUE(host.AddChild(parsed));
    // With this handle gone, host alone keeps the parsed node.
    parsed = ZELLightXmlElement();
    EXPECT_EQ(Children(host.GetItf())[0]->GetAttribute("k"), "v");
}

TEST(ZELLightXmlElement, DeepChainsAreBuiltAndReleasedWithoutRecursion) {
    // Deep enough that one stack frame per level could exhaust a usual thread stack, in the
    // release as well as in the search for an ancestor.
    constexpr int kDepth = 200000;
    {
        // From the top down: each new child is appended to the last one.
        ZELLightXmlElement root = Named("n");
        ZELLightXmlElement last = root;
        for (int i = 0; i < kDepth; ++i) {
            ZELLightXmlElement next = Named("n");
            ASSERT_TRUE(last.AddChild(next));
            // Moves the handle one level down; the node left behind stays held by the chain from
            // root.
            last = next;
        }
        // The root is 200000 levels above last, so refusing this cycle means finding it over the
        // whole depth.
        EXPECT_FALSE(last.AddChild(root));
    }
    {
        // From the bottom up: each new parent takes the chain so far.
        ZELLightXmlElement chain = Named("n");
        for (int i = 0; i < kDepth; ++i) {
            ZELLightXmlElement parent = Named("n");
            ASSERT_TRUE(parent.AddChild(chain));
            // Must follow AddChild: reassigning chain drops its hold on the old top, which by then
            // is held by its new parent.
            chain = parent;
        }
    }
}

// Copies the bytes out by length, as the stream and its buffer end with this function. Equal text
// then stands for equal trees.
std::string TextOf(const ZELLightXmlElement& root) {
    ZELLightXmlMemoryOutputStream out;
    EXPECT_EQ(ZELLightXmlWriter::Write(root.GetItf(), out, 1), 0);
    return std::string(out.GetBuffer(), out.GetLength());
}

// A count of 3 gives a root with three item children whose values are 0, 1 and 2, in that order.
// Each child handle ends with its pass of the loop, leaving the node to the root.
ZELLightXmlElement BuildNumbered(int count) {
    ZELLightXmlElement root = Named("root");
    for (int i = 0; i < count; ++i) {
        ZELLightXmlElement child = Named("item");
        child.SetValue(std::to_string(i).c_str());
        root.AddChild(child);
    }
    return root;
}

TEST(ZELLightXmlElement, TreesOutliveTheThreadThatMadeThemAndThreadsWorkApart) {
    // Built on a thread that has ended, released on this one.
    ZELLightXmlElement made;
    // The join comes before made is read, so the write on the other thread is complete and visible
    // here.
    std::thread([&made] { made = BuildNumbered(5000); }).join();
    const std::string expected = TextOf(BuildNumbered(5000));
    EXPECT_EQ(TextOf(made), expected);
    made = ZELLightXmlElement();

    // Trees of their own on several threads at once; each parsed tree goes to another thread.
    constexpr int kThreads = 4;
    std::vector<ZELLightXmlElement> parsed(kThreads);
    std::vector<std::string> texts(kThreads);
    // Four threads add to this counter, so it is atomic. The vectors need no lock: they keep their
    // size while the threads run, and each thread works on an element of its own.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &parsed, &expected, &mismatches] {
            for (int round = 0; round < 20; ++round) {
                ZELLightXmlElement root = BuildNumbered(5000);
                const std::string text = TextOf(root);
                // Each round replaces the tree in this slot, which releases the previous one; the
                // tree of the last round is left for the next set of threads.
                ZELLightXmlReader::ReadBuffer(text.data(), text.size(), parsed[t]);
                mismatches += text != expected ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // Joined threads can't be joined again, so they are removed before the vector is filled anew.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &parsed, &texts] {
            // Each thread takes its neighbour's slot: 0 takes 1, and 3 wraps round to 0. Every
            // slot therefore has one user, which reads the tree and then releases it.
            texts[t] = TextOf(parsed[(t + 1) % kThreads]);
            parsed[(t + 1) % kThreads] = ZELLightXmlElement();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(text, expected);
    }
}

// A read interface that is not one of ours.
class ForeignNode final : public ZELLightXmlElementItf {
public:
    ZELXmlPosition GetFirstChildPosition() const override { return 0; }
    ZELLightXmlElementItf* GetNextChild(ZELXmlPosition&) const override { return nullptr; }
    int GetChildCount() const override { return 0; }
    const ZELUnicodeString& GetName() const override { return name_; }
    const ZELUnicodeString& GetValue() const override { return name_; }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString&) const override { return name_; }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString&,
                                         const ZELUnicodeString& fallback) const override {
        return fallback;
    }
    bool HasAttribute(const ZELUnicodeString&) const override { return false; }
    int GetAttributeCount() const override { return 0; }
    const ZELUnicodeString& GetAttributeName(int) const override { return name_; }
    const ZELUnicodeString& GetAttributeValue(int) const override { return name_; }
    int GetLine() const override { return 0; }

private:
    // The getters return references, so the string is a member that lives as long as the node, not
    // a local.
    ZELUnicodeString name_{"foreign"};
};

TEST(ZELLightXmlElement, AHandleToAForeignInterfaceHasNoNode) {
    ForeignNode foreign;
    // The pointer is not null, yet the handle must come out invalid: editing needs a node of the
    // library's own, and this class offers just the read interface.
    ZELLightXmlElement handle(&foreign);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(handle.SetName("a"));
}

} // namespace
