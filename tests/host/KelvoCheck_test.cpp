// The check as hosts call it: of an archive it opens (its helpers starting while it reads the
// directory) and of one already open, on any number of threads, with the same report.

#include "KelvoArchiveReader.h"
#include "KelvoCheck.h"

#include "KelvoTestArchive.h"
#include "ZELScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An archive of a main document naming parts representations, every third of them with a
// coordinate that is no number, and one more representation that nothing names.
std::vector<std::pair<std::string, std::string>> Product(int parts) {
    // Callers rely on the order of the entries: the manifest first, then the parts, then
    // Product.kelvo, and Stray.3DRep last.
    std::vector<std::pair<std::string, std::string>> entries{
        {"Manifest.xml", "<Manifest><Root>Product.kelvo</Root></Manifest>"}};
    // The root reference has id 1 and the representations count up from 100, so 40 parts use 100
    // to 139, and a caller can add elements with ids between.
    std::string main = "<Model><ProductStructure root=\"1\"><Reference3D id=\"1\" name=\"R\"/>";
    for (int part = 0; part < parts; ++part) {
        // The entry is stored under this bare name, while the main document names it by a resource
        // name that ends in it.
        const std::string file = "Part_" + std::to_string(part) + ".3DRep";
        main += "<ReferenceRep id=\"" + std::to_string(100 + part) +
                "\" format=\"TESSELLATED\" associatedFile=\"urn:KELVO:Representation:loc:" + file +
                "\"/>";
        std::string representation = "<Representation>";
        for (int vertex = 0; vertex < 50; ++vertex) {
            // Vertex 7 counts from zero, so the fault is in the eighth Position. Of 40 parts,
            // numbers 0, 3, 6 and so on to 39 have it: 14 in all.
            representation += vertex == 7 && part % 3 == 0 ? "<Position>1 x 3</Position>"
                                                           : "<Position>1 2 3</Position>";
        }
        entries.emplace_back(file, representation + "</Representation>");
    }
    entries.emplace_back("Product.kelvo", main + "</ProductStructure></Model>");
    // Its coordinate is bad too, so a check that read this entry would change the counts in the
    // report.
    entries.emplace_back("Stray.3DRep",
                         "<Representation><Position>oops</Position></Representation>");
    return entries;
}

// The first of the eight runs, one thread opening by path, sets the report that the others must
// match byte for byte.
TEST(KelvoCheck, TheReportIsTheSameWhateverTheThreadsAndWhoOpens) {
    ScratchFolder scratch;
    const std::string path = scratch.Path("product.kelvo");
    WriteTestArchive(path, Product(40));
    std::string expected;
    for (const unsigned int threads : {1u, 2u, 4u, 16u}) {
        for (const bool alreadyOpen : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (alreadyOpen ? " open" : " by path"));
            KelvoCheckOptions options;
            options.threads = threads;
            std::string report;
            std::string error;
            int status = 0;
            if (alreadyOpen) {
                KelvoArchiveReader archive;
                ASSERT_TRUE(archive.Open(path, error)) << error;
                status = KelvoCheckOpenArchive(archive, options, report, error);
            } else {
                status = KelvoCheckArchive(path, options, report, error);
            }
            // Status 1 stands for an archive that was read and has faults; one that cannot be
            // opened gives 2.
            EXPECT_EQ(status, 1) << error;
            if (expected.empty()) {
                expected = report;
                // The 42 documents are the manifest, the main document and 40 parts; the 2000
                // elements are 50 positions in each part.
                EXPECT_NE(report.find("42 documents, 2000 elements read, 14 failed\n"),
                          std::string::npos)
                    << report;
                EXPECT_NE(report.find("urn:KELVO:Representation:loc:Part_39.3DRep:1: "
                                      "/Representation/Position[8]: TranslateKelvo3DPoint: 'x' "
                                      "is not a number (number 2 of 3)\n"),
                          std::string::npos)
                    << report;
            }
            EXPECT_EQ(report, expected);
        }
    }
}

// The main document's elements and its links are checked on different threads: their problems
// come in the report as one thread gives them, the walk's first, under one cap.
TEST(KelvoCheck, TheMainDocumentsProblemsComeInOneOrderUnderOneCap) {
    ScratchFolder scratch;
    const std::string path = scratch.Path("product.kelvo");
    std::vector<std::pair<std::string, std::string>> entries = Product(6);
    // Product.kelvo is the last entry but one. The reference stays valid because the vector itself
    // is not changed after this, only the string.
    std::string& main = entries[entries.size() - 2].second;
    std::string faults;
    for (int fault = 0; fault < 3; ++fault) {
        // The two kinds of fault alternate in the text, so a report in plain document order would
        // mix them.
        faults += "<Thing xsi:type=\"Bogus" + std::to_string(fault) + "Type\"/>";
        // Reference 1 exists, so only IsInstanceOf is wrong here: no element has an id from 900 to
        // 902.
        faults += "<Instance3D id=\"" + std::to_string(50 + fault) +
                  "\" name=\"I\"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>" +
                  std::to_string(900 + fault) + "</IsInstanceOf></Instance3D>";
    }
    main.insert(main.find("</ProductStructure>"), faults);
    WriteTestArchive(path, entries);
    // With three faults of each kind, cap 3 has room for just the walk's, cap 4 also for one
    // link's, and 100 for all six.
    for (const long cap : {1L, 2L, 3L, 4L, 100L}) {
        std::string expected;
        // One thread has to come first, since its report is what the runs with 2 and 8 are
        // compared with.
        for (const unsigned int threads : {1u, 2u, 8u}) {
            SCOPED_TRACE("cap " + std::to_string(cap) + ", threads " + std::to_string(threads));
            KelvoCheckOptions options;
            options.threads = threads;
            options.maxProblemsPerDocument = cap;
            std::string report;
            std::string error;
            EXPECT_EQ(KelvoCheckArchive(path, options, report, error), 1) << error;
            if (threads == 1) {
                expected = report;
                // The walk's last fault is compared with the first of the links, so a link
                // reported among the walk's faults would show.
                const std::size_t walk = report.find("unknown xsi:type 'Bogus2Type'");
                const std::size_t link = report.find("IsInstanceOf '900' names no Reference3D");
                if (cap == 100) {
                    ASSERT_NE(walk, std::string::npos) << report;
                    ASSERT_NE(link, std::string::npos) << report;
                    EXPECT_LT(walk, link) << report;
                } else {
                    // Caps 1 to 4 are all below the six faults, so the report must have its
                    // closing line for the main document.
                    EXPECT_NE(report.find("Product.kelvo: and "), std::string::npos) << report;
                }
            }
            EXPECT_EQ(report, expected);
        }
    }
}

TEST(KelvoCheck, AnArchiveThatCannotBeOpenedSaysWhyWhateverTheThreads) {
    ScratchFolder scratch;
    for (const unsigned int threads : {1u, 8u}) {
        KelvoCheckOptions options;
        options.threads = threads;
        // The old text shows that a failed open empties the report rather than leaving it alone.
        std::string report = "stale";
        std::string error;
        EXPECT_EQ(KelvoCheckArchive(scratch.Path("missing.kelvo"), options, report, error), 2);
        EXPECT_EQ(report, "");
        EXPECT_NE(error.find("missing.kelvo: cannot be opened as a zip archive: "),
                  std::string::npos)
            << error;
    }
}

} // namespace
