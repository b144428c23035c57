// Replays inputs through a fuzz target without libFuzzer: every file named on the command line,
// and every file inside a folder named there (in name order), is read whole and given to
// LLVMFuzzerTestOneInput once. A target that finds a violation aborts, so the exit status says
// whether every input passed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, as libFuzzer gives it, so that an overread shows; like
    // libFuzzer, never a null pointer, also for an empty input.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    static std::uint8_t nothing = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &nothing : input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(argument, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& item : std::filesystem::directory_iterator(argument, error)) {
                if (item.is_regular_file(error)) {
                    files.push_back(item.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                readable = Replay(file) && readable;
                ++replayed;
            }
        } else {
            readable = Replay(argument) && readable;
            ++replayed;
        }
    }
    std::printf("replay: %zu inputs passed\n", replayed);
    return readable ? 0 : 1;
}
