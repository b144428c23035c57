// Trees built by hand are made in an arena of the thread that builds them; the thread's part of
// it is given back when the thread ends. Threads that build trees and end, some handing their
// trees to another thread, must neither crash at their end nor spoil the trees that outlive them.
// Large parsed trees and their texts take memory that each thread keeps for its next document:
// a tree parsed on one thread and released on another must leave both able to parse again.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A root holding count children named "c<i>" with the value "<tag>-<i>".
ZELLightXmlElement BuildTree(const std::string& tag, int count) {
    ZELLightXmlElement root;
    root.SetName("root");
    for (int i = 0; i < count; ++i) {
        ZELLightXmlElement child;
        child.SetName(("c" + std::to_string(i)).c_str());
        child.SetValue((tag + "-" + std::to_string(i)).c_str());
        root.AddChild(child);
    }
    return root;
}

// The values of the root's children, in order, joined with spaces.
std::string ChildValues(const ZELLightXmlElement& root) {
    std::string values;
    ZELLightXmlElementItf* itf = root.GetItf();
    if (itf == nullptr) {
        return "(no node)";
    }
    for (ZELXmlPosition position = itf->GetFirstChildPosition(); position != 0;) {
        const ZELLightXmlElementItf* child = itf->GetNextChild(position);
        if (child == nullptr) {
            return values + " (lost child)";
        }
        values += (values.empty() ? "" : " ") + std::string(child->GetValue().ConvertToChar());
    }
    return values;
}

std::string ExpectedValues(const std::string& tag, int count) {
    std::string values;
    for (int i = 0; i < count; ++i) {
        values += (i == 0 ? "" : " ") + tag + "-" + std::to_string(i);
    }
    return values;
}

TEST(ZELLightXmlThreadArena, ThreadsThatBuildTreesAndEndKeepTheTreesTheyHandOver) {
    // Enough nodes per thread to fill several blocks, so that a thread also ends with an arena
    // it moved on from.
    constexpr int kThreads = 8;
    constexpr int kChildren = 3000;
    for (int round = 0; round < 3; ++round) {
        std::vector<ZELLightXmlElement> handed(kThreads, ZELLightXmlElement(nullptr));
        std::vector<std::string> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &handed, &seen] {
                const std::string tag = "t" + std::to_string(t);
                // One tree goes with the thread, one outlives it.
                const ZELLightXmlElement gone = BuildTree(tag + "x", kChildren);
                seen[t] = ChildValues(gone);
                handed[t] = BuildTree(tag, kChildren);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int t = 0; t < kThreads; ++t) {
            const std::string tag = "t" + std::to_string(t);
            EXPECT_EQ(seen[t], ExpectedValues(tag + "x", kChildren)) << "thread " << t;
            EXPECT_EQ(ChildValues(handed[t]), ExpectedValues(tag, kChildren)) << "thread " << t;
        }
        // The trees handed over are extended here, in the main thread's own arena, and go last.
        ZELLightXmlElement extra;
        extra.SetName("extra");
        EXPECT_NE(handed[0].AddChild(extra), 0);
    }
}

// A thread that ends without building anything, and one that builds a single node, end cleanly.
TEST(ZELLightXmlThreadArena, ThreadsThatBuildLittleOrNothingEndCleanly) {
    std::thread([] {}).join();
    std::thread([] { ZELLightXmlElement lone; }).join();
    ZELLightXmlElement kept(nullptr);
    std::thread([&kept] { kept = BuildTree("lone", 1); }).join();
    EXPECT_EQ(ChildValues(kept), "lone-0");
}

// A document of count children as text, each child's value naming the tag and its index.
std::string DocumentText(const std::string& tag, int count) {
    std::string text = "<root>\n";
    for (int i = 0; i < count; ++i) {
        text += " <c" + std::to_string(i) + ">" + tag + "-" + std::to_string(i) + "</c" +
                std::to_string(i) + ">\n";
    }
    return text + "</root>\n";
}

TEST(ZELLightXmlThreadArena, LargeParsedTreesReleasedOnOtherThreadsLeaveEveryThreadParsing) {
    // Tens of thousands of children: several megabytes of text and of nodes, past the small
    // blocks of a small document.
    constexpr int kThreads = 4;
    constexpr int kChildren = 60000;
    std::vector<ZELLightXmlElement> parsed(kThreads, ZELLightXmlElement(nullptr));
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, round, &parsed, &seen] {
                // The tree this thread parsed in the last round is released by its neighbour.
                parsed[(t + 1) % kThreads] = ZELLightXmlElement(nullptr);
                const std::string tag = "t" + std::to_string(t) + "r" + std::to_string(round);
                const std::string text = DocumentText(tag, kChildren);
                ZELLightXmlElement root(nullptr);
                if (ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root) < 0) {
                    seen[t] = "(not parsed)";
                    return;
                }
                seen[t] = ChildValues(root);
                parsed[t] = root;
            });
            // One at a time, so that each releases a tree that another thread parsed.
            threads.back().join();
        }
        for (int t = 0; t < kThreads; ++t) {
            const std::string tag = "t" + std::to_string(t) + "r" + std::to_string(round);
            EXPECT_EQ(seen[t], ExpectedValues(tag, kChildren)) << "thread " << t;
        }
    }
    // The trees of the last round outlive their threads.
    EXPECT_EQ(ChildValues(parsed[2]), ExpectedValues("t2r2", kChildren));
}

} // namespace
