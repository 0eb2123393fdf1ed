#pragma once

#include <gtk/gtk.h>

namespace corvane::webview {

// Zooming as a desktop user does it, on one web view: Ctrl+plus (or =),
// Ctrl+minus and Ctrl+0 on the keyboard, Ctrl with the mouse wheel, and a
// touchpad pinch. All of them change the view's zoom level; while zooming
// is disabled none does, and the level stays where it was. The controllers
// run in the capture phase, before WebKit's own pinch handling, which would
// otherwise scale the page behind our back. UI thread only.
class ZoomGestures {
  public:
    // Attaches the controllers to `view`, which must outlive this object.
    explicit ZoomGestures(GtkWidget* view);
    ~ZoomGestures();
    ZoomGestures(const ZoomGestures&) = delete;
    ZoomGestures& operator=(const ZoomGestures&) = delete;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }

  private:
    static gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                               GdkModifierType state, gpointer self);
    static gboolean scrolled(GtkEventControllerScroll* controller, double dx, double dy,
                             gpointer self);
    static void pinchBegan(GtkGesture* gesture, GdkEventSequence* sequence, gpointer self);
    static void pinchScaled(GtkGestureZoom* gesture, double scale, gpointer self);

    void zoomBy(double factor);
    void zoomTo(double level);

    // The web view zoomed; a WebKitWebView.
    GtkWidget* view_;
    // Owned by the view; removed again by the destructor.
    GtkEventController* keys_;
    GtkEventController* wheel_;
    GtkEventController* pinch_;
    // Zooming is allowed (the default).
    bool enabled_ = true;
    // The zoom level when the current pinch began.
    double pinchStartLevel_ = 1;
};

}  // namespace corvane::webview
