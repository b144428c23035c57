#ifndef KelvoDocumentChecker_h
#define KelvoDocumentChecker_h

// One thread's part of a check: parses documents of its own open archive and reads their
// elements back through the readers of the reader table, adding what it finds to the findings
// it is given. A checker is used by one thread at a time.

#include "KelvoArchiveReader.h"
#include "KelvoFindings.h"
#include "KelvoNamespaceCheck.h"
#include "KelvoStructure.h"

#include <ZELPlatform/ZELLightXmlElement.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KelvoElementWalk;
struct KelvoReadContext;

class KelvoDocumentChecker {
public:
    // A checker of documents of archive (which it does not own), reporting at most maxProblems
    // problems per document.
    KelvoDocumentChecker(KelvoArchiveReader& archive, long maxProblems);
    KelvoDocumentChecker(const KelvoDocumentChecker&) = delete;
    KelvoDocumentChecker& operator=(const KelvoDocumentChecker&) = delete;

    // Where the elements read are counted from now on: counts, or the checker's own counts when
    // null. The counts must outlive their use.
    void CountInto(KelvoReadCounts* counts) { counts_ = counts != nullptr ? counts : &own_; }
    // The checker's own counts: what it read while counting into no other.
    const KelvoReadCounts& OwnCounts() const { return own_; }

    // Adds a problem for each disagreement of the archive's records that it is read in spite of,
    // and for each entry name that more than one entry has: tools disagree on what they read.
    void CheckDuplicateNames(KelvoFindings& findings);

    // The main document as ReadMain leaves it for InspectMain.
    struct MainDocument {
        std::string name;
        ZELLightXmlElement root;
        KelvoStructure structure;
    };

    // Parses the manifest into findings and names the main document. Returns false when it
    // cannot (its problem reported).
    bool FindMain(KelvoFindings& findings, MainDocument& main);

    // Parses the main document that FindMain named into findings (those FindMain was given, or
    // others that are added after them with KelvoFindings::AddProblems), and gives the
    // representation files and the (name, file) of the extensions that it names. Returns false
    // when the main document cannot be had (its problem reported). ParseMain, then
    // ReadMainStructure.
    bool ReadMain(MainDocument& main, KelvoFindings& findings, std::vector<std::string>& files,
                  std::vector<std::pair<std::string, std::string>>& extensions);
    // Parses the main document that FindMain named into findings, as ReadMain does. Returns false
    // when it cannot be had (its problem reported).
    bool ParseMain(MainDocument& main, KelvoFindings& findings);
    // Reads the product structure of the main document that ParseMain parsed, and gives the
    // representation files and the (name, file) of the extensions that it names. Only reads the
    // tree: another checker may walk it meanwhile.
    void ReadMainStructure(MainDocument& main, std::vector<std::string>& files,
                           std::vector<std::pair<std::string, std::string>>& extensions);

    // Reads the elements of the main document back, and then checks the links of its product
    // structure, into the findings that ReadMain was given: WalkMain, then CheckMainLinks.
    void InspectMain(const MainDocument& main);
    // Reads the elements of the main document back into findings. Reads neither the archive nor
    // the structure: another checker may read the structure meanwhile.
    void WalkMain(const MainDocument& main, KelvoFindings& findings);
    // Checks the links of the main document's product structure into the findings that
    // ParseMain was given.
    void CheckMainLinks(const MainDocument& main);

    // Parses a representation file and reads its elements back, into findings.
    void CheckRepresentation(const std::string& file, KelvoFindings& findings);

    // An extension is stored in binary form; it must decode under its name into XML text.
    void CheckExtension(const std::string& name, const std::string& file, KelvoFindings& findings);

private:
    KelvoProblem* NewProblem(const std::string& document);
    void AddProblem(const std::string& document, const std::string& message);
    bool Parse(const std::string& document, ZELLightXmlElement& root);
    void Walk(const std::string& document, ZELLightXmlElementItf* root);
    void Visit(const std::string& document, ZELLightXmlElementItf* element,
               const KelvoElementWalk& walk, KelvoReadContext& context);
    // Adds a problem of element for each of faults_ (after "lead: " when lead is given), and
    // clears them.
    void AddFaults(const std::string& document, ZELLightXmlElementItf* element,
                   const KelvoElementWalk& walk, const char* lead);
    std::string PathOf(const KelvoElementWalk& walk);
    int Ordinal(ZELLightXmlElementItf* parent, ZELLightXmlElementItf* child);
    void AddLinkProblem(const std::string& document, const KelvoStructure& structure,
                        const KelvoStructure::Item& item, const std::string& message);
    void CheckLinks(const std::string& document, const KelvoStructure& structure);
    void CheckCycles(const std::string& document, const KelvoStructure& structure);

    KelvoArchiveReader& archive_;
    long maxProblems_;
    KelvoFindings* findings_ = nullptr;
    KelvoReadCounts own_;
    KelvoReadCounts* counts_ = &own_;
    std::unordered_map<const ZELLightXmlElementItf*,
                       std::unordered_map<const ZELLightXmlElementItf*, int>>
        ordinals_;
    KelvoNamespaceScopes namespaces_; // of the document being walked
    std::vector<std::string> faults_; // of the element being visited; reused
};

#endif
