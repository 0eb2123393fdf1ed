#include "extensions/webview/deferred_extension.h"
#include "platform/embed/package_layout.h"
#include "tavo_generated.h"

namespace corvane::shell::tavo_generated {

// The web view extension, whose library is loaded with the first web view.
client::Extensions extensions() {
    return {std::make_shared<extensions::webview::DeferredExtension>(
        embed::PackageLayout::ofRunningExecutable().webViewExtensionLibrary())};
}

}  // namespace corvane::shell::tavo_generated
