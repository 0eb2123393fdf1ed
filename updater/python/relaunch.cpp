#include "relaunch.h"

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

py::dict relaunchOptions(py::object exe) {
    py::object subprocess = moduleGlobal("subprocess");
    py::object runtimePrefixes = moduleGlobal("_RUNTIME_ENV_PREFIXES");
    // The startup shell adds its variables only where they are missing, so a
    // relaunched app that inherits none computes fresh ones (new bridge
    // ports among them).
    py::dict environment;
    for (py::handle item : moduleGlobal("os").attr("environ").attr("items")()) {
        py::tuple variable = py::reinterpret_borrow<py::tuple>(item);
        if (!py::bool_(variable[0].attr("upper")().attr("startswith")(runtimePrefixes))) {
            environment[variable[0]] = variable[1];
        }
    }
    py::dict options;
    options["cwd"] = py::str(moduleGlobal("Path")(exe).attr("parent"));
    options["env"] = environment;
    options["close_fds"] = true;
    options["stdin"] = subprocess.attr("DEVNULL");
    options["stdout"] = subprocess.attr("DEVNULL");
    options["stderr"] = subprocess.attr("DEVNULL");
    options["start_new_session"] = true;
    return options;
}

bool isMobile(const py::object& platform) {
    return platform.equal(py::str("android")) || platform.equal(py::str("ios"));
}

py::object resolvedExecutable() {
    return moduleGlobal("Path")(moduleGlobal("sys").attr("executable")).attr("resolve")();
}

// The innermost ".app" folder that holds the executable, itself included;
// None outside any application bundle.
py::object enclosingApplicationBundle(const py::object& executable) {
    py::list candidates;
    candidates.append(executable);
    for (py::handle ancestor : executable.attr("parents")) candidates.append(ancestor);
    for (py::handle candidate : candidates) {
        if (py::str(candidate.attr("suffix")).equal(py::str(".app"))) {
            return py::reinterpret_borrow<py::object>(candidate);
        }
    }
    return py::none();
}

[[noreturn]] void exitThroughCaller() {
    PyErr_SetObject(PyExc_SystemExit, py::int_(0).ptr());
    throw py::error_already_set();
}

}  // namespace

void bindRelaunchOptions(py::module_& module) {
    module.def("_relaunch_kwargs", &relaunchOptions, py::arg("exe"),
               "_relaunch_kwargs(exe)\n--\n\n"
               "subprocess.Popen options that start `exe` detached, with a clean environment.");
}

py::object restart(py::object self) {
    py::object platform = self.attr("platform");
    if (isMobile(platform)) return py::bool_(false);

    py::object subprocess = moduleGlobal("subprocess");
    py::object os = moduleGlobal("os");
    if (platform.equal(py::str("macos"))) {
        py::object bundle = enclosingApplicationBundle(resolvedExecutable());
        if (!bundle.is_none()) {
            // "-n": a new instance even though this one still runs. The
            // caller unwinds and ends this one.
            py::list command;
            command.append("open");
            command.append("-n");
            command.append(py::str(bundle));
            subprocess.attr("Popen")(command);
            exitThroughCaller();
        }
        // Not inside a bundle (a development run): relaunched like any desktop app.
    }

    py::object executable = resolvedExecutable();
    py::object sys = moduleGlobal("sys");
    if (py::bool_(executable.attr("name").attr("lower")().attr("startswith")("python"))) {
        // A plain interpreter needs the script and its arguments again.
        py::list arguments;
        arguments.append(sys.attr("executable"));
        for (py::handle argument : sys.attr("argv")) arguments.append(argument);
        os.attr("execv")(sys.attr("executable"), arguments);
    }
    py::list command;
    command.append(py::str(executable));
    subprocess.attr("Popen")(command, **moduleGlobal("_relaunch_kwargs")(executable));
    // At once: no clean-up handler or buffered output of this instance may
    // run after the new one has started.
    os.attr("_exit")(0);
    return py::bool_(false);  // not reached: _exit does not return
}

}  // namespace corvane::updater::bindings
