/*
 * Hosts the controller's web view as a child widget and, on each notification of its loading state
 * or address, works out the style class afresh from the view itself.
 */
#include "web_view_widget.h"

#include <webkit/webkit.h>

#include "platform/engine/window/child_widgets.h"

namespace corvane::webview {

WebViewWidget::WebViewWidget(std::shared_ptr<WebViewController> controller)
    : Glib::ObjectBase("CorvaneWebViewWidget"), controller_(std::move(controller)) {
    gtk_widget_set_layout_manager(gobj(), gtk_bin_layout_new());
    GtkWidget* view = controller_->widget();
    // A widget has at most one parent, so the old one must let go first; the controller's own
    // reference keeps the view alive in between.
    if (gtk_widget_get_parent(view) != nullptr) gtk_widget_unparent(view);
    gtk_widget_set_parent(view, gobj());
    engine::unparentChildrenOnDestroy(*this);
    for (const char* signal : {"notify::is-loading", "notify::uri"}) {
        loadingHandlers_.push_back(g_signal_connect_swapped(
            view, signal, G_CALLBACK(+[](WebViewWidget* self) { self->showLoading(); }), this));
    }
    showLoading();
}

WebViewWidget::~WebViewWidget() {
    // The web view can outlive this widget, and the handlers hold a raw pointer to the widget.
    for (auto handler : loadingHandlers_)
        g_signal_handler_disconnect(controller_->widget(), handler);
    engine::unparentChildren(*this);
}

void WebViewWidget::showLoading() {
    auto* view = WEBKIT_WEB_VIEW(controller_->widget());
    // Before its first load a view has no address: its page is still to come.
    if (webkit_web_view_is_loading(view) || webkit_web_view_get_uri(view) == nullptr) {
        add_css_class("web-view-loading");
    } else {
        remove_css_class("web-view-loading");
    }
}

}  // namespace corvane::webview
