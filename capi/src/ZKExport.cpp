// The export of an archive to glTF 2.0, to a file or to memory, with the host library's report.

#include "KelvoGltfExport.h"
#include "ZKCommon.h"

#include <string>

namespace {

// Hands the report over (when asked for) and maps the export's 0, 1 and 2 to result codes.
int Finish(const char* function, int status, const std::string& report, const std::string& error,
           char** reportOut) {
    // Status 0 and 1 both come with a usable report. For the rest *reportOut is left as CheckPaths
    // set it, which is null, and the error text becomes the message.
    if (status != 0 && status != 1) {
        return zk::HostFailure(function, error);
    }
    if (reportOut != nullptr) {
        *reportOut = zk::CopyOut(report.data(), report.size());
        if (*reportOut == nullptr) {
            return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
        }
    }
    return status == 0 ? ZK_S_OK : ZK_S_FALSE;
}

// Clears *report before the first check, so that a refused path leaves null there. A null out
// means that there is no output path to check, as in zk_export_glb.
int CheckPaths(const char* function, const char* archive, const char* out, char** report) {
    if (report != nullptr) {
        *report = nullptr;
    }
    if (const int checked = zk::CheckText(function, archive, "archive_path"); checked != ZK_S_OK) {
        return checked;
    }
    return out == nullptr ? ZK_S_OK : zk::CheckText(function, out, "out_path");
}

} // namespace

extern "C" {

int zk_export_gltf(const char* archive_path, const char* out_path, char** report) {
    static const char* const function = "zk_export_gltf";
    // CheckPaths would take a null out_path as nothing to check, so it has to be refused here.
    if (out_path == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"out_path is NULL"});
    }
    if (const int checked = CheckPaths(function, archive_path, out_path, report);
        checked != ZK_S_OK) {
        return checked;
    }
    return zk::Guarded(function, [&] {
        std::string text, error;
        const int status = KelvoExportGltf(archive_path, out_path, KelvoGltfOptions(), text, error);
        return Finish(function, status, text, error, report);
    });
}

int zk_export_glb(const char* archive_path, void** glb, size_t* size, char** report) {
    static const char* const function = "zk_export_glb";
    if (glb == nullptr || size == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {glb == nullptr ? "glb is NULL" : "size is NULL"});
    }
    *glb = nullptr;
    *size = 0;
    if (const int checked = CheckPaths(function, archive_path, nullptr, report);
        checked != ZK_S_OK) {
        return checked;
    }
    return zk::Guarded(function, [&] {
        std::string bytes, text, error;
        const int status = KelvoExportGlb(archive_path, bytes, KelvoGltfOptions(), text, error);
        // The report is copied out before the bytes. If this fails, *report is null and there is
        // nothing to give back.
        const int result = Finish(function, status, text, error, report);
        if (ZK_FAILED(result)) {
            return result;
        }
        *glb = zk::CopyOut(bytes.data(), bytes.size());
        if (*glb == nullptr) {
            // The report was already handed over. A failed call must not leave the caller owning
            // it, so it is freed and cleared again.
            if (report != nullptr) {
                zk_free(*report);
                *report = nullptr;
            }
            return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
        }
        *size = bytes.size();
        // This is the code from Finish, so an export with status 1 delivers its bytes and still
        // returns ZK_S_FALSE.
        return result;
    });
}

} // extern "C"
