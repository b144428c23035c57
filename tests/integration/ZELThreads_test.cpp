// Several hosts at once, each on its own thread and with its own objects: trees filled by the
// writers, serialised, parsed and read back, archives written and read, extensions encoded and
// decoded, base64 and number texts. Every thread must get exactly what the same work gives on
// one thread alone. Run under the thread sanitizer (the tsan preset) this also shows any shared
// state that the libraries do not guard: intern tables, pools, registries, lazy singletons.

#include "ZELScratchFolder.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZELCodePage.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELTime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Generator = ZELKelvoLightGeneratorServices;
using Translator = ZELKelvoLightTranslatorServices;

// Also the number of reference sessions and of archives. Host numbers run from 0 to 7 and the
// seeds from 1 to 8.
constexpr int threadCount = 8;
// Sessions per thread, so the threads run 8 × 25 = 200 sessions on top of the 8 reference ones.
constexpr int rounds = 25;

// Results are compared as text, so each tree goes through here with the same indent of 2. A failed
// write is recorded without ending the session, and what the stream holds is returned.
std::string Write(const ZELLightXmlElementItf* root) {
    ZELLightXmlMemoryOutputStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(root, stream, 2), S_OK);
    return std::string(stream.GetBuffer(), stream.GetLength());
}

// A parse failure is recorded but not fatal: the caller goes on with the root as the reader left
// it, and the texts written from it then differ.
ZELLightXmlElement Parse(const std::string& text) {
    ZELLightXmlElement root;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root), S_OK);
    return root;
}

ZELUnicodeString Text(const std::string& text) {
    return ZELUnicodeString(text.c_str());
}

// Null when the lookup sets nothing; the failure then shows the name that was looked for. Callers
// use the element while the parent's tree is alive and do not release it.
ZELLightXmlElementItf* Child(const ZELLightXmlElement& parent, const char* name) {
    ZELLightXmlElementItf* found = nullptr;
    EXPECT_EQ(Translator::GetChildNodeFromName(parent.GetItf(), Text(name), &found), S_OK) << name;
    return found;
}

// A document of most kinds of element, its numbers taken from the seed.
std::string MakeDocument(int seed) {
    const float f = static_cast<float>(seed);
    ZELLightXmlElement root;
    root.SetName(Text("Model"));
    ZELLightXmlElement header;
    // This call is given the parent, so no AddChild follows for the header as it does for the
    // elements below.
    Generator::CreateKelvoNode(root, HEADER_S, header);
    const ZELUnicodeString author(("Host " + std::to_string(seed)).c_str());
    // The time comes from the seed, not from the clock: a session repeated later must give the
    // same text, byte for byte.
    EXPECT_EQ(Generator::CreateKelvoHeader(header, Text("Thread"), Text("test"),
                                           ZELTime(1700000000 + seed * 86400), &author),
              S_OK);

    ZELLightXmlElement position;
    // f / 3 has no exact binary form for most seeds (1 gives 0.333...), so the number texts are
    // tried with a value that must be rounded.
    EXPECT_EQ(Generator::CreateKelvo3DPoint(ZELMathPointf(f, f / 3, -f), POSITION_S, position),
              S_OK);
    root.AddChild(position);

    ZELLightXmlElement color;
    // The remainder keeps red within 0 to 255; for the seeds used here, 1 to 8, it is the seed
    // itself.
    EXPECT_EQ(Generator::CreateKelvoRGBAColor(seed % 256, 20, 30, 255, Text("Color"), color), S_OK);
    root.AddChild(color);

    ZEL3DLightSourceRep* light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    if (light != nullptr) {
        light->SetType(ZELPositionalLight);
        light->SetSpotLightParameters(30.0f + f, 2.0f);
        ZELLightXmlElement element;
        EXPECT_EQ(Generator::CreateKelvoLightSource(light, Text("Light"), element), S_OK);
        // The light is created, used and released within one session, so no two threads hold the
        // same one.
        light->Release();
        root.AddChild(element);
    }

    // The middle component runs from 0.01 to 0.08 over the eight seeds, so each host's material
    // differs from the others'.
    const float diffuse[3] = {0.5f, f / 100, 0.25f};
    ZELGraphicMaterial* material =
        new ZELGraphicMaterial(nullptr, diffuse, nullptr, 0.5f, 1, 1, 1, 0.125f, 0);
    if (material != nullptr) {
        ZELLightXmlElement element;
        EXPECT_EQ(Generator::CreateKelvoBasicMaterialType(material, Text("Material"), element),
                  S_OK);
        material->Release();
        root.AddChild(element);
    }

    std::vector<unsigned char> pixels(4 * 4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Wraps at 256: with seed 1 the last byte, i = 47, is 329 + 1 = 330, kept as 74.
        pixels[i] = static_cast<unsigned char>(i * 7 + static_cast<std::size_t>(seed));
    }
    // Declared after pixels and so destroyed before it: the bytes outlive the image however it
    // holds them.
    ZELPixelImage image(4, 4, ZELPixelFormatRGB, pixels.data());
    ZELLightXmlElement imageElement;
    EXPECT_EQ(Generator::CreateKelvoPixelImage(&image, Text("Image"), 7, imageElement), S_OK);
    root.AddChild(imageElement);
    return Write(root.GetItf());
}

// What the readers make of a parsed document, written again as one tree.
std::string ReadBack(const ZELLightXmlElement& root) {
    // This tree has another root name and no header, so its text never equals the document's. It
    // is compared only with the read-back text of the reference session for the same seed.
    ZELLightXmlElement out;
    out.SetName(Text("ReadBack"));

    ZELMathPointf point;
    EXPECT_EQ(Translator::TranslateKelvo3DPoint(Child(root, "Position"), point), S_OK);
    ZELLightXmlElement position;
    Generator::CreateKelvo3DPoint(point, POSITION_S, position);
    out.AddChild(position);

    // Set to zero so that the colour written below has defined values even when the reader fails.
    int red = 0, green = 0, blue = 0, alpha = 0;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(Child(root, "Color"), red, green, blue, alpha),
              S_OK);
    ZELLightXmlElement color;
    Generator::CreateKelvoRGBAColor(red, green, blue, alpha, Text("Color"), color);
    out.AddChild(color);

    ZEL3DLightSourceRep* light = nullptr;
    EXPECT_EQ(Translator::TranslateKelvoLightSource(Child(root, "Light"), &light), S_OK);
    // When the reader gives no light, the element is left out and the session goes on, here as for
    // the material and the image below.
    if (light != nullptr) {
        ZELLightXmlElement element;
        Generator::CreateKelvoLightSource(light, Text("Light"), element);
        out.AddChild(element);
        light->Release();
    }

    ZELGraphicMaterial* material = nullptr;
    EXPECT_EQ(Translator::TranslateKelvoBasicMaterial(Child(root, "Material"), &material), S_OK);
    if (material != nullptr) {
        ZELLightXmlElement element;
        Generator::CreateKelvoBasicMaterialType(material, Text("Material"), element);
        out.AddChild(element);
        material->Release();
    }

    ZELPixelImage* image = nullptr;
    EXPECT_EQ(Translator::TranslateKelvoPixelImage(Child(root, "Image"), &image), S_OK);
    if (image != nullptr) {
        ZELLightXmlElement element;
        Generator::CreateKelvoPixelImage(image, Text("Image"), 7, element);
        out.AddChild(element);
        // The image is given up with Destroy, where the light and the material are given up with
        // Release.
        image->Destroy();
    }
    return Write(out.GetItf());
}

// Writes the document as two entries of a new archive at path and reads the second back
// through the path form of the input archive, then through the zip form.
std::string ThroughArchive(const std::string& path, const std::string& document) {
    ZELUnicodeString archivePath(path.c_str());
    {
        ZELSysZipFile* zip = new ZELSysZipFile;
        // Each session creates the archive again at the same path: once for the reference, then
        // once a round.
        EXPECT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
        ZELLightXmlOutputKelvoArchive output(zip);
        // Both entries get the same bytes, so that the two ways of reading below can be compared
        // with each other. One output object serves both, taking the name, Open, Write and Close
        // in turn for each.
        for (const char* name : {"Manifest.xml", "Product.kelvo"}) {
            output.SetFileToWrite(Text(name));
            // A copy, because the document is const and Write is handed a writable pointer.
            std::string bytes = document;
            EXPECT_EQ(output.Open(), 1);
            EXPECT_EQ(output.Write(&bytes[0], static_cast<int>(bytes.size())),
                      static_cast<int>(bytes.size()));
            EXPECT_EQ(output.Close(), 1);
        }
        // Must come before the reads below, which open the same path: a zip's central directory
        // stands at its end, after the entries.
        EXPECT_EQ(zip->Close(), S_OK);
        delete zip;
    }
    // The entry was written as plain Product.kelvo; here it is asked for by a reference with a
    // prefix and a #1 suffix, which must lead to the same entry.
    ZELLightXmlInputKelvoArchive pathForm(archivePath, Text("urn:KELVO:loc:Product.kelvo#1"));
    ZELLightXmlElement fromPath;
    EXPECT_EQ(ZELLightXmlReader::Read(pathForm, fromPath), S_OK);

    ZELSysZipFile zip;
    EXPECT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
    EXPECT_EQ(zip.ListEntries(names, sizes, count), S_OK);
    ZELLightXmlInputKelvoArchive zipForm(&zip, names, sizes, count, Text("Manifest.xml"));
    ZELLightXmlElement fromZip;
    EXPECT_EQ(ZELLightXmlReader::Read(zipForm, fromZip), S_OK);
    // Freed only after the read, since zipForm was handed these arrays.
    delete[] names;
    delete[] sizes;
    // Manifest.xml is checked here only; the returned text, which the test compares, is that of
    // Product.kelvo.
    EXPECT_EQ(Write(fromZip.GetItf()), Write(fromPath.GetItf()));
    return Write(fromPath.GetItf());
}

std::string ThroughExtension(const std::string& document, int seed) {
    // The name carries the seed, so hosts with different seeds encode under different names;
    // encoding and decoding are given the same one.
    const ZELUnicodeString name(("Extension" + std::to_string(seed)).c_str());
    unsigned char* form = nullptr;
    EXPECT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(document.c_str(), form, name),
              S_OK);
    char* text = nullptr;
    EXPECT_EQ(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(form, text, name), S_OK);
    delete[] form;
    // A std::string must not be built from a null pointer, which text still is if decoding set
    // nothing.
    const std::string decoded = text != nullptr ? text : "";
    delete[] text;
    // The parsed root is a temporary that lives to the end of this statement, so the pointer from
    // GetItf is valid throughout Write.
    return Write(Parse(decoded).GetItf());
}

// Base64 and number texts of the seed's bytes and numbers.
std::string Texts(int seed) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        // Keeps the low byte: seed 3 at i = 86 gives 258, kept as 2. The first byte is 0 for every
        // seed, so the bytes must travel with their length, not as a C string.
        bytes += static_cast<char>(i * seed);
    }
    char* base64 = nullptr;
    // 100 bytes are 33 groups of three and one byte over, so the padded last group is covered too.
    EXPECT_EQ(ZELCodePage::ConvertToBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()), base64),
              S_OK);
    unsigned char* decoded = nullptr;
    unsigned int count = 0;
    EXPECT_EQ(ZELCodePage::ConvertFromBase64(base64, decoded, count), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded), count), bytes);
    std::string texts = base64;
    delete[] base64;
    delete[] decoded;

    ZELUnicodeString number;
    // Seventeen significant digits are enough to identify any double, so the exact comparison
    // below holds: 1 / 7.0 becomes 0.14285714285714285 and reads back as the same value.
    number.BuildFromNum(seed / 7.0, "%.17g");
    double back = 0;
    EXPECT_EQ(number.ConvertToNum(&back, "%le"), 1);
    EXPECT_EQ(back, seed / 7.0);
    return texts + " " + number.ConvertToChar();
}

// Holds text only, so outcomes can be compared between threads without sharing any library object.
struct SessionOutcome {
    std::string document;
    std::string readBack;
    std::string archived;
    std::string extension;
    std::string texts;
};

// One host's work with objects of its own.
SessionOutcome RunSession(const std::string& archivePath, int seed) {
    // Everything below depends on the seed alone; the path only says where the archive goes and
    // must not show in the outcome.
    SessionOutcome outcome;
    outcome.document = MakeDocument(seed);
    const ZELLightXmlElement parsed = Parse(outcome.document);
    outcome.readBack = ReadBack(parsed);
    outcome.archived = ThroughArchive(archivePath, outcome.document);
    outcome.extension = ThroughExtension(outcome.document, seed);
    outcome.texts = Texts(seed);
    return outcome;
}

// Each host thread writes its own archive.
std::string HostArchive(const ScratchFolder& folder, int thread) {
    // Two threads on one path would overwrite each other's archive while reading it. The reference
    // session uses its host's path too, but ends before the threads start.
    return folder.Path("host-" + std::to_string(thread) + ".kelvo");
}

TEST(ZELThreads, HostsOnSeveralThreadsGetWhatOneThreadGets) {
    ScratchFolder folder;
    std::vector<SessionOutcome> expected;
    for (int thread = 0; thread < threadCount; ++thread) {
        // Seeds start at 1, because with 0 all the bytes and the number in Texts would be zero.
        expected.push_back(RunSession(HostArchive(folder, thread), thread + 1));
    }

    // Every thread starts its rounds at once, so that first uses (lazy tables, registries,
    // meta-classes) meet too.
    std::atomic<int> waiting{threadCount};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // thread is captured by value because the loop goes on changing it; the rest is captured
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, thread] {
            // The count falls from 8 to 0, and the last thread to arrive lets all of them go.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int round = 0; round < rounds; ++round) {
                const SessionOutcome got = RunSession(HostArchive(folder, thread), thread + 1);
                // The expected outcomes are complete before the first thread starts and are only
                // read from then on, so they need no lock.
                const SessionOutcome& want = expected[static_cast<std::size_t>(thread)];
                if (got.document != want.document || got.readBack != want.readBack ||
                    got.archived != want.archived || got.extension != want.extension ||
                    got.texts != want.texts) {
                    // Counts rounds, not fields: a round that differs in several texts adds one.
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    // Joined before the count is read, and because destroying a std::thread that is still joinable
    // ends the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // The reference itself is sound: the document survives every road unchanged.
    for (const SessionOutcome& outcome : expected) {
        // The archived and extension texts were parsed and written again, so equality also shows
        // that a second writing repeats the first exactly, indent included.
        EXPECT_EQ(outcome.archived, outcome.document);
        EXPECT_EQ(outcome.extension, outcome.document);
    }
}

} // namespace
