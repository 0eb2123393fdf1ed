#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "boot_status.h"
#include "common/lifetime_flag.h"
#include "packet.h"
#include "page_model.h"

namespace corvane::client {

// The client's side of the protocol on one connection after another: turns
// the program's packets into page changes and boot status, and answers its
// method calls. UI thread only.
class ClientSession {
  public:
    // What the session asks of the view that draws the page.
    class View {
      public:
        virtual ~View() = default;
        // A new session begins: the page shown so far belongs to the old one.
        virtual void sessionStarted(PageModel& model) = 0;
        virtual void pageChanged(PageModel& model, const PageModel::Changes& changes) = 0;
        // The program refused the client; `text` says why. No page follows.
        virtual void registrationRefused(const std::string& text) = 0;
    };

    using Send = std::function<void(const Packet&)>;

    ClientSession(BootStatusHolder& bootStatus, Send send, View& view);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // A new connection: nothing of the earlier one is answered any more.
    void connectionStarted();
    // One packet from the program; a packet the client cannot use is
    // reported through the debug-print hook and ignored.
    void packetReceived(const Packet& packet);

    PageModel& model() { return model_; }

  private:
    void accepted(int programVersion);
    void refused(const std::string& text);
    void invoke(std::int64_t callId, ControlId id, const std::string& method,
                const nlohmann::json& args);
    void sendEvent(ControlId id, const std::string& name, const nlohmann::json& data);

    // Set to ready once the program accepts the registration.
    BootStatusHolder& bootStatus_;
    // Hands packets to the current connection.
    Send send_;
    // Draws the page.
    View& view_;
    // The controls of the current page.
    PageModel model_;
    // Counts connections and accepted registrations; an answer prepared for
    // an earlier one is dropped.
    std::uint64_t generation_ = 0;
    // True between register_accepted and the next connection.
    bool active_ = false;
    // Cleared on destruction, so answers that complete later reach nobody.
    common::LifetimeFlag lifetime_;
};

}  // namespace corvane::client
