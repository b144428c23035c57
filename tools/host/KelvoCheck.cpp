// The check of an archive: opens the manifest and every document it reaches, parses each, and
// reads every element the library has a reader for back through that reader, chosen from the
// reader table by the element's xsi:type or, failing that, its name. On one thread everything
// is checked on the calling thread; on more, the main document is checked on a thread of its
// own while the calling thread and the helpers share the others.

#include "KelvoCheck.h"
#include "KelvoArchiveReader.h"
#include "KelvoDocumentChecker.h"
#include "KelvoFindings.h"
#include "KelvoThreadPool.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// What KelvoCheckArchive returns.
enum CheckStatus { CHECK_CLEAN = 0, CHECK_PROBLEMS = 1, CHECK_UNREADABLE = 2 };

// "kelvo: checking document I of N" on a terminal, at most ten times a second, from whichever
// thread finished a document.
class Progress {
public:
    // Of total documents, done already checked.
    Progress(bool shown, std::size_t total, std::size_t done)
        : shown_(shown && total > done + 1), total_(total), done_(done) {}

    void Done() {
        if (!shown_) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (done_ == total_) {
            std::fprintf(stderr, "\r\033[K");
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::fprintf(stderr, "\rkelvo: checking document %zu of %zu", done_ + 1, total_);
        std::fflush(stderr);
    }

private:
    bool shown_;
    std::size_t total_;
    std::size_t done_;
    std::chrono::steady_clock::time_point last_{};
    std::mutex mutex_;
};

// The documents after the main one: each representation file, then each extension, checked by
// up to options.threads threads that take them in turn; the findings of each are kept apart and
// added up in document order, so the report does not depend on the threads.
//
// Only the main document names the others, and it can be most of an archive's bytes. So the
// helper threads start as soon as the manifest has named it: each opens the archive for itself
// over this thread's reader (sharing its directory, read once), then, until the main document has
// been read, checks the archive's representation files in the order of the archive on the guess
// that the main document names them. A document so checked counts when the main document names it
// and it was found without a problem; any other is checked again under the name the main document
// gives it, so the report is the same as if nothing had been guessed. The main document's own
// elements are read while the helpers check the rest.
class DocumentPool {
public:
    // A pool for the archive that archive (this thread's) opens or has opened.
    DocumentPool(KelvoArchiveReader& archive, const KelvoCheckOptions& options)
        : archive_(archive), options_(options) {}
    DocumentPool(const DocumentPool&) = delete;
    DocumentPool& operator=(const DocumentPool&) = delete;
    // No helper waits for ever for an archive that this thread no longer opens.
    ~DocumentPool() { Opened(false); }

    bool Started() const { return started_; }

    // Says whether this thread's archive is open: the helpers wait for it, then each opens the
    // archive over it, sharing its directory and entry list. The first call counts.
    void Opened(bool open) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (opening_ != Opening::Pending) {
                return;
            }
            opening_ = open ? Opening::Open : Opening::Failed;
        }
        opened_.notify_all();
    }

    // Starts up to count helper threads (fewer when no more can be had), each of which opens
    // the archive for itself once Opened says that this thread's is open, and guesses at the
    // representation files other than the main document until Publish. mainDocument names the
    // main document; when it is null (this thread has not read the manifest yet), each helper
    // finds it in the manifest, and the first to do so makes the guesses.
    void Start(std::size_t count, const std::string* mainDocument) {
        started_ = true;
        if (count == 0) {
            return;
        }
        if (mainDocument != nullptr) {
            std::call_once(guessesMade_, [&]() { MakeGuesses(archive_, *mainDocument); });
        }
        // The main document's thread, whose work is the longest, comes first where the threads
        // are more than the cores.
        pool_.Start(
            count, [this](std::size_t) { return MakeHelper(); }, KelvoThreadPool::Priority::Lower);
    }

    // Makes the guesses at the documents that mainDocument names, unless a helper has made them
    // or is making them (this thread then waits for them), so that this thread can take guesses
    // too.
    void MakeGuessesFor(const std::string& mainDocument) {
        std::call_once(guessesMade_, [&]() { MakeGuesses(archive_, mainDocument); });
    }

    // Hands out the documents to check; the first call counts.
    void Publish(std::vector<std::string> files,
                 std::vector<std::pair<std::string, std::string>> extensions) {
        if (published_) {
            return;
        }
        published_ = true;
        files_ = std::move(files);
        extensions_ = std::move(extensions);
        const std::size_t total = files_.size() + extensions_.size();
        parts_.resize(total);
        // The manifest and the main document are checked by now: the count is of every
        // document, as the summary's is.
        progress_.emplace(options_.progress, total + 2, 2);
        pool_.Publish(total);
    }

    // This thread takes documents too, on the archive it has open, until none is left; then
    // the findings of every document, and what every thread counted, go into findings in
    // document order. When another thread reads the main document and publishes what it names,
    // this one guesses meanwhile as the helpers do; otherwise nothing more is published. What
    // a thread threw (running out of memory) is thrown again here.
    void Finish(KelvoFindings& findings, bool publishedElsewhere) {
        Checker own(*this, archive_);
        if (publishedElsewhere) {
            pool_.WorkAlong(own);
        } else {
            Publish({}, {});
        }
        pool_.Finish(own);
        for (KelvoFindings& part : parts_) {
            findings.Add(part);
        }
        findings.counts.Add(own.Counts());
        for (const auto& worker : pool_.Workers()) {
            if (worker != nullptr) {
                findings.counts.Add(static_cast<const Checker&>(*worker).Counts());
            }
        }
    }

private:
    // The guesses from first to end that one thread took to check, neighbours in the archive.
    struct GuessRun {
        std::size_t next = 0;
        std::size_t end = 0;
    };

    // A representation file checked before the main document has named it. Each on its own
    // cache lines: the thread that checks it counts its elements in it.
    struct alignas(64) Guess {
        enum State { Untaken, Checking, Checked, Claimed };
        std::string entry;
        std::atomic<int> state{Untaken};
        KelvoFindings findings;
        bool clean = false; // set with Checked: found without a problem
    };

    // One thread's worker: a document checker over that thread's open archive.
    class Checker : public KelvoThreadPool::Worker {
    public:
        Checker(DocumentPool& pool, std::unique_ptr<KelvoArchiveReader> own)
            : pool_(pool), own_(std::move(own)), archive_(own_.get()),
              checker_(std::make_unique<KelvoDocumentChecker>(
                  *own_, pool.options_.maxProblemsPerDocument)) {}
        Checker(DocumentPool& pool, KelvoArchiveReader& archive)
            : pool_(pool), archive_(&archive), checker_(std::make_unique<KelvoDocumentChecker>(
                                                   archive, pool.options_.maxProblemsPerDocument)) {
        }

        bool WorkAhead() override { return pool_.CheckGuess(*checker_, guesses_); }
        void Work(std::size_t index) override { pool_.CheckDocument(*checker_, *archive_, index); }
        // The helper's archive and checker go on its own thread; what it counted stays.
        void Release() override {
            counts_ = checker_->OwnCounts();
            checker_.reset();
            archive_ = nullptr;
            own_.reset();
        }
        const KelvoReadCounts& Counts() const {
            return checker_ != nullptr ? checker_->OwnCounts() : counts_;
        }

    private:
        DocumentPool& pool_;
        std::unique_ptr<KelvoArchiveReader> own_; // null for the archive of the calling thread
        KelvoArchiveReader* archive_;             // the thread's: own_ or the calling thread's
        std::unique_ptr<KelvoDocumentChecker> checker_; // null once released
        KelvoReadCounts counts_;                        // the checker's, once released
        GuessRun guesses_;                              // the guesses this thread took last
    };

    // A helper's worker, made on its thread once this thread's archive is open: over an archive
    // of its own opened over this thread's; null when it cannot have one (it then leaves its
    // share to the others). The first helper to find the main document makes the guesses.
    std::unique_ptr<KelvoThreadPool::Worker> MakeHelper() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [this]() { return opening_ != Opening::Pending; });
            if (opening_ == Opening::Failed) {
                return nullptr;
            }
        }
        auto own = std::make_unique<KelvoArchiveReader>();
        std::string error;
        if (!own->OpenSharing(archive_, error)) {
            return nullptr;
        }
        std::string main;
        if (!guessesReady_ && own->FindMainDocument(main, error)) {
            std::call_once(guessesMade_, [&]() { MakeGuesses(*own, main); });
        }
        return std::make_unique<Checker>(*this, std::move(own));
    }

    // The guesses: the representation files of archive, in its order, that are not
    // mainDocument and that read back under their own name (the guess is checked under it);
    // only the first entry of a name, the one that is read. Every reader of the archive numbers
    // its entries alike, so a guess is found by the number of its entry.
    void MakeGuesses(const KelvoArchiveReader& archive, const std::string& mainDocument) {
        const std::string extension = REP_FILE_EXTENSION_S.ConvertToChar();
        const unsigned int count = archive.EntryCount();
        std::vector<unsigned int> entries;
        entries.reserve(count);
        for (unsigned int index = 0; index < count; ++index) {
            const ZELUnicodeString& name = archive.EntryName(index);
            const std::string_view entry(name.ConvertToChar(),
                                         static_cast<std::size_t>(name.GetLengthInByte()));
            unsigned int first = index;
            if (entry.size() > extension.size() &&
                entry.compare(entry.size() - extension.size(), extension.size(), extension) == 0 &&
                entry != mainDocument && archive.FindEntry(name, first) && first == index &&
                // Only a name with a colon or a '#' can name another entry by the rule.
                (entry.find_first_of(":#") == std::string_view::npos ||
                 ZELLightXmlInputKelvoArchive::EntryNameOf(name) == name)) {
                entries.push_back(index);
            }
        }
        guesses_ = std::make_unique<Guess[]>(entries.size());
        guessCount_ = entries.size();
        guessOf_.assign(count, nullptr);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            guesses_[index].entry = archive.EntryName(entries[index]).ConvertToChar();
            guessOf_[entries[index]] = &guesses_[index];
        }
        guessesReady_ = true; // the guesses stay as they are from here on
    }

    // Checks the next guess of run, taking a new run of neighbours when it is done. Returns
    // false when there is none left.
    bool CheckGuess(KelvoDocumentChecker& checker, GuessRun& run) {
        if (!guessesReady_) {
            return false;
        }
        for (;;) {
            if (run.next == run.end) {
                const std::size_t seen = nextGuess_.load(std::memory_order_relaxed);
                const std::size_t length = KelvoThreadPool::RunLength(
                    seen < guessCount_ ? guessCount_ - seen : 0, options_.threads);
                run.next = nextGuess_.fetch_add(length);
                run.end = std::min(run.next + length, guessCount_);
                if (run.next >= guessCount_) {
                    run.next = run.end = 0;
                    return false;
                }
            }
            const std::size_t index = run.next++;
            Guess& guess = guesses_[index];
            int untaken = Guess::Untaken;
            if (!guess.state.compare_exchange_strong(untaken, Guess::Checking)) {
                continue;
            }
            // Checked whatever happens, so that no thread waits for it in vain.
            bool clean = false;
            try {
                checker.CountInto(&guess.findings.counts);
                checker.CheckRepresentation(guess.entry, guess.findings);
                checker.CountInto(nullptr);
                clean = guess.findings.sections.empty();
            } catch (...) {
                checker.CountInto(nullptr);
                MarkChecked(guess, false);
                throw;
            }
            MarkChecked(guess, clean);
            return true;
        }
    }

    // The lock is taken only when a thread waits for a guess: most are checked long before the
    // main document names them, and a lock taken per guess by every thread is contended.
    void MarkChecked(Guess& guess, bool clean) {
        guess.clean = clean;
        guess.state = Guess::Checked; // after clean: a thread that sees Checked sees clean
        if (waiting_ != 0) {
            // A waiter has either seen Checked already or is in wait, having let the lock go.
            { std::lock_guard<std::mutex> lock(mutex_); }
            checked_.notify_all();
        }
    }

    // The findings of file when a guess found its entry without a problem: copied into part.
    // Waits for a guess still being checked; makes sure that none starts when there is none.
    bool TakeGuess(const KelvoArchiveReader& archive, const std::string& file,
                   KelvoFindings& part) {
        if (!guessesReady_ || guessCount_ == 0) {
            return false;
        }
        unsigned int entry = 0;
        if (!archive.FindEntry(
                ZELLightXmlInputKelvoArchive::EntryNameOf(ZELUnicodeString(file.c_str())), entry) ||
            entry >= guessOf_.size() || guessOf_[entry] == nullptr) {
            return false;
        }
        Guess& guess = *guessOf_[entry];
        int untaken = Guess::Untaken;
        if (guess.state.compare_exchange_strong(untaken, Guess::Claimed) ||
            untaken == Guess::Claimed) {
            return false;
        }
        if (guess.state != Guess::Checked) {
            ++waiting_; // before the state is looked at again, so that MarkChecked sees it
            {
                std::unique_lock<std::mutex> lock(mutex_);
                checked_.wait(lock, [&guess]() { return guess.state == Guess::Checked; });
            }
            --waiting_;
        }
        if (!guess.clean) {
            return false;
        }
        part = guess.findings;
        return true;
    }

    // Checks published document index into its part, unless a guess already did.
    // The checker reads archive, in which guesses are looked up.
    void CheckDocument(KelvoDocumentChecker& checker, const KelvoArchiveReader& archive,
                       std::size_t index) {
        if (index < files_.size()) {
            if (!TakeGuess(archive, files_[index], parts_[index])) {
                checker.CheckRepresentation(files_[index], parts_[index]);
            }
        } else {
            const auto& [name, file] = extensions_[index - files_.size()];
            checker.CheckExtension(name, file, parts_[index]);
        }
        progress_->Done();
    }

    KelvoArchiveReader& archive_; // the calling thread's
    const KelvoCheckOptions& options_;
    bool started_ = false;
    bool published_ = false; // the members below are set once, before any helper reads them
    std::vector<std::string> files_;
    std::vector<std::pair<std::string, std::string>> extensions_;
    std::vector<KelvoFindings> parts_;
    std::optional<Progress> progress_;
    std::unique_ptr<Guess[]> guesses_;
    std::size_t guessCount_ = 0;
    std::vector<Guess*> guessOf_; // by entry number (null: no guess); set once, as guesses_
    std::once_flag guessesMade_;
    std::atomic<bool> guessesReady_{false}; // guesses_, guessCount_ and guessOf_ are made
    std::atomic<std::size_t> nextGuess_{0};
    enum class Opening { Pending, Open, Failed };
    Opening opening_ = Opening::Pending; // under mutex_
    std::condition_variable opened_;     // opening_ is no longer Pending
    std::mutex mutex_;
    std::condition_variable checked_; // a guess became Checked
    std::atomic<int> waiting_{0};     // threads waiting for a guess being checked
    KelvoThreadPool pool_;            // last: its helpers stop before the members above go
};

// The walk of the main document's elements, on a thread of its own from construction to Finish
// (on the constructing thread, in Finish, when no thread can be had). Joined when it goes, so
// that nothing it reads goes first.
class SideWalk {
public:
    SideWalk(KelvoDocumentChecker& walker, const KelvoDocumentChecker::MainDocument& main,
             KelvoFindings& walked)
        : walker_(walker), main_(main), walked_(walked) {
        try {
            thread_ = std::thread([this]() { Run(); });
        } catch (const std::system_error&) {
        }
    }
    SideWalk(const SideWalk&) = delete;
    SideWalk& operator=(const SideWalk&) = delete;
    ~SideWalk() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Waits for the walk (or walks here); what it threw is thrown again here.
    void Finish() {
        if (thread_.joinable()) {
            thread_.join();
        } else {
            Run();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    void Run() {
        try {
            walker_.WalkMain(main_, walked_);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    KelvoDocumentChecker& walker_;
    const KelvoDocumentChecker::MainDocument& main_;
    KelvoFindings& walked_;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The main document on a thread of its own, with a reader and checker of that thread's, while
// this thread checks the other documents: read, then the documents it names published to the
// pool (its elements read back meanwhile on one more thread), then its links checked, all into
// findings of its own (added after the manifest's, as if checked on this thread), then the
// document let go, and the thread ends. The main document's memory, tens of MiB for a large
// archive, is a thread's to keep for the trees to come until it ends: on this thread it would be
// given back to the system at the end of the check, every other thread done.
class MainSide {
public:
    MainSide(DocumentPool& pool, long maxProblems) : pool_(pool), maxProblems_(maxProblems) {}
    MainSide(const MainSide&) = delete;
    MainSide& operator=(const MainSide&) = delete;
    ~MainSide() { Join(); }

    // Reads document on the side thread, over a reader of archive's. Returns false when no
    // reader or thread can be had (document is then kept, and nothing started).
    bool Start(KelvoArchiveReader& archive,
               std::unique_ptr<KelvoDocumentChecker::MainDocument>& document) {
        std::string error;
        if (!archive_.OpenSharing(archive, error)) {
            return false;
        }
        KelvoDocumentChecker::MainDocument& main = *document;
        try {
            thread_ = std::thread([this, &main]() { Run(main); });
        } catch (const std::system_error&) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            document_ = std::move(document); // the side thread lets it go
        }
        started_.notify_all();
        return true;
    }

    // Waits for the side thread; its findings go into findings. What the thread threw is
    // thrown again here.
    void Finish(KelvoFindings& findings) {
        Join();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        findings.AddProblems(findings_, maxProblems_);
    }

private:
    void Run(KelvoDocumentChecker::MainDocument& main) {
        try {
            KelvoDocumentChecker checker(archive_, maxProblems_);
            std::vector<std::string> files;
            std::vector<std::pair<std::string, std::string>> extensions;
            if (checker.ParseMain(main, findings_)) {
                // The elements are read back on a thread of their own while this one reads
                // the structure; the links, whose problems follow the elements', come after.
                KelvoDocumentChecker walker(archive_, maxProblems_); // reads no archive
                KelvoFindings walked;
                SideWalk walk(walker, main, walked);
                checker.ReadMainStructure(main, files, extensions);
                pool_.Publish(std::move(files), std::move(extensions));
                walk.Finish();
                findings_.AddProblems(walked, maxProblems_);
                findings_.counts.Add(walker.OwnCounts());
                checker.CheckMainLinks(main);
            }
            findings_.counts.Add(checker.OwnCounts());
        } catch (...) {
            failure_ = std::current_exception();
        }
        pool_.Publish({}, {}); // no thread waits in vain, whatever happened
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this]() { return document_ != nullptr; });
        document_.reset(); // on this thread, whose memory goes when it ends
    }

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    DocumentPool& pool_;
    const long maxProblems_;
    KelvoArchiveReader archive_; // the side thread's
    KelvoFindings findings_;     // the main document's
    std::unique_ptr<KelvoDocumentChecker::MainDocument> document_;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable started_; // document_ is set
    std::thread thread_;
};

// The check of an archive that is open: the main document on a thread of its own (on this one
// when the check has one thread), the rest shared with the pool's helpers (started here unless
// they were started before the archive was opened) and this thread.
int CheckOpenArchive(KelvoArchiveReader& archive, DocumentPool& pool,
                     const KelvoCheckOptions& options, std::string& report) {
    const long maxProblems = options.maxProblemsPerDocument;
    KelvoFindings findings;
    KelvoDocumentChecker checker(archive, maxProblems);
    checker.CheckDuplicateNames(findings);
    MainSide side(pool, maxProblems); // joined after the pool's work
    bool aside = false;
    {
        auto owned = std::make_unique<KelvoDocumentChecker::MainDocument>();
        KelvoDocumentChecker::MainDocument& main = *owned;
        if (checker.FindMain(findings, main)) {
            if (!pool.Started()) {
                // Every entry but the manifest and the main document may be a document to
                // check, and this thread checks one share of them: no helper is started that
                // could have nothing to do.
                const unsigned int entries = archive.EntryCount();
                pool.Start(
                    std::min<std::size_t>(options.threads - 1, entries > 3 ? entries - 3 : 0),
                    &main.name);
            }
            // One thread checks the whole of a check on one thread. The side thread lets the
            // main document go when it is done with it, which may be at once.
            const std::string mainName = main.name;
            aside = options.threads > 1 && side.Start(archive, owned);
            if (aside) {
                pool.MakeGuessesFor(mainName); // this thread guesses while the side reads
            }
            std::vector<std::string> files;
            std::vector<std::pair<std::string, std::string>> extensions;
            if (!aside && checker.ReadMain(main, findings, files, extensions)) {
                pool.Publish(std::move(files), std::move(extensions));
                checker.InspectMain(main);
            }
        }
    }
    KelvoFindings rest; // the documents after the main one
    pool.Finish(rest, aside);
    side.Finish(findings);
    findings.Add(rest);
    findings.counts.Add(checker.OwnCounts());
    report = options.json ? KelvoJsonReport(archive.Path(), findings) : KelvoTextReport(findings);
    return findings.Failed() == 0 ? CHECK_CLEAN : CHECK_PROBLEMS;
}

// Nothing may leave the check as an exception: running out of memory is a reason the archive
// cannot be checked. archive is opened here when it is not open yet; helpers may then start
// before, so that they read the archive's directory while this thread does.
int CheckGuarded(KelvoArchiveReader& archive, const std::string& path, bool open,
                 const KelvoCheckOptions& options, std::string& report, std::string& error) {
    try {
        DocumentPool pool(archive, options);
        if (!open) {
            if (options.threads > 1) {
                pool.Start(options.threads - 1, nullptr);
            }
            const bool opened = archive.Open(path, error);
            pool.Opened(opened);
            if (!opened) {
                return CHECK_UNREADABLE;
            }
        }
        pool.Opened(true);
        return CheckOpenArchive(archive, pool, options, report);
    } catch (const std::bad_alloc&) {
        report.clear();
        error = path + ": out of memory";
    } catch (const std::exception& failure) {
        report.clear();
        error = path + ": the check failed: " + failure.what();
    }
    return CHECK_UNREADABLE;
}

} // namespace

int KelvoCheckArchive(const std::string& path, const KelvoCheckOptions& options,
                      std::string& report, std::string& error) {
    report.clear();
    KelvoArchiveReader archive;
    archive.SetMaxEntrySize(options.maxEntrySize);
    return CheckGuarded(archive, path, false, options, report, error);
}

int KelvoCheckOpenArchive(KelvoArchiveReader& archive, const KelvoCheckOptions& options,
                          std::string& report, std::string& error) {
    report.clear();
    return CheckGuarded(archive, archive.Path(), true, options, report, error);
}

int KelvoCheckArchiveJson(const std::string& path, std::string& json, std::string& error) {
    KelvoCheckOptions options;
    options.json = true;
    return KelvoCheckArchive(path, options, json, error);
}
