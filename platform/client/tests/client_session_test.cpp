/*
 * Drives a ClientSession with hand-written program packets and checks what comes out on four
 * sides: the boot status, the view's callbacks, the packets sent back and the printed diagnostics.
 * A connection has to be started and then accepted before patches, calls or events have any
 * effect. Patches then build up the page model, through which the tests raise events and answer
 * method calls. Starting another connection cuts off answers still owed to the former one.
 */
#include "platform/client/client_session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

using nlohmann::json;

Packet packetOf(const json& message) {
    const auto text = message.dump();
    return Packet(text.begin(), text.end());
}
json jsonOf(const Packet& packet) { return json::parse(std::string(packet.begin(), packet.end())); }

// Keeps what the session reports in the order it arrives, so that a test can check that a callback
// came and also that none did.
class RecordingView : public ClientSession::View {
  public:
    void sessionStarted(PageModel& model) override {
        ++sessions;
        EXPECT_TRUE(model.empty()) << "a new session starts from an empty page";
    }
    void pageChanged(PageModel&, const PageModel::Changes& pageChanges) override {
        changes.push_back(pageChanges);
    }
    void registrationRefused(const std::string& text) override { refusals.push_back(text); }

    int sessions = 0;
    std::vector<PageModel::Changes> changes;
    std::vector<std::string> refusals;
};

// The fixture plays the program's side: receive feeds packets in, and sent collects the decoded
// packets the session gives to its send callback.
class ClientSessionTest : public testing::Test {
  protected:
    void SetUp() override {
        // The hook captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed; otherwise a later debug print would call into a dead object.
        previousHook_ = engine::setDebugPrintHook(
            [this](std::string_view line) { printed.emplace_back(line); });
    }
    void TearDown() override { engine::setDebugPrintHook(previousHook_); }

    void receive(const json& message) { session.packetReceived(packetOf(message)); }
    // The order matters: the acceptance answers a connection that has been started. Protocol 1 is
    // the version this client speaks, and another number would be refused.
    void accept() {
        session.connectionStarted();
        receive({{"type", "register_accepted"}, {"protocol", 1}});
    }
    // Gives the page, control 0, one child in its "controls" slot: button 1. The button's on_click
    // property is what lets its click events go out; the tests on edits and events start from this
    // state.
    void showPage() {
        receive({{"type", "patch"},
                 {"controls",
                  {{{"id", 0},
                    {"type", "Page"},
                    {"props", json::object()},
                    {"children", {{"controls", {1}}}}},
                   {{"id", 1},
                    {"type", "FilledButton"},
                    {"props", {{"text", "Go"}, {"on_click", true}}},
                    {"children", json::object()}}}},
                 {"removed", json::array()}});
    }

    BootStatusHolder holder;
    std::vector<json> sent;
    RecordingView view;
    // Declared after holder, sent and view because members are built in declaration order and
    // destroyed in reverse: the session uses those three and must not outlive them.
    ClientSession session{holder, [this](const Packet& packet) { sent.push_back(jsonOf(packet)); },
                          view};
    std::vector<std::string> printed;

  private:
    engine::DebugPrintHook previousHook_;
};

TEST_F(ClientSessionTest, AcceptedRegistrationMakesTheBootStatusReadyAndPatchesFillThePage) {
    accept();
    // Acceptance changes the ready flag alone; the stage stays at startingUp.
    EXPECT_EQ(holder.value(), (BootStatus{BootStage::startingUp, std::nullopt, true}));
    EXPECT_EQ(view.sessions, 1);

    showPage();
    ASSERT_EQ(view.changes.size(), 1u);
    EXPECT_EQ(view.changes[0].added, (std::vector<ControlId>{0, 1}));
    ASSERT_TRUE(session.model().find(1));
    EXPECT_EQ(session.model().find(1)->text("text"), "Go");

    // The new description of control 1 leaves out on_click. Since a description replaces the old
    // one and is not merged into it, the click handler goes away together with the old text.
    receive({{"type", "patch"},
             {"controls", {{{"id", 1}, {"type", "FilledButton"}, {"props", {{"text", "Stop"}}}}}},
             {"removed", json::array()}});
    EXPECT_EQ(view.changes[1].changed, std::vector<ControlId>{1});
    EXPECT_EQ(session.model().find(1)->text("text"), "Stop") << "descriptions are replaced whole";
    EXPECT_FALSE(session.model().find(1)->hasEventHandler("click"));
}

TEST_F(ClientSessionTest, EditsChangeAStretchOfAChildListAndABadOneChangesNothing) {
    accept();
    showPage();
    // A template without an id; withId copies it and fills the id in, so that each new control is
    // described in full before an edit inserts it.
    const json text = {{"type", "Text"}, {"props", json::object()}, {"children", json::object()}};
    auto withId = [&](int id) {
        json described = text;
        described["id"] = id;
        return described;
    };
    // Two rows added after the button, then the button removed from the front.
    receive({{"type", "patch"},
             {"controls", {withId(2), withId(3)}},
             {"edits",
              {{{"id", 0}, {"slot", "controls"}, {"at", 1}, {"remove", 0}, {"insert", {2, 3}}}}},
             {"removed", json::array()}});
    // At position 1, removing none and inserting 2 and 3 turns {1} into {1, 2, 3}. The edited
    // parent counts as changed, while the controls described for the first time count as added.
    EXPECT_EQ(session.model().find(0)->children("controls"), (std::vector<ControlId>{1, 2, 3}));
    EXPECT_EQ(view.changes.back().added, (std::vector<ControlId>{2, 3}));
    EXPECT_EQ(view.changes.back().changed, std::vector<ControlId>{0});
    // The edit takes id 1 out of the page's list, and "removed" drops the control itself from the
    // model. The two are stated separately in the packet.
    receive(
        {{"type", "patch"},
         {"controls", json::array()},
         {"edits",
          {{{"id", 0}, {"slot", "controls"}, {"at", 0}, {"remove", 1}, {"insert", json::array()}}}},
         {"removed", {1}}});
    EXPECT_EQ(session.model().find(0)->children("controls"), (std::vector<ControlId>{2, 3}));
    EXPECT_FALSE(session.model().find(1));

    // Beyond the end, or of a control the client does not know: the whole
    // packet is refused, its descriptions and removals too.
    const auto changesBefore = view.changes.size();
    // The list holds two ids, 2 and 3. Removing two from position 1 would need a third, so the
    // edit is refused; control 4 must then not appear, nor control 2 vanish.
    receive(
        {{"type", "patch"},
         {"controls", {withId(4)}},
         {"edits", {{{"id", 0}, {"slot", "controls"}, {"at", 1}, {"remove", 2}, {"insert", {4}}}}},
         {"removed", {2}}});
    // This edit would remove and insert nothing, so the unknown control 9 is the one reason to
    // refuse it, and the removal of control 2 falls with it.
    receive(
        {{"type", "patch"},
         {"controls", json::array()},
         {"edits",
          {{{"id", 9}, {"slot", "controls"}, {"at", 0}, {"remove", 0}, {"insert", json::array()}}}},
         {"removed", {2}}});
    EXPECT_EQ(view.changes.size(), changesBefore);
    EXPECT_EQ(session.model().find(0)->children("controls"), (std::vector<ControlId>{2, 3}));
    EXPECT_FALSE(session.model().find(4));
    EXPECT_TRUE(session.model().find(2));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(
        printed[0],
        "Rejected packet: patch edit of control 0 slot \"controls\" reaches beyond its 2 ids");
    EXPECT_EQ(printed[1], "Rejected packet: patch edits control 9, which the client does not know");
}

TEST_F(ClientSessionTest, PatchesAndCallsBeforeAcceptanceAreIgnored) {
    // Only the connection is started here; no acceptance follows.
    session.connectionStarted();
    showPage();
    receive({{"type", "invoke_method"},
             {"call_id", 1},
             {"id", 0},
             {"method", "launch_url"},
             {"args", json::object()}});
    EXPECT_TRUE(view.changes.empty());
    // The early call gets no answer at all, not even an error result.
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(holder.value().ready);
}

TEST_F(ClientSessionTest, RefusalsShowTheProgramsTextOrTheVersionMismatch) {
    session.connectionStarted();
    // The versions agree, so the program's own text is what the user gets to see.
    receive({{"type", "register_rejected"}, {"protocol", 1}, {"error", "Too many windows"}});
    EXPECT_EQ(holder.value(),
              (BootStatus{BootStage::startingUp, std::string("Too many windows"), false}));

    // A differing version takes precedence over the error text, so "whatever" is never shown. It
    // also turns an acceptance into a refusal: version 3 starts no session.
    receive({{"type", "register_rejected"}, {"protocol", 2}, {"error", "whatever"}});
    receive({{"type", "register_accepted"}, {"protocol", 3}});
    const std::string mismatch2 =
        "Protocol version mismatch: the program speaks version 2, this client speaks version 1.";
    const std::string mismatch3 =
        "Protocol version mismatch: the program speaks version 3, this client speaks version 1.";
    EXPECT_EQ(view.refusals, (std::vector<std::string>{"Too many windows", mismatch2, mismatch3}));
    // Each refusal overwrites the message before it, so the holder keeps the last one while the
    // view has heard all three.
    EXPECT_EQ(holder.value().message, mismatch3);
    EXPECT_EQ(view.sessions, 0);
}

TEST_F(ClientSessionTest, MalformedPacketsAreReportedAndIgnored) {
    accept();
    // The first packet is not JSON; the second is, but has a text where the list of controls
    // belongs. Each prints one line and leaves the accepted session ready.
    session.packetReceived(Packet{'{', 'x'});
    receive({{"type", "patch"}, {"controls", "none"}});
    ASSERT_EQ(printed.size(), 2u);
    // rfind with position 0 tests for a prefix. What follows the prefix is left open, so the
    // wording of the parser's detail may change.
    EXPECT_EQ(printed[0].rfind("Rejected packet: packet is not UTF-8 JSON", 0), 0u) << printed[0];
    EXPECT_EQ(printed[1], "Rejected packet: patch needs a list \"controls\"");
    EXPECT_TRUE(holder.value().ready);
}

TEST_F(ClientSessionTest, EventsGoOutOnlyWhileHandled) {
    accept();
    showPage();
    auto button = session.model().find(1);
    button->triggerEvent("click");
    // The button has no on_hover property, so this event is dropped.
    button->triggerEvent("hover");
    receive({{"type", "patch"},
             {"controls",
              {{{"id", 1},
                {"type", "FilledButton"},
                {"props", {{"on_click", true}, {"disabled", true}}}}}},
             {"removed", json::array()}});
    // Disabled takes input away; an event the control raises still goes out.
    button->triggerEvent("click");
    receive({{"type", "patch"},
             {"controls", {{{"id", 1}, {"type", "FilledButton"}, {"props", json::object()}}}},
             {"removed", json::array()}});
    // The latest description has no on_click, so this click stays here although it is raised
    // through the pointer fetched before the patches.
    button->triggerEvent("click");
    const json click = {{"type", "event"}, {"id", 1}, {"name", "click"}, {"data", nullptr}};
    // Of the four events raised, the first click and the click while disabled went out.
    EXPECT_EQ(sent, (std::vector<json>{click, click}));

    session.connectionStarted();
    sent.clear();
    // The page can still be looked up at this point: starting a connection does not by itself
    // empty the model.
    session.model().find(0)->triggerEvent("resize", {{"width", 1}});
    EXPECT_TRUE(sent.empty()) << "nothing reaches a session that has not accepted the connection";
}

TEST_F(ClientSessionTest, MethodCallsAreAnsweredWithResultsOrErrorTexts) {
    accept();
    showPage();
    auto page = session.model().find(0);
    // The completer is completed before its future is returned, so the session receives an answer
    // that is already there. An error travels as an exception pointer, and its what() text ends up
    // in the "error" field.
    page->addInvokeMethodListener([](const std::string& method, const json& args) {
        engine::Completer<json> answer;
        if (method == "launch_url") {
            answer.complete(args.value("url", "") == "https://example.org");
        } else {
            answer.completeError(
                std::make_exception_ptr(std::runtime_error("Unknown page method: " + method)));
        }
        return answer.future();
    });

    auto call = [this](int callId, int id, const char* method) {
        receive({{"type", "invoke_method"},
                 {"call_id", callId},
                 {"id", id},
                 {"method", method},
                 {"args", {{"url", "https://example.org"}}}});
    };
    // The four calls cover success, an error from the listener, a control without a listener and
    // an id that is not in the model. Each is answered under its own call_id.
    call(1, 0, "launch_url");
    call(2, 0, "dance");
    call(3, 1, "reload");
    call(4, 42, "reload");

    EXPECT_EQ(
        sent,
        (std::vector<json>{
            {{"type", "method_result"}, {"call_id", 1}, {"result", true}},
            {{"type", "method_result"}, {"call_id", 2}, {"error", "Unknown page method: dance"}},
            {{"type", "method_result"},
             {"call_id", 3},
             {"error", "Control 1 has no method reload"}},
            {{"type", "method_result"}, {"call_id", 4}, {"error", "Unknown control: 42"}},
        }));
}

TEST_F(ClientSessionTest, AnAnswerThatArrivesAfterANewConnectionIsDropped) {
    accept();
    showPage();
    // The listener hands out this completer's future without completing it, which leaves call 5
    // open until the test decides.
    engine::Completer<json> pending;
    session.model().find(1)->addInvokeMethodListener(
        [&pending](const std::string&, const json&) { return pending.future(); });
    receive({{"type", "invoke_method"},
             {"call_id", 5},
             {"id", 1},
             {"method", "slow"},
             {"args", json::object()}});

    session.connectionStarted();
    // Call 5 belongs to the former connection, so its result must not be sent on the new one,
    // where that call_id was never issued.
    pending.complete(json("late"));
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace corvane::client
