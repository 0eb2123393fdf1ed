/*
 * Fills a GTK drop-down from the program's options and reports the user's choice. update() builds
 * two parallel lists, texts for GTK's model and keys for the events, so a selected position leads
 * back to its key. The showing_ flag separates selections made by update() from those made by the
 * user.
 */
#include "dropdown_control.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace corvane::client::controls {

DropdownControl::DropdownControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
      subscription_(std::move(control), [this] { update(); }),
      texts_(Gtk::StringList::create({})) {
    label_.set_xalign(0);
    label_.add_css_class("caption");
    append(label_);
    append(dropdown_);
    dropdown_.set_model(texts_);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(dropdown_.gobj()),
                                   GTK_ACCESSIBLE_RELATION_LABELLED_BY, label_.gobj(), nullptr, -1);
    // The selected property also notifies when update() changes the model or the selection, hence
    // the check of showing_. With nothing selected the position is GTK_INVALID_LIST_POSITION,
    // beyond any key, and null is sent.
    dropdown_.property_selected().signal_changed().connect([this] {
        if (showing_) return;
        const guint selected = dropdown_.get_selected();
        subscription_.control().triggerEvent(
            "change", selected < keys_.size() ? nlohmann::json(keys_[selected]) : nullptr);
    });
    update();
}

void DropdownControl::update() {
    const auto& control = subscription_.control();
    label_.set_text(control.text("label"));
    label_.set_visible(!label_.get_text().empty());
    std::vector<std::string> keys;
    std::vector<std::string> texts;
    if (const auto* options = control.property("options"); options && options->is_array()) {
        for (const auto& option : *options) {
            if (!option.is_object()) continue;
            // Copies: what the program sent may lack either member.
            const nlohmann::json key = option.value("key", nlohmann::json());
            const nlohmann::json text = option.value("text", nlohmann::json());
            // Skipped before either list grows, so that both keep the same length and order. An
            // option without a usable text shows its key.
            if (!key.is_string()) continue;
            keys.push_back(key.get<std::string>());
            texts.push_back(text.is_string() ? text.get<std::string>() : keys.back());
        }
    }
    showing_ = true;
    if (texts != shownTexts_) {
        std::vector<Glib::ustring> items(texts.begin(), texts.end());
        texts_->splice(0, texts_->get_n_items(), items);
        shownTexts_ = texts;
    }
    // Replaced even when the texts are unchanged, since the program may give the same texts new
    // keys.
    keys_ = std::move(keys);
    const std::string value = control.text("value");
    const auto chosen = std::find(keys_.begin(), keys_.end(), value);
    // A missing value, or one that matches no key, selects nothing; among duplicate keys the first
    // is selected.
    dropdown_.set_selected(control.property("value") != nullptr && chosen != keys_.end()
                               ? static_cast<guint>(chosen - keys_.begin())
                               : GTK_INVALID_LIST_POSITION);
    showing_ = false;
}

}  // namespace corvane::client::controls
