// Temporary names for both halves of file access.

#include "file/ZELTemporaryNames.h"

#include "file/ZELFileAccess.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The target's name is cut to this many bytes in its temporary's name, which must fit where the
// target's fits.
constexpr std::size_t kMaxNameInTemporary = 160;
constexpr char kMarker[] = ".zel-";
constexpr char kEnd[] = ".tmp";
// Both the host tag and the salt are 32-bit values printed with %08x, so each fills exactly this
// width. Matches relies on that to find the fields by fixed offsets.
constexpr std::size_t kHexDigits = 8;

// Takes lower-case digits only, as %08x writes them. The caller must know that count characters
// can be read.
bool IsHex(const char* text, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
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
    // The separator stays on the folder, so folder plus name gives the path back: "a/b.txt" yields
    // "a/", and a bare "b.txt" yields an empty folder.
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
    // The counter sets apart calls made by one owner within the same clock tick. A clash with an
    // existing file is still possible, which is why Begin creates with CREATE_NEW and tries
    // another name.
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
    // Looks at the first byte to be dropped: while it is a continuation byte (10xxxxxx), the cut
    // would split a character. With a three-byte character starting at 159, cut goes from 160 to
    // 159 and the whole character is left out.
    while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return targetName.substr(0, cut);
}

std::string TemporaryNameFor(const std::string& target, const char* separators,
                             unsigned long process, std::uint32_t host, const void* owner) {
    const std::string folder = FolderOf(target, separators);
    char suffix[64];
    // For "out/a.txt" and process 1234 the result is "out/.a.txt.zel-1234-", eight hex digits,
    // "-", eight more and ".tmp". Any change of this layout must be made in Matches too.
    std::snprintf(suffix, sizeof suffix, "%s%lu-%08x-%08x%s", kMarker, process,
                  static_cast<unsigned int>(host), static_cast<unsigned int>(NameSalt(owner)),
                  kEnd);
    return folder + "." + NameInTemporary(target.substr(folder.size())) + suffix;
}

TemporaryMatcher::TemporaryMatcher(const std::string& targetName, std::uint32_t host)
    : head_("." + NameInTemporary(targetName) + kMarker) {
    std::snprintf(host_, sizeof host_, "%08x", static_cast<unsigned int>(host));
}

bool TemporaryMatcher::Matches(const char* entry, unsigned long& process) const noexcept {
    // HEAD PID "-" HOST "-" RANDOM ".tmp"
    if (std::strncmp(entry, head_.c_str(), head_.size()) != 0) {
        return false;
    }
    const char* digits = entry + head_.size();
    std::size_t digitCount = 0;
    while (digits[digitCount] >= '0' && digits[digitCount] <= '9') {
        ++digitCount;
    }
    const char* host = digits + digitCount + 1;
    const char* random = host + kHexDigits + 1;
    // The order matters: the "-" after the digits proves that host lies inside the entry, and the
    // length check (8 + 1 + 8 + 4 = 21) that the fixed offsets do, before either is read.
    if (digitCount == 0 || digitCount > 10 || digits[0] == '0' || digits[digitCount] != '-' ||
        std::strlen(host) != kHexDigits + 1 + kHexDigits + (sizeof kEnd - 1) ||
        std::strncmp(host, host_, kHexDigits) != 0 || host[kHexDigits] != '-' ||
        !IsHex(random, kHexDigits) || std::strcmp(random + kHexDigits, kEnd) != 0) {
        return false;
    }
    unsigned long value = 0;
    for (std::size_t index = 0; index < digitCount; ++index) {
        value = value * 10 + static_cast<unsigned long>(digits[index] - '0');
    }
    // Written only on a full match, so callers must test the result before using process.
    process = value;
    return true;
}

} // namespace ZELTemporaryNames
