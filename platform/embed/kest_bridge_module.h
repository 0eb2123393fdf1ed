#pragma once

struct _object;
using PyObject = _object;

namespace corvane::embed {

// Creates the built-in module `kest_bridge` over BridgeLibrary::shared().
// Registered with the interpreter's table of built-in modules before it
// starts; docs/kest_bridge.md describes its Python surface.
PyObject* createKestBridgeModule();

}  // namespace corvane::embed
