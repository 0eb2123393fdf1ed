// The `tavo_updater` extension module: signed hot updates of the app's
// Python program, verified at every start, with rollback.
//
// The module's namespace is built in the order the app may rely on: the names
// it imports, then its constants, error, record, version rules and classes.

#include <pybind11/pybind11.h>

#include <string_view>

#include "core/version_folder_layout.h"
#include "core_errors.h"
#include "module_globals.h"
#include "relaunch.h"
#include "standard_imports.h"
#include "update_error.h"
#include "update_flow.h"
#include "update_info.h"
#include "updater_class.h"
#include "version_rules.h"

namespace py = pybind11;
using namespace corvane::updater::bindings;

namespace {

// The names of the module's own, after its imports.
void bindModuleNamespace(py::module_& module) {
    bindStandardImports(module);

    module.attr("__version__") = "1.2.0";
    py::set markers;
    for (std::string_view marker : corvane::updater::kMarkerNames) markers.add(py::str(marker));
    module.attr("_MARKERS") = markers;
    bindUpdateError(module);
    bindUpdateInfo(module);
    bindVersionRules(module);
    // Environment variables of the startup shell and of Python itself, which
    // a relaunched app must compute afresh.
    module.attr("_RUNTIME_ENV_PREFIXES") = py::make_tuple("TAVO_", "PYTHON");
    bindRelaunchOptions(module);
    bindUpdaterClass(module);
    bindUpdateFlow(module);
}

}  // namespace

PYBIND11_MODULE(tavo_updater, module) {
    // Docstrings carry hand-written text signatures for inspect.signature.
    py::options options;
    options.disable_function_signatures();

    registerCoreErrorTranslation();

    // Like a Python module while its body runs, the module is in sys.modules:
    // dataclasses resolves UpdateInfo's annotation texts through it.
    py::dict modules = py::module_::import("sys").attr("modules");
    modules[kModuleName] = module;
    try {
        bindModuleNamespace(module);
    } catch (...) {
        if (modules.contains(kModuleName)) PyDict_DelItemString(modules.ptr(), kModuleName);
        throw;
    }
}
