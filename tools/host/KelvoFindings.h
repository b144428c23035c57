#ifndef KelvoFindings_h
#define KelvoFindings_h

// What a check finds, and its reports: problems by document, how many elements each reader
// read, and the text and JSON forms of it all.

#include "KelvoReason.h"

#include <string>
#include <vector>

// One problem of a document.
struct KelvoProblem {
    int line = 0;   // 0 when the problem has no place
    int column = 0; // 0 unless the document is not well formed
    std::string path;
    std::string message;
    std::string code; // result code name, "" when the problem has none
    // Why a document could not be checked (it cannot be had, or is not well formed); None for
    // the problems of what a document holds.
    KelvoReason reason = KelvoReason::None;
};

// The problems of one document: the first ones up to the cap, and how many more there were.
struct KelvoSection {
    std::string document;
    std::vector<KelvoProblem> problems;
    long omitted = 0;
};

// How many elements were read back, in all and by row of the reader table. Each thread counts
// in counts of its own, added up at the end, so that no two threads write one cache line.
struct KelvoReadCounts {
    long elements = 0;
    std::vector<long> byRow; // empty until the first count; then one entry per reader row

    // Counts one element read by the reader of row.
    void Count(std::size_t row);
    // Adds other's counts to these.
    void Add(const KelvoReadCounts& other);
};

// What checking some of the documents found; the findings of the parts of a check are added up
// in the order of their documents.
struct KelvoFindings {
    int documents = 0;
    KelvoReadCounts counts;
    std::vector<KelvoSection> sections;

    // Moves other's documents, counts and sections to the end of these.
    void Add(KelvoFindings& other);
    // Adds other's documents and counts, and its problems as NewProblem would have added them
    // here one by one, in their order: a document's problems join its section when it is the
    // last one here, and maxProblems holds for the two together. For a part of one document
    // checked apart from the rest of it.
    void AddProblems(KelvoFindings& other, long maxProblems);
    // The number of problems, those omitted included.
    long Failed() const;
    // A new problem of document to fill in, or null when the document has maxProblems of them
    // (the problem is then only counted). The pointer is valid until the next call.
    KelvoProblem* NewProblem(const std::string& document, long maxProblems);
};

// The text report: one line a problem ("DOCUMENT:LINE:COLUMN: PATH: message (CODE)"), a line
// for each document's omitted problems, and the summary line.
std::string KelvoTextReport(const KelvoFindings& findings);

// The JSON report of findings for the archive at archivePath.
std::string KelvoJsonReport(const std::string& archivePath, const KelvoFindings& findings);

#endif
