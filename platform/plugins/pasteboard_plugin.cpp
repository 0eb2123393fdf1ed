/*
 * Sets and reads text on the clipboard that belongs to the view's display. Setting answers at
 * once; reading is asynchronous, so readText hands back a future that a GDK callback completes
 * later. The plugin object holds no state: the handler works from the registrar alone, and the
 * clipboard is looked up anew for each call.
 */
#include "pasteboard_plugin.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <memory>
#include <stdexcept>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// The pointer is borrowed from GTK and must not be released.
GdkClipboard* clipboardOf(engine::PluginRegistrar& registrar) {
    return gtk_widget_get_clipboard(GTK_WIDGET(registrar.view().gobj()));
}

engine::Future<nlohmann::json> readText(GdkClipboard* clipboard) {
    // GDK's callback carries just one bare pointer, so the completer goes to the heap and is
    // released to the callback, whose unique_ptr frees it on both ways out. The callback captures
    // nothing, as it must convert to a C function pointer.
    auto* completer = new engine::Completer<nlohmann::json>();
    auto future = completer->future();
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<engine::Completer<nlohmann::json>> answer(
                static_cast<engine::Completer<nlohmann::json>*>(data));
            GError* error = nullptr;
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
            if (text != nullptr) {
                // The JSON value takes its own copy, so the text can be freed afterwards.
                answer->complete(nlohmann::json(text));
                g_free(text);
                return;
            }
            // An empty clipboard, or one holding no text, reads as null.
            if (error != nullptr) g_error_free(error);
            answer->complete(nullptr);
        },
        completer);
    return future;
}

}  // namespace

void PasteboardPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    // The registrar is captured by reference and has to outlive this handler.
    registrar.messenger().setMethodCallHandler(
        channels::kPasteboard,
        [&registrar](const std::string& method, const nlohmann::json& arguments) {
            return handle(registrar, method, arguments);
        });
    registrar.addPlugin(std::unique_ptr<PasteboardPlugin>(new PasteboardPlugin()));
}

engine::Future<nlohmann::json> PasteboardPlugin::handle(engine::PluginRegistrar& registrar,
                                                        const std::string& method,
                                                        const nlohmann::json& arguments) {
    if (method == "setText") {
        auto text = arguments.find("text");
        if (text == arguments.end() || !text->is_string()) {
            throw std::invalid_argument("setText needs a text argument \"text\"");
        }
        gdk_clipboard_set_text(clipboardOf(registrar), text->get_ref<const std::string&>().c_str());
        return engine::answered();
    }
    if (method == "getText") return readText(clipboardOf(registrar));
    return engine::failed(
        std::make_exception_ptr(engine::MethodNotImplemented(channels::kPasteboard, method)));
}

}  // namespace corvane::plugins
