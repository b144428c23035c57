// The zelkelvo module: the error type, the result names, the specific-extension codec and the
// archive check; the elements, readers, writers and archives register themselves from their
// own units.

#include "ZelkelvoCommon.h"

#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELResult.h>

#ifdef ZELKELVO_HAVE_CHECK
#include "KelvoCheck.h"
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace zelkelvo {

std::string ResultName(long result) {
    static const struct {
        long code;
        const char* name;
    } names[] = {{S_OK, "S_OK"},           {S_FALSE, "S_FALSE"},
                 {E_FAIL, "E_FAIL"},       {E_INVALIDARG, "E_INVALIDARG"},
                 {E_NOTIMPL, "E_NOTIMPL"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"}};
    for (const auto& entry : names) {
        if (entry.code == result) {
            return entry.name;
        }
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

std::string PathText(const py::object& path) {
    return py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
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

py::object CheckArchive(const py::object& pathArgument) {
    const std::string path = PathText(pathArgument);
#ifdef ZELKELVO_HAVE_CHECK
    std::string json;
    std::string error;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = KelvoCheckArchiveJson(path, json, error);
    }
    if (status == 2) {
        throw LibraryError{E_FAIL, error};
    }
    return py::module_::import("json").attr("loads")(json);
#else
    (void)path;
    throw std::logic_error("zelkelvo was built without the kelvo tool's check");
#endif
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
    } catch (const std::logic_error& missing) {
        PyErr_SetString(PyExc_NotImplementedError, missing.what());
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
    module.def("encode_extension", &EncodeExtension, py::arg("name"), py::arg("xml"),
               "The binary form of the extension's XML text (str or bytes) under its name.");
    module.def("decode_extension", &DecodeExtension, py::arg("name"), py::arg("data"),
               "The XML text (bytes, UTF-8) of an extension's binary form made under its name.");
    module.def("check", &CheckArchive, py::arg("path"),
               "The report of `kelvo check --json` on the archive, as a dict.");
#ifdef ZELKELVO_HAVE_CHECK
    module.attr("HAVE_CHECK") = true;
#else
    module.attr("HAVE_CHECK") = false;
#endif
}
