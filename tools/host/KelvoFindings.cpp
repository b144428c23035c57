/*
 * Gathers the problems of checked documents under a cap, counts the elements read by reader row,
 * and renders both as text or JSON. Problems enter through NewProblem, which groups them into
 * sections; Add and AddProblems fold one set of findings into another, the first moving whole
 * sections, the second replaying single problems. Both reports take their total from Failed, which
 * adds kept and omitted problems. Nothing here locks, so two threads must not change the same
 * findings at once.
 */
#include "KelvoFindings.h"
#include "KelvoReaderTable.h"
#include "KelvoReportText.h"

#include <map>
#include <string_view>

void KelvoReadCounts::Count(std::size_t row) {
    // The table's size is asked for once, at the first count; row must be an index into that
    // table.
    if (byRow.empty()) {
        std::size_t rows = 0;
        KelvoReaderTable(rows);
        byRow.assign(rows, 0);
    }
    ++elements;
    ++byRow[row];
}

void KelvoReadCounts::Add(const KelvoReadCounts& other) {
    elements += other.elements;
    // Either side may still be empty, having counted nothing; the rows added here start at 0.
    if (byRow.size() < other.byRow.size()) {
        byRow.resize(other.byRow.size());
    }
    for (std::size_t row = 0; row < other.byRow.size(); ++row) {
        byRow[row] += other.byRow[row];
    }
}

// Sections are not merged, even when the last one here and the first one of other name the same
// document. other keeps its documents and counts, so it is to be added only once.
void KelvoFindings::Add(KelvoFindings& other) {
    documents += other.documents;
    counts.Add(other.counts);
    for (KelvoSection& section : other.sections) {
        sections.push_back(std::move(section));
    }
    other.sections.clear();
}

// With a cap of 3, 2 problems here and 3 kept plus 1 omitted in other, the first fills the last
// slot and the rest are counted: 3 kept, 3 omitted, and Failed gives 6.
void KelvoFindings::AddProblems(KelvoFindings& other, long maxProblems) {
    documents += other.documents;
    counts.Add(other.counts);
    for (KelvoSection& section : other.sections) {
        // The problems kept there come first; those past the cap were only counted, and would
        // have been here too, past the same cap.
        for (KelvoProblem& problem : section.problems) {
            if (KelvoProblem* added = NewProblem(section.document, maxProblems)) {
                *added = std::move(problem);
            }
        }
        // This relies on other having been gathered under a cap no lower than maxProblems. Under a
        // lower one there could still be room here, and NewProblem would append blank problems.
        for (long omitted = 0; omitted < section.omitted; ++omitted) {
            NewProblem(section.document, maxProblems);
        }
    }
    other.sections.clear();
}

long KelvoFindings::Failed() const {
    long failed = 0;
    for (const KelvoSection& section : sections) {
        failed += static_cast<long>(section.problems.size()) + section.omitted;
    }
    return failed;
}

KelvoProblem* KelvoFindings::NewProblem(const std::string& document, long maxProblems) {
    // Only the last section is compared, so a document's problems must come in one run; after
    // another document it would get a second section with a cap of its own.
    if (sections.empty() || sections.back().document != document) {
        sections.push_back({document, {}, 0});
    }
    KelvoSection& section = sections.back();
    // Compared as signed numbers, so a cap of 0 or below keeps nothing and only counts.
    if (static_cast<long>(section.problems.size()) >= maxProblems) {
        ++section.omitted;
        return nullptr;
    }
    section.problems.emplace_back();
    return &section.problems.back();
}

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

std::string KelvoTextReport(const KelvoFindings& findings) {
    std::string text;
    for (const KelvoSection& section : findings.sections) {
        for (const KelvoProblem& problem : section.problems) {
            text += section.document;
            if (problem.line > 0) {
                text += ":" + Number(problem.line);
            }
            if (problem.column > 0) {
                text += ":" + Number(problem.column);
            }
            text += ": ";
            if (!problem.path.empty()) {
                text += problem.path + ": ";
            }
            text += problem.message;
            if (!problem.code.empty()) {
                text += " (" + problem.code + ")";
            }
            text += "\n";
        }
        if (section.omitted > 0) {
            text += section.document + ": and " + Number(section.omitted) +
                    " more problems (--max-problems raises the cap)\n";
        }
    }
    text += Number(findings.documents) + " documents, " + Number(findings.counts.elements) +
            " elements read, " + Number(findings.Failed()) + " failed\n";
    return text;
}

std::string KelvoJsonReport(const std::string& archivePath, const KelvoFindings& findings) {
    std::string json = "{\"archive\": " + KelvoJsonString(archivePath) +
                       ", \"documents\": " + Number(findings.documents) +
                       ", \"elements\": " + Number(findings.counts.elements) +
                       ", \"failed\": " + Number(findings.Failed()) + ",\n \"read\": {";
    // The kinds read, by name.
    std::size_t rows = 0;
    const KelvoReaderRow* table = KelvoReaderTable(rows);
    // The map sorts by name, so the order of the report does not depend on that of the table. Its
    // keys are views, not copies, and need the table's strings to stay in place until the loop
    // below has written them.
    std::map<std::string_view, long> kinds;
    // When nothing was counted byRow is empty, and "read" comes out as an empty object.
    for (std::size_t row = 0; row < findings.counts.byRow.size() && row < rows; ++row) {
        if (findings.counts.byRow[row] > 0) {
            const ZELUnicodeString& key = *table[row].key;
            kinds[std::string_view(key.ConvertToChar(),
                                   static_cast<std::size_t>(key.GetLengthInByte()))] =
                findings.counts.byRow[row];
        }
    }
    const char* separator = "";
    for (const auto& [kind, count] : kinds) {
        json += separator + KelvoJsonString(std::string(kind)) + ": " + Number(count);
        separator = ", ";
    }
    json += "},\n \"problems\": [";
    separator = "";
    for (const KelvoSection& section : findings.sections) {
        for (const KelvoProblem& problem : section.problems) {
            // Unlike the text form, every field is present: line and column stay 0 when unknown,
            // path may be an empty string, and a missing code becomes null.
            json +=
                std::string(separator) + "\n  {\"document\": " + KelvoJsonString(section.document) +
                ", \"line\": " + Number(problem.line) + ", \"column\": " + Number(problem.column) +
                ", \"path\": " + KelvoJsonString(problem.path) +
                ", \"message\": " + KelvoJsonString(problem.message) +
                ", \"code\": " + (problem.code.empty() ? "null" : KelvoJsonString(problem.code)) +
                "}";
            separator = ",";
        }
    }
    json += "],\n \"omitted\": [";
    separator = "";
    // Listed apart from the problems, so that the entries in "problems" plus these counts add up
    // to "failed".
    for (const KelvoSection& section : findings.sections) {
        if (section.omitted > 0) {
            json += std::string(separator) + "{\"document\": " + KelvoJsonString(section.document) +
                    ", \"count\": " + Number(section.omitted) + "}";
            separator = ", ";
        }
    }
    return json + "]}\n";
}
