// `attach`: the in-app update flow in front of the app's first page.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

namespace corvane::updater::bindings {

// The flow's Python source (update_flow.py), carried inside the module.
std::string_view updateFlowSource();

// Runs the flow's source in the module's namespace, which binds `attach`.
// It orchestrates asyncio and the UI package and needs nothing native, so it
// stays Python; `Updater` and `UpdateError` must already be bound.
void bindUpdateFlow(pybind11::module_& module);

}  // namespace corvane::updater::bindings
