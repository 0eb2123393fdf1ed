#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "control_container.h"
#include "platform/client/client_session.h"
#include "platform/client/extension.h"

namespace Gtk {
class Widget;
}

namespace corvane::client {

// Turns the page model into widgets: one widget per control id, kept while
// the id stays on the page (a changed description updates it in place),
// children placed into their containers after every patch. The rows of a
// long list (a lazy container) get widgets only while the list shows them.
// Widgets come from the extensions in order, then the client's own
// controls; a type nobody renders shows as a note. UI thread only.
class PageRenderer final : public ClientSession::View, private RowSource {
  public:
    struct Output {
        // The page's widget, or null when there is no page.
        std::function<void(Gtk::Widget* page)> showPage;
        // The program refused the client; no page follows.
        std::function<void(const std::string& text)> showRefusal;
    };

    // `extensions` ends with the client's own controls.
    PageRenderer(Extensions extensions, Output output);
    ~PageRenderer() override;
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    void sessionStarted(PageModel& model) override;
    void pageChanged(PageModel& model, const PageModel::Changes& changes) override;
    void registrationRefused(const std::string& text) override;

    // The widget of a control, for tests; null when it has none.
    Gtk::Widget* widgetOf(ControlId id) const;

  private:
    struct Entry {
        std::shared_ptr<ControlDescription> control;
        // Owns one reference.
        Gtk::Widget* widget = nullptr;
        // The widget's children interface, when it shows other controls.
        ControlContainer* container = nullptr;
        // Its rows interface, when it shows its children as rows on demand.
        LazyControlContainer* rows = nullptr;
    };

    Entry create(const std::shared_ptr<ControlDescription>& control);
    // Creates the control's widget and those of everything placed in it.
    Entry* materialise(ControlId id);
    void place(const Entry& entry);
    void release(Entry& entry);
    void releaseAll();

    Gtk::Widget* acquireRow(ControlId id) override;
    void releaseRow(ControlId id) override;

    // The model of the current session's page; null before the first.
    PageModel* model_ = nullptr;
    // True while every widget goes: rows a list lets go of then are already
    // being released.
    bool releasingAll_ = false;

    // Asked in order for each new control's widget.
    Extensions extensions_;
    // Where the page goes.
    Output output_;
    // The widgets of the current page by id.
    std::map<ControlId, Entry> entries_;
};

}  // namespace corvane::client
