/*
 * Loads a picture from the description's source and shows it, or clears the widget and sends
 * "error". update() applies the fit first, then stops if the source is unchanged; otherwise it
 * reads the bytes, decodes them to a texture and hands that to GTK.
 */
#include "image_control.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include "platform/client/image_source.h"

namespace corvane::client::controls {
namespace {

GtkContentFit contentFit(const std::string& fit) {
    if (fit == "cover") return GTK_CONTENT_FIT_COVER;
    if (fit == "fill") return GTK_CONTENT_FIT_FILL;
    // GTK has no "never scaled": the picture keeps its size unless the box
    // is smaller.
    if (fit == "none") return GTK_CONTENT_FIT_SCALE_DOWN;
    return GTK_CONTENT_FIT_CONTAIN;
}

}  // namespace

ImageControl::ImageControl(std::shared_ptr<ControlDescription> control, std::string assetsDir)
    : subscription_(std::move(control), [this] { update(); }), assetsDir_(std::move(assetsDir)) {
    set_can_shrink(true);
    update();
}

void ImageControl::update() {
    const auto& control = subscription_.control();
    gtk_picture_set_content_fit(gobj(), contentFit(control.text("fit", "contain")));
    // "src" wins when both are present. The prefix keeps equal texts of the two properties apart.
    const std::string source = control.property("src") != nullptr
                                   ? "src:" + control.text("src")
                                   : "base64:" + control.text("src_base64");
    if (source == shownSource_) return;
    // Remembered before loading, so that a source that fails is not tried again at the next
    // update.
    shownSource_ = source;
    const ImageSource picture = readImageSource(control.props(), assetsDir_);
    std::string problem = picture.error;
    if (problem.empty()) {
        GBytes* bytes = g_bytes_new(picture.bytes.data(), picture.bytes.size());
        GError* error = nullptr;
        GdkTexture* texture = gdk_texture_new_from_bytes(bytes, &error);
        g_bytes_unref(bytes);
        if (texture != nullptr) {
            gtk_picture_set_paintable(gobj(), GDK_PAINTABLE(texture));
            // The picture holds its own reference to the texture by now, so this one is given up.
            g_object_unref(texture);
            return;
        }
        problem = std::string("the picture cannot be decoded: ") +
                  (error != nullptr ? error->message : "unknown format");
        if (error != nullptr) g_error_free(error);
    }
    // Reached only on failure; removes the previous source's picture.
    gtk_picture_set_paintable(gobj(), nullptr);
    control.triggerEvent("error", problem);
}

}  // namespace corvane::client::controls
