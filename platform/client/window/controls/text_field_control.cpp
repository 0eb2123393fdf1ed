/*
 * Keeps one of three GTK editors in step with the description, in both directions. The
 * description's changes run through update, which rebuilds the editor if its kind changed, sets
 * its properties and puts in the program's value. The user's edits run through textChanged, which
 * enforces the length limit and sends "change". The two paths share settingText_, which silences
 * the editor's signals while the program writes, and reported_, which holds back a report of text
 * the program already has.
 */
#include "text_field_control.h"

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/plugin_messenger.h"

namespace corvane::client::controls {
namespace {

// A number of lines or characters from the program: 0 when absent.
int count(const ControlDescription& control, std::string_view name) {
    // The range check comes before the cast, so NaN and huge values give 0 and never reach it; 2.7
    // becomes 2 and 0.5 becomes 0.
    const double value = control.number(name, 0);
    return value >= 1 && value <= 100000 ? static_cast<int>(value) : 0;
}

}  // namespace

TextFieldControl::TextFieldControl(std::shared_ptr<ControlDescription> control)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
      subscription_(std::move(control), [this] { update(); }) {
    label_.set_xalign(0);
    label_.add_css_class("caption");
    append(label_);
    // The listener captures this field, so its id is kept for the destructor to remove it. A
    // method other than "focus" is answered with a failed future, not with an exception.
    methodListener_ = subscription_.control().addInvokeMethodListener(
        [this](const std::string& method, const nlohmann::json&) -> engine::Future<nlohmann::json> {
            if (method != "focus") {
                return engine::failed(std::make_exception_ptr(
                    std::runtime_error("Unknown TextField method: " + method)));
            }
            if (focusTarget_ != nullptr) gtk_widget_grab_focus(focusTarget_);
            return engine::answered(nlohmann::json(nullptr));
        });
    update();
}

TextFieldControl::~TextFieldControl() {
    subscription_.control().removeInvokeMethodListener(methodListener_);
}

void TextFieldControl::on_map() {
    Gtk::Box::on_map();
    // Mapping happens each time the field comes on screen; the flag keeps later ones from taking
    // the focus again.
    if (!autofocusDone_ && subscription_.control().boolean("autofocus", false)) {
        autofocusDone_ = true;
        if (focusTarget_ != nullptr) gtk_widget_grab_focus(focusTarget_);
    }
}

void TextFieldControl::buildEditor(Kind kind) {
    // The old editor is a managed widget held by the box, so pointers into it must not be used
    // past this line. The branches below set editor_ and focusTarget_ anew, and the new editor
    // starts empty until update fills it.
    if (editor_ != nullptr) remove(*editor_);
    kind_ = kind;
    GtkWidget* eventSource = nullptr;
    if (kind == Kind::Lines) {
        auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
        auto* view = Gtk::make_managed<Gtk::TextView>();
        view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        view->add_css_class("view");
        scrolled->set_child(*view);
        // With no horizontal scrolling the view gets the field's width and wraps its lines; only
        // the height scrolls.
        scrolled->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scrolled->set_has_frame(true);
        // Lets the field grow with its text, between the heights that applyLineLimits sets.
        scrolled->set_propagate_natural_height(true);
        view->get_buffer()->signal_changed().connect([this] { textChanged(); });
        editor_ = scrolled;
        focusTarget_ = GTK_WIDGET(view->gobj());
        eventSource = focusTarget_;
    } else if (kind == Kind::Password) {
        auto* entry = Gtk::make_managed<Gtk::PasswordEntry>();
        entry->signal_changed().connect([this] { textChanged(); });
        // This signal is connected through the C interface, so the field travels as user data; the
        // plus turns the lambda, which captures nothing, into a plain function pointer.
        g_signal_connect(
            entry->gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) {
                auto* field = static_cast<TextFieldControl*>(self);
                field->subscription_.control().triggerEvent("submit", field->editorText());
            }),
            this);
        editor_ = entry;
        focusTarget_ = GTK_WIDGET(entry->gobj());
        eventSource = focusTarget_;
    } else {
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->signal_changed().connect([this] { textChanged(); });
        entry->signal_activate().connect(
            [this] { subscription_.control().triggerEvent("submit", editorText()); });
        editor_ = entry;
        focusTarget_ = GTK_WIDGET(entry->gobj());
        eventSource = focusTarget_;
    }
    // The controller belongs to the widget it is added to, so each new editor needs its own.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { subscription_.control().triggerEvent("focus"); });
    focus->signal_leave().connect([this] { subscription_.control().triggerEvent("blur"); });
    Glib::wrap(eventSource)->add_controller(focus);
    append(*editor_);
    // Screen readers announce the label as the editor's name. The list of labels ends with the
    // null pointer, the list of relations with -1.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(focusTarget_),
                                   GTK_ACCESSIBLE_RELATION_LABELLED_BY, label_.gobj(), nullptr, -1);
}

std::string TextFieldControl::editorText() const {
    if (kind_ == Kind::Lines) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(focusTarget_));
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // The buffer returns a newly allocated string, which is copied and then freed; the
        // editable's text below belongs to the widget and is only copied.
        char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string result = text;
        g_free(text);
        return result;
    }
    return gtk_editable_get_text(GTK_EDITABLE(focusTarget_));
}

void TextFieldControl::setEditorText(const std::string& text) {
    reported_ = text;
    // GTK emits the change signals during the calls below, so the flag has to be up before them
    // and down right after.
    settingText_ = true;
    if (kind_ == Kind::Lines) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(focusTarget_)),
                                 text.c_str(), static_cast<int>(text.size()));
    } else {
        gtk_editable_set_text(GTK_EDITABLE(focusTarget_), text.c_str());
    }
    settingText_ = false;
}

void TextFieldControl::textChanged() {
    if (settingText_) return;
    const int maxLength = count(subscription_.control(), "max_length");
    if (kind_ == Kind::Lines && maxLength > 0) {
        // A text view has no length limit of its own: what goes past it is cut.
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(focusTarget_));
        if (gtk_text_buffer_get_char_count(buffer) > maxLength) {
            // Offsets count characters, not bytes. The deletion calls textChanged again from
            // within, now with text inside the limit: with a limit of 5 and "hello" reported,
            // typing "!" is cut back to "hello" and the inner call sends nothing.
            GtkTextIter start;
            GtkTextIter end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, maxLength);
            gtk_text_buffer_get_end_iter(buffer, &end);
            gtk_text_buffer_delete(buffer, &start, &end);
            return;  // the deletion reports the change
        }
    }
    if (kind_ == Kind::Password && maxLength > 0 &&
        static_cast<int>(g_utf8_strlen(gtk_editable_get_text(GTK_EDITABLE(focusTarget_)), -1)) >
            maxLength) {
        // Nor has a password entry.
        gtk_editable_delete_text(GTK_EDITABLE(focusTarget_), maxLength, -1);
        return;  // the deletion reports the change
    }
    std::string text = editorText();
    // A cut that leaves the text as it was is no change for the program.
    if (text == reported_) return;
    reported_ = text;
    subscription_.control().triggerEvent("change", reported_);
}

void TextFieldControl::applyLineLimits() {
    auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(editor_);
    // The single-line and password editors are not scrolled windows and have no line limits.
    if (scrolled == nullptr) return;
    const auto& control = subscription_.control();
    const int minLines = std::max(1, count(control, "min_lines"));
    const int maxLines = count(control, "max_lines");
    PangoFontMetrics* metrics = pango_context_get_metrics(
        scrolled->get_child()->get_pango_context()->gobj(), nullptr, nullptr);
    // Pango counts in units of 1/PANGO_SCALE pixel; rounding up keeps the last line whole, so 18.4
    // pixels become 19.
    const int lineHeight =
        std::max(1, static_cast<int>(std::ceil(pango_font_metrics_get_height(metrics) /
                                               static_cast<double>(PANGO_SCALE))));
    pango_font_metrics_unref(metrics);
    // The text view's own margins and the frame take a few pixels more.
    constexpr int kFrame = 8;
    // GTK does not allow a minimum above the current maximum, so the old maximum is lifted before
    // the new minimum goes in. At 19 pixels a line, 2 to 5 lines give heights from 46 to 103.
    scrolled->set_max_content_height(-1);
    scrolled->set_min_content_height(minLines * lineHeight + kFrame);
    // Without a maximum the height stays unlimited; one below the minimum is raised to it.
    if (maxLines > 0)
        scrolled->set_max_content_height(std::max(minLines, maxLines) * lineHeight + kFrame);
}

void TextFieldControl::update() {
    const auto& control = subscription_.control();
    // A field that is both multiline and password becomes a plain text view, which does not hide
    // its text.
    const Kind kind = control.boolean("multiline", false)  ? Kind::Lines
                      : control.boolean("password", false) ? Kind::Password
                                                           : Kind::Line;
    // This must come first: the casts below rely on focusTarget_ being of the chosen kind.
    if (editor_ == nullptr || kind != kind_) buildEditor(kind);
    const std::string label = control.text("label");
    label_.set_text(label);
    label_.set_visible(!label.empty());
    const bool editable = !control.boolean("read_only", false);
    const std::string hint = control.text("hint_text");
    const int maxLength = count(control, "max_length");
    if (kind == Kind::Lines) {
        gtk_text_view_set_editable(GTK_TEXT_VIEW(focusTarget_), editable);
        applyLineLimits();
    } else {
        gtk_editable_set_editable(GTK_EDITABLE(focusTarget_), editable);
        if (kind == Kind::Password) {
            gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(focusTarget_),
                                                  control.boolean("can_reveal_password", true));
            g_object_set(focusTarget_, "placeholder-text", hint.empty() ? nullptr : hint.c_str(),
                         nullptr);
        } else {
            gtk_entry_set_placeholder_text(GTK_ENTRY(focusTarget_),
                                           hint.empty() ? nullptr : hint.c_str());
            // GTK reads 0 as no limit, which is also what count gives for an absent one.
            gtk_entry_set_max_length(GTK_ENTRY(focusTarget_), maxLength);
        }
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(focusTarget_),
                                   GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER, hint.c_str(), -1);
    std::string value = control.text("value");
    // The value is cut as the editor would cut it; otherwise the comparison below would differ at
    // each update and set the text again. The limit counts characters while resize takes bytes:
    // three two-byte letters with a limit of 2 keep 4 bytes.
    if (maxLength > 0 && static_cast<int>(g_utf8_strlen(value.c_str(), -1)) > maxLength) {
        const char* end = g_utf8_offset_to_pointer(value.c_str(), maxLength);
        value.resize(static_cast<std::size_t>(end - value.c_str()));
    }
    // The text the user sees stays untouched (cursor, selection) while it is
    // what the program says.
    if (value != editorText()) setEditorText(value);
}

}  // namespace corvane::client::controls
