// Trees built by hand are made in an arena of the thread that builds them; the thread's part of
// it is given back when the thread ends. Threads that build trees and end, some handing their
// trees to another thread, must neither crash at their end nor spoil the trees that outlive them.

#include <ZELPlatform/ZELLightXmlElement.h>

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

} // namespace
