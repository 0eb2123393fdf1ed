#include "core_errors.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/bundle_integrity.h"
#include "file_system_paths.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// A UnicodeDecodeError whose text is the core's message. The core reports the
// offending byte and its position in the text Python uses ("'utf-8' codec
// can't decode byte 0xff in position 3: invalid start byte"); the exception
// is rebuilt from them, with the byte at that position of its object.
py::object unicodeDecodeError(const char* message) {
    unsigned int byte = 0;
    std::size_t position = 0;
    int reasonOffset = 0;
    py::object decodeError = py::module_::import("builtins").attr("UnicodeDecodeError");
    if (std::sscanf(message, "'utf-8' codec can't decode byte 0x%2x in position %zu: %n", &byte,
                    &position, &reasonOffset) == 2 &&
        reasonOffset > 0) {
        std::string object(position, '\0');
        object.push_back(static_cast<char>(byte));
        return decodeError("utf-8", py::bytes(object), position, position + 1,
                           message + reasonOffset);
    }
    return decodeError("utf-8", py::bytes(), 0, 0, message);
}

// The exception object Python's zipfile (or zlib) raises for this fault.
py::object pythonArchiveError(const ArchiveError& error) {
    const py::str message(error.what());
    py::module_ builtins = py::module_::import("builtins");
    switch (error.kind()) {
        case ArchiveError::Kind::BadZipFile:
            return py::module_::import("zipfile").attr("BadZipFile")(message);
        case ArchiveError::Kind::UnicodeDecodeError:
            return unicodeDecodeError(error.what());
        case ArchiveError::Kind::NotImplementedError:
            return builtins.attr("NotImplementedError")(message);
        case ArchiveError::Kind::RuntimeError:
            return builtins.attr("RuntimeError")(message);
        case ArchiveError::Kind::EOFError:
            return builtins.attr("EOFError")(message);
        case ArchiveError::Kind::ZlibError:
            return py::module_::import("zlib").attr("error")(message);
        case ArchiveError::Kind::ValueError:
            return builtins.attr("ValueError")(message);
        case ArchiveError::Kind::OverflowError:
            return builtins.attr("OverflowError")(message);
    }
    return py::module_::import("zipfile").attr("BadZipFile")(message);
}

void raise(const py::object& exception) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
}

void translateCoreError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ArchiveError& error) {
        try {
            raise(pythonArchiveError(error));
        } catch (py::error_already_set& pythonFailure) {
            pythonFailure.restore();
        }
    } catch (const std::filesystem::filesystem_error& error) {
        try {
            raise(pythonFileSystemError(error));
        } catch (py::error_already_set& pythonFailure) {
            pythonFailure.restore();
        }
    }
}

}  // namespace

// OSError(errno, strerror, filename[, winerror, filename2]) picks the
// subclass for the errno (FileNotFoundError for ENOENT, ...), exactly as
// open() reports the same failure.
py::object pythonFileSystemError(const std::filesystem::filesystem_error& error) {
    const int errorNumber = error.code().value();
    // The same text as os.strerror(), which is what open() puts in strerror.
    const py::str description(std::generic_category().message(errorNumber));
    py::object osError = py::module_::import("builtins").attr("OSError");
    if (error.path1().empty()) return osError(errorNumber, description);
    if (error.path2().empty())
        return osError(errorNumber, description, pythonPathText(error.path1()));
    return osError(errorNumber, description, pythonPathText(error.path1()), py::none(),
                   pythonPathText(error.path2()));
}

void registerCoreErrorTranslation() {
    py::register_local_exception_translator([](std::exception_ptr failure) {
        if (failure) translateCoreError(failure);
    });
}

}  // namespace corvane::updater::bindings
