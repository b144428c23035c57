#include "KelvoEntryPipeline.h"

#include <ZELPlatform/ZELResult.h>

#include <algorithm>
#include <new>

namespace {

// What the entries beyond the window may hold in all while a large entry holds up the order.
constexpr std::size_t SMALL_ENTRIES_BUDGET = 16u << 20;

} // namespace

KelvoEntryPipeline::KelvoEntryPipeline(ZELSysZipFile& zip, unsigned int threads, int level,
                                       unsigned long time, Prepare prepare, Warn warn)
    : zip_(zip), threads_(std::max(1u, threads)), level_(level), time_(time),
      prepare_(std::move(prepare)), warn_(std::move(warn)) {}

KelvoEntryPipeline::~KelvoEntryPipeline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    JoinHelpers();
}

void KelvoEntryPipeline::JoinHelpers() {
    work_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
    helpers_.clear();
}

void KelvoEntryPipeline::Work(Job& job, ZELSysZipEntryCompressor& compressor) {
    std::string error;
    std::string warning;
    long result = E_FAIL;
    bool ready = !prepare_ || prepare_(job.name, job.bytes, warning, error);
    if (ready && job.bytes.size() > job.given) {
        // Prepare read or wrote more than was counted: the entry is counted as it now is.
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += job.bytes.size() - job.given;
        peakBytes_ = std::max(peakBytes_, bytes_);
        job.given = job.bytes.size();
    }
    if (ready) {
        const long compressed =
            compressor.Compress(job.bytes.data(), job.bytes.size(), level_, job.entry);
        if (compressed < 0) {
            error = compressed == E_OUTOFMEMORY ? "out of memory" : "cannot be compressed";
            result = compressed == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
            ready = false;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    job.warning = std::move(warning);
    job.error = ready ? std::string() : (error.empty() ? "cannot be had" : error);
    job.result = ready ? S_OK : result;
    // The bytes are in the entry now; what is kept is what the entry holds.
    bytes_ -= job.given;
    bytes_ += job.entry.data.size();
    job.bytes = std::string();
    job.done = true;
}

void KelvoEntryPipeline::Help() {
    ZELSysZipEntryCompressor compressor; // reused for every entry this thread takes
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this]() { return stopping_ || finishing_ || untaken_ > 0; });
            // Once every entry is given, a helper with nothing left to take ends at once: its
            // end goes on beside the storing of the last entries instead of after it.
            if (stopping_ || untaken_ == 0) {
                return;
            }
            // Jobs are taken in the order given, so those not yet taken end the queue.
            job = jobs_[jobs_.size() - untaken_].get();
            --untaken_;
        }
        try {
            Work(*job, compressor);
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(mutex_);
            job->error = "out of memory";
            job->result = E_OUTOFMEMORY;
            job->done = true;
        }
        done_.notify_all();
    }
}

bool KelvoEntryPipeline::StoreReady(bool all, std::string& error) {
    const std::size_t window = 2 * static_cast<std::size_t>(threads_);
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (jobs_.empty()) {
                return true;
            }
            Job& front = *jobs_.front();
            if (!front.done) {
                // Wait only when the pipeline is full, or everything is to be stored. Small
                // entries may go on past the window while the front one, a large one, is
                // still being prepared or compressed, as long as those behind it hold little
                // memory in all: the other threads keep working instead of waiting for it.
                if (!all &&
                    (jobs_.size() < window || bytes_ - front.given < SMALL_ENTRIES_BUDGET)) {
                    return true;
                }
                done_.wait(lock, [&front]() { return front.done; });
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!job->warning.empty() && warn_) {
            warn_(job->warning);
        }
        if (!job->error.empty()) {
            failed_ = true;
            failureResult_ = job->result;
            failedName_ = job->name;
            error = job->name + ": " + job->error;
            return false;
        }
        ZELUnicodeString name(job->name.c_str());
        if (zip_.AddCompressedEntryInZip(&name, job->entry, time_) < 0) {
            failed_ = true;
            failureResult_ = E_FAIL;
            failedName_ = job->name;
            error = "writing " + job->name + " failed: " + zip_.GetLastErrorMessage();
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ -= job->entry.data.size();
    }
}

bool KelvoEntryPipeline::Add(const std::string& name, std::string bytes, std::string& error,
                             std::size_t expected) {
    if (failed_) {
        error = "an earlier entry failed";
        return false;
    }
    if (finishing_) {
        // Entries after Finish: the helpers, which may have ended, start again.
        JoinHelpers();
        finishing_ = false;
    }
    auto job = std::make_unique<Job>();
    job->name = name;
    job->bytes = std::move(bytes);
    job->given = std::max(job->bytes.size(), expected);
    if (threads_ == 1) {
        // No helper: the entry is done here, at once.
        bytes_ = job->given;
        peakBytes_ = std::max(peakBytes_, bytes_);
        Work(*job, compressor_);
        jobs_.push_back(std::move(job));
        return StoreReady(true, error);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += job->given;
        peakBytes_ = std::max(peakBytes_, bytes_);
        jobs_.push_back(std::move(job));
        ++untaken_;
        if (helpers_.empty()) {
            try {
                for (unsigned int started = 0; started < threads_; ++started) {
                    helpers_.emplace_back([this]() { Help(); });
                }
            } catch (const std::exception&) {
                // Fewer threads to be had: fewer compress.
            }
        }
    }
    work_.notify_one();
    if (helpers_.empty()) {
        // Not one thread could be started: the entry is done here.
        Job* last = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = jobs_.back().get();
            --untaken_;
        }
        Work(*last, compressor_);
    }
    return StoreReady(false, error);
}

bool KelvoEntryPipeline::Finish(std::string& error) {
    if (failed_) {
        error = "an earlier entry failed";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    work_.notify_all();
    return StoreReady(true, error);
}
