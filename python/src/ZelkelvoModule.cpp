// The zelkelvo module: the error type, the result names, the specific-extension codec and the
// archive check (of one archive, or of many on a pool of threads), the glTF export; the
// elements, readers, writers and archives register themselves from their own units.

#include "ZelkelvoCommon.h"

#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELKelvoLightBaseServices/ZELKelvoVersion.h>
#include <ZELPlatform/ZELResult.h>

#include "KelvoCheck.h"
#include "KelvoGltfExport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace zelkelvo {

std::string ResultName(long result) {
    if (const char* name = ZELResultName(result)) {
        return name;
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFul);
    return text;
}

void Check(long result, const std::string& what) {
    if (result < 0) {
        throw LibraryError{result, what + " failed (" + ResultName(result) + ")"};
    }
}

ZELUnicodeString ToUnicode(const std::string& text) {
    return ZELUnicodeString(text.data(), text.size());
}

std::string FromUnicode(const ZELUnicodeString& text) {
    return std::string(text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte()));
}

std::string PathText(const py::handle& path) {
    std::string text = py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
    if (text.find('\0') != std::string::npos) {
        throw py::value_error("embedded null character in path");
    }
    return text;
}

std::string NameText(const py::handle& name, const char* what) {
    if (!py::isinstance<py::str>(name)) {
        throw py::type_error(std::string(what) + " must be str, not " +
                             py::type::of(name).attr("__name__").cast<std::string>());
    }
    std::string text = name.cast<std::string>();
    if (text.find('\0') != std::string::npos) {
        throw py::value_error("embedded null character in " + std::string(what));
    }
    return text;
}

double Widen(float value) noexcept {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    double widened = static_cast<double>(value);
    std::from_chars(text, end.ptr, widened);
    return widened;
}

void RaiseSystemError(int error, const std::string& path) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error, std::strerror(error), path).ptr());
    throw py::error_already_set();
}

void RaiseIfUnwritable(const std::string& path) {
    py::module_::import("zelkelvo._files").attr("check_writable")(path);
}

void RaiseIfUnreadable(const std::string& path) {
    py::module_::import("zelkelvo._files").attr("check_readable")(path);
}

py::object ValueType(const char* name) {
    return py::module_::import("zelkelvo._values").attr(name);
}

namespace {

// The bytes of a str (as UTF-8) or of a bytes object; TypeError for anything else. The codec
// reads its input up to the first zero byte, so one inside would cut it short: ValueError.
std::string CodecInput(const py::object& value, const char* what) {
    std::string bytes;
    if (py::isinstance<py::str>(value)) {
        bytes = value.cast<std::string>();
    } else if (py::isinstance<py::bytes>(value)) {
        bytes = value.cast<std::string>();
    } else {
        throw py::type_error(std::string(what) + " must be str or bytes");
    }
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error(std::string(what) + " holds a zero byte");
    }
    return bytes;
}

py::bytes EncodeExtension(const std::string& name, const py::object& xml) {
    const std::string text = CodecInput(xml, "xml");
    unsigned char* binary = nullptr;
    long result;
    {
        py::gil_scoped_release unlocked;
        result = ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), binary,
                                                                         ToUnicode(name));
    }
    Check(result, "EncodeSpecificExtension '" + name + "'");
    if (binary == nullptr) {
        throw LibraryError{E_OUTOFMEMORY, "EncodeSpecificExtension: no memory for the result"};
    }
    py::bytes out(reinterpret_cast<const char*>(binary),
                  std::strlen(reinterpret_cast<const char*>(binary)));
    delete[] binary;
    return out;
}

py::bytes DecodeExtension(const std::string& name, const py::object& data) {
    const std::string binary = CodecInput(data, "data");
    char* text = nullptr;
    long result;
    {
        py::gil_scoped_release unlocked;
        result = ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
            reinterpret_cast<const unsigned char*>(binary.c_str()), text, ToUnicode(name));
    }
    Check(result, "DecodeSpecificExtension '" + name + "'");
    if (text == nullptr) {
        throw LibraryError{E_OUTOFMEMORY, "DecodeSpecificExtension: no memory for the result"};
    }
    py::bytes out(text, std::strlen(text));
    delete[] text;
    return out;
}

// What the check gave for one archive: its JSON report, or why the archive cannot be read.
struct CheckOutcome {
    bool checked = false;
    std::string json;
    std::string error;
    KelvoReason reason = KelvoReason::None;
    int systemError = 0;
};

// KelvoCheckOpenArchive's status for an archive that cannot be read at all.
constexpr int CHECK_UNREADABLE = 2;
// KelvoExportGltf's status when the archive cannot be read or the output cannot be written.
constexpr int EXPORT_FAILED = 2;

// Checks the archive at path exactly as `kelvo check --json` does. Touches no Python object.
CheckOutcome CheckOne(const std::string& path) {
    CheckOutcome outcome;
    KelvoArchiveReader archive;
    if (!archive.Open(path, outcome.error)) {
        outcome.reason = archive.LastReason();
        outcome.systemError = archive.LastSystemError();
        return outcome;
    }
    KelvoCheckOptions options;
    options.json = true;
    outcome.checked =
        KelvoCheckOpenArchive(archive, options, outcome.json, outcome.error) != CHECK_UNREADABLE;
    return outcome;
}

// The report as a dict, or the failure of an archive that cannot be read raised.
py::object CheckReport(const std::string& path, const CheckOutcome& outcome) {
    if (!outcome.checked) {
        if (outcome.reason == KelvoReason::SystemError) {
            RaiseSystemError(outcome.systemError, path);
        }
        RaiseIfUnreadable(path);
        throw LibraryError{E_FAIL, outcome.error};
    }
    return py::module_::import("json").attr("loads")(outcome.json);
}

py::object CheckArchive(const py::object& pathArgument) {
    const std::string path = PathText(pathArgument);
    CheckOutcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = CheckOne(path);
    }
    return CheckReport(path, outcome);
}

// Checks every archive on threads of its own, the GIL released, each thread taking the next
// archive not yet taken; the reports come back in the order of paths.
py::list CheckMany(const py::iterable& pathArguments, const py::object& threadArgument) {
    std::vector<std::string> paths;
    for (const py::handle path : pathArguments) {
        paths.push_back(PathText(path));
    }
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    if (!threadArgument.is_none()) {
        const long long wanted = threadArgument.cast<long long>();
        if (wanted < 1) {
            throw py::value_error("threads must be at least 1, or None for one per processor");
        }
        threads = static_cast<std::size_t>(wanted);
    }
    threads = std::min(threads, paths.size());
    std::vector<CheckOutcome> outcomes(paths.size());
    {
        py::gil_scoped_release unlocked;
        std::atomic<std::size_t> next{0};
        auto work = [&]() {
            for (std::size_t index; (index = next.fetch_add(1)) < paths.size();) {
                CheckOutcome& outcome = outcomes[index];
                try {
                    outcome = CheckOne(paths[index]);
                } catch (const std::bad_alloc&) {
                    outcome = CheckOutcome{};
                    outcome.error = paths[index] + ": no memory for the check";
                    outcome.reason = KelvoReason::OutOfMemory;
                }
            }
        };
        std::vector<std::thread> pool;
        try {
            for (std::size_t index = 1; index < threads; ++index) {
                pool.emplace_back(work);
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked: those started, and this one, share the work.
        }
        work();
        for (std::thread& thread : pool) {
            thread.join();
        }
    }
    py::list reports;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        reports.append(CheckReport(paths[index], outcomes[index]));
    }
    return reports;
}

// Exports the archive to glTF as `kelvo export` does; returns the lines of its report, which the
// tool prints on stderr (a representation left out, a link to nothing, what has no glTF form).
py::list ExportGltf(const py::object& archiveArgument, const py::object& outArgument,
                    unsigned long long maxEntrySize) {
    const std::string archive = PathText(archiveArgument);
    const std::string out = PathText(outArgument);
    if (maxEntrySize < 1 || maxEntrySize > KELVO_LARGEST_MAX_ENTRY_SIZE) {
        throw py::value_error("max_entry_size must be from 1 to " +
                              std::to_string(KELVO_LARGEST_MAX_ENTRY_SIZE) + " bytes");
    }
    KelvoGltfOptions options;
    options.maxEntrySize = maxEntrySize;
    std::string report;
    std::string error;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = KelvoExportGltf(archive, out, options, report, error);
    }
    if (status == EXPORT_FAILED) {
        RaiseIfUnreadable(archive);
        RaiseIfUnwritable(out);
        throw LibraryError{E_FAIL, error};
    }
    py::list problems;
    for (std::size_t start = 0; start < report.size();) {
        std::size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end;
        problems.append(py::str(report.substr(start, end - start)));
        start = end + 1;
    }
    return problems;
}

void TranslateLibraryError(std::exception_ptr pending) {
    try {
        if (pending) {
            std::rethrow_exception(pending);
        }
    } catch (const LibraryError& failure) {
        py::object type = ValueType("Error");
        py::object error = type(failure.message, failure.code, ResultName(failure.code),
                                failure.line, failure.column);
        PyErr_SetObject(type.ptr(), error.ptr());
    }
}

} // namespace

} // namespace zelkelvo

PYBIND11_MODULE(_zelkelvo, module) {
    using namespace zelkelvo;
    module.doc() = "Native part of zelkelvo: Kelvo archives, element trees, readers, writers.";
    py::register_exception_translator(TranslateLibraryError);
    BindElements(module);
    BindReaders(module);
    BindWriters(module);
    BindArchives(module);
    module.attr("__version__") = ZEL_KELVO_VERSION_STRING;
    module.def("encode_extension", &EncodeExtension, py::arg("name"), py::arg("xml"),
               "The binary form of the extension's XML text (str or bytes) under its name.");
    module.def("decode_extension", &DecodeExtension, py::arg("name"), py::arg("data"),
               "The XML text (bytes, UTF-8) of an extension's binary form made under its name.");
    module.def("check", &CheckArchive, py::arg("path"),
               "The report of `kelvo check --json` on the archive, as a dict.");
    module.def("export_gltf", &ExportGltf, py::arg("archive_path"), py::arg("out_path"),
               py::arg("max_entry_size") = KELVO_DEFAULT_MAX_ENTRY_SIZE,
               "Exports the archive to glTF 2.0 as `kelvo export` does (binary .glb, or .gltf "
               "with its buffer as .bin beside it); returns the lines of its report (problems, "
               "what has no glTF form).");
    module.def("check_many", &CheckMany, py::arg("paths"), py::arg("threads") = py::none(),
               "The reports of check() on every archive, checked on a pool of threads (one per "
               "processor when threads is None), in the order of paths.");
}
