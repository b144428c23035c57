// The glTF export beside the check of the same archive, both through the host library on one
// thread: kelvo export of a sample must take at most 1.5 times kelvo check -j 1 on it. Writes a
// sample at each scale, then runs the two in turns (so that a change in the load of a shared
// machine falls on both), and prints the fastest run of each, the median of the per-run ratios,
// the .glb's size and whether the goal is met.
//
//   KelvoExport_bench [--scales 100,1000] [--repetitions 5] [--keep DIR]

#include "KelvoCheck.h"
#include "KelvoCommands.h"
#include "KelvoGltfExport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double GOAL = 1.5;

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> scales{100, 1000};
    int repetitions = 5;
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--scales") {
            scales.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                scales.push_back(std::atoi(item.c_str()));
            }
        } else if (flag == "--repetitions") {
            repetitions = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--keep") {
            folder = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: KelvoExport_bench [--scales N,N] [--repetitions N] "
                                 "[--keep DIR]\n");
            return 2;
        }
    }
    const bool keep = !folder.empty();
    if (!keep) {
        folder = (std::filesystem::temp_directory_path() / "kelvo-export-bench").string();
    }
    std::filesystem::create_directories(folder);
    bool met = true;
    std::printf("%8s %12s %12s %8s %12s %6s\n", "scale", "check -j 1", "export", "ratio",
                ".glb bytes", "goal");
    for (const int scale : scales) {
        const std::string archive = folder + "/sample-" + std::to_string(scale) + ".kelvo";
        const std::string out = folder + "/sample-" + std::to_string(scale) + ".glb";
        if (KelvoSampleCommand({archive, "--scale", std::to_string(scale)}) != KELVO_EXIT_OK) {
            return 1;
        }
        double fastestCheck = 1e30, fastestExport = 1e30;
        std::vector<double> ratios;
        for (int run = 0; run < repetitions; ++run) {
            std::string report, error;
            KelvoCheckOptions check;
            check.threads = 1;
            auto start = std::chrono::steady_clock::now();
            if (KelvoCheckArchive(archive, check, report, error) != 0) {
                std::fprintf(stderr, "check: %s%s\n", error.c_str(), report.c_str());
                return 1;
            }
            const double checked = Seconds(start);
            report.clear();
            start = std::chrono::steady_clock::now();
            if (KelvoExportGltf(archive, out, KelvoGltfOptions(), report, error) != 0) {
                std::fprintf(stderr, "export: %s%s\n", error.c_str(), report.c_str());
                return 1;
            }
            const double exported = Seconds(start);
            fastestCheck = std::min(fastestCheck, checked);
            fastestExport = std::min(fastestExport, exported);
            ratios.push_back(exported / checked);
        }
        std::sort(ratios.begin(), ratios.end());
        const double ratio = ratios[ratios.size() / 2];
        met = met && ratio <= GOAL;
        std::printf("%8d %10.1fms %10.1fms %7.2fx %12llu %6s\n", scale, fastestCheck * 1e3,
                    fastestExport * 1e3, ratio,
                    static_cast<unsigned long long>(std::filesystem::file_size(out)),
                    ratio <= GOAL ? "met" : "MISSED");
    }
    if (!keep) {
        std::filesystem::remove_all(folder);
    }
    std::printf("export at most %.1fx check -j 1: %s\n", GOAL, met ? "met" : "missed");
    return met ? 0 : 1;
}
