#include <type_traits>

#include "deferred_extension.h"
#include "extension.h"

// The entry of the web view extension's own library, found by
// DeferredExtension under kDeferredExtensionEntrySymbol.
extern "C" __attribute__((visibility("default"))) corvane::client::Extension*
corvane_webview_extension_create() {
    return new corvane::extensions::webview::Extension();
}

// Checks at compile time that the entry has the shape the loader calls.
static_assert(std::is_same_v<decltype(corvane_webview_extension_create),
                             corvane::extensions::webview::DeferredExtensionEntry>);
