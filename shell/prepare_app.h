#pragma once

#include <string>

#include "app_state.h"
#include "native_runtime/native_runtime.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/future.h"

namespace corvane::shell {

// Decides the mode, prepares the data directory and the environment for
// Python and, in packaged mode, opens the bridge ports. Completes with an
// empty text; any failure ends it with that error, later steps undone.
engine::Future<std::string> prepareApp(AppState& state, const embed::EmbeddingRuntime& embedding,
                                       native_runtime::NativeRuntime& runtime);

}  // namespace corvane::shell
