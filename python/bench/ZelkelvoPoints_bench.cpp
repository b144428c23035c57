// The C++ side of the bindings' cost measurement: reads every Position of every representation
// document of an archive with the library's reader, the way zelkelvo.points does it from
// Python, and prints the best time of several rounds. The documents are parsed once, before
// the timing, on both sides.
//
//   zelkelvo_points_bench ARCHIVE [ROUNDS]

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Translator = ZELKelvoLightTranslatorServices;

// Every point below the geometry set of each document, in one array of x, y, z.
bool ReadPoints(const std::vector<ZELLightXmlElement>& documents, std::vector<double>& out) {
    out.clear();
    for (const ZELLightXmlElement& document : documents) {
        ZELLightXmlElementItf* geometry = nullptr;
        if (Translator::GetChildNodeFromName(document.GetItf(), GEOMETRIC_REPRESENTATION_SET_S,
                                             &geometry) != S_OK) {
            return false;
        }
        for (ZELXmlPosition position = geometry->GetFirstChildPosition(); position != 0;) {
            ZELLightXmlElementItf* child = geometry->GetNextChild(position);
            if (child == nullptr) {
                break;
            }
            if (child->GetName() != POSITION_S) {
                continue;
            }
            ZELMathPoint point;
            if (Translator::TranslateKelvo3DPoint(child, point) < 0) {
                return false;
            }
            out.insert(out.end(), {point.x, point.y, point.z});
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelkelvo_points_bench ARCHIVE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    ZELSysZipFile zip;
    ZELUnicodeString path(argv[1]);
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
    if (zip.OpenZip(&path, ZELSysZipRead) < 0 || zip.ListEntries(names, sizes, count) < 0) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 2;
    }
    std::vector<ZELLightXmlElement> documents;
    for (unsigned int index = 0; index < count; ++index) {
        const std::string name = names[index].ConvertToChar();
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".3DRep") != 0) {
            continue;
        }
        ZELLightXmlInputKelvoArchive document(&zip, names, sizes, count, names[index]);
        ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
        if (ZELLightXmlReader::Read(document, root) < 0) {
            std::fprintf(stderr, "%s: cannot be parsed\n", name.c_str());
            return 2;
        }
        documents.push_back(root);
    }
    delete[] names;
    delete[] sizes;

    std::vector<double> points;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (!ReadPoints(documents, points)) {
            std::fprintf(stderr, "a point cannot be read\n");
            return 2;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    double sum = 0;
    for (double value : points) {
        sum += value;
    }
    // One line of key=value pairs, read by points_bench.py.
    std::printf("documents=%zu points=%zu seconds=%.9f checksum=%.6f\n", documents.size(),
                points.size() / 3, best, sum);
    return 0;
}
