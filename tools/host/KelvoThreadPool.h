#ifndef KelvoThreadPool_h
#define KelvoThreadPool_h

// Work items shared out among helper threads and the thread that owns the pool. The items are
// published once, as a count; each thread takes a run of neighbouring indices in turn, runs that
// shrink as the items run out (so that the threads end together), because neighbouring items
// are neighbouring bytes of a file that a thread then reads in large pieces. Before they are
// published, the helpers may do work ahead of them (the check guesses at documents meanwhile).
// Hosts start threads; the libraries never do.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KelvoThreadPool {
public:
    // What one thread runs. Each helper's worker is made on that helper's thread, so that what
    // it allocates is that thread's own memory.
    class Worker {
    public:
        virtual ~Worker() = default;
        // Does a piece of work while the items are not yet published. Returns false when there
        // is nothing more to do ahead (it is then not called again).
        virtual bool WorkAhead() { return false; }
        // Does item index (below the published count).
        virtual void Work(std::size_t index) = 0;
        // Called on the helper's own thread once it takes no more items: frees what the worker
        // no longer needs there, where it was allocated and while the other threads still work,
        // rather than on the owner's thread at the end.
        virtual void Release() {}
    };
    // Makes the worker of the helper with that number (0 to the number started - 1); null when
    // the helper cannot work (it then leaves its share to the others).
    using WorkerFactory = std::function<std::unique_ptr<Worker>(std::size_t helper)>;

    KelvoThreadPool() = default;
    KelvoThreadPool(const KelvoThreadPool&) = delete;
    KelvoThreadPool& operator=(const KelvoThreadPool&) = delete;
    // Publishes nothing more if nothing was, stops the helpers after their current item and
    // waits for them.
    ~KelvoThreadPool();

    // How the helpers run beside the threads of the owner.
    enum class Priority {
        Same,
        // Below the owner's threads: a thread that the owner runs beside the pool, on the
        // critical path, keeps its core when the helpers and it are more than the cores.
        Lower
    };

    // Starts up to count helpers, fewer when the system gives no more threads, at priority.
    // Call once. Returns the number started.
    std::size_t Start(std::size_t count, WorkerFactory factory, Priority priority = Priority::Same);

    // Publishes items 0 to count - 1; only the first call counts.
    void Publish(std::size_t count);

    // The calling thread works as a helper does, with worker, while another thread publishes the
    // items: ahead of them until they are published, then on them until none is left. Finish
    // follows. What worker throws is kept for Finish.
    void WorkAlong(Worker& worker);

    // The calling thread takes items too, with worker, until none is left; then waits for the
    // helpers (publishing no items if none were). An exception thrown by any worker stops the
    // others from taking more items and is thrown again here (the first one, once every thread has
    // stopped).
    void Finish(Worker& worker);

    // The workers the helpers made, by helper number (null where none was made); valid after
    // Finish, until the pool is destroyed, so that what they counted can be added up.
    const std::vector<std::unique_ptr<Worker>>& Workers() const { return workers_; }

    // The most neighbouring items a thread takes at once.
    static constexpr std::size_t RUN_LIMIT = 32;
    // How many neighbouring items a thread takes at once when remaining are left to threads
    // threads: a share of what is left, from 1 to RUN_LIMIT (work shared out ahead of the items
    // goes the same way).
    static std::size_t RunLength(std::size_t remaining, std::size_t threads) noexcept;

private:
    // Lowers the calling thread's priority a little (nothing where the system cannot do it for
    // one thread): the pool's platform unit, KelvoThreadPoolPosix.cpp / KelvoThreadPoolWindows.cpp.
    static void LowerThisThreadsPriority() noexcept;

    void Help(std::size_t helper);
    // Works ahead until the items are published (or the pool failed), then takes items.
    void WorkAheadThenTakeItems(Worker& worker);
    void TakeItems(Worker& worker);
    void Fail(std::exception_ptr failure);
    void Join();

    WorkerFactory factory_;
    Priority priority_ = Priority::Same;
    std::vector<std::thread> helpers_;
    std::vector<std::unique_ptr<Worker>> workers_; // one slot per helper, each set by its own
    std::mutex mutex_;
    std::condition_variable published_; // signalled once, when the count is set
    std::atomic<bool> isPublished_{false};
    std::size_t total_ = 0; // set before isPublished_, read after it
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_; // the first exception, under mutex_
};

#endif
