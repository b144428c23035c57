#ifndef KelvoCheck_h
#define KelvoCheck_h

// The check of an archive that `kelvo check` runs, for the command and for hosts that want its
// report without running the tool (the Python module).

#include "KelvoArchiveReader.h"

#include <string>

// How a check runs and what its report holds.
struct KelvoCheckOptions {
    // Problems reported per document; the rest are counted ("and N more"), so that the report
    // of a hostile document stays small.
    long maxProblemsPerDocument = 100;
    // Threads that check the representation documents and extensions, each with its own zip
    // file object and trees (the calling thread among them); when more than one, the main
    // document is checked meanwhile on a thread of its own, which ends once it is done. The
    // report is the same whatever their number.
    unsigned int threads = 1;
    bool json = false;     // the JSON report instead of text
    bool progress = false; // "checking document I of N" on standard error meanwhile
    // Entries larger than this are refused (KelvoCheckArchive; an open archive keeps its own).
    unsigned long long maxEntrySize = KELVO_DEFAULT_MAX_ENTRY_SIZE;
};

// Checks the archive at path (UTF-8) as `kelvo check` does and gives its report, text or JSON as
// options say, in report. The helper threads start at once and open the archive over this
// thread's reader, sharing the directory that it reads. Returns 0 when nothing failed, 1 when
// problems were found, 2 when the archive cannot be read or memory runs out (error then says why,
// and report is empty). Nothing is thrown: what a helper thread throws ends the check with
// status 2.
int KelvoCheckArchive(const std::string& path, const KelvoCheckOptions& options,
                      std::string& report, std::string& error);

// Checks an archive that is already open, as KelvoCheckArchive does, with the archive's own
// limit on entry sizes; the archive's path names it in the report. Returns as KelvoCheckArchive.
int KelvoCheckOpenArchive(KelvoArchiveReader& archive, const KelvoCheckOptions& options,
                          std::string& report, std::string& error);

// Checks the archive at path exactly as `kelvo check --json` does and gives the JSON text that
// command prints in json. Returns 0 when nothing failed, 1 when problems were found, 2 when the
// archive cannot be read (error then says why, and json is empty).
int KelvoCheckArchiveJson(const std::string& path, std::string& json, std::string& error);

#endif
