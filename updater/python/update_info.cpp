/*
 * Builds the `UpdateInfo` dataclass when the module is bound. A compile-time table holds each
 * field's name, annotation and default; bindUpdateInfo turns its rows into the (name, annotation,
 * default) tuples that Python's `make_dataclass` takes and stores the resulting class on the
 * module.
 */
#include "update_info.h"

#include <array>

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// A Python object cannot sit in a constexpr table, so the table holds this tag and pythonValue()
// makes the object once the interpreter runs.
enum class DefaultValue { False, None, EmptyText };

struct UpdateInfoField {
    const char* name;        // field name, also its keyword
    const char* annotation;  // annotation text, as introspection reports it
    DefaultValue defaultValue;
};

// In positional order: the update service client fills the record positionally.
constexpr std::array kUpdateInfoFields{
    UpdateInfoField{"update_available", "bool", DefaultValue::False},
    UpdateInfoField{"hot_update", "bool", DefaultValue::False},
    UpdateInfoField{"force", "bool", DefaultValue::False},
    UpdateInfoField{"latest_version", "str | None", DefaultValue::None},
    UpdateInfoField{"notes", "str", DefaultValue::EmptyText},
    UpdateInfoField{"installer_url", "str | None", DefaultValue::None},
    UpdateInfoField{"size", "int | None", DefaultValue::None},
    UpdateInfoField{"bundle_url", "str | None", DefaultValue::None},
    UpdateInfoField{"sha256", "str | None", DefaultValue::None},
    UpdateInfoField{"signature", "str | None", DefaultValue::None},
    UpdateInfoField{"min_version", "str | None", DefaultValue::None},
};

py::object pythonValue(DefaultValue value) {
    switch (value) {
        case DefaultValue::False:
            return py::bool_(false);
        case DefaultValue::None:
            return py::none();
        case DefaultValue::EmptyText:
            return py::str("");
    }
    return py::none();
}

}  // namespace

void bindUpdateInfo(py::module_& module) {
    // Every row has a default, so `UpdateInfo()` works without arguments, which initialiseUpdater
    // relies on. Instances share the default objects, which is harmless because all three kinds
    // are immutable.
    py::list fields;
    for (const UpdateInfoField& field : kUpdateInfoFields) {
        fields.append(
            py::make_tuple(field.name, field.annotation, pythonValue(field.defaultValue)));
    }
    py::dict namespaceOfClass;
    // Pickle looks a class up by its `__module__` and name, so the value is set here instead of
    // being left to `make_dataclass`.
    namespaceOfClass["__module__"] = kModuleName;
    module.attr("UpdateInfo") =
        py::module_::import("dataclasses")
            .attr("make_dataclass")("UpdateInfo", fields, py::arg("namespace") = namespaceOfClass,
                                    py::arg("frozen") = true);
}

}  // namespace corvane::updater::bindings
