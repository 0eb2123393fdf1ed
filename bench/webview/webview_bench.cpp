// From creating the WebView control to its "page_ended" for a local page,
// against a bare WebKitGTK window that creates a web view and loads the same
// page. Both run in this process, alternating, in one window size; each
// prints its median and the ratio of ours to the bare window's.
//
//     webview_bench [ROUNDS]

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extensions/webview/extension.h"
#include "platform/client/control_description.h"
#include "platform/engine/debug_print.h"

namespace {

using Clock = std::chrono::steady_clock;

// A help page of a few kilobytes with a style sheet, like the demo's.
std::string writePage(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.css") << "body { font-family: sans-serif; margin: 12px; }\n"
                                          "h1 { color: #00695c; } p { line-height: 1.4; }\n";
    std::ofstream page(folder / "page.html");
    page << "<!DOCTYPE html><html><head><meta charset=utf-8><title>Bench</title>"
            "<link rel=stylesheet href=page.css></head><body><h1>Help</h1>";
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        page << "<p>Paragraph " << paragraph
             << ": the counter, the background job and the release notes.</p>";
    page << "</body></html>";
    char* uri = g_filename_to_uri((folder / "page.html").c_str(), nullptr, nullptr);
    std::string address = uri;
    g_free(uri);
    return address;
}

GtkWidget* newWindow() {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    return window;
}

void runUntil(const bool& done) {
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

double bareWindow(const std::string& address) {
    const auto start = Clock::now();
    GtkWidget* window = newWindow();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool finished = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    runUntil(finished);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gtk_window_destroy(GTK_WINDOW(window));
    return seconds;
}

double webViewControl(const std::string& address) {
    bool ended = false;
    corvane::client::protocol::ControlRecord record;
    record.id = 1;
    record.type = "WebView";
    record.props = {{"url", address}, {"on_page_ended", true}};
    const auto start = Clock::now();
    auto control = std::make_shared<corvane::client::ControlDescription>(
        record,
        [&ended](corvane::client::ControlId, const std::string& name, const nlohmann::json&) {
            if (name == "page_ended") ended = true;
        });
    corvane::extensions::webview::Extension extension;
    GtkWidget* window = newWindow();
    gtk_window_set_child(GTK_WINDOW(window), extension.createWidget("1", control)->gobj());
    gtk_window_present(GTK_WINDOW(window));
    runUntil(ended);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gtk_window_destroy(GTK_WINDOW(window));
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    gtk_init();
    // The control is made of gtkmm widgets.
    Gtk::init_gtkmm_internals();
    // Our debug lines would be timed too; the shell silences them likewise.
    corvane::engine::setDebugPrintHook({});
    const auto folder = std::filesystem::temp_directory_path() /
                        ("corvane-webview-bench-" + std::to_string(getpid()));
    const std::string address = writePage(folder);
    // The first web view of a process starts WebKit's network process.
    bareWindow(address);
    webViewControl(address);
    std::vector<double> bare, ours;
    for (int round = 0; round < rounds; ++round) {
        // Alternating, so drift on a loaded machine hits both alike.
        if (round % 2 == 0) {
            bare.push_back(bareWindow(address));
            ours.push_back(webViewControl(address));
        } else {
            ours.push_back(webViewControl(address));
            bare.push_back(bareWindow(address));
        }
    }
    std::filesystem::remove_all(folder);
    const double bareMedian = median(bare);
    const double oursMedian = median(ours);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("bare WebKitGTK window, view created to page loaded: %.1f ms\n", bareMedian * 1e3);
    std::printf("WebView control, created to \"page_ended\":        %.1f ms\n", oursMedian * 1e3);
    std::printf("ratio (control / bare window): %.2f (goal: 1.2 or less)\n",
                oursMedian / bareMedian);
    return 0;
}
