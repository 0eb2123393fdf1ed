#include "work_area.h"

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

constexpr const char* kWorkAreaPrefix = "tavo-update-";
constexpr const char* kLockFileName = ".lock";
// A new area is taken by a concurrent clean-up only in the instant between
// its creation and its lock; a few attempts are plenty.
constexpr int kCreationAttempts = 8;

py::object osModule() { return moduleGlobal("os"); }

bool sameFile(const py::object& a, const py::object& b) {
    return py::object(a.attr("st_ino")).equal(b.attr("st_ino")) &&
           py::object(a.attr("st_dev")).equal(b.attr("st_dev"));
}

// The descriptor of the area's lock file, exclusively locked by this
// process; None when another live process holds it, or when the area was
// removed meanwhile (its lock file is then missing, or no longer the one
// opened). Raises OSError when the lock file cannot be made.
py::object tryLock(const py::object& area) {
    py::object os = osModule();
    py::object lockPath = area / py::str(kLockFileName);
    py::object descriptor;
    try {
        descriptor = os.attr("open")(lockPath,
                                     py::int_(os.attr("O_RDWR")) | py::int_(os.attr("O_CREAT")) |
                                         py::int_(os.attr("O_CLOEXEC")),
                                     0600);
    } catch (py::error_already_set& error) {
        // The area is gone already; any other failure is the caller's.
        if (error.matches(PyExc_FileNotFoundError)) return py::none();
        throw;
    }
    try {
        py::module_ fcntl = py::module_::import("fcntl");
        fcntl.attr("flock")(descriptor,
                            py::int_(fcntl.attr("LOCK_EX")) | py::int_(fcntl.attr("LOCK_NB")));
        if (sameFile(os.attr("fstat")(descriptor),
                     os.attr("stat")(lockPath, py::arg("follow_symlinks") = false))) {
            return descriptor;
        }
    } catch (py::error_already_set& error) {
        // BlockingIOError: a live install holds it. FileNotFoundError: the
        // area went while it was being locked.
        if (!error.matches(PyExc_OSError)) {
            os.attr("close")(descriptor);
            throw;
        }
    }
    os.attr("close")(descriptor);
    return py::none();
}

void removeTree(const py::object& path) {
    moduleGlobal("shutil").attr("rmtree")(path, py::arg("ignore_errors") = true);
}

}  // namespace

WorkArea::WorkArea(const py::object& dataDir) {
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
        path_ = moduleGlobal("Path")(
            moduleGlobal("tempfile")
                .attr("mkdtemp")(py::arg("prefix") = kWorkAreaPrefix, py::arg("dir") = dataDir));
        try {
            lock_ = tryLock(path_);
        } catch (py::error_already_set&) {
            removeTree(path_);
            throw;
        }
        if (!lock_.is_none()) return;
        // A clean-up of another install took the new area for an abandoned
        // one; it removes it.
    }
    PyErr_SetString(PyExc_OSError, "no work area for the download could be locked");
    throw py::error_already_set();
}

WorkArea::~WorkArea() {
    try {
        removeTree(path_);
        osModule().attr("close")(lock_);
    } catch (py::error_already_set&) {
        // Leftovers of a removal that failed cost disk space only (the next
        // install removes them); the outcome of the install is what the
        // caller must hear about.
    }
}

void removeAbandonedWorkAreas(const py::object& dataDir, const WorkArea& own) {
    try {
        for (py::handle entryHandle :
             dataDir.attr("glob")(py::str(kWorkAreaPrefix) + py::str("*"))) {
            py::object entry = py::reinterpret_borrow<py::object>(entryHandle);
            if (entry.equal(own.path()) || py::bool_(entry.attr("is_symlink")()) ||
                !py::bool_(entry.attr("is_dir")())) {
                continue;
            }
            py::object lock = py::none();
            try {
                lock = tryLock(entry);
            } catch (py::error_already_set& error) {
                if (!error.matches(PyExc_OSError)) throw;
            }
            if (lock.is_none()) continue;
            removeTree(entry);
            osModule().attr("close")(lock);
        }
    } catch (py::error_already_set& error) {
        // A data_dir that cannot be listed keeps its leftovers; the install
        // itself can still succeed.
        if (!error.matches(PyExc_OSError)) throw;
    }
}

}  // namespace corvane::updater::bindings
