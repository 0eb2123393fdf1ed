#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "packet.h"

// The client's half of the tavo protocol, version 1 (docs/protocol.md):
// packets the client sends, and the program's packets turned into records
// after every field has been checked.
namespace corvane::client::protocol {

inline constexpr int kVersion = 1;

using ControlId = std::int64_t;
inline constexpr ControlId kPageId = 0;

// A packet the client cannot use; the text says why.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// --- Client to program ---

struct Registration {
    std::string platform;
    // "light" or "dark".
    std::string theme;
    // Logical pixels; absent while the window has no size yet.
    std::optional<double> width;
    std::optional<double> height;
};

Packet encodeRegister(const Registration& registration);
Packet encodeEvent(ControlId id, const std::string& name, const nlohmann::json& data);
Packet encodeMethodResult(std::int64_t callId, const nlohmann::json& result);
Packet encodeMethodError(std::int64_t callId, const std::string& error);

// --- Program to client ---

// One control as the program describes it: whole, never merged.
struct ControlRecord {
    ControlId id = 0;
    std::string type;
    // Property name to value; always an object.
    nlohmann::json props = nlohmann::json::object();
    // Slot name to child ids, in order.
    std::map<std::string, std::vector<ControlId>> children;
};

struct RegisterAccepted {
    int protocol = 0;
};
struct RegisterRejected {
    int protocol = 0;
    std::string error;
};
// Replaces `remove` ids from position `at` of child slot `slot` of control
// `id` with the ids `insert`: a long list's rows added or removed without the
// list's whole id list.
struct ChildrenEdit {
    ControlId id = 0;
    std::string slot;
    std::size_t at = 0;
    std::size_t remove = 0;
    std::vector<ControlId> insert;
};
struct Patch {
    std::vector<ControlRecord> controls;
    // Applied after `controls`, before `removed`; at most one per id and slot,
    // none for an id `controls` describes.
    std::vector<ChildrenEdit> edits;
    std::vector<ControlId> removed;
};
struct InvokeMethod {
    std::int64_t callId = 0;
    ControlId id = 0;
    std::string method;
    nlohmann::json args = nlohmann::json::object();
};
struct ProgramError {
    std::string message;
};
struct SessionEnd {
    std::string reason;
};

using ProgramMessage =
    std::variant<RegisterAccepted, RegisterRejected, Patch, InvokeMethod, ProgramError, SessionEnd>;

// Throws ProtocolError for a packet that is not UTF-8 JSON, not an object, of
// an unknown type, or with a field of the wrong kind.
ProgramMessage decodeProgramMessage(const Packet& packet);

// What the client shows when the program speaks another version.
std::string versionMismatchText(long long programVersion);

}  // namespace corvane::client::protocol
