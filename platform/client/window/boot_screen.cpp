/*
 * Shows start-up progress or a start-up error, following a status holder. The constructor adds a
 * listener and draws the current status; statusChanged then replaces the single child view
 * whenever the status differs from the one shown. A status with a message gives the error card,
 * one without gives the spinner and caption. Views are built for one status and never updated, so
 * work still pending in an error card has to cope with the card being destroyed.
 */
#include "boot_screen.h"

#include <gdkmm/rgba.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "colour.h"
#include "common/lifetime_flag.h"
#include "label_style.h"
#include "platform/engine/debug_print.h"
#include "platform/engine/window/child_widgets.h"
#include "platform/plugins/channel_names.h"
#include "system_brightness.h"

namespace corvane::client {
namespace {

using Brightness = BootScreenOptions::Brightness;

// How long the note after Copy stays.
constexpr auto kCopiedNoteTime = std::chrono::seconds(4);

// An option that is missing or does not parse gives the fallback. The fallback is dereferenced
// without a check, so it must be a text parseColour accepts.
Colour colourOption(const BootScreenOptions& options, const char* name, Brightness brightness,
                    const char* fallback) {
    if (const auto text = options.colour(name, brightness)) {
        if (const auto parsed = parseColour(*text)) return *parsed;
    }
    return *parseColour(fallback);
}

}  // namespace

// Centred on the background: an optional spinner and an optional caption.
class BootScreen::LoadingView : public Gtk::Box {
  public:
    LoadingView(const BootScreenOptions& options, Brightness brightness, BootStage stage)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 16) {
        set_name("boot-loading-view");
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
        // Zero or a negative size leaves the spinner out altogether.
        const long long spinnerSize = options.wholeNumber("spinner_size");
        if (spinnerSize > 0) {
            // Limited while still a long long, so 5000000000 becomes 4096 and does not overflow
            // the int.
            const int size = static_cast<int>(std::min<long long>(spinnerSize, 4096));
            spinner_.set_size_request(size, size);
            spinner_.set_halign(Gtk::Align::CENTER);
            spinner_.start();
            auto style = Gtk::CssProvider::create();
            // The spinner is drawn in its CSS `color`. A provider added to one widget's style
            // context styles that widget alone, so other spinners keep their colour.
            style->load_from_data(
                "spinner { color: " +
                cssText(colourOption(options, "spinner_color", brightness,
                                     brightness == Brightness::dark ? "#90caf9" : "#1976d2")) +
                "; }");
            spinner_.get_style_context()->add_provider(style,
                                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            append(spinner_);
        }
        // A missing text counts as an empty one, and neither adds a label.
        const auto caption =
            options.text(stage == BootStage::preparing ? "prepare_message" : "startup_message")
                .value_or("");
        if (!caption.empty()) {
            caption_.set_text(caption);
            caption_.set_wrap(true);
            caption_.set_justify(Gtk::Justification::CENTER);
            // The light fallback is black with alpha de, which is 222 of 255 or about 87 percent
            // opaque.
            applyLabelStyle(
                caption_,
                LabelStyle{.size = std::nullopt,
                           .bold = false,
                           .colour = colourOption(
                               options, "text_color", brightness,
                               brightness == Brightness::dark ? "#ffffff" : "#000000de")});
            append(caption_);
        }
    }

  private:
    Gtk::Spinner spinner_;
    Gtk::Label caption_;
};

// A card: error icon and heading, Copy with its note, and the message.
class BootScreen::ErrorView : public Gtk::Box {
  public:
    ErrorView(ClientContext& context, BootStage stage, std::string message)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
          context_(context),
          message_(std::move(message)),
          heading_(stage == BootStage::preparing ? "Error starting app" : "Error running app"),
          copy_("Copy"),
          note_("Copied to clipboard") {
        set_name("boot-error-view");
        add_css_class("card");
        add_css_class("background");
        set_margin(24);
        set_halign(Gtk::Align::FILL);
        set_valign(Gtk::Align::FILL);

        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        header->set_margin_top(16);
        header->set_margin_start(16);
        header->set_margin_end(16);
        icon_.set_from_icon_name("dialog-error-symbolic");
        icon_.set_pixel_size(32);
        icon_.add_css_class("error");
        header->append(icon_);
        heading_.add_css_class("title-2");
        heading_.set_xalign(0);
        heading_.set_hexpand(true);
        header->append(heading_);
        append(*header);

        auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        actions->set_margin_start(16);
        actions->set_margin_end(16);
        copy_.signal_clicked().connect([this] { copyMessage(); });
        actions->append(copy_);
        note_.add_css_class("dim-label");
        // Hidden until the clipboard plugin has answered, so the note never claims a copy that
        // failed.
        note_.set_visible(false);
        actions->append(note_);
        append(*actions);

        // Reads the member, as the `message` parameter has been moved from by now.
        text_.set_text(message_);
        text_.set_selectable(true);
        text_.set_wrap(true);
        // Breaks inside a word when it is too long for a line, as a file path may be.
        text_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        text_.set_xalign(0);
        text_.set_yalign(0);
        text_.add_css_class("monospace");
        scroller_.set_child(text_);
        // Takes the height left by the heading and the button, so a long message scrolls while
        // those two stay in view.
        scroller_.set_vexpand(true);
        scroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
        scroller_.set_margin_start(16);
        scroller_.set_margin_end(16);
        scroller_.set_margin_bottom(16);
        append(scroller_);
    }

    // A status change can destroy this view while a copy is unanswered or the note is showing. The
    // lowered flag stops the clipboard answer, and the cancelled timer cannot reach `note_` any
    // more.
    ~ErrorView() override {
        lifetime_.lower();
        if (noteTimer_) noteTimer_->cancel();
    }

  private:
    // Asks the clipboard plugin to store the message. The note appears only on success; a failure
    // is just printed.
    void copyMessage() {
        context_.plugins
            .invokeMethod(plugins::channels::kPasteboard, "setText", {{"text", message_}})
            .then(
                [this, owner = lifetime_.watch()](const nlohmann::json&) {
                    // Must come before any use of `this`, which may point to a destroyed view when
                    // the answer arrives.
                    if (!owner.alive()) return;
                    note_.set_visible(true);
                    // A second copy restarts the time: with answers at 0 and 3 seconds the note
                    // goes at 7, where the first timer would have hidden it at 4.
                    if (noteTimer_) noteTimer_->cancel();
                    noteTimer_ = context_.loop.startTimer(kCopiedNoteTime,
                                                          [this] { note_.set_visible(false); });
                },
                [](std::exception_ptr error) {
                    // This callback captures nothing, so it needs no lifetime check.
                    engine::debugPrint("Cannot copy the error: " + engine::describeError(error));
                });
    }

    // Loop for the note, plugins for the clipboard.
    ClientContext& context_;
    // What Copy puts on the clipboard.
    std::string message_;
    Gtk::Image icon_;
    Gtk::Label heading_;
    Gtk::Button copy_;
    Gtk::Label note_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Label text_;
    // Hides the note again.
    std::shared_ptr<engine::Timer> noteTimer_;
    // Cleared on destruction, for a clipboard answer that comes later.
    common::LifetimeFlag lifetime_;
};

// Keeps a reference to the holder, which must outlive the screen because the destructor still
// calls it.
BootScreen::BootScreen(ClientContext& context, BootScreenOptions options, BootStatusHolder& holder)
    : Glib::ObjectBase("CorvaneBootScreen"),
      context_(context),
      options_(std::move(options)),
      holder_(holder) {
    set_layout_manager(Gtk::BinLayout::create());
    set_name("boot-screen");
    engine::unparentChildrenOnDestroy(*this);
    listener_ = holder_.addListener([this] { statusChanged(); });
    // Draws the status held now, without waiting for a first change.
    statusChanged();
}

BootScreen::~BootScreen() {
    // The listener captures `this`, so it goes before the rest is taken down.
    holder_.removeListener(listener_);
    engine::unparentChildren(*this);
}

void BootScreen::statusChanged() {
    const BootStatus& status = holder_.value();
    // `shown_` starts empty and so differs from every status, which means the first call always
    // builds a view.
    if (shown_ == status) return;
    shown_ = status;
    engine::unparentChildren(*this);
    // Read again for each new status only, so a change of system theme shows with the next status.
    const Brightness brightness = options_.brightness(systemBrightness());
    Gtk::Widget* view = nullptr;
    // The presence of a message decides, not its text: an empty message still gives the error
    // view.
    if (status.message) {
        view = Gtk::make_managed<ErrorView>(context_, status.stage, *status.message);
    } else {
        view = Gtk::make_managed<LoadingView>(options_, brightness, status.stage);
    }
    view->set_parent(*this);
    const Colour background = colourOption(options_, "bgcolor", brightness,
                                           brightness == Brightness::dark ? "#121212" : "#ffffff");
    auto style = Gtk::CssProvider::create();
    style->load_from_data("#boot-screen { background-color: " + cssText(background) + "; }");
    // The provider of the last status is removed first; otherwise one more would pile up with each
    // change. There is none on the first call.
    if (style_) get_style_context()->remove_provider(style_);
    style_ = style;
    get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The first extension to return a screen wins, and null means it has none by that name. The
// client's own screen does not look at `name`, so an unknown name ends there too. That screen is a
// managed widget, to be owned by the parent it is placed in.
Gtk::Widget* resolveBootScreen(const std::string& name, const Extensions& extensions,
                               ClientContext& context, const BootScreenOptions& options,
                               BootStatusHolder& holder) {
    for (const auto& extension : extensions) {
        if (auto* screen = extension->createBootScreen(name, options, holder)) return screen;
    }
    return Gtk::make_managed<BootScreen>(context, options, holder);
}

}  // namespace corvane::client
