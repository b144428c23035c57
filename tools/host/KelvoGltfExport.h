#ifndef KelvoGltfExport_h
#define KelvoGltfExport_h

// The export of an archive to glTF 2.0, for `kelvo export`, `kelvo view` and the Python module:
// the product structure as a tree of nodes (one node per occurrence of an instance, with the
// instance's and its reference's attributes in extras), one mesh per representation shared by
// every node that shows it, the materials with the texture as an embedded PNG, the lights and
// the default view as a camera. docs/gltf.md gives the whole mapping.
//
// Memory: the main document, the nodes, the output, and one representation document at a time.

#include "KelvoArchiveReader.h"

#include <string>

// How an export runs.
struct KelvoGltfOptions {
    // The length in metres of the archive's unit of length; the root node scales by it, since a
    // glTF asset is in metres. The format's lengths are millimetres.
    double metresPerUnit = 0.001;
    // Documents larger than this are refused, as by the other commands (256 MiB).
    unsigned long long maxEntrySize = KELVO_DEFAULT_MAX_ENTRY_SIZE;
    // Nodes the product structure may expand to (one per occurrence of an instance and per
    // representation instance under it); a structure that shares deeply can expand beyond any
    // memory, so more is refused.
    unsigned long long maxNodes = 5000000;
};

// Exports the archive at archive (UTF-8 path) to out: binary glTF (.glb) unless out ends in
// ".gltf", which writes the JSON with its buffer as OUT.bin beside it (the .gltf names it by its
// file name). Files are written beside their target and renamed over it once complete.
// report receives one line per problem ("DOCUMENT: reason", a representation that is missing or
// damaged and was skipped, a link of the structure to nothing, a cycle) and, last, the line
// "not mapped to glTF: N KIND, ..." when something had no glTF form. Returns 0 when everything
// was exported, 1 when problems were reported (the rest is exported), 2 when the archive or its
// main document cannot be read or out cannot be written (error then says why).
int KelvoExportGltf(const std::string& archive, const std::string& out,
                    const KelvoGltfOptions& options, std::string& report, std::string& error);

// The same export as binary glTF in memory: glb receives the bytes of the .glb file. Returns
// 0, 1 or 2 as KelvoExportGltf does (2 with glb empty).
int KelvoExportGlb(const std::string& archive, std::string& glb, const KelvoGltfOptions& options,
                   std::string& report, std::string& error);

#endif
