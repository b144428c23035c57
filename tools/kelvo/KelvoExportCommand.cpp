// kelvo export: the archive as a glTF 2.0 asset, binary (.glb) or JSON with its buffer (.gltf).

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoGltfExport.h"

#include <cstdio>

const char* const KELVO_EXPORT_USAGE =
    "usage: kelvo export ARCHIVE OUT.glb|OUT.gltf [--max-entry-size BYTES]\n\n"
    "Exports ARCHIVE to glTF 2.0: binary glTF for OUT.glb (or any other name), the JSON for\n"
    "OUT.gltf with its buffer as OUT.bin beside it. The product structure becomes the node tree\n"
    "(one node per occurrence of an instance, the ids, names and PLM attributes in extras), each\n"
    "representation one mesh that every node showing it shares, the materials glTF materials\n"
    "(the texture an embedded PNG), the lights KHR_lights_punctual and the default view a\n"
    "camera. The format's Z-up millimetres become glTF's Y-up metres at the root node.\n\n"
    "A representation that is missing or damaged is reported and left out, the rest exported\n"
    "(exit status 1); what has no glTF form is counted on one line of "
    "stderr.\n\n" KELVO_MAX_ENTRY_SIZE_USAGE;

int KelvoExportCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--max-entry-size"}, {"--max-entry-size"}, parsed,
                             error)) {
        return KelvoUsageError(KELVO_EXPORT_USAGE, error);
    }
    if (parsed.positional.size() != 2) {
        return KelvoUsageError(KELVO_EXPORT_USAGE, "export takes ARCHIVE and OUT.glb or OUT.gltf");
    }
    KelvoArchiveReader limits;
    if (!KelvoTakeMaxEntrySize(parsed, limits, error)) {
        return KelvoUsageError(KELVO_EXPORT_USAGE, error);
    }
    KelvoGltfOptions options;
    options.maxEntrySize = limits.MaxEntrySize();
    std::string report;
    const int result =
        KelvoExportGltf(parsed.positional[0], parsed.positional[1], options, report, error);
    std::fputs(report.c_str(), stderr);
    if (result == 2) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    return result == 1 ? KELVO_EXIT_PROBLEMS : KELVO_EXIT_OK;
}
