// The glTF export of the host library, as kelvo export and kelvo view use it: what the sample
// becomes (judged by a Python script that reads the asset), how a missing or damaged
// representation is reported and left out, and the .gltf form with its buffer.

#include "KelvoCommands.h"
#include "KelvoGltfExport.h"
#include "ZELScratchFolder.h"
#include "ZELTestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const std::string kFacts = std::string(ZEL_TEST_DATA_DIR) + "/gltf/gltf_facts.py";
const std::string kHelper = std::string(ZEL_TEST_DATA_DIR) + "/tool/kelvo_archive.py";

class KelvoExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KelvoSampleCommand({Path("sample.kelvo")}), KELVO_EXIT_OK); }
    std::string Path(const std::string& name) const { return folder_.Path(name); }

    // Exports archive to out; returns the result, with the report and error kept.
    int Export(const std::string& archive, const std::string& out) {
        report_.clear();
        error_.clear();
        return KelvoExportGltf(Path(archive), Path(out), KelvoGltfOptions(), report_, error_);
    }
    void ExpectFacts(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{kFacts};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ZELTestOutcome facts = ZELRunTestProgram("python3", all);
        EXPECT_EQ(facts.code, 0) << facts.out << facts.err;
    }
    // A copy of the sample whose entry is left out ("") or replaced by text.
    void CopyWith(const std::string& out, const std::string& entry, const std::string& text) {
        const std::string script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w') as b:\n"
            "    for i in a.infolist():\n"
            "        if i.filename != sys.argv[3]: b.writestr(i, a.read(i))\n"
            "        elif sys.argv[4]: b.writestr(i, sys.argv[4])\n";
        const ZELTestOutcome copied = ZELRunTestProgram(
            "python3", {"-c", script, Path("sample.kelvo"), Path(out), entry, text});
        ASSERT_EQ(copied.code, 0) << copied.err;
    }

    ScratchFolder folder_;
    std::string report_, error_;
};

TEST_F(KelvoExport, SampleBecomesTheWholeAsset) {
    for (const char* out : {"sample.glb", "sample.gltf"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(Export("sample.kelvo", out), 0) << error_ << report_;
        ExpectFacts({"sample", Path(out)});
        // Only what has no glTF form is reported, on one line, counted.
        EXPECT_EQ(report_,
                  "not mapped to glTF: 1 SpecificExtension, 4 SurfaceAttributes (no surface to "
                  "colour)\n");
    }
    std::ifstream json(Path("sample.gltf"));
    const std::string text((std::istreambuf_iterator<char>(json)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"uri\":\"sample.bin\""), std::string::npos);
}

TEST_F(KelvoExport, MissingOrDamagedRepresentationIsReportedAndLeftOut) {
    const struct {
        const char* archive;
        const char* replacement; // "" leaves the entry out
        const char* reported;
    } cases[] = {
        {"missing.kelvo", "", "urn:KELVO:Representation:loc:Part_2.3DRep: no such document"},
        {"malformed.kelvo", "<Representation><GeometricRepresentationSet></Representation>",
         "Part_2.3DRep:1:"},
        {"unreadable.kelvo",
         "<Representation><GeometricRepresentationSet><Position>1 two</Position>"
         "</GeometricRepresentationSet></Representation>",
         "urn:KELVO:Representation:loc:Part_2.3DRep:1: /Position: TranslateKelvo3DPoint failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        CopyWith(c.archive, "Part_2.3DRep", c.replacement);
        ASSERT_EQ(Export(c.archive, "out.glb"), 1) << error_;
        EXPECT_NE(report_.find(c.reported), std::string::npos) << report_;
        EXPECT_NE(report_.find("skipped"), std::string::npos) << report_;
        ExpectFacts({"missing", Path("out.glb"), "Part_2.3DRep"});
    }
}

TEST_F(KelvoExport, UnreadableInputOrOutputIsAFailure) {
    EXPECT_EQ(Export("no-such.kelvo", "out.glb"), 2);
    EXPECT_NE(error_.find("no-such.kelvo"), std::string::npos) << error_;
    CopyWith("no-manifest.kelvo", "Manifest.xml", "");
    EXPECT_EQ(Export("no-manifest.kelvo", "out.glb"), 2);
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(Export("sample.kelvo", "no-such-folder/out.glb"), 2);
    EXPECT_NE(error_.find("out.glb"), std::string::npos) << error_;
}

} // namespace
