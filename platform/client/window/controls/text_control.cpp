/*
 * Copies the description's text and style into the label, once when built and again from the
 * subscription's callback.
 */
#include "text_control.h"

#include "platform/client/window/label_style.h"

namespace corvane::client::controls {

TextControl::TextControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }) {
    set_wrap(true);
    // Breaks come between words, and inside a word only when it is too long for a line.
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_xalign(0);
    update();
}

void TextControl::update() {
    const auto& control = subscription_.control();
    set_text(control.text("value"));
    applyLabelStyle(*this, LabelStyle{.size = control.number("size"),
                                      .bold = control.text("weight") == "bold",
                                      .colour = control.colour("color")});
}

}  // namespace corvane::client::controls
