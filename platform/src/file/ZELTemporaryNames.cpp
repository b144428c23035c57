// Temporary names for both halves of file access.

#include "file/ZELTemporaryNames.h"

#include "file/ZELFileAccess.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The target's name is cut to this many bytes in its temporary's name, which must fit where the
// target's fits.
constexpr std::size_t kMaxNameInTemporary = 160;
constexpr char kMarker[] = ".zel-";
constexpr char kEnd[] = ".tmp";
constexpr std::size_t kHexDigits = 8;

bool IsHex(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return false;
    }
    for (std::size_t index = at; index < at + count; ++index) {
        const char c = text[index];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace ZELTemporaryNames {

std::string FolderOf(const std::string& path, const char* separators) {
    const std::size_t slash = path.find_last_of(separators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::uint32_t HostTag(const char* hostName) noexcept {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char* c = hostName; *c != 0; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return hash;
}

std::uint32_t ThisHostTag() noexcept {
    static const std::uint32_t tag = [] {
        char name[256];
        ZELFileAccess::HostName(name, sizeof name);
        return HostTag(name);
    }();
    return tag;
}

std::uint32_t NameSalt(const void* owner) noexcept {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    value ^= reinterpret_cast<std::uintptr_t>(owner) * 0x9E3779B97F4A7C15ull;
    value ^= (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0xBF58476D1CE4E5B9ull;
    value ^= value >> 31;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 29;
    return static_cast<std::uint32_t>(value);
}

std::string NameInTemporary(const std::string& targetName) {
    if (targetName.size() <= kMaxNameInTemporary) {
        return targetName;
    }
    // Cut on a UTF-8 boundary.
    std::size_t cut = kMaxNameInTemporary;
    while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return targetName.substr(0, cut);
}

std::string TemporaryNameFor(const std::string& target, const char* separators,
                             unsigned long process, std::uint32_t host, const void* owner) {
    const std::string folder = FolderOf(target, separators);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s%lu-%08x-%08x%s", kMarker, process,
                  static_cast<unsigned int>(host), static_cast<unsigned int>(NameSalt(owner)),
                  kEnd);
    return folder + "." + NameInTemporary(target.substr(folder.size())) + suffix;
}

bool IsTemporaryOf(const std::string& entry, const std::string& targetName, std::uint32_t host,
                   unsigned long& process) {
    const std::string head = "." + NameInTemporary(targetName) + kMarker;
    // HEAD PID "-" HOST "-" RANDOM ".tmp"
    const std::size_t tail = 1 + kHexDigits + 1 + kHexDigits + (sizeof kEnd - 1);
    if (entry.size() <= head.size() + tail || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - (sizeof kEnd - 1), std::string::npos, kEnd) != 0) {
        return false;
    }
    const std::size_t hostAt = entry.size() - tail + 1;
    const std::size_t randomAt = hostAt + kHexDigits + 1;
    if (entry[hostAt - 1] != '-' || entry[randomAt - 1] != '-' ||
        !IsHex(entry, hostAt, kHexDigits) || !IsHex(entry, randomAt, kHexDigits)) {
        return false;
    }
    char tag[kHexDigits + 1];
    char expected[kHexDigits + 1];
    entry.copy(tag, kHexDigits, hostAt);
    tag[kHexDigits] = 0;
    std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned int>(host));
    if (std::strcmp(tag, expected) != 0) {
        return false;
    }
    const std::string digits = entry.substr(head.size(), hostAt - 1 - head.size());
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') {
        return false;
    }
    process = std::strtoul(digits.c_str(), nullptr, 10);
    return true;
}

} // namespace ZELTemporaryNames
