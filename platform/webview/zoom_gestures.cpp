/*
 * Turns keyboard, wheel and pinch input into zoom levels of one web view. Key and wheel steps go
 * through zoomBy, which multiplies the level read from the view, while a pinch scales the level
 * saved when it began. All paths end in zoomTo, the one place that limits and sets the level, so
 * the view itself holds the current value.
 */
#include "zoom_gestures.h"

#include <webkit/webkit.h>

#include <algorithm>

namespace corvane::webview {
namespace {

constexpr double kStep = 1.1;
constexpr double kSmallest = 0.25;
constexpr double kLargest = 5.0;

}  // namespace

ZoomGestures::ZoomGestures(GtkWidget* view)
    : view_(view),
      keys_(gtk_event_controller_key_new()),
      wheel_(gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(
          GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE))),
      pinch_(GTK_EVENT_CONTROLLER(gtk_gesture_zoom_new())) {
    g_signal_connect(keys_, "key-pressed", G_CALLBACK(keyPressed), this);
    g_signal_connect(wheel_, "scroll", G_CALLBACK(scrolled), this);
    g_signal_connect(pinch_, "begin", G_CALLBACK(pinchBegan), this);
    g_signal_connect(pinch_, "scale-changed", G_CALLBACK(pinchScaled), this);
    for (auto* controller : {keys_, wheel_, pinch_}) {
        gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
        gtk_widget_add_controller(view_, controller);
    }
}

ZoomGestures::~ZoomGestures() {
    for (auto* controller : {keys_, wheel_, pinch_}) {
        // The handlers go first: removing a controller drops the view's reference to it, so the
        // pointer may be dead afterwards.
        g_signal_handlers_disconnect_by_data(controller, this);
        gtk_widget_remove_controller(view_, controller);
    }
}

gboolean ZoomGestures::keyPressed(GtkEventControllerKey*, guint keyval, guint,
                                  GdkModifierType state, gpointer self) {
    auto& zoom = *static_cast<ZoomGestures*>(self);
    // Other modifiers are ignored, so Ctrl+Shift with a key that yields plus still zooms. FALSE
    // lets the key travel on to the page.
    if (!zoom.enabled_ || (state & GDK_CONTROL_MASK) == 0) return FALSE;
    switch (keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            zoom.zoomBy(kStep);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            zoom.zoomBy(1 / kStep);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            zoom.zoomTo(1);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean ZoomGestures::scrolled(GtkEventControllerScroll* controller, double, double dy,
                                gpointer self) {
    auto& zoom = *static_cast<ZoomGestures*>(self);
    const auto state =
        gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    if (!zoom.enabled_ || (state & GDK_CONTROL_MASK) == 0 || dy == 0) return FALSE;
    // A negative dy is a scroll up and zooms in.
    zoom.zoomBy(dy < 0 ? kStep : 1 / kStep);
    return TRUE;
}

void ZoomGestures::pinchBegan(GtkGesture* gesture, GdkEventSequence* sequence, gpointer self) {
    auto& zoom = *static_cast<ZoomGestures*>(self);
    // Claimed either way: while zooming is disabled the pinch must not reach
    // WebKit's own gesture either.
    gtk_gesture_set_sequence_state(gesture, sequence, GTK_EVENT_SEQUENCE_CLAIMED);
    zoom.pinchStartLevel_ = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(zoom.view_));
}

void ZoomGestures::pinchScaled(GtkGestureZoom*, double scale, gpointer self) {
    auto& zoom = *static_cast<ZoomGestures*>(self);
    // The scale counts from the start of the pinch, not from the last signal: starting at level
    // 1.5, scales of 1.2 and then 1.4 give 1.8 and then 2.1.
    if (zoom.enabled_) zoom.zoomTo(zoom.pinchStartLevel_ * scale);
}

void ZoomGestures::zoomBy(double factor) {
    zoomTo(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view_)) * factor);
}

void ZoomGestures::zoomTo(double level) {
    // From 4.8 a step up asks for 5.28 and ends at 5.
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view_), std::clamp(level, kSmallest, kLargest));
}

}  // namespace corvane::webview
