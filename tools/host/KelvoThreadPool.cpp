/*
 * Runs numbered work items on helper threads and on the thread that calls Finish. Start launches
 * helpers, which work ahead and then wait until Publish sets the count; after that, threads claim
 * runs of indices from one shared counter. The first exception is kept, stops further items and is
 * rethrown by Finish after the join.
 */
#include "KelvoThreadPool.h"

KelvoThreadPool::~KelvoThreadPool() {
    // Set before Publish, so that helpers woken by it find the flag and leave TakeItems at once.
    failed_ = true; // the helpers take no further item
    Publish(0);
    Join();
}

std::size_t KelvoThreadPool::Start(std::size_t count, WorkerFactory factory, Priority priority) {
    factory_ = std::move(factory);
    priority_ = priority;
    try {
        // Every slot exists before any helper writes its own.
        workers_.resize(count);
        // The reserve keeps emplace_back from having to move the thread objects. If a thread
        // cannot be started, those already running stay in helpers_ and are joined later.
        helpers_.reserve(count);
        for (std::size_t started = 0; started < count; ++started) {
            helpers_.emplace_back([this, started]() { Help(started); });
        }
    } catch (const std::exception&) {
        // No more threads (or room for them) to be had: fewer do the work.
    }
    return helpers_.size();
}

void KelvoThreadPool::Publish(std::size_t count) {
    {
        // Taking the lock keeps the count from being set between a helper's test of the predicate
        // and its sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        if (isPublished_) {
            return;
        }
        total_ = count;
        isPublished_ = true;
    }
    published_.notify_all();
}

void KelvoThreadPool::Finish(Worker& worker) {
    Publish(0); // no helper waits for ever for items that never come
    try {
        TakeItems(worker);
    } catch (...) {
        Fail(std::current_exception());
    }
    Join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void KelvoThreadPool::WorkAlong(Worker& worker) {
    try {
        WorkAheadThenTakeItems(worker);
    } catch (...) {
        Fail(std::current_exception());
    }
}

void KelvoThreadPool::Help(std::size_t helper) {
    if (priority_ == Priority::Lower) {
        LowerThisThreadsPriority();
    }
    try {
        std::unique_ptr<Worker> made = factory_(helper);
        if (made == nullptr) {
            return;
        }
        workers_[helper] = std::move(made);
        Worker& worker = *workers_[helper];
        WorkAheadThenTakeItems(worker);
        worker.Release();
    } catch (...) {
        Fail(std::current_exception());
    }
}

void KelvoThreadPool::WorkAheadThenTakeItems(Worker& worker) {
    while (!isPublished_ && !failed_ && worker.WorkAhead()) {
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A failed pool waits here too, so Publish must always follow; Finish and the destructor
        // see to that.
        published_.wait(lock, [this]() { return isPublished_.load(); });
    }
    TakeItems(worker);
}

// With 4 threads, 1000 remaining give 62, cut to 32; 100 give 6; 10 give 0, raised to 1.
std::size_t KelvoThreadPool::RunLength(std::size_t remaining, std::size_t threads) noexcept {
    // A quarter of an even share: the last runs, of one item, leave little to wait for.
    const std::size_t share = remaining / (4 * (threads == 0 ? 1 : threads));
    return share < 1 ? 1 : share > RUN_LIMIT ? RUN_LIMIT : share;
}

void KelvoThreadPool::TakeItems(Worker& worker) {
    const std::size_t threads = helpers_.size() + 1;
    while (!failed_) {
        // Only an estimate for the run's length. The fetch_add makes the claim, so two threads
        // that saw the same value still get separate runs.
        const std::size_t seen = next_.load(std::memory_order_relaxed);
        const std::size_t length = RunLength(seen < total_ ? total_ - seen : 0, threads);
        const std::size_t first = next_.fetch_add(length);
        if (first >= total_) {
            return;
        }
        // Another thread may have advanced next_ since it was read, so the run can reach past
        // total_ and is cut there.
        const std::size_t end = first + length < total_ ? first + length : total_;
        for (std::size_t index = first; index < end && !failed_; ++index) {
            worker.Work(index);
        }
    }
}

void KelvoThreadPool::Fail(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) {
        failure_ = failure;
    }
    failed_ = true;
}

void KelvoThreadPool::Join() {
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) {
            helper.join();
        }
    }
}
