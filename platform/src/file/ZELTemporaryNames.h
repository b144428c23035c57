#ifndef ZELTemporaryNames_h
#define ZELTemporaryNames_h

// The names of the temporaries that files are written to beside their targets, the same on every
// system: ".NAME.zel-PID-HOST-RANDOM.tmp", where NAME is the target's name (cut short when long),
// PID the writing process, HOST eight hex digits that stand for the host it runs on and RANDOM
// eight more that differ for every temporary. The name says whose a temporary is, so that a later
// writer of the same target can tell one left by a process that is gone from one still written.

#include <cstdint>
#include <string>

namespace ZELTemporaryNames {

// The folder part of path, with its final separator ("" for a bare name). separators lists the
// characters that end a folder on this system ("/", or "/\\" on Windows).
std::string FolderOf(const std::string& path, const char* separators);

// Eight hex digits that stand for hostName, a zero-terminated text (a hash of it).
std::uint32_t HostTag(const char* hostName) noexcept;

// The host tag of this host (HostTag of ZELFileAccess::HostName), the same for the whole process.
std::uint32_t ThisHostTag() noexcept;

// A random number for a temporary's name, different for every call in this process; owner (any
// address) adds to the mix.
std::uint32_t NameSalt(const void* owner) noexcept;

// The temporary's name for target (a path) written by process on host: the target's folder,
// then ".NAME.zel-PID-HOST-RANDOM.tmp".
std::string TemporaryNameFor(const std::string& target, const char* separators,
                             unsigned long process, std::uint32_t host, const void* owner);

// Tells the temporaries of one target written on one host among the names of a folder.
class TemporaryMatcher {
public:
    // For the temporaries of the target named targetName (a bare name) written on host.
    TemporaryMatcher(const std::string& targetName, std::uint32_t host);

    // When entry (a bare file name) is such a temporary, sets process to the id of its writer
    // and returns true. False for every other name. Allocates nothing.
    bool Matches(const char* entry, unsigned long& process) const noexcept;

private:
    std::string head_; // ".NAME.zel-"
    char host_[9];     // the host's eight hex digits
};

// The part of a target's name that its temporaries carry.
std::string NameInTemporary(const std::string& targetName);

} // namespace ZELTemporaryNames

#endif
