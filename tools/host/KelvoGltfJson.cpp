// JSON text and the binary container of a glTF asset.

#include "KelvoGltfJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

// Builds JSON as one growing string and packs finished JSON and buffer bytes into a binary glTF
// container. A key or value first passes through Separate, which decides on a comma from two
// pieces of state: first_, one flag per open object or array, and afterKey_. Begin and End calls
// must therefore pair up, and inside an object Key must come before its value. The container
// functions work from sizes alone, so headers can be made before any chunk is written.
void KelvoGltfJson::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            text_ += ',';
        }
        first_.back() = false;
    }
}

void KelvoGltfJson::BeginObject() {
    Separate();
    text_ += '{';
    first_.push_back(true);
}

void KelvoGltfJson::EndObject() {
    text_ += '}';
    first_.pop_back();
}

void KelvoGltfJson::BeginArray() {
    Separate();
    text_ += '[';
    first_.push_back(true);
}

void KelvoGltfJson::EndArray() {
    text_ += ']';
    first_.pop_back();
}

// String places the comma that belongs before the key, and afterKey_ is set only afterwards, so
// the next value follows the colon directly. In {"a":1,"b":2} the one comma comes from the second
// Key.
KelvoGltfJson& KelvoGltfJson::Key(std::string_view key) {
    String(key);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

void KelvoGltfJson::String(std::string_view text) {
    Separate();
    text_ += '"';
    for (const char c : text) {
        // As an unsigned byte, a UTF-8 byte of 0x80 or more does not compare as below 0x20, so it
        // is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            text_ += escape;
        } else {
            text_ += c;
        }
    }
    text_ += '"';
}

namespace {

// Keeps a float a float up to to_chars: 0.1f is written as 0.1, where widening to double first
// would give 0.10000000149011612.
template <typename Value> void AppendNumber(std::string& text, Value value) {
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    if (value == 0) {
        text += '0'; // also for -0, which a validator may read as a distinct value
        return;
    }
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

} // namespace

void KelvoGltfJson::Number(double value) {
    Separate();
    AppendNumber(text_, value);
}

void KelvoGltfJson::Number(float value) {
    Separate();
    AppendNumber(text_, value);
}

void KelvoGltfJson::Integer(long long value) {
    Separate();
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
}

void KelvoGltfJson::Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
}

void KelvoGltfJson::Raw(std::string_view json) {
    Separate();
    text_ += json;
}

void KelvoGltfJson::Numbers(const double* values, std::size_t count) {
    BeginArray();
    for (std::size_t i = 0; i < count; ++i) {
        Number(values[i]);
    }
    EndArray();
}

void KelvoGltfJson::Numbers(const float* values, std::size_t count) {
    BeginArray();
    for (std::size_t i = 0; i < count; ++i) {
        Number(values[i]);
    }
    EndArray();
}

namespace {

void AppendWord(std::string& bytes, std::uint32_t word) {
    // Lowest byte first, as the container is little-endian on any host: 0x46546C67 comes out as 67
    // 6C 54 46.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((word >> shift) & 0xFF);
    }
}

// Rounds up to a multiple of four: 5 gives 8 and 8 stays 8.
std::size_t Padded(std::size_t size) {
    return (size + 3) & ~static_cast<std::size_t>(3);
}

} // namespace

bool KelvoGltfGlbHeads(std::size_t jsonSize, std::size_t binSize, std::string& head,
                       std::string& binHead) {
    constexpr std::uint32_t MAGIC = 0x46546C67;      // "glTF"
    constexpr std::uint32_t JSON_CHUNK = 0x4E4F534A; // "JSON"
    constexpr std::uint32_t BIN_CHUNK = 0x004E4942;  // "BIN\0"
    // With 5 bytes of JSON and no buffer this is 12 + 8 + 8 = 28; a buffer of 6 bytes adds 8 + 8,
    // giving 44.
    const std::size_t total = 12 + 8 + Padded(jsonSize) + (binSize == 0 ? 0 : 8 + Padded(binSize));
    if (total > 0xFFFFFFFFu) {
        return false;
    }
    head.clear();
    AppendWord(head, MAGIC);
    AppendWord(head, 2);
    AppendWord(head, static_cast<std::uint32_t>(total));
    // The chunk length includes the padding, so the caller must write exactly the bytes
    // KelvoGltfGlbPadding returns.
    AppendWord(head, static_cast<std::uint32_t>(Padded(jsonSize)));
    AppendWord(head, JSON_CHUNK);
    binHead.clear();
    if (binSize != 0) {
        AppendWord(binHead, static_cast<std::uint32_t>(Padded(binSize)));
        AppendWord(binHead, BIN_CHUNK);
    }
    return true;
}

std::string KelvoGltfGlbPadding(std::size_t size, char with) {
    return std::string(Padded(size) - size, with);
}

bool KelvoGltfGlb(const std::string& json, const std::string& bin, std::string& glb) {
    std::string head, binHead;
    if (!KelvoGltfGlbHeads(json.size(), bin.size(), head, binHead)) {
        return false;
    }
    glb.clear();
    glb.reserve(head.size() + Padded(json.size()) + binHead.size() + Padded(bin.size()));
    glb += head;
    glb += json;
    glb += KelvoGltfGlbPadding(json.size(), ' ');
    if (!bin.empty()) {
        glb += binHead;
        glb += bin;
        glb += KelvoGltfGlbPadding(bin.size(), '\0');
    }
    return true;
}
