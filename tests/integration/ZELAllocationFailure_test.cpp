// Every public operation run with one allocation refused, for each of its allocations in turn:
// the operation gives a result its header documents for memory that cannot be had (or succeeds
// when it can do without), leaves the caller's objects as the header says, and frees whatever it
// made. The allocator numbers the allocations of the process, the libraries' operator new, nothrow
// new, malloc, calloc and realloc included. The caller's arguments are made before the
// allocation window, so that only the operation's own allocations are refused.

#include "ZELFailingAllocator.h"
#include "ZELScratchFolder.h"

#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELCodePage.h>
#include <ZELPlatform/ZELGraphicAttributeSet.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELLightXmlFileInputStream.h>
#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELLightXmlMemoryInputStream.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELRawCollint.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELTexturePixelImage.h>
#include <ZELPlatform/ZELTime.h>
#include <ZELPlatform/ZELUnicodeString.h>

#if __has_include(<zelkelvo.h>)
#include <zelkelvo.h>
// Set when the C header can be found. It guards both the C interface functions and their rows in
// kOperations, so a build without that header still compiles and simply runs a shorter table. A
// new C interface function needs both places guarded.
#define ZEL_TEST_C_INTERFACE 1
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;

// Success, or, only when an allocation was refused, one of the failures the operation documents.
::testing::AssertionResult Documented(long result, std::initializer_list<long> failures) {
    // Success is accepted before anything else is looked at, even when an allocation was refused,
    // because an operation may be able to do without the memory. The callers check the outputs
    // separately, so a success with damaged output is still caught there.
    if (result == S_OK) {
        return ::testing::AssertionSuccess();
    }
    // A failure code is excused by a refusal and by nothing else: E_OUTOFMEMORY in a run where
    // nothing was refused fails here even if it is in the list. This is what makes the run with
    // refuse -1, and the last run of the loop, demand plain success.
    if (!ZELFailingAllocator::Refused()) {
        return ::testing::AssertionFailure() << "result " << result << " with nothing refused";
    }
    if (std::find(failures.begin(), failures.end(), result) != failures.end()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "result " << result << " is not documented";
}

// The same for the operations that give 1 or 0.
::testing::AssertionResult DocumentedFlag(int result) {
    // 1 becomes S_OK and any other value becomes E_FAIL, so 0 passes after a refusal and fails
    // without one. A stray value such as 2 is treated like 0.
    return Documented(result == 1 ? S_OK : E_FAIL, {E_FAIL});
}

// Binary mode keeps the bytes as they are on disk, since callers compare them exactly. A file that
// cannot be opened gives an empty string, not an error, so a missing file shows up as a mismatch
// in the caller's comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on disk
// when the function returns and a following reader can open the path.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The name is joined to the directory without a separator, so it must begin with a slash, as both
// callers' names do.
std::string DataFile(const char* name) {
    return ReadFile(std::string(ZEL_TEST_DATA_DIR) + name);
}

// The XML text of a tree; "(none)" for a handle without a node.
std::string TextOf(const ZELLightXmlElementItf* root) {
    if (root == nullptr) {
        return "(none)";
    }
    // The callers use this outside their allocation windows, so the stream's own memory is not
    // among the allocations refused. A tree that cannot be written gives a marker text instead of
    // an assertion, which then fails the comparison against real XML.
    ZELLightXmlMemoryOutputStream stream;
    if (ZELLightXmlWriter::Write(root, stream) != S_OK) {
        return "(cannot be written)";
    }
    return std::string(stream.GetBuffer(), stream.GetLength());
}

std::string TextOf(const ZELLightXmlElement& root) {
    return TextOf(root.GetItf());
}

// A root named "Untouched", to show that a failed read left the caller's handle as it was.
ZELLightXmlElement UntouchedRoot() {
    ZELLightXmlElement root;
    root.SetName("Untouched");
    return root;
}

// Four pixels wide, three high, three bytes each: 36 bytes with the values 1 to 36, so that a
// lost, shifted or zeroed byte changes the comparison. Base64 also relies on these values: its
// expected texts are the encoding of all 36 bytes and of the first nine.
const unsigned char kPixels[4 * 3 * 3] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                          25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// ---- String building --------------------------------------------------------------------------

void StringBuilding(long refuse) {
    // The string borrows this array instead of being given a copy, so the array is static and
    // outlives it.
    static const char kBorrowed[] = "borrowed text";
    const std::string tail(200, 'x');
    const ZELUnicodeString middle("b");
    const wchar_t* const wideText = L"wide \u00e9 text";
    // Each string starts with known text, so that after a refused call the checks can tell
    // "unchanged" from "emptied" and from "half written".
    ZELUnicodeString appended("abc"), borrowed, number("before"), wide("before"), inserted("ac");
    ZELUnicodeString assigned("before");
    // The length leaves out the terminating zero: the array has 14 bytes and 13 are borrowed.
    borrowed.Borrow(kBorrowed, sizeof kBorrowed - 1);
    int appendResult, reserveResult, numberResult, wideResult, insertResult;
    // The optionals let the constructors run inside the window while the objects live on for the
    // checks after it. Plain locals would be either built before the window or gone after it.
    std::optional<ZELUnicodeString> copy, sum, part;
    {
        ZELFailingAllocatorWindow window(refuse);
        appendResult = appended.Append(tail.c_str());
        // The text is borrowed at this point, so this asks for room in a string that does not own
        // its characters. Whether granted or refused, the text must read the same afterwards.
        reserveResult = borrowed.Reserve(64);
        // The width of 300 makes a long result from a short number: 297 spaces followed by "2.5".
        numberResult = number.BuildFromNum(2.5, "%300.1f");
        wideResult = wide.BuildFromWChar(wideText);
        insertResult = inserted.Insert(1, middle);
        // The copy, the assignment and the substring take whatever appended holds now. If the
        // Append above was refused that is "abc", so the expected values further down are computed
        // from the actual text and not from the intended one.
        copy.emplace(appended);
        assigned = appended;
        sum.emplace(middle + tail.c_str());
        part.emplace(appended.SubString(1, 150));
    }
    EXPECT_TRUE(DocumentedFlag(appendResult));
    EXPECT_EQ(appendResult ? "abc" + tail : "abc", appended.ConvertToChar());
    EXPECT_TRUE(DocumentedFlag(reserveResult));
    EXPECT_STREQ(kBorrowed, borrowed.ConvertToChar());
    EXPECT_TRUE(DocumentedFlag(numberResult));
    EXPECT_EQ(numberResult ? std::string(297, ' ') + "2.5" : "before", number.ConvertToChar());
    EXPECT_TRUE(DocumentedFlag(wideResult));
    EXPECT_STREQ(wideResult ? "wide \xC3\xA9 text" : "before", wide.ConvertToChar());
    EXPECT_TRUE(DocumentedFlag(insertResult));
    EXPECT_STREQ(insertResult ? "abc" : "ac", inserted.ConvertToChar());
    // A constructor that cannot have its memory gives an empty string; an assignment that cannot
    // leaves the string as it was.
    const bool whole = !ZELFailingAllocator::Refused();
    // With the Append done this is "abc" and 200 times x, and the part from index 1 is "bc" and
    // 148 times x. With the Append refused it is "abc" and the part is "bc", since substr stops at
    // the end of the text.
    const std::string full = appended.ConvertToChar();
    for (const auto& [made, expected] :
         {std::make_pair(&*copy, full), std::make_pair(&*sum, "b" + tail),
          std::make_pair(&*part, full.substr(1, 150))}) {
        // After a refusal an empty string is accepted, but a string that is not empty has to be
        // complete: the first hundred characters of the sum, for example, would fail. Without a
        // refusal empty is not accepted either.
        if (whole || !made->IsEmpty()) {
            EXPECT_EQ(expected, made->ConvertToChar());
        }
    }
    // Two outcomes pass after a refusal: the old text "before", or exactly the text of the source.
    // Without a refusal the assignment must have happened.
    if (whole || std::strcmp(assigned.ConvertToChar(), "before") != 0) {
        EXPECT_STREQ(appended.ConvertToChar(), assigned.ConvertToChar());
    }
}

// ---- Element trees ----------------------------------------------------------------------------

// One call on one of three handles (0 is the root; 1 and 2 become its children).
struct TreeStep {
    // The kind decides which of the other fields count: Apply reads first for a name or value,
    // first and second for an attribute, and child alone for an append.
    enum Kind { Name, Attribute, Value, Append } kind;
    int handle;
    const char* first;  // the name or value; for Append, null
    const char* second; // the attribute's value
    int child;          // for Append, the handle appended
};
// The name "a" is given twice, so that replacing an attribute's value meets refusals as well as
// adding one. The children get their names and attributes before they are appended. The order
// matters to the replay in ElementTree, which goes through the same rows from first to last.
const TreeStep kTreeSteps[] = {
    {TreeStep::Name, 0, "Root", nullptr, 0},
    {TreeStep::Attribute, 0, "a", "1", 0},
    {TreeStep::Attribute, 0, "b", "two", 0},
    {TreeStep::Attribute, 0, "a", "three, which replaces one", 0},
    {TreeStep::Value, 0, "text & more", nullptr, 0},
    {TreeStep::Name, 1, "First", nullptr, 0},
    {TreeStep::Attribute, 1, "c", "3", 0},
    {TreeStep::Append, 0, nullptr, nullptr, 1},
    {TreeStep::Name, 2, "Second", nullptr, 0},
    {TreeStep::Append, 0, nullptr, nullptr, 2},
};
// Sizes the result array and bounds both loops of ElementTree, so a row added to the table is run
// and replayed without further change.
constexpr std::size_t kTreeStepCount = sizeof kTreeSteps / sizeof kTreeSteps[0];

// Both the run under refusal and the replay go through this function, so a difference between the
// two trees comes from the refusal and not from how the calls were made. The handle and child
// indices are not checked; they must lie in 0 to 2. The result is that of the handle's method, 1
// or 0.
int Apply(const TreeStep& step, const ZELUnicodeString& first, const ZELUnicodeString& second,
          ZELLightXmlElement* handles) {
    ZELLightXmlElement& target = handles[step.handle];
    switch (step.kind) {
    case TreeStep::Name:
        return target.SetName(first);
    case TreeStep::Attribute:
        return target.AddAttribute(first, second);
    case TreeStep::Value:
        return target.SetValue(first);
    case TreeStep::Append:
        return target.AddChild(handles[step.child]);
    }
    // Reached by no listed kind; the 0 would count as a refused call.
    return 0;
}

// A node and everything below it, unnamed nodes included (which XML text cannot show).
std::string Describe(const ZELLightXmlElementItf* node) {
    // The text serves comparison alone: nothing is escaped, and an unnamed node still leaves its
    // brackets. A node First with the attribute c of value 3 and no text gives "<First c=3></>".
    if (node == nullptr) {
        return "(none)";
    }
    std::string text = "<" + std::string(node->GetName().ConvertToChar());
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        text += std::string(" ") + node->GetAttributeName(i).ConvertToChar() + "=" +
                node->GetAttributeValue(i).ConvertToChar();
    }
    text += std::string(">") + node->GetValue().ConvertToChar();
    // GetNextChild moves the position on as it returns the child, and the loop ends when the
    // position becomes 0. The for statement has no step of its own for that reason.
    for (ZELXmlPosition position = node->GetFirstChildPosition(); position != 0;) {
        text += Describe(node->GetNextChild(position));
    }
    return text + "</>";
}

// Builds a small tree through the element handles; the calls that succeeded, made again on a
// tree without refusals, must give the same tree: a refused call changes nothing.
void ElementTree(long refuse) {
    // The texts become strings here, before the window, so that converting a literal is not taken
    // for an allocation of the tree. For the Append rows both pointers are null, and Apply does
    // not use the strings made from them.
    std::vector<std::pair<ZELUnicodeString, ZELUnicodeString>> texts;
    for (const TreeStep& step : kTreeSteps) {
        texts.emplace_back(step.first, step.second);
    }
    // The handles begin without a node. A default constructed handle would make its node before
    // the window, and that allocation could then never be refused.
    ZELLightXmlElementItf* const none = nullptr;
    ZELLightXmlElement handles[3] = {ZELLightXmlElement(none), ZELLightXmlElement(none),
                                     ZELLightXmlElement(none)};
    std::array<int, kTreeStepCount> results;
    {
        ZELFailingAllocatorWindow window(refuse);
        for (ZELLightXmlElement& handle : handles) {
            // Here the three nodes are made under refusal. A refused one leaves its handle without
            // a node, and the steps that follow are still applied to it.
            handle = ZELLightXmlElement();
        }
        // The steps go on after a failed one, so calls are also made on a tree that lacks an
        // earlier part, and results records which calls took effect.
        for (std::size_t i = 0; i < kTreeStepCount; ++i) {
            results[i] = Apply(kTreeSteps[i], texts[i].first, texts[i].second, handles);
        }
    }
    // The replay runs after the window has closed, with nodes that are all there. If the step that
    // replaces attribute "a" was refused, for example, it is skipped here as well, and both trees
    // must keep the value "1".
    ZELLightXmlElement replayed[3];
    for (std::size_t i = 0; i < kTreeStepCount; ++i) {
        EXPECT_TRUE(DocumentedFlag(results[i])) << "step " << i;
        if (results[i] != 0) {
            Apply(kTreeSteps[i], texts[i].first, texts[i].second, replayed);
        }
    }
    // Without a root node there is no tree to compare: Describe would give "(none)" for one side
    // and a node for the other. That state is acceptable only as the consequence of a refusal.
    if (!handles[0].IsValid()) {
        EXPECT_TRUE(ZELFailingAllocator::Refused());
        return;
    }
    EXPECT_EQ(Describe(replayed[0].GetItf()), Describe(handles[0].GetItf()));
}

// ---- XML text ---------------------------------------------------------------------------------

// A document of some size, so that the reader gathers it in several pieces.
std::string SampleText() {
    return DataFile("/extensions/assembly_constraints.xml");
}

// The sample document as a tree.
ZELLightXmlElement SampleTree() {
    const std::string text = SampleText();
    ZELLightXmlElement tree;
    // A non-fatal check, because the fatal assertions of the test framework can be used only in
    // functions that return void. On failure the tree is returned anyway and the test is already
    // marked as failed.
    EXPECT_EQ(S_OK, ZELLightXmlReader::ReadBuffer(text.data(), text.size(), tree));
    return tree;
}

void XmlWriting(long refuse) {
    const ZELLightXmlElement tree = SampleTree();
    ZELLightXmlMemoryOutputStream expected;
    // The reference is written by the same call with the same arguments, but before the window. A
    // fatal failure here ends the function, since nothing after it could be judged.
    ASSERT_EQ(S_OK, ZELLightXmlWriter::Write(tree.GetItf(), expected, 2));
    ZELLightXmlMemoryOutputStream stream;
    long result;
    {
        ZELFailingAllocatorWindow window(refuse);
        result = ZELLightXmlWriter::Write(tree.GetItf(), stream, 2);
    }
    EXPECT_TRUE(Documented(result, {E_OUTOFMEMORY, E_FAIL}));
    // The text is compared on success only. After a failed write the stream may hold part of the
    // text, and no claim is checked about it.
    if (result == S_OK) {
        EXPECT_EQ(std::string(expected.GetBuffer(), expected.GetLength()),
                  std::string(stream.GetBuffer(), stream.GetLength()));
    }
}

// The reader from a buffer and from a stream that hands the text out in pieces.
void XmlReading(long refuse) {
    const std::string text = SampleText();
    ZELLightXmlElement reference;
    ASSERT_EQ(S_OK, ZELLightXmlReader::ReadBuffer(text.data(), text.size(), reference));
    // Both roots carry a name that does not occur as the result of the read, so a failed read that
    // clears or half fills the handle is noticed.
    ZELLightXmlElement fromBuffer = UntouchedRoot(), fromStream = UntouchedRoot();
    ZELLightXmlMemoryInputStream stream(text.data(), text.size());
    ZELLightXmlParseResult bufferParse, streamParse;
    long bufferResult, streamResult;
    {
        // Both reads share one window and so one numbering: low numbers fall into the read from
        // the buffer, and the numbers after those into the read from the stream.
        ZELFailingAllocatorWindow window(refuse);
        bufferResult =
            ZELLightXmlReader::ReadBuffer(text.data(), text.size(), fromBuffer, &bufferParse);
        streamResult = ZELLightXmlReader::Read(stream, fromStream, &streamParse);
    }
    // The tuples hold pointers to the parse results and roots, so the loop looks at the objects
    // the calls filled and not at copies.
    for (const auto& [result, parse, root] :
         {std::make_tuple(bufferResult, &bufferParse, &fromBuffer),
          std::make_tuple(streamResult, &streamParse, &fromStream)}) {
        EXPECT_TRUE(Documented(result, {E_OUTOFMEMORY}));
        if (result == S_OK) {
            EXPECT_EQ(TextOf(reference), TextOf(*root));
        } else {
            // The result code and the parse status must tell the same story: a refused read
            // reports OutOfMemory in the status too, and the root still has its old name.
            EXPECT_EQ(ZELLightXmlParseResult::OutOfMemory, parse->status);
            EXPECT_STREQ("Untouched", root->GetItf()->GetName().ConvertToChar());
        }
    }
}

// A file written through the temporary file beside it, then read back.
void XmlFiles(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("document.xml");
    // The old content has two uses: it shows that a failed write left the file alone, and, being
    // no XML, it makes a read of that file fail.
    WriteFile(path, "previous");
    const ZELLightXmlElement tree = SampleTree();
    ZELLightXmlElement readBack = UntouchedRoot();
    ZELLightXmlParseResult parse;
    const ZELUnicodeString filePath(path.c_str());
    long writeResult, readResult;
    {
        ZELFailingAllocatorWindow window(refuse);
        // The streams are built and destroyed inside the window, so what their constructors and
        // destructors allocate is counted as well. The output still exists when the input opens
        // the same path, so the finished file has to be in place when Write returns, not when the
        // stream is destroyed.
        ZELLightXmlFileOutputStream output(filePath);
        writeResult = ZELLightXmlWriter::Write(tree.GetItf(), output);
        ZELLightXmlFileInputStream input(filePath);
        readResult = ZELLightXmlReader::Read(input, readBack, &parse);
    }
    EXPECT_TRUE(Documented(writeResult, {E_OUTOFMEMORY, E_FAIL}));
    // The file holds either the complete new text or the complete old one. TextOf writes with the
    // same default arguments, so its text must equal the bytes of the file.
    EXPECT_EQ(writeResult == S_OK ? TextOf(tree) : "previous", ReadFile(path));
    // Exactly one file may be there after success and after failure alike: a temporary file left
    // behind would appear as a second name.
    EXPECT_EQ(std::vector<std::string>{"document.xml"}, folder.Files());
    EXPECT_TRUE(Documented(readResult, {E_OUTOFMEMORY, E_FAIL}));
    if (readResult == S_OK) {
        EXPECT_EQ(TextOf(tree), TextOf(readBack));
    } else {
        EXPECT_STREQ("Untouched", readBack.GetItf()->GetName().ConvertToChar());
        // The previous bytes are no XML; otherwise only the stream may fail to open.
        EXPECT_TRUE(writeResult != S_OK || readResult == E_OUTOFMEMORY ||
                    parse.status == ZELLightXmlParseResult::StreamFailed)
            << parse.description;
    }
}

// ---- Base64, pixel images and byte-array streams -----------------------------------------------

void Base64(long refuse) {
    // The address 1 stands for "not written to" and is never followed. Base64 must replace it by
    // null on failure, so neither the old address nor a dangling one is accepted afterwards.
    char* const untouchedText = reinterpret_cast<char*>(1);
    unsigned char* const untouchedBytes = reinterpret_cast<unsigned char*>(1);
    char* text = untouchedText;
    unsigned char* bytes = untouchedBytes;
    unsigned int count = 99;
    long encodeResult, decodeResult;
    {
        ZELFailingAllocatorWindow window(refuse);
        // 36 bytes become 48 characters, four for every three bytes, without padding because 36 is
        // divisible by three.
        encodeResult = ZELCodePage::ConvertToBase64(kPixels, sizeof kPixels, text);
        // The line break inside the text must be skipped: the remaining 12 characters give 9
        // bytes, the values 1 to 9, which are the first nine of kPixels.
        decodeResult = ZELCodePage::ConvertFromBase64("AQIDBAUG\r\nBwgJ", bytes, count);
    }
    EXPECT_TRUE(Documented(encodeResult, {E_OUTOFMEMORY}));
    if (encodeResult == S_OK) {
        EXPECT_STREQ("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMk", text);
    } else {
        EXPECT_EQ(nullptr, text);
    }
    EXPECT_TRUE(Documented(decodeResult, {E_OUTOFMEMORY}));
    if (decodeResult == S_OK) {
        EXPECT_EQ(std::vector<unsigned char>(kPixels, kPixels + 9),
                  std::vector<unsigned char>(bytes, bytes + count));
    } else {
        EXPECT_EQ(nullptr, bytes);
        EXPECT_EQ(0u, count);
    }
    // The sentinel must not reach delete[], which would be the case if a call had failed to set
    // its output. Null needs no check, as deleting it does nothing.
    if (text != untouchedText) {
        delete[] text;
    }
    if (bytes != untouchedBytes) {
        delete[] bytes;
    }
}

// Null, an empty image, or the image asked for: nothing in between.
::testing::AssertionResult WholeOrEmpty(const ZELPixelImage* image) {
    if (image == nullptr) {
        // No object at all counts as a proper outcome if an allocation was refused, and as an
        // error otherwise.
        return ZELFailingAllocator::Refused() ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "no image";
    }
    // The sizes start at -1, which neither accepted outcome has, so a size that was not filled in
    // is rejected.
    int width = -1, height = -1;
    image->GetSize(width, height);
    const unsigned char* pixels = image->GetPixelsToRead();
    // The 36 bytes are compared as one block, so this expects rows of 12 bytes that follow each
    // other without padding.
    if (width == 4 && height == 3 && pixels != nullptr &&
        std::memcmp(pixels, kPixels, sizeof kPixels) == 0) {
        return ::testing::AssertionSuccess();
    }
    // An image without pixels must also say so in its size. A size of 4 by 3 with no pixels behind
    // it would lead a caller to read through null, so that mixture is refused.
    if (ZELFailingAllocator::Refused() && width == 0 && height == 0 && pixels == nullptr) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << width << " x " << height << " pixels " << (pixels != nullptr);
}

void PixelImages(long refuse) {
    ZELPixelImage* image;
    ZELTexturePixelImage* texture = nullptr;
    std::optional<ZELPixelImage> copy;
    // Made before the window with no pixels, so the assignment is what meets the refusal here, not
    // the constructor.
    ZELPixelImage assigned;
    {
        ZELFailingAllocatorWindow window(refuse);
        image = new ZELPixelImage(4, 3, ZELPixelFormatRGB, kPixels);
        // The other three images are made from this one, so they are left out when it could not be
        // had. The texture then stays null and the optional stays empty.
        if (image != nullptr) {
            texture = new ZELTexturePixelImage(*image);
            copy.emplace(*image);
            assigned = *image;
        }
    }
    EXPECT_TRUE(WholeOrEmpty(image));
    // The optional holds an image only if the first one was made, so it may be looked into in this
    // branch alone.
    if (image != nullptr) {
        EXPECT_TRUE(WholeOrEmpty(texture));
        EXPECT_TRUE(WholeOrEmpty(&*copy));
        EXPECT_TRUE(WholeOrEmpty(&assigned));
        image->Destroy();
    }
    if (texture != nullptr) {
        // The 0 shows that no reference to the texture is left, which the count of held blocks
        // after the run would otherwise have to reveal.
        EXPECT_EQ(0, texture->Destroy());
    }
}

void ByteArrayStreams(long refuse) {
    ZELKelvoByteArrayOutputStream* output;
    ZELKelvoByteArrayInputStream* input = nullptr;
    long writeResult = E_FAIL;
    std::vector<unsigned char> bytes(3000, 'k');
    {
        ZELFailingAllocatorWindow window(refuse);
        // The stream starts with 16 bytes, so the write of 100 has to enlarge the block, and the
        // write of 3000 has to do so again for a total of 3100. Both enlargements can thus be the
        // one refused.
        output = new ZELKelvoByteArrayOutputStream(16);
        if (output != nullptr) {
            writeResult = output->Write(bytes.data(), 100);
            if (writeResult == S_OK) {
                writeResult = output->Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
            }
        }
        input = new ZELKelvoByteArrayInputStream(bytes.data(), 10);
    }
    if (output == nullptr) {
        EXPECT_TRUE(ZELFailingAllocator::Refused());
    } else {
        EXPECT_TRUE(Documented(writeResult, {E_FAIL}));
        // A refused Write appends nothing: either nothing (no block, or the first Write) or the
        // first 100 bytes are there.
        const unsigned int length = output->GetLength();
        // On success the length is 3100. On failure it is 0 or 100, depending on which write was
        // refused; a value such as 1600 would mean that a refused write had taken in part of its
        // bytes.
        EXPECT_TRUE(length == (writeResult == S_OK ? 3100u : 0u) ||
                    (writeResult != S_OK && length == 100u))
            << length;
        if (output->GetBuffer() != nullptr) {
            // The byte after the last one written must be readable and zero, after a failed write
            // too, so that the buffer can be used as a terminated text.
            EXPECT_EQ(0, output->GetBuffer()[length]);
        }
        output->Release();
    }
    if (input == nullptr) {
        EXPECT_TRUE(ZELFailingAllocator::Refused());
    } else {
        unsigned char read[16];
        unsigned int count = 0;
        // 16 bytes are asked for and 10 are there. A short read is a success, and the count tells
        // how much arrived.
        EXPECT_EQ(S_OK, input->Read(read, sizeof read, count));
        EXPECT_EQ(10u, count);
        input->Release();
    }
}

// Integer lists, which grow by realloc, to and from their text.
void IntegerLists(long refuse) {
    ZELRawCollint list;
    std::string expected;
    // 200 values from -350 to 1043 in steps of 7, enough for the list to grow several times.
    // Negative numbers are included, and the text is expected to show them with their sign.
    for (int value = -50; value < 150; ++value) {
        ASSERT_EQ(1, list.Append(value * 7));
        expected += std::to_string(value * 7) + " ";
    }
    const ZELUnicodeString listText(expected.c_str());
    ZELUnicodeString text("before ");
    ZELRawCollint read;
    // The list that is read into already has one entry, and the text starts with "before ", so the
    // checks can see that both calls append and do not replace.
    ASSERT_EQ(1, read.Append(1));
    long writeResult, readResult;
    {
        ZELFailingAllocatorWindow window(refuse);
        writeResult = Gen::CreateListOfUnsignedInt(list, text);
        readResult = Tr::TranslateIntegerList(listText, read);
    }
    EXPECT_TRUE(Documented(writeResult, {E_OUTOFMEMORY}));
    const std::string written = text.ConvertToChar();
    if (writeResult == S_OK) {
        EXPECT_EQ("before " + expected, written);
    } else {
        // A failed write may have added some of the numbers, but what is there must be the
        // beginning of the full text: "before -350 -343 " passes, a changed or missing middle does
        // not.
        EXPECT_EQ(("before " + expected).compare(0, written.size(), written), 0) << written;
    }
    EXPECT_TRUE(Documented(readResult, {E_OUTOFMEMORY}));
    // On success the size must be 201, the entry that was there and the 200 read. On failure the
    // size is compared with itself, which accepts any number of entries; the loop below then
    // checks the ones that are there.
    EXPECT_EQ(readResult == S_OK ? 1 + list.Size() : read.Size(), read.Size());
    // The lists count from 1, and the entry put in beforehand holds place 1, so entry 2 of the
    // list read matches entry 1 of the source.
    for (int index = 2; index <= read.Size(); ++index) {
        ASSERT_EQ(list[index - 1], read[index]) << index;
    }
}

// ---- The specific-extension codec -------------------------------------------------------------

std::string ExtensionText() {
    return DataFile("/extensions/material_overrides.xml");
}

void CodecEncoding(long refuse) {
    const std::string text = ExtensionText();
    unsigned char* expected = nullptr;
    // The reference comes from the same function without refusals. The name is passed as a literal
    // here, while the call in the window gets a string made beforehand, so that building the name
    // is not counted.
    ASSERT_EQ(S_OK, ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), expected,
                                                                            "Overrides"));
    unsigned char* const untouched = reinterpret_cast<unsigned char*>(1);
    unsigned char* binary = untouched;
    const ZELUnicodeString name("Overrides");
    long result;
    {
        ZELFailingAllocatorWindow window(refuse);
        result =
            ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), binary, name);
    }
    EXPECT_TRUE(Documented(result, {E_FAIL, E_OUTOFMEMORY}));
    if (result == S_OK) {
        EXPECT_STREQ(reinterpret_cast<char*>(expected), reinterpret_cast<char*>(binary));
        delete[] binary;
    } else {
        // Both null and the old address are accepted after a failure. Any other address would be a
        // block the caller has no reason to free, or one that was freed already.
        EXPECT_TRUE(binary == untouched || binary == nullptr);
    }
    delete[] expected;
}

void CodecDecoding(long refuse) {
    const std::string text = ExtensionText();
    unsigned char* binary = nullptr;
    ASSERT_EQ(S_OK, ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), binary,
                                                                            "Overrides"));
    char* expected = nullptr;
    // The expected text is what the decoder gives without refusals and not the file's text, so the
    // comparison does not depend on whether encoding and decoding keep the layout of the source.
    ASSERT_EQ(S_OK, ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(binary, expected,
                                                                            "Overrides"));
    char* const untouched = reinterpret_cast<char*>(1);
    char* decoded = untouched;
    const ZELUnicodeString name("Overrides");
    long result;
    {
        ZELFailingAllocatorWindow window(refuse);
        result = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(binary, decoded, name);
    }
    EXPECT_TRUE(Documented(result, {E_FAIL, E_OUTOFMEMORY}));
    if (result == S_OK) {
        EXPECT_STREQ(expected, decoded);
        delete[] decoded;
    } else {
        EXPECT_TRUE(decoded == untouched || decoded == nullptr);
    }
    delete[] expected;
    delete[] binary;
}

// ---- Zip archives on disk ---------------------------------------------------------------------

// The path and entries an archive is written with, made before the window.
struct ArchiveContent {
    ZELUnicodeString path;
    std::vector<std::pair<ZELUnicodeString, std::string>> entries; // name, content
    ArchiveContent(const std::string& archivePath, std::initializer_list<const char*> names)
        : path(archivePath.c_str()) {
        for (const char* name : names) {
            // The content has the entry's name at both ends and 500 dots between, so a cut or
            // exchanged entry is noticed. For "second.xml" that makes 10 + 500 + 10 = 520 bytes, a
            // number ZipReading counts on.
            entries.emplace_back(name, std::string(name) + std::string(500, '.') + name);
        }
    }
};

// Writes the archive; stops at the first failure. Returns S_OK or that failure.
long WriteArchive(ArchiveContent& content) {
    ZELSysZipFile zip;
    long result = zip.OpenZip(&content.path, ZELSysZipCreate);
    // The entries are taken by plain reference because the archive wants a pointer to a string it
    // may change, which is also why the content parameter is not const.
    for (auto& [name, bytes] : content.entries) {
        if (result == S_OK) {
            result = zip.OpenFileInZip(&name, 6, 1000000000);
        }
        if (result == S_OK) {
            result = zip.AddBufferInZip(bytes.data(), bytes.size());
        }
        if (result == S_OK) {
            result = zip.CloseFileInZip();
        }
    }
    // Close is called only if every step before it succeeded, as closing is what completes the
    // archive. After a failure the local zip object is destroyed unclosed, and ZipWriting checks
    // that this leaves the old file and no temporary one.
    return result == S_OK ? zip.Close() : result;
}

void ZipWriting(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("archive.zip");
    ArchiveContent previousContent(path, {"previous.txt"});
    ASSERT_EQ(S_OK, WriteArchive(previousContent));
    // The bytes of the first archive are kept, so that a failed second write can be shown to have
    // changed nothing, not merely to have left a readable archive.
    const std::string previous = ReadFile(path);
    ArchiveContent content(path, {"first.xml", "second/entry.xml"});
    long result;
    {
        ZELFailingAllocatorWindow window(refuse);
        // WriteArchive owns its zip object, so constructing and destroying it, and the clean-up
        // after a failure, also take place inside the window.
        result = WriteArchive(content);
    }
    EXPECT_TRUE(Documented(result, {E_FAIL, E_OUTOFMEMORY}));
    if (result != S_OK) {
        EXPECT_EQ(previous, ReadFile(path));
    } else {
        ZELSysZipFile zip;
        ZELUnicodeString zipPath(path.c_str());
        ASSERT_EQ(S_OK, zip.OpenZip(&zipPath, ZELSysZipRead));
        // Two entries, not three: the new archive replaces the previous one and does not add to
        // it.
        EXPECT_EQ(2u, zip.GetEntryCount());
    }
    EXPECT_EQ(std::vector<std::string>{"archive.zip"}, folder.Files());
}

void ZipReading(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("archive.zip");
    ArchiveContent written(path, {"first.xml", "second.xml"});
    ASSERT_EQ(S_OK, WriteArchive(written));
    // Addresses that are never followed. Unlike the outputs of Base64, these must still be there
    // after a failure, together with the count of 99.
    ZELUnicodeString* const untouchedNames = reinterpret_cast<ZELUnicodeString*>(8);
    unsigned long long* const untouchedSizes = reinterpret_cast<unsigned long long*>(8);
    ZELUnicodeString* names = untouchedNames;
    unsigned long long* sizes = untouchedSizes;
    unsigned int count = 99;
    // The three later results start as S_OK and keep that value if the archive cannot be opened,
    // so the failure is reported once, for the opening. The checks below therefore ask for
    // openResult as well before they expect any output.
    long openResult, listResult = S_OK, entryResult = S_OK, readResult = S_OK;
    // The buffer is larger than the 520 bytes of the entry, so delivered has to tell where the
    // content ends.
    std::string content(600, '\0');
    std::size_t delivered = 0;
    ZELUnicodeString entryName("before");
    {
        ZELFailingAllocatorWindow window(refuse);
        ZELSysZipFile zip;
        openResult = zip.OpenZip(&written.path, ZELSysZipRead);
        if (openResult == S_OK) {
            listResult = zip.ListEntries(names, sizes, count);
            // Entries are counted from 0, so 1 is "second.xml". The two null pointers say that the
            // other details are not wanted.
            entryResult = zip.GetEntry(1, &entryName, nullptr, nullptr);
            readResult = zip.OpenFileInZip(&written.entries[1].first, 0, 0);
            if (readResult == S_OK) {
                readResult = zip.ReadBufferInZip(&content[0], content.size(), &delivered);
            }
            // The entry is closed only after a successful read. After a failed one the archive is
            // closed with the entry still open, which must release everything too.
            if (readResult == S_OK) {
                readResult = zip.CloseFileInZip();
            }
            zip.Close();
        }
    }
    EXPECT_TRUE(Documented(openResult, {E_FAIL, E_OUTOFMEMORY}));
    EXPECT_TRUE(Documented(listResult, {E_OUTOFMEMORY}));
    if (openResult == S_OK && listResult == S_OK) {
        ASSERT_EQ(2u, count);
        EXPECT_STREQ("second.xml", names[1].ConvertToChar());
        // Names and sizes are parallel arrays: the size at index 1 belongs to the name at index 1.
        // Both were allocated for the caller, who frees them with delete[].
        EXPECT_EQ(520u, sizes[1]);
        delete[] names;
        delete[] sizes;
    } else {
        EXPECT_EQ(untouchedNames, names);
        EXPECT_EQ(untouchedSizes, sizes);
        EXPECT_EQ(99u, count);
    }
    EXPECT_TRUE(Documented(entryResult, {E_OUTOFMEMORY}));
    EXPECT_STREQ(openResult == S_OK && entryResult == S_OK ? "second.xml" : "before",
                 entryName.ConvertToChar());
    EXPECT_TRUE(Documented(readResult, {E_FAIL, E_OUTOFMEMORY}));
    if (openResult == S_OK && readResult == S_OK) {
        EXPECT_EQ("second.xml" + std::string(500, '.') + "second.xml",
                  content.substr(0, delivered));
    }
}

// ---- Kelvo archives ---------------------------------------------------------------------------

// Writes the tree as the entry "Document.3DRep" of a new archive at path. Returns S_OK or the
// first failure.
long WriteKelvoArchive(ZELUnicodeString& path, const ZELUnicodeString& entry,
                       const ZELLightXmlElement& tree) {
    // The nothrow form gives null instead of an exception, so a refusal of the object itself can
    // be returned as a result like the others.
    ZELSysZipFile* zip = new (std::nothrow) ZELSysZipFile;
    if (zip == nullptr) {
        return E_OUTOFMEMORY;
    }
    long result = zip->OpenZip(&path, ZELSysZipCreate);
    if (result == S_OK) {
        // The inner block ends the output archive before the zip file is closed, since the archive
        // works on the zip through this pointer. It does not take the zip over: the delete below
        // is done here on every path.
        ZELLightXmlOutputKelvoArchive archive(zip);
        archive.SetFileToWrite(entry);
        result = ZELLightXmlWriter::Write(tree.GetItf(), archive);
    }
    // A failed write skips Close, so the unfinished archive is dropped when the object is deleted.
    // KelvoArchiveWriting then expects an empty folder.
    if (result == S_OK) {
        result = zip->Close();
    }
    delete zip;
    return result;
}

void KelvoArchiveWriting(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("model.kelvo");
    const ZELLightXmlElement tree = SampleTree();
    ZELUnicodeString archivePath(path.c_str());
    const ZELUnicodeString entry("Document.3DRep");
    long result;
    {
        ZELFailingAllocatorWindow window(refuse);
        result = WriteKelvoArchive(archivePath, entry, tree);
    }
    EXPECT_TRUE(Documented(result, {E_FAIL, E_OUTOFMEMORY}));
    // There was no file at the path before, so a failure must leave the folder empty, with neither
    // a partial archive nor a temporary file.
    EXPECT_EQ(result == S_OK ? std::vector<std::string>{"model.kelvo"} : std::vector<std::string>{},
              folder.Files());
}

// Both forms of the input archive: the one that opens the archive itself, and the one over the
// caller's open zip file and entry list.
void KelvoArchiveReading(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("model.kelvo");
    const ZELLightXmlElement tree = SampleTree();
    ZELUnicodeString archivePath(path.c_str());
    // The input archives are given the document's full path in this form, while the archive itself
    // lists the entry as "Document.3DRep"; the reader has to find the one from the other.
    const ZELUnicodeString documentPath("urn:KELVO:Representation:loc:Document.3DRep");
    ASSERT_EQ(S_OK, WriteKelvoArchive(archivePath, "Document.3DRep", tree));
    ZELSysZipFile zip;
    ASSERT_EQ(S_OK, zip.OpenZip(&archivePath, ZELSysZipRead));
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
    // The list is fetched before the window because it belongs to the caller. The second archive
    // only uses it, and it is freed here after both reads.
    ASSERT_EQ(S_OK, zip.ListEntries(names, sizes, count));
    ZELLightXmlElement roots[2] = {UntouchedRoot(), UntouchedRoot()};
    ZELLightXmlParseResult parses[2];
    long results[2];
    {
        ZELFailingAllocatorWindow window(refuse);
        // The first archive is still alive when the second one reads, so the same file is then
        // open twice, once through its own zip and once through the caller's.
        ZELLightXmlInputKelvoArchive ownArchive(archivePath, documentPath);
        results[0] = ZELLightXmlReader::Read(ownArchive, roots[0], &parses[0]);
        ZELLightXmlInputKelvoArchive borrowingArchive(&zip, names, sizes, count, documentPath);
        results[1] = ZELLightXmlReader::Read(borrowingArchive, roots[1], &parses[1]);
    }
    for (int form = 0; form < 2; ++form) {
        EXPECT_TRUE(Documented(results[form], {E_FAIL, E_OUTOFMEMORY})) << "form " << form;
        if (results[form] == S_OK) {
            EXPECT_EQ(TextOf(tree), TextOf(roots[form])) << "form " << form;
        } else {
            EXPECT_STREQ("Untouched", roots[form].GetItf()->GetName().ConvertToChar());
            // A failure other than want of memory is accepted only if the stream could not be
            // opened. A syntax error, for example, would mean that a refusal had been passed on as
            // damaged text.
            EXPECT_TRUE(results[form] == E_OUTOFMEMORY ||
                        parses[form].status == ZELLightXmlParseResult::StreamFailed)
                << parses[form].description;
        }
    }
    delete[] names;
    delete[] sizes;
}

// ---- Kelvo writers and readers ---------------------------------------------------------------

// The texts the writers are given, made before the window.
enum KelvoText {
    kDocument,
    kPosition,
    kPlacement,
    kLight,
    kColor,
    kMaterial,
    kTextured,
    kImageReference,
    kImage,
    kHeader,
    kAuthor,
    kTitle,
    kGenerator,
    kInstance,
    kReference,
    kRep,
    kFormat,
    kVersion,
    kFile,
    kDiscipline,
    kUsage,
    kNature,
    kGeneral,
    kLine,
    kPoint,
    kViewpoint,
    kStyle,
    kView2D,
    kPlane,
    kTextCount
};
// The fixed size lets the compiler reject too many texts, but with too few the last pointers would
// silently be null. KelvoReading looks several of these names up by their literal text, so a
// change here must be made there too.
const char* const kKelvoTexts[kTextCount] = {
    "Document",  "Position",  "Placement",       "Light",
    "Color",     "Material",  "Textured",        "urn:image:7",
    "Image",     "Header",    "Author \xC3\xA9", "Title",
    "Generator", "Instance",  "Reference",       "Rep",
    "XML",       "1.0",       "rep.3DRep",       "discipline",
    "usage",     "nature",    "General",         "Line",
    "Point",     "Viewpoint", "Style",           "View2D",
    "Plane"};

// What the writers are given; the caller's, untouched by them.
struct KelvoObjects {
    ZELMathPoint point;
    ZELMathAxis axis;
    ZELGraphicAttributeSet attributes;
    ZEL3DViewpoint viewpoint;
    ZEL2DViewpoint view2D;
    // The normal (0, 0.6, 0.8) has length 1, since 0.36 + 0.64 = 1.
    ZELMathPlane plane{ZELMathPoint(0.0, 0.0, 2.0), ZELMathVector(0.0, 0.6, 0.8)};
    // These four are made on the heap because they are given back through Release or Destroy and
    // not by delete. The destructor returns the one reference each of them has here.
    ZEL3DLightSourceRep* light = new ZEL3DLightSourceRep;
    ZELGraphicMaterial* material = new ZELGraphicMaterial;
    ZELTexturePixelImage* image = new ZELTexturePixelImage(4, 3, ZELPixelFormatRGB, kPixels);
    ZELGraphicMaterial* textured = new ZELGraphicMaterial;
    ZELUnicodeString texts[kTextCount];
    KelvoObjects() {
        for (int i = 0; i < kTextCount; ++i) {
            texts[i] = kKelvoTexts[i];
        }
        point.x = 1.5;
        point.y = -2.25;
        // A number this small cannot be written with a few fixed decimals, so the point tests how
        // the writer and the reader treat small values.
        point.z = 1e-7;
        light->SetType(ZELPositionalLight);
        light->SetSpotLightParameters(30.0f, 2.0f);
        textured->SetTextureImage(image);
        attributes.SetHidden(true);
        attributes.SetLineType(1);
        attributes.SetColorRGBA(10, 20, 30, 255);
    }
    ~KelvoObjects() {
        // The textured material is released before the image it was given as its texture.
        light->Release();
        material->Release();
        textured->Release();
        image->Destroy();
    }
    // A copy would hold the same four pointers and release them a second time.
    KelvoObjects(const KelvoObjects&) = delete;
    KelvoObjects& operator=(const KelvoObjects&) = delete;
};

// Fills root with one element of each family. Returns the results in order.
std::vector<long> WriteKelvoDocument(ZELLightXmlElement& root, const KelvoObjects& objects,
                                     std::vector<long> results = {}) {
    const ZELUnicodeString* const t = objects.texts;
    // Adds one result for a writer that failed and two for one that succeeded, the second for the
    // AddChild. The number of results thus varies from run to run, and a position in the list does
    // not identify a call.
    const auto append = [&](long result, ZELLightXmlElement& element) {
        results.push_back(result);
        if (result == S_OK) {
            results.push_back(root.AddChild(element) ? S_OK : E_FAIL);
        }
    };
    results.push_back(root.SetName(t[kDocument]) ? S_OK : E_FAIL);
    ZELLightXmlElement point, axis, light, color, material, textured, image, header;
    append(Gen::CreateKelvo3DPoint(objects.point, t[kPosition], point), point);
    append(Gen::CreateKelvo4x3Matrix(objects.axis, t[kPlacement], axis), axis);
    append(Gen::CreateKelvoLightSource(objects.light, t[kLight], light), light);
    append(Gen::CreateKelvoRGBAColor(0.25f, 0.5f, 0.75f, 1.0f, t[kColor], color), color);
    append(Gen::CreateKelvoBasicMaterialType(objects.material, t[kMaterial], material), material);
    append(Gen::CreateKelvoTextureMaterialType(objects.textured, t[kTextured], t[kImageReference],
                                               textured),
           textured);
    append(Gen::CreateKelvoPixelImage(objects.image, t[kImage], 7, image), image);
    ZELLightXmlElement general, line, pointAttributes, viewpoint, style;
    append(Gen::CreateKelvoGeneralAttributes(objects.attributes, t[kGeneral], general), general);
    append(Gen::CreateKelvoLineAttributes(objects.attributes, t[kLine], line), line);
    append(Gen::CreateKelvoPointAttributes(objects.attributes, 1, t[kPoint], pointAttributes),
           pointAttributes);
    append(Gen::CreateKelvo3DViewpoint(objects.viewpoint, t[kViewpoint], viewpoint), viewpoint);
    append(Gen::CreateKelvoRenderStyle(1, t[kStyle], style), style);
    ZELLightXmlElement view2D, plane;
    append(Gen::CreateKelvo2DViewpoint(objects.view2D, t[kView2D], view2D), view2D);
    append(Gen::CreateKelvoPlane(objects.plane, t[kPlane], plane), plane);
    // From here on the writers put their element into the parent themselves, so the results are
    // recorded without an AddChild. The header is filled even if its node could not be made, so
    // that call must cope with such a handle.
    results.push_back(Gen::CreateKelvoNode(root, t[kHeader], header));
    results.push_back(
        Gen::CreateKelvoHeader(header, t[kTitle], t[kGenerator], ZELTime(1700000000), &t[kAuthor]));
    results.push_back(Gen::CreateKelvoInstanceType(root, t[kInstance], 1, t[kReference], 2));
    results.push_back(Gen::CreateKelvoReferenceRepType(root, t[kRep], 3, t[kFormat], t[kVersion],
                                                       t[kFile], t[kDiscipline], t[kUsage],
                                                       t[kNature]));
    return results;
}

void KelvoWriting(long refuse) {
    const KelvoObjects objects;
    ZELLightXmlElement reference;
    for (long result : WriteKelvoDocument(reference, objects)) {
        // All results must be S_OK before the window opens: the reference has to be complete for
        // the comparison to mean anything.
        ASSERT_EQ(S_OK, result);
    }
    std::optional<ZELLightXmlElement> root;
    std::vector<long> results;
    // At most 33 results are recorded: the name, two for each of 14 elements, and four more calls.
    // The room for 64 is had before the window, so recording results allocates nothing in it. More
    // writers may need more room.
    results.reserve(64);
    {
        ZELFailingAllocatorWindow window(refuse);
        // The root's own node is made here, under refusal, which the optional allows.
        root.emplace();
        results = WriteKelvoDocument(*root, objects, std::move(results));
    }
    // The text is compared only if the root exists and every call succeeded. A document with a
    // refused part differs from the reference by right, and for it the results alone are checked.
    bool whole = root->IsValid();
    for (long result : results) {
        EXPECT_TRUE(Documented(result, {E_FAIL, E_OUTOFMEMORY}));
        whole = whole && result == S_OK;
    }
    if (whole) {
        EXPECT_EQ(TextOf(reference), TextOf(*root));
    }
}

// The text of one element written by a writer, to compare what a reader made.
template <typename Writer> std::string WrittenBy(Writer&& writer) {
    // The objects are compared through the XML a writer makes of them. A writer that fails gives a
    // marker text, which matches no element.
    ZELLightXmlElement element;
    return writer(element) == S_OK ? TextOf(element) : "(not written)";
}

void KelvoReading(long refuse) {
    const KelvoObjects objects;
    ZELLightXmlElement document;
    WriteKelvoDocument(document, objects);
    // Through the XML text, so that the reader meets borrowed texts as in a document.
    ZELLightXmlElement tree;
    const std::string text = TextOf(document);
    ASSERT_EQ(S_OK, ZELLightXmlReader::ReadBuffer(text.data(), text.size(), tree));
    // Looks the nodes up before the window, so that the searches are not counted with the readers'
    // allocations. A missing node is recorded as a failure and gives null. The nodes belong to the
    // tree and are not released here.
    const auto child = [&](const char* name) {
        ZELLightXmlElementItf* found = nullptr;
        EXPECT_EQ(S_OK, Tr::GetChildNodeFromName(tree.GetItf(), name, &found)) << name;
        return found;
    };
    ZELLightXmlElementItf* lightNode = child("Light");
    ZELLightXmlElementItf* materialNode = child("Material");
    ZELLightXmlElementItf* texturedNode = child("Textured");
    ZELLightXmlElementItf* imageNode = child("Image");
    ZELLightXmlElementItf* positionNode = child("Position");
    ZELLightXmlElementItf* placementNode = child("Placement");
    ZELLightXmlElementItf* viewpointNode = child("Viewpoint");
    ZELMathPoint point;
    ZELMathAxis axis;
    ZEL3DViewpoint viewpoint;
    long pointResult, axisResult, viewpointResult;
    // The image was written with the number 7, so the search for an "Image" whose "id" is "7" must
    // find the same node as the search by name.
    const ZELUnicodeString searched[] = {"Image", "id", "7"};
    ZELLightXmlElementItf* found = nullptr;
    ZEL3DLightSourceRep* light = nullptr;
    ZELGraphicMaterial* material = nullptr;
    ZELGraphicMaterial* textured = nullptr;
    ZELPixelImage* image = nullptr;
    long findResult, lightResult, materialResult, texturedResult, imageResult;
    {
        // Each reader gets its node from the tree and its own output, so a refusal in one does not
        // take away what the next one needs, and all of them run in every round.
        ZELFailingAllocatorWindow window(refuse);
        findResult = Tr::GetChildNodeFromNameAndAttributeValue(tree.GetItf(), searched[0],
                                                               searched[1], searched[2], &found);
        lightResult = Tr::TranslateKelvoLightSource(lightNode, &light);
        materialResult = Tr::TranslateKelvoBasicMaterial(materialNode, &material);
        texturedResult = Tr::TranslateKelvoTextureMaterial(texturedNode, objects.image, &textured);
        imageResult = Tr::TranslateKelvoPixelImage(imageNode, &image);
        pointResult = Tr::TranslateKelvo3DPoint(positionNode, point);
        axisResult = Tr::TranslateKelvo4x3Matrix(placementNode, axis);
        viewpointResult = Tr::TranslateKelvo3DViewpoint(viewpointNode, viewpoint);
    }
    // The numbers read, written again, give the element read.
    EXPECT_TRUE(Documented(pointResult, {E_OUTOFMEMORY, E_FAIL}));
    if (pointResult == S_OK) {
        EXPECT_EQ(TextOf(positionNode), WrittenBy([&](auto& e) {
                      return Gen::CreateKelvo3DPoint(point, "Position", e);
                  }));
    }
    EXPECT_TRUE(Documented(axisResult, {E_OUTOFMEMORY, E_FAIL}));
    if (axisResult == S_OK) {
        EXPECT_EQ(TextOf(placementNode), WrittenBy([&](auto& e) {
                      return Gen::CreateKelvo4x3Matrix(axis, "Placement", e);
                  }));
    }
    EXPECT_TRUE(Documented(viewpointResult, {E_OUTOFMEMORY, E_FAIL}));
    if (viewpointResult == S_OK) {
        EXPECT_EQ(TextOf(viewpointNode), WrittenBy([&](auto& e) {
                      return Gen::CreateKelvo3DViewpoint(viewpoint, "Viewpoint", e);
                  }));
    }
    EXPECT_TRUE(Documented(findResult, {E_FAIL}));
    // A failed search must leave null in the output, and a successful one the very node of the
    // tree, not a copy.
    EXPECT_EQ(findResult == S_OK ? imageNode : nullptr, found);
    // E_OUTOFMEMORY gives no object; any other failure gives the caller an object to release.
    EXPECT_TRUE(Documented(lightResult, {E_OUTOFMEMORY, E_FAIL}));
    // Checked in both directions: with E_OUTOFMEMORY the pointer is null, and with S_OK or E_FAIL
    // it is not. A caller therefore has something to release after E_FAIL.
    EXPECT_EQ(lightResult == E_OUTOFMEMORY, light == nullptr);
    if (lightResult == S_OK) {
        // Both lights are written under the same element name, so the two texts can differ only in
        // the values of the lights.
        EXPECT_EQ(
            WrittenBy([&](auto& e) { return Gen::CreateKelvoLightSource(objects.light, "L", e); }),
            WrittenBy([&](auto& e) { return Gen::CreateKelvoLightSource(light, "L", e); }));
    }
    EXPECT_TRUE(Documented(materialResult, {E_OUTOFMEMORY, E_FAIL}));
    EXPECT_EQ(materialResult == E_OUTOFMEMORY, material == nullptr);
    if (materialResult == S_OK) {
        EXPECT_EQ(WrittenBy([&](auto& e) {
                      return Gen::CreateKelvoBasicMaterialType(objects.material, "M", e);
                  }),
                  WrittenBy([&](auto& e) {
                      return Gen::CreateKelvoBasicMaterialType(material, "M", e);
                  }));
    }
    // A texture that cannot be made leaves the material without one, still the caller's.
    EXPECT_TRUE(Documented(texturedResult, {E_OUTOFMEMORY, E_FAIL}));
    if (texturedResult == S_OK) {
        ASSERT_NE(nullptr, textured);
        EXPECT_NE(nullptr, textured->GetTextureImage());
    }
    EXPECT_TRUE(Documented(imageResult, {E_OUTOFMEMORY, E_FAIL}));
    // Stricter than for the lights and materials: an image is handed over on success and on no
    // failure, so there is nothing to destroy otherwise.
    EXPECT_EQ(imageResult == S_OK, image != nullptr);
    if (imageResult == S_OK) {
        EXPECT_TRUE(WholeOrEmpty(image));
        EXPECT_EQ(0, image->Destroy());
    }
    // Decided by the pointer and not by the result, because an object can come with a failure as
    // well. A count of 0 shows that the reader kept no reference of its own.
    if (light != nullptr) {
        EXPECT_EQ(0u, light->Release());
    }
    for (ZELGraphicMaterial* made : {material, textured}) {
        if (made != nullptr) {
            EXPECT_EQ(0u, made->Release());
        }
    }
}

#ifdef ZEL_TEST_C_INTERFACE
// ---- The C interface --------------------------------------------------------------------------

// Writes entries (name, bytes) as a new archive at path through the C interface.
void WriteWithCInterface(const std::string& path,
                         std::initializer_list<std::pair<const char*, std::string>> entries) {
    // A failed assertion leaves this function but not its caller, which goes on with the failure
    // recorded. The writer is not freed after the commit: each writer is ended by either a commit
    // or an abandon.
    zk_writer* writer = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_writer_open(path.c_str(), 6, &writer));
    for (const auto& [name, bytes] : entries) {
        ASSERT_EQ(ZK_S_OK, zk_writer_add(writer, name, bytes.data(), bytes.size()));
    }
    ASSERT_EQ(ZK_S_OK, zk_writer_commit(writer));
}

// Opening, the main document, a parsed document, a raw entry, the check, a parse from memory and
// the codec, each with its outputs cleared on failure and nothing held once freed.
void CInterfaceReading(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("model.kelvo");
    const std::string product = SampleText();
    WriteWithCInterface(path, {{"Manifest.xml", "<Manifest><Root>Product.kelvo</Root></Manifest>"},
                               {"Product.kelvo", product}});
    const std::string rootName = SampleTree().GetItf()->GetName().ConvertToChar();
    // Count comes last and sizes both arrays; the names before it number the steps that the
    // failure messages report.
    enum { Open, Main, Parse, Read, Check, Text, Encode, Decode, Count };
    int results[Count];
    bool whole[Count]; // the output is whole on success and cleared on failure
    {
        // Everything the C interface hands out is freed before this window ends. The comparisons
        // made in between allocate nothing, as they compare bytes and texts in place, so the
        // refusals fall on the library alone.
        ZELFailingAllocatorWindow window(refuse);
        zk_archive* archive = nullptr;
        results[Open] = zk_archive_open(path.c_str(), &archive);
        whole[Open] = (results[Open] == ZK_S_OK) == (archive != nullptr);
        // The steps that need an archive take over the result of the opening and count as whole,
        // so that they have defined values if the archive could not be opened.
        for (const int step : {Main, Parse, Read}) {
            results[step] = results[Open];
            whole[step] = true;
        }
        if (archive != nullptr) {
            const char* main = nullptr;
            results[Main] = zk_archive_main_document(archive, &main);
            // The name is compared while the archive is open and is not freed here, unlike the
            // data and the report.
            whole[Main] = results[Main] != ZK_S_OK || std::strcmp(main, "Product.kelvo") == 0;
            zk_document* document = nullptr;
            results[Parse] = zk_archive_document(archive, "Product.kelvo", &document);
            whole[Parse] = results[Parse] == ZK_S_OK
                               ? rootName == zk_element_name(zk_document_root(document))
                               : document == nullptr;
            void* data = nullptr;
            size_t size = 0;
            results[Read] = zk_archive_read(archive, "Product.kelvo", &data, &size);
            // On success both the size and the bytes must match. On failure both outputs must be
            // cleared, since a size left without data could mislead a caller.
            whole[Read] =
                results[Read] == ZK_S_OK
                    ? size == product.size() && std::memcmp(data, product.data(), size) == 0
                    : data == nullptr && size == 0;
            zk_free(data);
            zk_archive_close(archive);
            // A document outlives its archive.
            whole[Parse] =
                whole[Parse] &&
                (document == nullptr || zk_element_child_count(zk_document_root(document)) != 0);
            zk_document_free(document);
        }
        char* report = nullptr;
        results[Check] = zk_check(path.c_str(), &report);
        // A report comes with every result that is not negative, ZK_S_FALSE included, and with no
        // failure.
        whole[Check] = (results[Check] >= 0) == (report != nullptr);
        zk_free(report);
        zk_document* parsed = nullptr;
        results[Text] = zk_parse_document(product.data(), product.size(), &parsed);
        whole[Text] = (results[Text] == ZK_S_OK) == (parsed != nullptr);
        zk_document_free(parsed);
        char* binary = nullptr;
        results[Encode] = zk_extension_encode("<Notes><Note id=\"1\">text</Note></Notes>", "Notes",
                                              &binary, nullptr);
        whole[Encode] = (results[Encode] == ZK_S_OK) == (binary != nullptr);
        char* text = nullptr;
        // Decoding needs the encoded text. Without it the step counts as passed, as the failed
        // encoding is reported under its own number.
        results[Decode] = binary != nullptr ? zk_extension_decode(binary, "Notes", &text) : ZK_S_OK;
        whole[Decode] = binary == nullptr || (results[Decode] == ZK_S_OK) == (text != nullptr);
        zk_free(text);
        zk_free(binary);
    }
    // The check reports a document that it could not read for want of memory as a problem of
    // the archive: a report, with ZK_S_FALSE.
    if (results[Check] == ZK_S_FALSE && ZELFailingAllocator::Refused()) {
        results[Check] = ZK_E_FAIL;
    }
    for (int step = 0; step < Count; ++step) {
        EXPECT_TRUE(Documented(results[step], {ZK_E_OUTOFMEMORY, ZK_E_FAIL})) << "step " << step;
        EXPECT_TRUE(whole[step]) << "step " << step;
    }
}

// The glTF export to memory: the bytes and the report on success, nothing on failure.
void CInterfaceExport(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("model.kelvo");
    WriteWithCInterface(path, {{"Manifest.xml", "<Manifest><Root>Product.kelvo</Root></Manifest>"},
                               {"Product.kelvo", SampleText()}});
    int result;
    bool whole;
    {
        ZELFailingAllocatorWindow window(refuse);
        void* glb = nullptr;
        size_t size = 0;
        char* report = nullptr;
        result = zk_export_glb(path.c_str(), &glb, &size, &report);
        // The three outputs stand or fall together. A binary glTF file starts with a header of 12
        // bytes whose first four are "glTF", so a size above 12 means that something follows the
        // header.
        whole = ZK_SUCCEEDED(result) ? glb != nullptr && size > 12 && report != nullptr &&
                                           std::memcmp(glb, "glTF", 4) == 0
                                     : glb == nullptr && size == 0 && report == nullptr;
        zk_free(glb);
        zk_free(report);
    }
    EXPECT_TRUE(Documented(result, {ZK_E_OUTOFMEMORY, ZK_E_FAIL}));
    EXPECT_TRUE(whole);
}

// A writer that cannot have its memory leaves the previous archive in place and no temporary.
void CInterfaceWriting(long refuse) {
    ScratchFolder folder;
    const std::string path = folder.Path("model.kelvo");
    WriteWithCInterface(path, {{"old.txt", "old"}});
    const std::string payload(5000, 'x');
    // Steps that are not reached keep ZK_S_OK and so count as passed; the step that failed is the
    // one that makes written false below.
    int results[4] = {ZK_S_OK, ZK_S_OK, ZK_S_OK, ZK_S_OK};
    {
        ZELFailingAllocatorWindow window(refuse);
        zk_writer* writer = nullptr;
        results[0] = zk_writer_open(path.c_str(), 6, &writer);
        if (writer != nullptr) {
            results[1] = zk_writer_add(writer, "a.txt", "a", 1);
            // The second entry is added even if the first was refused, so a writer must stand
            // further calls after a failure. A commit follows only if both entries were accepted;
            // otherwise the writer is abandoned, which must remove its temporary file.
            results[2] = zk_writer_add(writer, "b.bin", payload.data(), payload.size());
            if (results[1] == ZK_S_OK && results[2] == ZK_S_OK) {
                results[3] = zk_writer_commit(writer);
            } else {
                zk_writer_abandon(writer);
            }
        }
    }
    bool written = true;
    for (const int result : results) {
        EXPECT_TRUE(Documented(result, {ZK_E_OUTOFMEMORY, ZK_E_FAIL}));
        written = written && result == ZK_S_OK;
    }
    zk_archive* archive = nullptr;
    // Opened after the window, without refusals: in every outcome there must be a readable archive
    // at the path, the old one or the new one.
    ASSERT_EQ(ZK_S_OK, zk_archive_open(path.c_str(), &archive)) << zk_last_error();
    size_t count = 0;
    const char* first = nullptr;
    EXPECT_EQ(ZK_S_OK, zk_archive_entry_count(archive, &count));
    EXPECT_EQ(ZK_S_OK, zk_archive_entry_name(archive, 0, &first));
    // Two entries after a commit, not three, as the new archive replaces the old one. After a
    // failure the single old entry must be there.
    EXPECT_EQ(written ? 2u : 1u, count);
    EXPECT_STREQ(written ? "a.txt" : "old.txt", first);
    zk_archive_close(archive);
    EXPECT_EQ(std::vector<std::string>{"model.kelvo"}, folder.Files());
}

#endif
// ---- The table --------------------------------------------------------------------------------

struct Operation {
    const char* name;
    void (*run)(long refuse); // runs the operation with allocation refuse refused; -1: none
};

// An operation takes part through its row here. Its function must make its arguments before it
// opens the window and free what it made before it returns, as the test counts the blocks left
// afterwards.
const Operation kOperations[] = {
    {"StringBuilding", StringBuilding},
    {"ElementTree", ElementTree},
    {"XmlWriting", XmlWriting},
    {"XmlReading", XmlReading},
    {"XmlFiles", XmlFiles},
    {"Base64", Base64},
    {"PixelImages", PixelImages},
    {"ByteArrayStreams", ByteArrayStreams},
    {"IntegerLists", IntegerLists},
    {"CodecEncoding", CodecEncoding},
    {"CodecDecoding", CodecDecoding},
    {"ZipWriting", ZipWriting},
    {"ZipReading", ZipReading},
    {"KelvoArchiveWriting", KelvoArchiveWriting},
    {"KelvoArchiveReading", KelvoArchiveReading},
    {"KelvoWriting", KelvoWriting},
    {"KelvoReading", KelvoReading},
#ifdef ZEL_TEST_C_INTERFACE
    {"CInterfaceReading", CInterfaceReading},
    {"CInterfaceWriting", CInterfaceWriting},
    {"CInterfaceExport", CInterfaceExport},
#endif
};

// The test framework finds this by its name and argument and uses it to print the parameter;
// without it the messages would show the bytes of the struct.
void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

class AllocationFailure : public ::testing::TestWithParam<Operation> {};

// Runs the operation on a thread of its own: what a thread keeps for the trees it builds (its
// node arena) goes with the thread, so that the blocks left after the run are the run's. A first
// node is made before the run: the C library aborts the process when it cannot record the
// destructor of the thread's arena, which happens with the thread's first node.
void RunOnItsOwnThread(const Operation& operation, long refuse) {
    // The thread is joined at once, so the captured reference stays valid and no two operations
    // run at the same time, which the numbering of the process's allocations needs. The trace is
    // set inside the thread because it applies to the thread that sets it.
    std::thread([&operation, refuse] {
        SCOPED_TRACE(refuse < 0 ? std::string("nothing refused")
                                : "allocation " + std::to_string(refuse) + " refused");
        ZELLightXmlElement first;
        operation.run(refuse);
    }).join();
}

// Refuses allocation 0, 1, 2 ... of the operation until it runs with nothing refused. A first
// run with nothing refused makes what the libraries make once per process (meta-classes, the
// intern table), so that later runs account for every block they make.
TEST_P(AllocationFailure, GivesItsDocumentedResultAndLeaksNothing) {
    // A reason is a text saying why the allocator cannot do its work here; the test is then
    // skipped and not passed.
    if (ZELFailingAllocator::Reason() != nullptr) {
        GTEST_SKIP() << ZELFailingAllocator::Reason();
    }
    RunOnItsOwnThread(GetParam(), -1);
    // If the operation fails without any refusal, the loop would repeat that failure for
    // allocation after allocation, so it is not entered.
    ASSERT_FALSE(HasFailure()) << "fails with nothing refused";
    for (long refuse = 0;; ++refuse) {
        RunOnItsOwnThread(GetParam(), refuse);
        // Read after the thread has been joined, so what belonged to the thread is gone and any
        // block still held was left by the operation.
        EXPECT_EQ(0, ZELFailingAllocator::Held())
            << "blocks made and not freed with allocation " << refuse << " refused";
        // The loop needs no count of allocations. An operation that makes five is run with 0 to 4
        // refused, and with 5 it completes with nothing refused, which ends the loop. A failure
        // ends it too, so one fault is not reported again for each later allocation.
        if (!ZELFailingAllocator::Refused() || HasFailure()) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PublicOperations, AllocationFailure, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& param) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the table and made of letters, digits and underscores.
                             return std::string(param.param.name);
                         });

} // namespace
