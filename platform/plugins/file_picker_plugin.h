#pragma once

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// Lets the user choose files to open, a file to save or a folder, in GTK's
// file chooser (the desktop portal's when one runs and GTK is told to use
// it), modal over the view's window. One chooser is open at a time; the
// answer is the chosen paths, or null when the user cancels.
class FilePickerPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);
    ~FilePickerPlugin() override;

  private:
    // What the caller wants back.
    enum class Answer { paths, path };

    explicit FilePickerPlugin(engine::PluginRegistrar& registrar);
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);
    engine::Future<nlohmann::json> open(int action, const std::string& title, bool multiple,
                                        const std::vector<std::string>& extensions,
                                        const std::string& fileName, Answer answer);
    static void onResponse(void* dialog, int response, void* self);
    // Closes the chooser and answers with `answer`, or with `error` if set.
    void finish(nlohmann::json answer, std::exception_ptr error = nullptr);

    // The registrar's view, whose window the chooser is modal over.
    Gtk::Widget& view_;
    // The open chooser (a GtkFileChooserNative) and who waits for it.
    void* dialog_ = nullptr;
    std::unique_ptr<engine::Completer<nlohmann::json>> waiting_;
    Answer answer_ = Answer::paths;
};

}  // namespace corvane::plugins
