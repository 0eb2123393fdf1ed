#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "platform/client/control_subscription.h"

namespace corvane::client::controls {

// "TextField": GTK's own text entry (a password entry with its reveal
// button, or a text view for several lines) under an optional label. Every
// change of the text is sent as "change" with the text, so the program's
// value follows the user; Enter on a single line sends "submit"; gaining
// and losing the keyboard focus send "focus" and "blur". The method "focus"
// moves the keyboard focus into it. A value the program sets replaces the
// text without a "change" of its own.
class TextFieldControl : public Gtk::Box {
  public:
    explicit TextFieldControl(std::shared_ptr<ControlDescription> control);
    ~TextFieldControl() override;

  protected:
    void on_map() override;

  private:
    enum class Kind { Line, Password, Lines };

    void update();
    // Replaces the editor when the control's kind changed.
    void buildEditor(Kind kind);
    std::string editorText() const;
    void setEditorText(const std::string& text);
    void textChanged();
    void applyLineLimits();

    // The description this field shows.
    ControlSubscription subscription_;
    ControlDescription::ListenerId methodListener_ = 0;
    // Shown above the editor while the control has a label.
    Gtk::Label label_;
    // The editor's kind, its widget (a GtkEntry, GtkPasswordEntry or a
    // GtkScrolledWindow around a GtkTextView) and the widget that takes the
    // keyboard focus and the text.
    Kind kind_ = Kind::Line;
    Gtk::Widget* editor_ = nullptr;
    GtkWidget* focusTarget_ = nullptr;
    // The text the program knows: the last one reported or set.
    std::string reported_;
    // True while the program's value is being put in, so it is not sent back.
    bool settingText_ = false;
    // The autofocus request is carried out once, when the field first shows.
    bool autofocusDone_ = false;
};

}  // namespace corvane::client::controls
