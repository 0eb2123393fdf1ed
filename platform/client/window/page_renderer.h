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
// children placed into their containers after every patch. Widgets come
// from the extensions in order, then the client's own controls; a type
// nobody renders shows as a note. UI thread only.
class PageRenderer final : public ClientSession::View {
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
    };

    Entry create(const std::shared_ptr<ControlDescription>& control);
    void place(PageModel& model, const Entry& entry);
    void release(Entry& entry);
    void releaseAll();

    // Asked in order for each new control's widget.
    Extensions extensions_;
    // Where the page goes.
    Output output_;
    // The widgets of the current page by id.
    std::map<ControlId, Entry> entries_;
};

}  // namespace corvane::client
