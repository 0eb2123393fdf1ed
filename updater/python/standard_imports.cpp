#include "standard_imports.h"

#include <array>

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// One imported name: `boundName` = `source` (a module) or `source.attribute`.
struct ImportedName {
    const char* boundName;  // name in the module's namespace
    const char* source;     // module to import
    const char* attribute;  // attribute of `source`, or nullptr for the module itself
};

// In binding order.
constexpr std::array kImportedNames{
    // Annotations stay unevaluated texts, as under postponed evaluation.
    ImportedName{"annotations", "__future__", "annotations"},
    ImportedName{"base64", "base64", nullptr},
    ImportedName{"hashlib", "hashlib", nullptr},
    ImportedName{"io", "io", nullptr},
    ImportedName{"json", "json", nullptr},
    ImportedName{"os", "os", nullptr},
    ImportedName{"Path", "pathlib", "Path"},
    ImportedName{"PurePosixPath", "pathlib", "PurePosixPath"},
    // Bound under another name: `platform` is an attribute of every Updater.
    ImportedName{"_platform", "platform", nullptr},
    ImportedName{"shutil", "shutil", nullptr},
    ImportedName{"ssl", "ssl", nullptr},
    ImportedName{"subprocess", "subprocess", nullptr},
    ImportedName{"sys", "sys", nullptr},
    ImportedName{"tempfile", "tempfile", nullptr},
    ImportedName{"dataclass", "dataclasses", "dataclass"},
    ImportedName{"Callable", "typing", "Callable"},
    ImportedName{"HTTPError", "urllib.error", "HTTPError"},
    ImportedName{"URLError", "urllib.error", "URLError"},
    ImportedName{"quote", "urllib.parse", "quote"},
    ImportedName{"urlencode", "urllib.parse", "urlencode"},
    ImportedName{"urlparse", "urllib.parse", "urlparse"},
    ImportedName{"Request", "urllib.request", "Request"},
    ImportedName{"urlopen", "urllib.request", "urlopen"},
    ImportedName{"zipfile", "zipfile", nullptr},
    ImportedName{"InvalidSignature", "cryptography.exceptions", "InvalidSignature"},
    ImportedName{"Ed25519PublicKey", "cryptography.hazmat.primitives.asymmetric.ed25519",
                 "Ed25519PublicKey"},
};

// certifi only supplies CA roots; without it TLS trusts the system store.
py::object importCertifiIfPresent() {
    try {
        return py::module_::import("certifi");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        return py::none();
    }
}

}  // namespace

void bindStandardImports(py::module_& module) {
    for (const ImportedName& name : kImportedNames) {
        py::object source = py::module_::import(name.source);
        module.attr(name.boundName) = name.attribute ? source.attr(name.attribute) : source;
    }
    module.attr("certifi") = importCertifiIfPresent();
}

}  // namespace corvane::updater::bindings
