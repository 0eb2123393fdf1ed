/*
 * Shows GTK's native file dialog for three methods and answers each through a future. handle
 * checks the arguments and chooses the kind of dialog, open builds and shows it, and the user's
 * response comes to onResponse, which passes paths, null or an error to finish. dialog_ and
 * waiting_ are set together in open and cleared together in finish, so there is one dialog and one
 * waiting answer at a time. If the plugin is destroyed while a dialog is open, its destructor
 * fails the waiting answer instead.
 */
#include "file_picker_plugin.h"

#include <gtk/gtk.h>
#include <gtkmm/root.h>
#include <gtkmm/widget.h>

#include <stdexcept>
#include <utility>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// The argument `name`, or null when absent or null. Looked up in the
// object's own map: GCC's null-dereference analysis misreads the JSON
// library's iterators.
const nlohmann::json* argument(const nlohmann::json& arguments, const char* name) {
    // get_ptr gives null for another JSON type, so arguments that are not an object count as
    // having none.
    const auto* object = arguments.get_ptr<const nlohmann::json::object_t*>();
    if (object == nullptr) return nullptr;
    const auto found = object->find(name);
    if (found == object->end() || found->second.is_null()) return nullptr;
    return &found->second;
}

// Absent and null both give an empty text, which handle takes as "not given"; a value of another
// type throws.
std::string optionalText(const nlohmann::json& arguments, const std::string& method,
                         const char* name) {
    const auto* given = argument(arguments, name);
    if (given == nullptr) return {};
    const auto* text = given->get_ptr<const std::string*>();
    if (text == nullptr) throw std::invalid_argument(method + ": \"" + name + "\" must be a text");
    return *text;
}

bool optionalFlag(const nlohmann::json& arguments, const std::string& method, const char* name) {
    const auto* given = argument(arguments, name);
    if (given == nullptr) return false;
    const auto* flag = given->get_ptr<const bool*>();
    if (flag == nullptr) {
        throw std::invalid_argument(method + ": \"" + name + "\" must be a boolean");
    }
    return *flag;
}

// "txt" or ".txt" for *.txt; a pattern or a path is refused.
std::vector<std::string> extensionsOf(const nlohmann::json& arguments, const std::string& method) {
    // One bad item refuses the whole list. "txt" and ".txt" both give "txt", and ".tar.gz" gives
    // "tar.gz", as only the first dot is removed. "*.txt" is refused for its star, and "." because
    // nothing is left of it.
    std::vector<std::string> extensions;
    const auto* given = argument(arguments, "allowedExtensions");
    if (given == nullptr) return extensions;
    const std::string problem =
        method + ": \"allowedExtensions\" must be a list of extensions such as \"txt\"";
    const auto* items = given->get_ptr<const nlohmann::json::array_t*>();
    if (items == nullptr) throw std::invalid_argument(problem);
    for (const auto& item : *items) {
        const auto* text = item.get_ptr<const std::string*>();
        if (text == nullptr) throw std::invalid_argument(problem);
        std::string extension = *text;
        if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
        // The explicit length 6 keeps the zero byte in the set of refused characters. filterOf
        // passes the extension on as a C string, which would end early at such a byte.
        if (extension.empty() ||
            extension.find_first_of(std::string("/*?[]\0", 6)) != std::string::npos) {
            throw std::invalid_argument(problem + ", not \"" + *text + "\"");
        }
        extensions.push_back(std::move(extension));
    }
    return extensions;
}

// The caller owns the returned filter. Its visible name lists the patterns: "txt" and "md" give
// "*.txt, *.md".
GtkFileFilter* filterOf(const std::vector<std::string>& extensions) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const auto& extension : extensions) {
        gtk_file_filter_add_suffix(filter, extension.c_str());
        name += (name.empty() ? "*." : ", *.") + extension;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    return filter;
}

}  // namespace

void FilePickerPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<FilePickerPlugin>(new FilePickerPlugin(registrar));
    registrar.messenger().setMethodCallHandler(
        channels::kFilePicker,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    registrar.addPlugin(std::move(plugin));
}

FilePickerPlugin::FilePickerPlugin(engine::PluginRegistrar& registrar) : view_(registrar.view()) {}

FilePickerPlugin::~FilePickerPlugin() {
    // No dialog means that no answer is waiting either, so there is nothing to settle.
    if (dialog_ == nullptr) return;
    auto* dialog = static_cast<GtkNativeDialog*>(dialog_);
    // Disconnected first, so that no response can reach onResponse with a plugin that is being
    // destroyed.
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    waiting_->completeError(
        std::make_exception_ptr(std::runtime_error("The file picker closed with its window")));
}

// An unknown method comes back as a failed future, while bad arguments and a second picker are
// thrown.
engine::Future<nlohmann::json> FilePickerPlugin::handle(const std::string& method,
                                                        const nlohmann::json& arguments) {
    // These defaults fit a single path and an open dialog. pickFiles changes just the answer's
    // form, the other two just the action.
    Answer answer = Answer::path;
    int action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (method == "pickFiles") {
        answer = Answer::paths;
    } else if (method == "saveFile") {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
    } else if (method == "getDirectoryPath") {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    } else {
        return engine::failed(
            std::make_exception_ptr(engine::MethodNotImplemented(channels::kFilePicker, method)));
    }
    // Arguments that do not belong to the method are not even checked: "allowMultiple" counts for
    // pickFiles only, and "allowedExtensions" is passed over for getDirectoryPath.
    const bool multiple = method == "pickFiles" && optionalFlag(arguments, method, "allowMultiple");
    const auto extensions =
        method == "getDirectoryPath" ? std::vector<std::string>() : extensionsOf(arguments, method);
    const auto fileName = method == "saveFile" ? optionalText(arguments, method, "fileName") : "";
    if (fileName.find('/') != std::string::npos) {
        throw std::invalid_argument(method + ": \"fileName\" must be a name without a folder");
    }
    auto title = optionalText(arguments, method, "dialogTitle");
    // An empty title is treated like a missing one. pickFiles then shows "Open Files" with
    // allowMultiple and "Open File" without it.
    if (title.empty()) {
        title = action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "Save File"
                : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "Select Folder"
                : multiple                                        ? "Open Files"
                                                                  : "Open File";
    }
    // A second dialog would overwrite dialog_ and waiting_ and leave the first caller without an
    // answer. The test comes after the argument checks, so a bad argument is reported even while a
    // picker is open.
    if (dialog_ != nullptr) throw std::runtime_error("A file picker is open already");
    return open(action, title, multiple, extensions, fileName, answer);
}

engine::Future<nlohmann::json> FilePickerPlugin::open(int action, const std::string& title,
                                                      bool multiple,
                                                      const std::vector<std::string>& extensions,
                                                      const std::string& fileName, Answer answer) {
    auto* window =
        GTK_IS_WINDOW(view_.get_root()->gobj()) ? GTK_WINDOW(view_.get_root()->gobj()) : nullptr;
    // The reference returned here is the plugin's own; finish or the destructor gives it back. The
    // null labels leave the button texts to GTK.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), window, static_cast<GtkFileChooserAction>(action), nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (!extensions.empty()) {
        GtkFileFilter* filter = filterOf(extensions);
        gtk_file_chooser_add_filter(chooser, filter);
        // The chooser holds its own reference by now.
        g_object_unref(filter);
    }
    if (!fileName.empty()) gtk_file_chooser_set_current_name(chooser, fileName.c_str());
    // Passing this as the data is also what lets finish and the destructor find the handler and
    // disconnect it.
    g_signal_connect(dialog, "response", G_CALLBACK(&FilePickerPlugin::onResponse), this);
    dialog_ = dialog;
    answer_ = answer;
    waiting_ = std::make_unique<engine::Completer<nlohmann::json>>();
    // The state is complete and the future taken before the dialog is shown, because finish moves
    // waiting_ away.
    auto future = waiting_->future();
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return future;
}

void FilePickerPlugin::onResponse(void* dialog, int response, void* self) {
    auto& plugin = *static_cast<FilePickerPlugin*>(self);
    // Anything but acceptance, such as Cancel or closing the dialog, answers null and is not an
    // error.
    if (response != GTK_RESPONSE_ACCEPT) {
        plugin.finish(nullptr);
        return;
    }
    nlohmann::json paths = nlohmann::json::array();
    // The list and each item taken from it come with a reference of their own, released below.
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    const guint count = g_list_model_get_n_items(files);
    for (guint index = 0; index < count; ++index) {
        auto* file = static_cast<GFile*>(g_list_model_get_item(files, index));
        // A file that is not on a local disk has no path to give.
        if (char* path = g_file_get_path(file)) {
            paths.push_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    g_object_unref(files);
    // Files without a path are left out: of three chosen files with one remote, two paths are
    // answered. If none is left, the call fails, since null would look like a cancelled dialog.
    if (paths.empty()) {
        plugin.finish(nullptr, std::make_exception_ptr(std::runtime_error(
                                   "The chosen location is not on a local disk")));
    } else if (plugin.answer_ == Answer::path) {
        // saveFile and getDirectoryPath answer a bare text; pickFiles answers a list even for one
        // file.
        plugin.finish(paths.front());
    } else {
        plugin.finish(std::move(paths));
    }
}

void FilePickerPlugin::finish(nlohmann::json answer, std::exception_ptr error) {
    auto* dialog = static_cast<GtkNativeDialog*>(dialog_);
    // Both members are cleared before the answer goes out, so that a caller who then asks for
    // another picker is not told that one is open.
    dialog_ = nullptr;
    auto waiting = std::move(waiting_);
    g_signal_handlers_disconnect_by_data(dialog, this);
    g_object_unref(dialog);
    if (error != nullptr) {
        waiting->completeError(std::move(error));
    } else {
        waiting->complete(std::move(answer));
    }
}

}  // namespace corvane::plugins
