// The pool that the check shares its documents out with: every item once, work ahead only
// before publication, a failure on any thread brought back to the owner.

#include "KelvoThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Marks the items it does, and how much work ahead it did; throws on item failAt.
class MarkingWorker : public KelvoThreadPool::Worker {
public:
    MarkingWorker(std::vector<std::atomic<int>>& done, std::size_t failAt = SIZE_MAX)
        : done_(done), failAt_(failAt), thread_(std::this_thread::get_id()) {}

    bool WorkAhead() override { return ++ahead_ < 3; }
    void Work(std::size_t index) override {
        if (index == failAt_) {
            throw std::out_of_range("item " + std::to_string(index));
        }
        ++done_[index];
        ++items_;
    }

    std::vector<std::atomic<int>>& done_;
    std::size_t failAt_;
    std::thread::id thread_;
    int ahead_ = 0;
    int items_ = 0;
};

TEST(KelvoThreadPool, DoesEveryItemOnceWhateverTheHelpers) {
    struct Case {
        std::size_t helpers;
        std::size_t items;
    };
    for (const Case& c :
         {Case{0, 5}, Case{1, 0}, Case{1, 1}, Case{3, 1000}, Case{8, 3}, Case{16, 10000}}) {
        SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.items));
        std::vector<std::atomic<int>> done(c.items);
        KelvoThreadPool pool;
        const std::size_t started = pool.Start(
            c.helpers, [&done](std::size_t) { return std::make_unique<MarkingWorker>(done); });
        EXPECT_EQ(started, c.helpers);
        pool.Publish(c.items);
        pool.Publish(c.items + 7); // only the first counts
        MarkingWorker own(done);
        pool.Finish(own);
        for (std::size_t index = 0; index < c.items; ++index) {
            ASSERT_EQ(done[index].load(), 1) << "item " << index;
        }
        // Each helper's worker is kept, made on its own thread, and did work ahead of the
        // items until it had none left.
        int items = own.items_;
        ASSERT_EQ(pool.Workers().size(), c.helpers);
        for (const auto& made : pool.Workers()) {
            ASSERT_NE(made, nullptr);
            const auto& worker = static_cast<const MarkingWorker&>(*made);
            EXPECT_NE(worker.thread_, std::this_thread::get_id());
            EXPECT_LE(worker.ahead_, 3);
            items += worker.items_;
        }
        EXPECT_EQ(static_cast<std::size_t>(items), c.items);
        EXPECT_EQ(own.ahead_, 0); // the owner never works ahead
    }
}

TEST(KelvoThreadPool, AHelperWithoutAWorkerLeavesItsShareToTheOthers) {
    std::vector<std::atomic<int>> done(200);
    KelvoThreadPool pool;
    pool.Start(4, [&done](std::size_t helper) -> std::unique_ptr<KelvoThreadPool::Worker> {
        if (helper % 2 == 0) {
            return nullptr;
        }
        return std::make_unique<MarkingWorker>(done);
    });
    pool.Publish(done.size());
    MarkingWorker own(done);
    pool.Finish(own);
    for (const auto& item : done) {
        ASSERT_EQ(item.load(), 1);
    }
    EXPECT_EQ(pool.Workers()[0], nullptr);
    EXPECT_NE(pool.Workers()[1], nullptr);
}

// A throwing worker, on a helper or on the owner, has its exception come back from Finish whatever
// its type: a helper thread never ends the program.
TEST(KelvoThreadPool, AFailureOnAnyThreadIsThrownByFinish) {
    // On a helper, while it works ahead; the items are published once it has thrown.
    class ThrowingAhead : public KelvoThreadPool::Worker {
    public:
        explicit ThrowingAhead(std::atomic<bool>& thrown) : thrown_(thrown) {}
        bool WorkAhead() override {
            thrown_ = true;
            throw std::out_of_range("ahead");
        }
        void Work(std::size_t) override {}
        std::atomic<bool>& thrown_;
    };
    {
        std::atomic<bool> thrown{false};
        std::vector<std::atomic<int>> done(5000);
        KelvoThreadPool pool;
        pool.Start(1, [&](std::size_t) { return std::make_unique<ThrowingAhead>(thrown); });
        while (!thrown) {
            std::this_thread::yield();
        }
        pool.Publish(done.size());
        MarkingWorker own(done);
        EXPECT_THROW(pool.Finish(own), std::out_of_range);
    }
    // On the owner, the only one with a worker: it meets item 0.
    {
        std::vector<std::atomic<int>> done(5000);
        KelvoThreadPool pool;
        pool.Start(3, [](std::size_t) { return std::unique_ptr<KelvoThreadPool::Worker>(); });
        pool.Publish(done.size());
        MarkingWorker own(done, 0);
        EXPECT_THROW(pool.Finish(own), std::out_of_range);
    }
    // The factory may throw too.
    KelvoThreadPool pool;
    pool.Start(
        2, [](std::size_t) -> std::unique_ptr<KelvoThreadPool::Worker> { throw std::bad_alloc(); });
    std::vector<std::atomic<int>> done(1);
    MarkingWorker own(done);
    pool.Publish(1);
    EXPECT_THROW(pool.Finish(own), std::bad_alloc);
}

// Finishing without publishing, or giving the pool up without finishing, ends every helper.
TEST(KelvoThreadPool, NeverLeavesAHelperWaiting) {
    std::vector<std::atomic<int>> done(1);
    {
        KelvoThreadPool pool;
        pool.Start(4, [&done](std::size_t) { return std::make_unique<MarkingWorker>(done); });
        MarkingWorker own(done);
        pool.Finish(own);
        EXPECT_EQ(done[0].load(), 0);
    }
    {
        KelvoThreadPool pool;
        pool.Start(4, [&done](std::size_t) { return std::make_unique<MarkingWorker>(done); });
    }
    {
        KelvoThreadPool pool;
        pool.Start(4, [&done](std::size_t) { return std::make_unique<MarkingWorker>(done); });
        pool.Publish(1);
    }
}

// The helpers of a pool below the owner's priority do every item as others do, each at a lower
// nice value than the owner's thread where a thread has one of its own, the owner's unchanged.
TEST(KelvoThreadPool, HelpersBelowTheOwnersPriorityDoTheWorkAndLeaveTheOwnerAsItWas) {
#if defined(__linux__)
    const auto niceOf = []() {
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
#else
    const auto niceOf = []() { return 0; };
#endif
    const int owner = niceOf();
    std::vector<std::atomic<int>> done(200);
    std::vector<int> helperNice(3, owner);
    KelvoThreadPool pool;
    pool.Start(
        3,
        [&](std::size_t helper) {
            helperNice[helper] = niceOf();
            return std::make_unique<MarkingWorker>(done);
        },
        KelvoThreadPool::Priority::Lower);
    pool.Publish(done.size());
    MarkingWorker own(done);
    pool.Finish(own);
    for (std::size_t index = 0; index < done.size(); ++index) {
        ASSERT_EQ(done[index].load(), 1) << "item " << index;
    }
    EXPECT_EQ(niceOf(), owner);
#if defined(__linux__)
    for (int nice : helperNice) {
        EXPECT_GT(nice, owner < 19 ? owner : 18);
    }
#endif
}

} // namespace
