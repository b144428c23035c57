#ifndef KelvoGltfJson_h
#define KelvoGltfJson_h

// The JSON text of a glTF asset, written as it is built, and the binary container (.glb) that
// holds it with its buffer.

#include <string>
#include <string_view>
#include <vector>

// Writes JSON text: objects, arrays, keys and values, with the commas in their places. Numbers
// are the shortest text that reads back as the same float or double, in every locale.
class KelvoGltfJson {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The key of the next value of the object being written.
    KelvoGltfJson& Key(std::string_view key);
    // A string value; text is UTF-8, escaped as JSON needs.
    void String(std::string_view text);
    void Number(double value); // not finite: null, which JSON has in place of NaN and infinity
    void Number(float value);
    void Integer(long long value);
    void Bool(bool value);
    // A value that is already JSON text (an object or an array written by another writer).
    void Raw(std::string_view json);
    // Numbers of an array value, each as Number does.
    void Numbers(const double* values, std::size_t count);
    void Numbers(const float* values, std::size_t count);

    const std::string& Text() const { return text_; }
    std::string& Text() { return text_; }
    bool Empty() const { return text_.empty(); }

private:
    void Separate();

    std::string text_;
    std::vector<bool> first_; // per open object or array: no value written in it yet
    bool afterKey_ = false;
};

// The binary glTF container: the 12-byte header, the JSON chunk (padded with spaces to four
// bytes) and, when bin is not empty, the BIN chunk (padded with zeros). Returns false when the
// whole would not fit the container's 32-bit length.
bool KelvoGltfGlb(const std::string& json, const std::string& bin, std::string& glb);

// The same container in pieces, for writing it without a copy of its chunks: head receives
// the header and the JSON chunk's header, binHead the BIN chunk's header (empty when binSize is
// 0). The file is head, the JSON, GlbPadding(json size, ' '), binHead, the bin, and
// GlbPadding(bin size, 0). Returns false when the whole would not fit in 32-bit lengths.
bool KelvoGltfGlbHeads(std::size_t jsonSize, std::size_t binSize, std::string& head,
                       std::string& binHead);
// The bytes that pad a chunk of size bytes to four.
std::string KelvoGltfGlbPadding(std::size_t size, char with);

#endif
