/*
 * Lets a test look at and steer the running application over a Unix socket. Each connection
 * carries one line of JSON and gets one line back: incoming reads it, handle picks the command,
 * and answer writes the reply and closes the connection. Reading, writing and the clipboard are
 * asynchronous on the application's own main loop, so the window goes on working meanwhile. A
 * shared Request travels through these callbacks and keeps the connection open until the last one
 * lets go.
 */
#include "test_probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "engine_application.h"
#include "view_controller.h"

// Last: Xlib's macros break gtkmm headers included after it.
#include <gdk/x11/gdkx.h>

namespace corvane::engine {
namespace {

using nlohmann::json;

// One request: the connection it came on and where the answer goes.
struct Request {
    // Takes its own reference to the connection, which has to outlive the signal handler that
    // received it. The data stream wraps the connection's input and adds reading by line.
    Request(EngineApplication& owner, GSocketConnection* accepted)
        : application(&owner),
          connection(G_SOCKET_CONNECTION(g_object_ref(accepted))),
          input(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(accepted)))) {}
    ~Request() {
        g_object_unref(input);
        g_object_unref(connection);
    }
    // A copy would release the same two references twice; sharing goes through shared_ptr instead.
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    EngineApplication* application;
    GSocketConnection* connection;
    GDataInputStream* input;
};

// Sends the reply and then closes the connection, so a request can be answered only once. It
// returns before the text is written.
void answer(std::shared_ptr<Request> request, const json& reply) {
    // Invalid UTF-8 in a title or label is replaced rather than thrown on, because answer is also
    // called from GLib's C callbacks. The newline marks the end of the reply.
    auto text = std::make_shared<std::string>(
        reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
    // GIO does not copy the buffer, so the text and the request live on the heap until the write
    // ends. The text is copied into the pair, not moved, because its pointer is still needed for
    // the call below.
    auto* keep = new std::pair<std::shared_ptr<Request>, std::shared_ptr<std::string>>(
        std::move(request), text);
    g_output_stream_write_all_async(
        output, text->data(), text->size(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership from the C callback, so both are freed on leaving it.
            std::unique_ptr<std::pair<std::shared_ptr<Request>, std::shared_ptr<std::string>>> kept(
                static_cast<std::pair<std::shared_ptr<Request>, std::shared_ptr<std::string>>*>(
                    data));
            // A failed write is ignored: the client has gone, and the connection is closed either
            // way.
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
            g_io_stream_close(G_IO_STREAM(kept->first->connection), nullptr, nullptr);
        },
        keep);
}

std::string typeName(GtkWidget* widget) { return G_OBJECT_TYPE_NAME(widget); }

// Describes a widget and, by recursion, its mapped descendants. Positions are relative to the
// window, not to the parent, so a test can use them as they are.
json describeWidget(GtkWidget* widget, GtkWidget* window) {
    json node = {{"type", typeName(widget)},
                 {"css_name", gtk_widget_get_css_name(widget)},
                 {"opacity", gtk_widget_get_opacity(widget)},
                 {"can_target", static_cast<bool>(gtk_widget_get_can_target(widget))},
                 {"sensitive", static_cast<bool>(gtk_widget_is_sensitive(widget))}};
    const char* name = gtk_widget_get_name(widget);
    // GTK gives the type name for a widget that was never named, so a name is reported only when
    // it differs.
    if (name != nullptr && typeName(widget) != name) node["name"] = name;
    // The array belongs to the caller. The JSON list copies each string, so the array can be freed
    // before the list is used.
    char** classes = gtk_widget_get_css_classes(widget);
    json classList = json::array();
    for (char** item = classes; item != nullptr && *item != nullptr; ++item)
        classList.push_back(*item);
    g_strfreev(classes);
    if (!classList.empty()) node["classes"] = classList;
    graphene_rect_t bounds;
    // Fails when the widget cannot be placed relative to the window; position and size are then
    // left out.
    if (gtk_widget_compute_bounds(widget, window, &bounds)) {
        node["x"] = bounds.origin.x;
        node["y"] = bounds.origin.y;
        node["width"] = bounds.size.width;
        node["height"] = bounds.size.height;
    }
    // The size GTK gave the widget; the bounds above also cover its
    // transforms (a spinner's turn, for one).
    node["allocated_width"] = gtk_widget_get_width(widget);
    node["allocated_height"] = gtk_widget_get_height(widget);
    if (GTK_IS_LABEL(widget)) {
        node["text"] = gtk_label_get_text(GTK_LABEL(widget));
        node["selectable"] = static_cast<bool>(gtk_label_get_selectable(GTK_LABEL(widget)));
    } else if (GTK_IS_PROGRESS_BAR(widget)) {
        node["fraction"] = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget));
    } else if (GTK_IS_SPINNER(widget)) {
        node["spinning"] = static_cast<bool>(gtk_spinner_get_spinning(GTK_SPINNER(widget)));
    } else if (GTK_IS_SCROLLED_WINDOW(widget)) {
        // The adjustment's upper end spans the whole scrollable content, not just the part in
        // view.
        GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
        node["scroll_height"] = gtk_adjustment_get_upper(vertical);
    }
    json children = json::array();
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        // Only what is on screen: unmapped widgets (hidden, or in a hidden
        // branch) are not part of what the user sees.
        if (gtk_widget_get_mapped(child)) children.push_back(describeWidget(child, window));
    }
    if (!children.empty()) node["children"] = children;
    return node;
}

// Searches depth first, the widget itself before its children, and stops at the first match. The
// cast gives null for wrappers of other types; null at the end means that the tree holds no view
// controller.
ViewController* findViewController(GtkWidget* widget) {
    if (auto* wrapper = dynamic_cast<ViewController*>(Glib::wrap(widget, false));
        wrapper != nullptr)
        return wrapper;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findViewController(child)) return found;
    }
    return nullptr;
}

json describeWindow(EngineWindow& window) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    int defaultWidth = 0;
    int defaultHeight = 0;
    gtk_window_get_default_size(GTK_WINDOW(widget), &defaultWidth, &defaultHeight);
    json description = {
        {"title", window.get_title().raw()},
        {"visible", static_cast<bool>(gtk_widget_get_visible(widget))},
        {"mapped", static_cast<bool>(gtk_widget_get_mapped(widget))},
        {"width", gtk_widget_get_width(widget)},
        {"height", gtk_widget_get_height(widget)},
        {"default_width", defaultWidth},
        {"default_height", defaultHeight},
        {"maximized", static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(widget)))},
        {"fullscreen", static_cast<bool>(gtk_window_is_fullscreen(GTK_WINDOW(widget)))},
        {"active", static_cast<bool>(gtk_window_is_active(GTK_WINDOW(widget)))}};
    // Without a view controller the key is missing, which differs from an empty list of plugins.
    if (auto* controller = findViewController(widget))
        description["plugins"] = controller->registeredPluginKeys();
    // Tests click with xdotool, which addresses the X window.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
        surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
        description["x11_window"] = gdk_x11_surface_get_xid(surface);
    }
    // A hidden window still reports its title and state, but no widget tree.
    if (gtk_widget_get_mapped(widget)) description["root"] = describeWidget(widget, widget);
    return description;
}

// Draws the window's widgets again into a texture rather than copying the screen, so windows lying
// on top do not show. Failures are thrown, and handle turns them into an error reply.
void saveScreenshot(EngineWindow& window, const std::string& path) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    if (!gtk_widget_get_mapped(widget)) throw std::runtime_error("the window is not on screen");
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // Frees the snapshot as well, and gives null when nothing was drawn. The paintable is released
    // before that check so that the throw leaks nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (node == nullptr) throw std::runtime_error("the window drew nothing");
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
    graphene_rect_t area;
    // Fixes the image to the window's size from its top left corner; otherwise it would take the
    // extent of what was drawn.
    graphene_rect_init(&area, 0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
    const bool saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    if (!saved) throw std::runtime_error("cannot write " + path);
}

// The clipboard may belong to another program, so its text arrives later. The request moves to the
// heap until then, and the callback sends the answer.
void readClipboard(std::shared_ptr<Request> request) {
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Request>> kept(
                static_cast<std::shared_ptr<Request>*>(data));
            GError* error = nullptr;
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
            // Null covers both a failed read and a clipboard without text. The error is freed only
            // after its message has gone into the reply.
            if (text == nullptr) {
                answer(*kept,
                       {{"text", nullptr}, {"error", error != nullptr ? error->message : "empty"}});
                if (error != nullptr) g_error_free(error);
                return;
            }
            answer(*kept, {{"text", text}});
            g_free(text);
        },
        new std::shared_ptr<Request>(std::move(request)));
}

// Runs one command. Exceptions from the commands become error replies, since this is called from a
// GIO callback and nothing may be thrown through C code.
void handle(std::shared_ptr<Request> request, const std::string& line) {
    json command;
    try {
        command = json::parse(line);
    } catch (const json::exception& error) {
        answer(request, {{"error", std::string("not JSON: ") + error.what()}});
        return;
    }
    const std::string name = command.is_object() ? command.value("command", "") : "";
    EngineWindow* window = request->application->mainWindow();
    try {
        if (name == "tree") {
            // The process id tells a test which instance answers: after a
            // relaunch the new one listens at the same path.
            answer(request,
                   {{"window", window != nullptr ? describeWindow(*window) : json(nullptr)},
                    {"pid", getpid()}});
        } else if (name == "screenshot") {
            if (window == nullptr) throw std::runtime_error("there is no window");
            saveScreenshot(*window, command.at("path").get<std::string>());
            answer(request, {{"saved", command.at("path")}});
        } else if (name == "clipboard") {
            readClipboard(request);
        } else if (name == "close") {
            // The window's close handler only hides it, so a later "tree" still finds the window,
            // unmapped and without a root.
            if (window != nullptr) window->close();
            answer(request, {{"closed", window != nullptr}});
        } else if (name == "quit") {
            // Answered first: quitting may end the process on the spot.
            answer(request, {{"quitting", true}});
            // Takes the same action as the keyboard shortcut, so the delegate hears of the end
            // just as when the user quits.
            request->application->activate_action("quit");
        } else {
            answer(request, {{"error", "unknown command \"" + name + "\""}});
        }
    } catch (const std::exception& error) {
        answer(request, {{"error", error.what()}});
    }
}

// Starts reading the request's line and returns at once. The heap copy of the pointer keeps the
// request alive until the line is there. TRUE tells GIO that the connection has been dealt with.
gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto request = std::make_shared<Request>(*static_cast<EngineApplication*>(data), connection);
    g_data_input_stream_read_line_async(
        request->input, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer keep) {
            std::unique_ptr<std::shared_ptr<Request>> kept(
                static_cast<std::shared_ptr<Request>*>(keep));
            gsize length = 0;
            char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                              &length, nullptr);
            // The client closed without sending a line, or the read failed; there is nothing to
            // answer.
            if (line == nullptr) {
                g_io_stream_close(G_IO_STREAM((*kept)->connection), nullptr, nullptr);
                return;
            }
            // Copied by length so that GLib's buffer can be freed before the command runs.
            const std::string text(line, length);
            g_free(line);
            handle(*kept, text);
        },
        new std::shared_ptr<Request>(request));
    return TRUE;
}

}  // namespace

// Removes a socket file left at the path first, because binding to an existing one fails. A
// failure to listen is printed but not thrown: the application then runs on without answering.
TestProbe::TestProbe(EngineApplication& application, std::string socketPath)
    : application_(application), socketPath_(std::move(socketPath)) {
    ::unlink(socketPath_.c_str());
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socketPath_.c_str());
    GError* error = nullptr;
    const bool listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!listening) {
        // Not through the debug-print hook: the app silences that, and a test
        // waiting for the probe must learn why it never answers.
        std::fprintf(stderr, "corvane_app: the test probe cannot listen on %s: %s\n",
                     socketPath_.c_str(), error->message);
        g_error_free(error);
        return;
    }
    // The handler gets the application as a plain pointer, so the application must outlive the
    // service; it owns the probe, which stops the service when destroyed.
    g_signal_connect(service_, "incoming", G_CALLBACK(incoming), &application_);
    g_socket_service_start(service_);
}

TestProbe::~TestProbe() {
    // Stopping only ends the accepting of connections; closing the listener releases the socket,
    // and the file is removed last. This also works when listening failed, since the service is
    // created before that.
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    ::unlink(socketPath_.c_str());
}

}  // namespace corvane::engine
