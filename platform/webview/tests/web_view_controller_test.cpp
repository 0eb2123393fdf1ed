// The controller on real WebKit (in a window on an X server of its own, see
// CMakeLists.txt): the page events its delegate gets, in order, for loads
// that work, that WebKit refuses before any byte moves, and that start
// while a POST request still waits for its blank document.
#include "platform/webview/web_view_controller.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::webview {
namespace {

using namespace std::chrono_literals;

// Shows a real controller in a window and writes each delegate callback into one list as
// "started", "finished" or "error" plus its text. The tests compare the whole list, so a stray,
// doubled or misplaced event fails them as surely as a lost one.
class WebViewControllerTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check()) << "needs a display";
        // gtk_init_check starts only the C library; gtkmm's wrappers need their own set-up before
        // the controller is made.
        Gtk::init_gtkmm_internals();
        controllerHolder_ = std::make_unique<WebViewController>();
        window_ = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window_), controller().widget());
        gtk_window_present(GTK_WINDOW(window_));
        NavigationDelegate delegate;
        delegate.onPageStarted = [this](const std::string& address) {
            events.push_back("started " + address);
        };
        delegate.onPageFinished = [this](const std::string& address) {
            events.push_back("finished " + address);
        };
        delegate.onWebResourceError = [this](const std::string& description) {
            events.push_back("error " + description);
        };
        controller().setNavigationDelegate(std::move(delegate));
    }
    // Runs even when SetUp stopped at its first assertion, so the window may still be null. The
    // controller goes later, with the fixture, and holds its own reference to the view.
    void TearDown() override {
        if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    }

    // Runs the UI loop until `done` holds, at most `limit` long.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Does not block when nothing is pending, so the deadline is still checked while
            // WebKit is silent; the short sleep keeps the loop from spinning.
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return true;
    }
    // Matches the whole text, so an event for a different address does not count.
    bool sawEvent(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::string eventsText() const {
        std::string text;
        for (const auto& event : events) text += event + "\n";
        return text;
    }

    // Made once GTK is up.
    WebViewController& controller() { return *controllerHolder_; }
    std::vector<std::string> events;

  private:
    std::unique_ptr<WebViewController> controllerHolder_;
    GtkWidget* window_ = nullptr;
};

constexpr const char* kPage = "<!DOCTYPE html><title>Page</title><p>Page</p>";
// Only names the page: the HTML is handed over as a string, so no server has to answer at this
// address.
constexpr const char* kBase = "http://127.0.0.1:1/page/";

TEST_F(WebViewControllerTest, ALoadReportsItsStartThenItsEnd) {
    controller().loadHtmlString(kPage, std::string(kBase));
    ASSERT_TRUE(runUntil([&] { return sawEvent(std::string("finished ") + kBase); }))
        << eventsText();
    EXPECT_EQ(events, (std::vector<std::string>{std::string("started ") + kBase,
                                                std::string("finished ") + kBase}));
}

TEST_F(WebViewControllerTest, AnAddressRefusedBeforeAnyByteMovesIsAResourceError) {
    // Port 9 is one that web views refuse to connect to.
    const std::string address = "http://127.0.0.1:9/page.html";
    controller().loadRequest({address, LoadRequestMethod::get});
    // The refused load ends at "about:blank", not at the address asked for, so waiting for the
    // latter would run into the time limit.
    ASSERT_TRUE(runUntil([&] { return sawEvent("finished about:blank"); })) << eventsText();
    EXPECT_EQ(events,
              (std::vector<std::string>{"started " + address, "error refused to load " + address,
                                        "finished about:blank"}));
}

TEST_F(WebViewControllerTest, ALoadDuringAPostGivesThePostUpAndKeepsTheEventsComing) {
    std::optional<std::string> postOutcome;
    controller()
        .loadRequest({"http://127.0.0.1:1/form", LoadRequestMethod::post})
        .then([&] { postOutcome = "sent"; },
              [&](std::exception_ptr error) {
                  try {
                      std::rethrow_exception(error);
                  } catch (const std::exception& failure) {
                      postOutcome = failure.what();
                  }
              });
    // Before the blank document has loaded.
    controller().loadHtmlString(kPage, std::string(kBase));
    ASSERT_TRUE(runUntil([&] { return sawEvent(std::string("finished ") + kBase); }))
        << eventsText();
    // The text comes from PostNavigation::giveWay(), which loadHtmlString calls before it loads
    // its own page.
    EXPECT_EQ(postOutcome, "another request was loaded before this POST request was sent");

    // And the loads after it report as any load does.
    events.clear();
    // A POST left in its given-up state would swallow this load's finish event, so a second plain
    // load shows that the state went back to idle.
    const std::string next = "http://127.0.0.1:1/next/";
    controller().loadHtmlString(kPage, next);
    ASSERT_TRUE(runUntil([&] { return sawEvent("finished " + next); })) << eventsText();
    EXPECT_EQ(events, (std::vector<std::string>{"started " + next, "finished " + next}));
}

TEST_F(WebViewControllerTest, ALoadAfterTheBlankDocumentStartedKeepsItsEventsToo) {
    // The blank document's start, seen on the web view itself.
    bool blankDocumentStarted = false;
    // The delegate is not told of the blank document's start, so the test listens to the web view
    // directly.
    g_signal_connect(controller().widget(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer started) {
                         if (event == WEBKIT_LOAD_STARTED) *static_cast<bool*>(started) = true;
                     }),
                     &blankDocumentStarted);
    controller()
        .loadRequest({"http://127.0.0.1:1/form", LoadRequestMethod::post})
        .then([] {}, [](auto) {});
    ASSERT_TRUE(runUntil([&] { return blankDocumentStarted; }));

    // Now the blank document has already started, so it still has a finish event to come. That
    // event must neither reach the list nor hide the events of the new page.
    controller().loadHtmlString(kPage, std::string(kBase));
    ASSERT_TRUE(runUntil([&] { return sawEvent(std::string("finished ") + kBase); }))
        << eventsText();
    EXPECT_EQ(events, (std::vector<std::string>{std::string("started ") + kBase,
                                                std::string("finished ") + kBase}));
}

}  // namespace
}  // namespace corvane::webview
