#ifndef KelvoEntryPipeline_h
#define KelvoEntryPipeline_h

// Entries of an archive being written, prepared and compressed on helper threads and stored in
// the order they were given, on the thread that gives them: the archive is byte for byte the
// same whatever the number of threads. At most twice as many entries as threads are in flight,
// and more only while those behind the next one to be stored hold less than 16 MiB in all (small
// entries that go on behind a large one being prepared or compressed), so that memory stays
// bounded whatever the archive's size.

#include <ZELPlatform/ZELSysZipCompressedEntry.h>
#include <ZELPlatform/ZELSysZipEntryCompressor.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class KelvoEntryPipeline {
public:
    // What is done to an entry's bytes before they are compressed, on whichever thread takes
    // the entry: returns false with a message in error when the entry cannot be had; a warning
    // set in warning is given back in the entry's order.
    using Prepare = std::function<bool(const std::string& name, std::string& bytes,
                                       std::string& warning, std::string& error)>;
    // Told each warning of Prepare, in the entries' order, on the thread that adds them.
    using Warn = std::function<void(const std::string& warning)>;

    // A pipeline into zip (open for writing, kept by the caller) compressing at level (0 to 9)
    // on threads threads (1: everything on the calling thread), every entry stamped with time
    // (as OpenFileInZip takes it). Helpers start with the first entry.
    KelvoEntryPipeline(ZELSysZipFile& zip, unsigned int threads, int level, unsigned long time,
                       Prepare prepare, Warn warn);
    // Stops the helpers; entries not yet stored are dropped.
    ~KelvoEntryPipeline();
    KelvoEntryPipeline(const KelvoEntryPipeline&) = delete;
    KelvoEntryPipeline& operator=(const KelvoEntryPipeline&) = delete;

    // Gives the entry called name with its bytes (taken), to be prepared, compressed and stored
    // after the entries given before it; stores those that are ready, and waits while the
    // pipeline is full. expected is what the entry holds once prepared when Prepare is still to
    // read its bytes, so that the memory in flight is counted before they are had. Returns false
    // once an entry could not be prepared or compressed ("NAME: reason" in error) or stored
    // ("writing NAME failed: reason"); nothing more is then stored.
    bool Add(const std::string& name, std::string bytes, std::string& error,
             std::size_t expected = 0);

    // Stores every entry still in flight; helpers end as soon as no entry is left for them to
    // take (an entry given afterwards starts them again). Returns false as Add does.
    bool Finish(std::string& error);

    // The result of the failure that ended the pipeline, for callers that branch on it:
    // E_OUTOFMEMORY when an entry could not have the memory it needed, E_FAIL for any other
    // failure (the zip file's own reason then says more when storing failed), S_OK while none.
    long FailureResult() const { return failureResult_; }

    // The name of the entry whose failure ended the pipeline; empty while none did.
    const std::string& FailedName() const { return failedName_; }

    // The most bytes that entries in flight held at once (before and after compression).
    std::size_t PeakBytes() const { return peakBytes_; }

private:
    struct Job {
        std::string name;
        std::string bytes;
        std::size_t given = 0; // what the entry is counted as holding until it is compressed
        ZELSysZipCompressedEntry entry;
        std::string warning;
        std::string error; // set when Prepare or CompressEntry failed
        long result = 0;   // then E_OUTOFMEMORY or E_FAIL
        bool done = false;
    };

    void Work(Job& job, ZELSysZipEntryCompressor& compressor);
    void Help();
    void JoinHelpers(); // wakes the helpers and waits until each has ended
    bool StoreReady(bool all, std::string& error);

    ZELSysZipFile& zip_;
    unsigned int threads_;
    int level_;
    unsigned long time_;
    Prepare prepare_;
    Warn warn_;
    ZELSysZipEntryCompressor compressor_; // the calling thread's, when it compresses
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable work_;          // a job to take, or stopping
    std::condition_variable done_;          // a job is done
    std::deque<std::unique_ptr<Job>> jobs_; // in order; the front is stored next
    std::size_t untaken_ = 0;               // jobs not yet taken by any thread
    std::size_t bytes_ = 0;                 // held by jobs in flight
    std::size_t peakBytes_ = 0;
    bool stopping_ = false;
    bool finishing_ = false; // every entry is given: helpers end when none is left to take
    bool failed_ = false;
    long failureResult_ = 0;
    std::string failedName_;
};

#endif
