#include "extensions/webview/extension.h"
#include "tavo_generated.h"

namespace corvane::shell::tavo_generated {

client::Extensions extensions() { return {std::make_shared<extensions::webview::Extension>()}; }

}  // namespace corvane::shell::tavo_generated
