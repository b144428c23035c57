// The C interface call by call: results and messages for bad input, documents and elements, the
// value readers, entries, the codec, the check's results, writers and their handles, and the
// per-thread message. The walks in C99, MSVC's ABI, Python and C# run the sample end to end.

#include "ZELScratchFolder.h"

#include <zelkelvo.h>

#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// An archive at path with the given entries (name, bytes), written through the interface.
void WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    // The ASSERT macros return from this function only, so after a failure the calling test goes
    // on with whatever is at path. They also require the function to return void.
    zk_writer* writer = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_writer_open(path.c_str(), 6, &writer)) << zk_last_error();
    for (const auto& [name, bytes] : entries) {
        // The bytes go in by pointer and size, so an entry may be empty or contain zero bytes; the
        // name ends at its first zero byte.
        ASSERT_EQ(ZK_S_OK, zk_writer_add(writer, name.c_str(), bytes.data(), bytes.size()))
            << zk_last_error();
    }
    ASSERT_EQ(ZK_S_OK, zk_writer_commit(writer)) << zk_last_error();
}

// A parsed document, freed at the end of the test.
struct Document {
    // A constructor cannot use ASSERT, which returns from the function, so a failed parse is only
    // recorded. The pointer then stays NULL, which zk_document_root and zk_document_free both
    // accept.
    explicit Document(const std::string& text) {
        EXPECT_EQ(ZK_S_OK, zk_parse_document(text.data(), text.size(), &document))
            << zk_last_error();
    }
    ~Document() { zk_document_free(document); }
    // A copy would hold the same pointer, and both destructors would free it.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    const zk_element* Root() const { return zk_document_root(document); }
    zk_document* document = nullptr;
};

const char kProduct[] = "<?xml version=\"1.0\"?>\n"
                        "<Model a=\"1\" b=\"two\">\n"
                        " <First>text &amp; more</First>\n"
                        " <Second/>\n"
                        " <First c=\"3\"/>\n"
                        "</Model>\n";

class CInterface : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh folder and archive, so none sees another's changes. The order of
        // the entries matters: tests use index 1 for Product.kelvo and expect index 3 to be the
        // first one past the end.
        archive_ = folder_.Path("small.kelvo");
        WriteArchive(archive_, {{"Manifest.xml", "<Manifest><Root>Product.kelvo</Root></Manifest>"},
                                {"Product.kelvo", kProduct},
                                {"Empty.bin", ""}});
    }
    ScratchFolder folder_;
    std::string archive_;
};

TEST(CInterfaceResults, NamesAndMeaningsAreTheTablesOnes) {
    for (const int code : {ZK_S_OK, ZK_S_FALSE, ZK_S_ATTRIBUTE_MISSING, ZK_E_FAIL, ZK_E_INVALIDARG,
                           ZK_E_NOTIMPL, ZK_E_OUTOFMEMORY}) {
        ASSERT_NE(nullptr, zk_result_name(code)) << code;
        EXPECT_STREQ(ZELResultName(code), zk_result_name(code));
        EXPECT_STREQ(ZELResultMeaning(code), zk_result_meaning(code));
    }
    // A code outside the table gives NULL, not a placeholder text, so callers have to check before
    // printing.
    EXPECT_EQ(nullptr, zk_result_name(12345));
    EXPECT_EQ(nullptr, zk_result_meaning(-1));
    // The loop only shows that the two interfaces agree. One name spelled out here also ties them
    // to a known text.
    EXPECT_STREQ("E_OUTOFMEMORY", zk_result_name(ZK_E_OUTOFMEMORY));
}

// Every bad argument gives its code and a message naming the call and the fault.
TEST_F(CInterface, BadInputGivesACodeAndAMessage) {
    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(archive_.c_str(), &archive));
    Document document(kProduct);
    const zk_element* root = document.Root();
    // Committed at once and kept, so that the cases below can use a handle whose writer has ended.
    // The other writer stays open and already holds the entry a, which the duplicate case needs.
    zk_writer* committed = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_writer_open(folder_.Path("committed.kelvo").c_str(), 0, &committed));
    ASSERT_EQ(ZK_S_OK, zk_writer_commit(committed));
    zk_writer* open = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_writer_open(folder_.Path("open.kelvo").c_str(), 0, &open));
    ASSERT_EQ(ZK_S_OK, zk_writer_add(open, "a", "a", 1));

    zk_archive* opened = nullptr;
    zk_document* parsed = nullptr;
    zk_writer* writer = nullptr;
    const char* text = nullptr;
    void* data = nullptr;
    char* made = nullptr;
    size_t count = 0;
    double xyz[3];
    float rgba[4];
    struct Case {
        const char* what;
        // The call is stored, not made, while the table is built. It runs in the loop, directly
        // before its message is read; otherwise the message of a later case would have replaced
        // it.
        std::function<int()> call;
        int code;
        // Only a part of the message, searched for with strstr, so a wording change elsewhere in
        // the message does not break the case.
        const char* message;
    };
    // The path cases break UTF-8 in four different ways. The malformed text is 11 bytes long and
    // its fault is on the second line, which the message must say. The forged handle is just the
    // number 8: the library has to look handles up rather than follow them as pointers, or this
    // case would crash.
    const Case cases[] = {
        {"NULL path", [&] { return zk_archive_open(nullptr, &opened); }, ZK_E_INVALIDARG,
         "zk_archive_open: path is NULL"},
        {"NULL out", [&] { return zk_archive_open(archive_.c_str(), nullptr); }, ZK_E_INVALIDARG,
         "out is NULL"},
        {"overlong form", [&] { return zk_archive_open("\xC0\xAF.kelvo", &opened); },
         ZK_E_INVALIDARG, "path is not valid UTF-8"},
        {"surrogate", [&] { return zk_archive_open("\xED\xA0\x80.kelvo", &opened); },
         ZK_E_INVALIDARG, "path is not valid UTF-8"},
        {"cut sequence", [&] { return zk_writer_open("a\xE2\x82", 0, &writer); }, ZK_E_INVALIDARG,
         "path is not valid UTF-8"},
        {"past U+10FFFF", [&] { return zk_check("\xF4\x90\x80\x80", &made); }, ZK_E_INVALIDARG,
         "path is not valid UTF-8"},
        {"missing file", [&] { return zk_archive_open(folder_.Path("none").c_str(), &opened); },
         ZK_E_FAIL, "cannot be opened as a zip archive"},
        {"NULL archive", [&] { return zk_archive_entry_count(nullptr, &count); }, ZK_E_INVALIDARG,
         "archive is NULL"},
        {"entry past the end", [&] { return zk_archive_entry_name(archive, 3, &text); },
         ZK_E_INVALIDARG, "index 3 is past the end (3 entries)"},
        {"size past the end", [&] { return zk_archive_entry_size(archive, 99, nullptr, nullptr); },
         ZK_E_INVALIDARG, "index 99 is past the end"},
        {"method past the end",
         [&] { return zk_archive_entry_method(archive, 3, nullptr, nullptr); }, ZK_E_INVALIDARG,
         "past the end"},
        {"entry name not UTF-8", [&] { return zk_archive_read(archive, "\xFF", &data, &count); },
         ZK_E_INVALIDARG, "name is not valid UTF-8"},
        {"no such entry", [&] { return zk_archive_read(archive, "None.xml", &data, &count); },
         ZK_E_FAIL, "None.xml: no such entry"},
        {"no such document", [&] { return zk_archive_document(archive, "None.xml", &parsed); },
         ZK_E_FAIL, "no such document"},
        {"not XML", [&] { return zk_archive_document(archive, "Empty.bin", &parsed); }, ZK_E_FAIL,
         "Empty.bin"},
        {"malformed text", [&] { return zk_parse_document("<a>\n<b></a>", 11, &parsed); },
         ZK_E_FAIL, "line 2"},
        {"attribute past the end", [&] { return zk_element_attribute_at(root, 2, &text, nullptr); },
         ZK_E_INVALIDARG, "index 2 is past the end (2 attributes)"},
        {"NULL element", [&] { return zk_read_point(nullptr, xyz); }, ZK_E_INVALIDARG,
         "zk_read_point: element is NULL"},
        {"NULL output", [&] { return zk_read_color(root, nullptr); }, ZK_E_INVALIDARG,
         "the output is NULL"},
        {"no colour", [&] { return zk_read_color(root, rgba); }, ZK_E_FAIL,
         "element Model (line 2) holds no colour"},
        {"level", [&] { return zk_writer_open(folder_.Path("x").c_str(), 10, &writer); },
         ZK_E_INVALIDARG, "the level must be -1 to 9"},
        {"missing folder",
         [&] { return zk_writer_open(folder_.Path("none/x.kelvo").c_str(), 0, &writer); },
         ZK_E_FAIL, "x.kelvo"},
        {"NULL writer", [&] { return zk_writer_add(nullptr, "a", "a", 1); }, ZK_E_INVALIDARG,
         "writer is NULL"},
        {"after commit", [&] { return zk_writer_add(committed, "a", "a", 1); }, ZK_E_INVALIDARG,
         "the writer was already committed or abandoned"},
        {"commit twice", [&] { return zk_writer_commit(committed); }, ZK_E_INVALIDARG,
         "already committed"},
        {"forged handle",
         [&] { return zk_writer_add(reinterpret_cast<zk_writer*>(8), "a", "", 0); },
         ZK_E_INVALIDARG, "already committed"},
        {"duplicate entry", [&] { return zk_writer_add(open, "a", "b", 1); }, ZK_E_INVALIDARG,
         "a: "},
        {"NULL data", [&] { return zk_writer_add(open, "b", nullptr, 1); }, ZK_E_INVALIDARG,
         "data is NULL"},
        {"NULL report", [&] { return zk_check(archive_.c_str(), nullptr); }, ZK_E_INVALIDARG,
         "report_json is NULL"},
        {"unreadable archive", [&] { return zk_check(folder_.Path("none").c_str(), &made); },
         ZK_E_FAIL, "none"},
        {"empty extension name", [&] { return zk_extension_encode("<a/>", "", &made, nullptr); },
         ZK_E_INVALIDARG, "the name is empty"},
        {"NULL glTF path", [&] { return zk_export_gltf(archive_.c_str(), nullptr, &made); },
         ZK_E_INVALIDARG, "out_path is NULL"},
        {"glTF of nothing",
         [&] { return zk_export_glb(folder_.Path("none").c_str(), &data, &count, &made); },
         ZK_E_FAIL, "zk_export_glb: "},
        {"maximum of 0", [&] { return zk_archive_set_max_entry_size(archive, 0); }, ZK_E_INVALIDARG,
         "1 to 4294967295"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(item.code, item.call());
        EXPECT_NE(nullptr, std::strstr(zk_last_error(), item.message)) << zk_last_error();
    }
    // Outputs are cleared on failure.
    EXPECT_EQ(nullptr, opened);
    // Nothing below frees these, so a value left behind by a failed call would also be a leak.
    EXPECT_EQ(nullptr, parsed);
    EXPECT_EQ(nullptr, writer);
    EXPECT_EQ(nullptr, made);
    EXPECT_EQ(nullptr, data);
    // Pointer results are NULL, and so is an absent attribute or child, which is no failure.
    EXPECT_EQ(nullptr, zk_document_root(nullptr));
    EXPECT_EQ(nullptr, zk_element_name(nullptr));
    EXPECT_EQ(nullptr, zk_element_text(nullptr));
    EXPECT_EQ(nullptr, zk_element_child(root, 3));
    // A child index past the end does set a message, so it is read straight after that call. The
    // lookups by name that follow return NULL without being failures.
    EXPECT_NE(nullptr, std::strstr(zk_last_error(), "index 3 is past the end (3 children)"));
    // The attribute c exists, but on the root's third child. The lookup must stay on the given
    // element and not search below it.
    EXPECT_EQ(nullptr, zk_element_attribute(root, "c"));
    EXPECT_EQ(nullptr, zk_element_find_child(root, "Third"));
    EXPECT_EQ(0u, zk_element_child_count(nullptr));
    zk_writer_abandon(committed); // does nothing
    zk_writer_abandon(nullptr);
    // This writer was never committed, so it is ended here. The other closing calls show that NULL
    // is accepted by each of them.
    zk_writer_abandon(open);
    zk_archive_close(archive);
    zk_archive_close(nullptr);
    zk_document_free(nullptr);
    zk_free(nullptr);
}

TEST_F(CInterface, ElementsAreWalkedByIndexAndOutliveTheArchive) {
    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(archive_.c_str(), &archive));
    // Found through the Root element of the manifest. The text belongs to the archive and is not
    // freed here, so it is used only before the archive is closed.
    const char* main = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_main_document(archive, &main)) << zk_last_error();
    EXPECT_STREQ("Product.kelvo", main);
    zk_document* document = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_document(archive, main, &document)) << zk_last_error();
    // Closed before the first element is looked at, so everything below shows that the document
    // keeps its own data.
    zk_archive_close(archive);

    const zk_element* root = zk_document_root(document);
    EXPECT_STREQ("Model", zk_element_name(root));
    // The root contains only line breaks and spaces between its children, and these do not count
    // as text.
    EXPECT_STREQ("", zk_element_text(root));
    EXPECT_EQ(2, zk_element_line(root));
    EXPECT_EQ(nullptr, zk_element_parent(root));
    ASSERT_EQ(3u, zk_element_child_count(root));
    const char* names[] = {"First", "Second", "First"};
    for (size_t index = 0; index < 3; ++index) {
        const zk_element* child = zk_element_child(root, index);
        EXPECT_STREQ(names[index], zk_element_name(child));
        EXPECT_EQ(root, zk_element_parent(child));
        EXPECT_EQ(static_cast<int>(index) + 3, zk_element_line(child));
    }
    // A search by name returns the first match as the same pointer that the index gives. The later
    // element of the same name can be reached by its index.
    EXPECT_EQ(zk_element_child(root, 0), zk_element_find_child(root, "First"));
    EXPECT_STREQ("text & more", zk_element_text(zk_element_child(root, 0)));
    EXPECT_STREQ("3", zk_element_attribute(zk_element_child(root, 2), "c"));
    ASSERT_EQ(2u, zk_element_attribute_count(root));
    const char* name = nullptr;
    const char* value = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_element_attribute_at(root, 1, &name, &value));
    EXPECT_STREQ("b", name);
    EXPECT_STREQ("two", value);
    EXPECT_STREQ("1", zk_element_attribute(root, "a"));
    zk_document_free(document);
}

// Each reader on the element texts the format gives it, and what it refuses.
TEST(CInterfaceReaders, ReadTheFormatsValues) {
    Document document("<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                      "<P>1.5 -2 3e2</P><Q>1 2</Q><M>1 0 0 0 1 0 0 0 1 10 20 30</M>"
                      "<C xsi:type=\"RGBAColorType\" red=\"0.5\" green=\"0.25\" blue=\"1\"/>"
                      "<S>WIREFRAME</S><I>0 1 2 -7</I><E></E></R>");
    const zk_element* root = document.Root();
    // A name that does not exist gives NULL, which the readers answer with an error code, so a
    // typing mistake here fails the test instead of crashing it.
    const auto child = [&](const char* name) { return zk_element_find_child(root, name); };

    double xyz[3] = {9, 9, 9};
    ASSERT_EQ(ZK_S_OK, zk_read_point(child("P"), xyz));
    EXPECT_EQ(1.5, xyz[0]);
    EXPECT_EQ(-2, xyz[1]);
    EXPECT_EQ(300, xyz[2]);
    ASSERT_EQ(ZK_S_OK, zk_read_vector(child("P"), xyz));
    EXPECT_EQ(300, xyz[2]);
    // The 7s show that a failed read leaves the output as it was: even the first number of Q,
    // which could be read, must not appear in it.
    double kept[3] = {7, 7, 7};
    EXPECT_EQ(ZK_E_FAIL, zk_read_point(child("Q"), kept)); // two numbers only
    EXPECT_EQ(7, kept[0]);
    EXPECT_EQ(ZK_E_FAIL, zk_read_vector(child("E"), kept));
    double xy[2];
    ASSERT_EQ(ZK_S_OK, zk_read_point2d(child("Q"), xy));
    EXPECT_EQ(2, xy[1]);
    double matrix[12];
    // The twelve numbers come out in the order of the text, without being transposed. The element
    // P, with three numbers, is refused below.
    ASSERT_EQ(ZK_S_OK, zk_read_matrix4x3(child("M"), matrix));
    EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}),
              std::vector<double>(matrix, matrix + 12));
    EXPECT_EQ(ZK_E_FAIL, zk_read_matrix4x3(child("P"), matrix));
    float rgba[4];
    ASSERT_EQ(ZK_S_OK, zk_read_color(child("C"), rgba));
    // The element has no alpha attribute, so the fourth value must be filled in as 1.
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 1, 1}), std::vector<float>(rgba, rgba + 4));
    unsigned int style = 0;
    ASSERT_EQ(ZK_S_OK, zk_read_render_style(child("S"), &style));
    EXPECT_NE(0u, style);
    int* values = nullptr;
    size_t count = 0;
    // The library allocates the array, and the caller gives it back with zk_free, not with free or
    // delete.
    ASSERT_EQ(ZK_S_OK, zk_read_integer_list(child("I"), &values, &count));
    EXPECT_EQ((std::vector<int>{0, 1, 2, -7}), std::vector<int>(values, values + count));
    zk_free(values);
    // An empty element is a list of no numbers and so a success. The result is NULL with a count
    // of 0, which also overwrites the pointer freed just above, and leaves nothing to free.
    ASSERT_EQ(ZK_S_OK, zk_read_integer_list(child("E"), &values, &count));
    EXPECT_EQ(nullptr, values);
    EXPECT_EQ(0u, count);
}

// Entries read whole: a zero byte after them, an empty one, the size limit, resource names.
TEST_F(CInterface, EntriesAreReadWholeWithinTheLimit) {
    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(archive_.c_str(), &archive));
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(ZK_S_OK,
              zk_archive_read(archive, "urn:KELVO:Product:loc:Product.kelvo", &data, &size))
        << zk_last_error();
    EXPECT_EQ(std::string(kProduct), std::string(static_cast<char*>(data), size));
    // The extra zero byte lies just after the reported size and is not counted in it, so the data
    // can be used as a C string while size stays the entry's true length.
    EXPECT_EQ('\0', static_cast<char*>(data)[size]);
    zk_free(data);
    ASSERT_EQ(ZK_S_OK, zk_archive_read(archive, "Empty.bin", &data, &size));
    EXPECT_EQ(0u, size);
    zk_free(data);
    unsigned long long listed = 0;
    unsigned int method = 0;
    int encrypted = -1;
    ASSERT_EQ(ZK_S_OK, zk_archive_entry_size(archive, 1, &listed, nullptr));
    // The literal's own closing zero byte was not written to the archive, hence the minus one.
    EXPECT_EQ(sizeof kProduct - 1, listed);
    ASSERT_EQ(ZK_S_OK, zk_archive_entry_method(archive, 1, &method, &encrypted));
    EXPECT_STREQ("deflate", zk_method_name(method));
    EXPECT_EQ(0, encrypted);

    // The limit acts on later reads from this open archive, even for an entry that was read
    // before. It holds for raw reads and for parsed documents alike, and the product text is far
    // longer than 10 bytes.
    ASSERT_EQ(ZK_S_OK, zk_archive_set_max_entry_size(archive, 10));
    EXPECT_EQ(ZK_E_FAIL, zk_archive_read(archive, "Product.kelvo", &data, &size));
    EXPECT_NE(nullptr, std::strstr(zk_last_error(), "entry is larger than 10 bytes"));
    zk_document* document = nullptr;
    EXPECT_EQ(ZK_E_FAIL, zk_archive_document(archive, "Product.kelvo", &document));
    zk_archive_close(archive);

    // The prefix up to the last colon and the part from the number sign on are dropped, so
    // Product.kelvo#3 gives Product.kelvo. A plain name stays as it is, and one that ends in its
    // colon gives an empty name with a success code.
    for (const auto& [resource, entry] :
         {std::pair<const char*, const char*>{"urn:KELVO:Representation:loc:Part_1.3DRep",
                                              "Part_1.3DRep"},
          {"Product.kelvo#3", "Product.kelvo"},
          {"plain.xml", "plain.xml"},
          {"ends:", ""}}) {
        char* name = nullptr;
        ASSERT_EQ(ZK_S_OK, zk_resource_entry_name(resource, &name)) << resource;
        EXPECT_STREQ(entry, name);
        zk_free(name);
    }
}

// An entry whose stored bytes no longer match their checksum is refused, not handed out.
TEST(CInterfaceEntries, ADamagedEntryIsRefused) {
    ScratchFolder folder;
    const std::string path = folder.Path("damaged.kelvo");
    const std::string text = "stored bytes that will be damaged";
    zk_writer* writer = nullptr;
    // Level 0 stores the entry uncompressed, so its text can be found and changed in the archive
    // file as it stands.
    ASSERT_EQ(ZK_S_OK, zk_writer_open(path.c_str(), 0, &writer));
    ASSERT_EQ(ZK_S_OK, zk_writer_add(writer, "a.txt", text.data(), text.size()));
    ASSERT_EQ(ZK_S_OK, zk_writer_commit(writer));
    std::string bytes;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = bytes.find(text);
    ASSERT_NE(std::string::npos, at);
    // One letter changes and the length stays the same, so sizes and offsets in the archive still
    // fit and only the checksum can reveal the damage. Opening therefore succeeds, and the read is
    // what fails.
    bytes[at] = 'S';
    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before the archive is opened.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(path.c_str(), &archive));
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(ZK_E_FAIL, zk_archive_read(archive, "a.txt", &data, &size));
    EXPECT_EQ(nullptr, data);
    EXPECT_NE(nullptr, std::strstr(zk_last_error(), "zk_archive_read: a.txt: ")) << zk_last_error();
    zk_archive_close(archive);
}

// Names and paths that are not ASCII go in and come out as the same UTF-8.
TEST(CInterfaceText, NamesAndPathsAreUtf8) {
    ScratchFolder folder;
    const std::string path = folder.Path("\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.kelvo");
    // The literal is split because a hex escape takes in every hex digit that follows it, and the
    // b of the next part would count as one.
    const std::string entry = "\xC3\x9C"
                              "ber/\xF0\x9F\x93\xA6.xml";
    WriteArchive(path, {{entry, "<a/>"}});
    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(path.c_str(), &archive)) << zk_last_error();
    const char* name = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_entry_name(archive, 0, &name));
    EXPECT_EQ(entry, name);
    // Starts at 9 so that the expected 0 proves the call wrote it.
    size_t index = 9;
    EXPECT_EQ(ZK_S_OK, zk_archive_find(archive, entry.c_str(), &index));
    EXPECT_EQ(0u, index);
    zk_archive_close(archive);
}

TEST(CInterfaceCodec, ExtensionsRoundTrip) {
    const char* text = "<Notes><Note id=\"1\">caf\xC3\xA9</Note></Notes>";
    char* binary = nullptr;
    size_t size = 0;
    ASSERT_EQ(ZK_S_OK, zk_extension_encode(text, "Notes", &binary, &size)) << zk_last_error();
    ASSERT_NE(nullptr, binary);
    // Equal lengths mean that the encoded form contains no zero byte, so it can be passed to the
    // decoder without its size.
    EXPECT_EQ(std::strlen(binary), size);
    char* back = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_extension_decode(binary, "Notes", &back)) << zk_last_error();
    Document document(back);
    EXPECT_STREQ("caf\xC3\xA9", zk_element_text(zk_element_find_child(document.Root(), "Note")));
    zk_free(back);
    back = nullptr;
    // Decoding needs the name used for encoding; another name must fail and hand over nothing to
    // free.
    EXPECT_EQ(ZK_E_FAIL, zk_extension_decode(binary, "Other", &back));
    EXPECT_EQ(nullptr, back);
    zk_free(binary);
    EXPECT_EQ(ZK_E_FAIL, zk_extension_encode("<a>", "Notes", &binary, &size));
}

// A report with problems is a success that says so; its JSON is handed over all the same.
TEST_F(CInterface, CheckTellsProblemsFromACleanArchive) {
    // The manifest names a main document that the archive does not contain, which is the one
    // problem the report must count.
    const std::string missing = folder_.Path("missing.kelvo");
    WriteArchive(missing, {{"Manifest.xml", "<Manifest><Root>Missing.kelvo</Root></Manifest>"}});
    for (const auto& [path, expected, failed] :
         {std::tuple<std::string, int, const char*>{archive_, ZK_S_OK, "\"failed\": 0"},
          {missing, ZK_S_FALSE, "\"failed\": 1"}}) {
        char* report = nullptr;
        // ZK_S_FALSE is still a success code, so a caller that tests only for failure would miss
        // the problems; it has to compare with ZK_S_OK or read the report. The report must be
        // freed in both cases.
        EXPECT_EQ(expected, zk_check(path.c_str(), &report)) << zk_last_error();
        ASSERT_NE(nullptr, report);
        EXPECT_EQ('{', report[0]);
        EXPECT_NE(nullptr, std::strstr(report, failed)) << report;
        zk_free(report);
    }
}

// Writers: abandon keeps the previous file, handles of ended writers stay refused when their
// slots are taken again, and more writers than the first chunk of slots can be open at once.
TEST(CInterfaceWriters, HandlesOfEndedWritersStayRefused) {
    ScratchFolder folder;
    const std::string target = folder.Path("target.kelvo");
    WriteArchive(target, {{"kept.txt", "kept"}});
    zk_writer* abandoned = nullptr;
    // Opens the path of an existing archive. The old file must stay in place until a commit, so
    // abandoning the writer leaves kept.txt readable and new.txt absent, which zk_archive_find
    // reports as ZK_S_FALSE and not as an error.
    ASSERT_EQ(ZK_S_OK, zk_writer_open(target.c_str(), 0, &abandoned));
    ASSERT_EQ(ZK_S_OK, zk_writer_add(abandoned, "new.txt", "new", 3));
    zk_writer_abandon(abandoned);
    zk_archive* archive = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_archive_open(target.c_str(), &archive));
    size_t index = 0;
    EXPECT_EQ(ZK_S_OK, zk_archive_find(archive, "kept.txt", &index));
    EXPECT_EQ(ZK_S_FALSE, zk_archive_find(archive, "new.txt", &index));
    zk_archive_close(archive);
    EXPECT_EQ(std::vector<std::string>{"target.kelvo"}, folder.Files()); // no temporary left

    std::vector<zk_writer*> writers(200);
    // Opening and committing are separate loops so that all 200 writers are open together. In a
    // single loop each writer would end before the next one opened, and few slots would be needed.
    for (size_t at = 0; at < writers.size(); ++at) {
        ASSERT_EQ(ZK_S_OK, zk_writer_open(folder.Path(std::to_string(at) + ".kelvo").c_str(), 0,
                                          &writers[at]))
            << zk_last_error();
    }
    for (size_t at = 0; at < writers.size(); ++at) {
        ASSERT_EQ(ZK_S_OK, zk_writer_add(writers[at], "n.txt", "n", 1));
        ASSERT_EQ(ZK_S_OK, zk_writer_commit(writers[at]));
    }
    // The slots are free again: new writers take them, and the old handles stay refused.
    zk_writer* again = nullptr;
    ASSERT_EQ(ZK_S_OK, zk_writer_open(folder.Path("again.kelvo").c_str(), 0, &again));
    // A handle must carry more than its slot, since the new writer may sit in the slot of an old
    // one. If an old handle compared equal or were accepted here, a stale caller could add entries
    // to someone else's archive.
    for (zk_writer* old : writers) {
        EXPECT_NE(old, again);
        EXPECT_EQ(ZK_E_INVALIDARG, zk_writer_add(old, "x", "x", 1));
    }
    EXPECT_EQ(ZK_S_OK, zk_writer_commit(again));
}

// The message is the calling thread's: another thread's failure does not replace it.
TEST(CInterfaceThreads, EachThreadHasItsOwnMessage) {
    EXPECT_EQ(ZK_E_INVALIDARG, zk_archive_open(nullptr, nullptr));
    // Copied into a string, so the later comparison does not depend on storage the library may
    // rewrite.
    const std::string mine = zk_last_error();
    std::string theirs;
    std::thread([&theirs] {
        // A new thread starts with an empty message, although the thread that started it has
        // already had a failure.
        EXPECT_STREQ("", zk_last_error());
        zk_read_point(nullptr, nullptr);
        theirs = zk_last_error();
    }).join();
    EXPECT_EQ(mine, zk_last_error());
    EXPECT_NE(std::string::npos, theirs.find("zk_read_point"));
}

// Writers opened, filled and ended on several threads at once take distinct slots, and a
// handle ended on one thread is refused on every other.
TEST(CInterfaceThreads, WritersOnSeveralThreadsAtOnce) {
    ScratchFolder folder;
    constexpr int kThreads = 4;
    constexpr int kWriters = 40;
    // Sized before the threads start and not resized afterwards. Each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<zk_writer*>> ended(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the threads run.
        threads.emplace_back([&folder, &ended, thread] {
            for (int at = 0; at < kWriters; ++at) {
                const std::string path =
                    folder.Path(std::to_string(thread) + "-" + std::to_string(at) + ".kelvo");
                zk_writer* writer = nullptr;
                // A failed ASSERT leaves only this lambda and so ends this thread's work; the
                // other threads go on and are still joined.
                ASSERT_EQ(ZK_S_OK, zk_writer_open(path.c_str(), 0, &writer)) << zk_last_error();
                ASSERT_EQ(ZK_S_OK, zk_writer_add(writer, "n.txt", path.data(), path.size()));
                // Even numbers are committed and odd ones abandoned, so both ways of ending a
                // writer run at the same time on different threads.
                if (at % 2 == 0) {
                    ASSERT_EQ(ZK_S_OK, zk_writer_commit(writer)) << zk_last_error();
                } else {
                    zk_writer_abandon(writer);
                }
                ended[thread].push_back(writer);
            }
        });
    }
    // All threads must be finished before the handles are read, and a std::thread destroyed while
    // still joinable would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& writers : ended) {
        for (zk_writer* writer : writers) {
            EXPECT_EQ(ZK_E_INVALIDARG, zk_writer_add(writer, "x", "x", 1));
        }
    }
    // Half of the 4 * 40 writers were committed, so exactly 80 files must exist. The abandoned
    // ones leave neither an archive nor a temporary file.
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kWriters / 2), folder.Files().size());
}

} // namespace
