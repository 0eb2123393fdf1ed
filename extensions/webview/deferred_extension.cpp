/*
 * Stands in for the web view extension until a "WebView" control asks for a widget, then loads the
 * real library and passes the call on. After the first attempt either extension_ or failure_ is
 * set, and load returns at once from then on.
 */
#include "deferred_extension.h"

#include <dlfcn.h>
#include <gtkmm/label.h>

#include <utility>

#include "platform/client/window/layout_wrapper.h"
#include "platform/engine/debug_print.h"

namespace corvane::extensions::webview {

DeferredExtension::DeferredExtension(std::filesystem::path library)
    : library_(std::move(library)) {}

void DeferredExtension::load() {
    if (extension_ || failure_) return;
    // Never closed: the widgets it makes live as long as the page keeps them.
    void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        failure_ = "Cannot load " + library_.string() + ": " +
                   (reason != nullptr ? reason : "unknown reason");
        return;
    }
    auto* entry =
        reinterpret_cast<DeferredExtensionEntry*>(dlsym(handle, kDeferredExtensionEntrySymbol));
    if (entry == nullptr) {
        failure_ = library_.string() + " has no entry " + kDeferredExtensionEntrySymbol;
        return;
    }
    extension_.reset(entry());
    extension_->initialise();
}

Gtk::Widget* DeferredExtension::createWidget(const std::string& key,
                                             std::shared_ptr<client::ControlDescription> control) {
    // Tested before load, so other types cost nothing.
    if (control->type() != "WebView") return nullptr;
    load();
    // With no extension after load, failure_ holds a text, so it can be dereferenced below.
    if (extension_) return extension_->createWidget(key, std::move(control));
    // The page shows why instead of the web view, and the debug output
    // says it too.
    engine::debugPrint("The web view cannot be shown: " + *failure_);
    auto* note = Gtk::make_managed<Gtk::Label>("The web view cannot be shown: " + *failure_);
    note->set_wrap(true);
    note->add_css_class("dim-label");
    return client::wrapControl(std::move(control), note);
}

}  // namespace corvane::extensions::webview
