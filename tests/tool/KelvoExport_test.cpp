// The glTF export of the host library, as kelvo export and kelvo view use it: what the sample
// becomes (judged by a Python script that reads the asset), how a missing or damaged
// representation is reported and left out, and the .gltf form with its buffer.

#include "KelvoCommands.h"
#include "KelvoGltfExport.h"
#include "KelvoViewerPage.h"
#include "ZELScratchFolder.h"
#include "ZELTestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
    // A copy of the sample whose entry is left out ("") or replaced by text; with edits, the
    // entry's text with each (old, new) text replaced once instead.
    void CopyWith(const std::string& out, const std::string& entry, const std::string& text,
                  const std::vector<std::string>& edits = {}) {
        const std::string script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w') as b:\n"
            "    for i in a.infolist():\n"
            "        data = a.read(i).decode('latin-1')\n"
            "        if i.filename != sys.argv[3]: b.writestr(i, a.read(i))\n"
            "        elif len(sys.argv) > 5:\n"
            "            for old, new in zip(sys.argv[5::2], sys.argv[6::2]):\n"
            "                assert old in data, old\n"
            "                data = data.replace(old, new, 1)\n"
            "            b.writestr(i, data.encode('latin-1'))\n"
            "        elif sys.argv[4]: b.writestr(i, sys.argv[4])\n";
        std::vector<std::string> arguments{"-c",      script, Path("sample.kelvo"),
                                           Path(out), entry,  text};
        arguments.insert(arguments.end(), edits.begin(), edits.end());
        const ZELTestOutcome copied = ZELRunTestProgram("python3", arguments);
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

TEST_F(KelvoExport, StructureFaultsAreReportedOnceAndNotFollowed) {
    // Part_1.1 (id 8) made an instance of its own assembly (id 2), which is instanced once:
    // a cycle. Part_1.2 (id 9) made an instance of nothing.
    CopyWith("faults.kelvo", "Product.kelvo", "",
             {"<IsAggregatedBy>2</IsAggregatedBy>\n   <IsInstanceOf>3</IsInstanceOf>",
              "<IsAggregatedBy>2</IsAggregatedBy>\n   <IsInstanceOf>2</IsInstanceOf>",
              "<IsAggregatedBy>2</IsAggregatedBy>\n   <IsInstanceOf>3</IsInstanceOf>",
              "<IsAggregatedBy>2</IsAggregatedBy>\n   <IsInstanceOf>99</IsInstanceOf>"});
    ASSERT_EQ(Export("faults.kelvo", "out.gltf"), 1) << error_;
    const auto count = [this](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = report_.find(text); at != std::string::npos;
             at = report_.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Instance3D makes a cycle"), 1u) << report_;
    EXPECT_EQ(count("is an instance of '99', which is no Reference3D"), 1u) << report_;
    std::ifstream json(Path("out.gltf"));
    const std::string text((std::istreambuf_iterator<char>(json)),
                           std::istreambuf_iterator<char>());
    // The root, the assembly and its six other part instances are there.
    std::size_t instances = 0;
    for (std::size_t at = text.find("\"kind\":\"Instance3D\""); at != std::string::npos;
         at = text.find("\"kind\":\"Instance3D\"", at + 1)) {
        ++instances;
    }
    EXPECT_EQ(instances, 7u);
}

TEST_F(KelvoExport, ParallelViewpointBecomesAnOrthographicCamera) {
    // A visualized height of 500 mm: half of it, in metres, on either side of the view's axis.
    CopyWith("parallel.kelvo", "Product.kelvo", "",
             {"xsi:type=\"PerspectiveViewpointType\" fieldOfView=\"45\"",
              "xsi:type=\"ParallelViewpointType\" visualizedHeight=\"500\""});
    ASSERT_EQ(Export("parallel.kelvo", "out.gltf"), 0) << error_ << report_;
    std::ifstream json(Path("out.gltf"));
    const std::string text((std::istreambuf_iterator<char>(json)),
                           std::istreambuf_iterator<char>());
    const std::string orthographic = "\"type\":\"orthographic\",\"orthographic\":{\"xmag\":";
    const std::size_t camera = text.find(orthographic);
    ASSERT_NE(camera, std::string::npos) << text.substr(text.find("\"cameras\""), 200);
    const std::size_t ymag = text.find("\"ymag\":", camera);
    EXPECT_NEAR(std::stod(text.substr(camera + orthographic.size())), 0.25,
                1e-6); // the zoom is single precision
    EXPECT_NEAR(std::stod(text.substr(ymag + 7)), 0.25, 1e-6);
    EXPECT_NE(text.find("\"znear\":0.001,\"zfar\":5}", camera), std::string::npos);
}

TEST_F(KelvoExport, ViewPageHoldsTheModelAndNoMarker) {
    std::size_t size = 0;
    if (KelvoViewerPage(size) == nullptr || size == 0) {
        GTEST_SKIP() << "kelvo was built without its viewer page (npm ci in viewer/)";
    }
    ASSERT_EQ(KelvoViewCommand({Path("sample.kelvo"), "-o", Path("view.html")}), KELVO_EXIT_OK);
    std::ifstream file(Path("view.html"));
    const std::string page((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(page.find(KELVO_VIEWER_MODEL), std::string::npos);
    EXPECT_EQ(page.find(KELVO_VIEWER_TITLE), std::string::npos);
    EXPECT_NE(page.find("<title>sample.kelvo</title>"), std::string::npos);
    // The model: base64 of a .glb, which begins "glTF" ("Z2xURg" in base64).
    EXPECT_NE(page.find(">Z2xURg"), std::string::npos);
    EXPECT_EQ(KelvoViewCommand({Path("sample.kelvo")}), KELVO_EXIT_USAGE);
}

TEST_F(KelvoExport, UnreadableInputOrOutputIsAFailure) {
    EXPECT_EQ(Export("no-such.kelvo", "out.glb"), 2);
    EXPECT_NE(error_.find("no-such.kelvo"), std::string::npos) << error_;
    CopyWith("no-manifest.kelvo", "Manifest.xml", "");
    EXPECT_EQ(Export("no-manifest.kelvo", "out.glb"), 2);
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(Export("sample.kelvo", "no-such-folder/out.glb"), 2);
    EXPECT_NE(error_.find("out.glb"), std::string::npos) << error_;
    // A structure that expands past the limit on nodes (the sample has 18) is refused whole.
    KelvoGltfOptions options;
    options.maxNodes = 10;
    EXPECT_EQ(KelvoExportGltf(Path("sample.kelvo"), Path("out.glb"), options, report_, error_), 2);
    EXPECT_EQ(error_, "the product structure expands to more than 10 nodes");
}

} // namespace
