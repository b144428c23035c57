// JSON text and the binary container of a glTF asset.

#include "KelvoGltfJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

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
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((word >> shift) & 0xFF);
    }
}

std::size_t Padded(std::size_t size) {
    return (size + 3) & ~static_cast<std::size_t>(3);
}

} // namespace

bool KelvoGltfGlb(const std::string& json, const std::string& bin, std::string& glb) {
    constexpr std::uint32_t MAGIC = 0x46546C67;      // "glTF"
    constexpr std::uint32_t JSON_CHUNK = 0x4E4F534A; // "JSON"
    constexpr std::uint32_t BIN_CHUNK = 0x004E4942;  // "BIN\0"
    const std::size_t jsonSize = Padded(json.size());
    const std::size_t binSize = Padded(bin.size());
    const std::size_t total = 12 + 8 + jsonSize + (bin.empty() ? 0 : 8 + binSize);
    if (total > 0xFFFFFFFFu) {
        return false;
    }
    glb.clear();
    glb.reserve(total);
    AppendWord(glb, MAGIC);
    AppendWord(glb, 2);
    AppendWord(glb, static_cast<std::uint32_t>(total));
    AppendWord(glb, static_cast<std::uint32_t>(jsonSize));
    AppendWord(glb, JSON_CHUNK);
    glb += json;
    glb.append(jsonSize - json.size(), ' ');
    if (!bin.empty()) {
        AppendWord(glb, static_cast<std::uint32_t>(binSize));
        AppendWord(glb, BIN_CHUNK);
        glb += bin;
        glb.append(binSize - bin.size(), '\0');
    }
    return true;
}
