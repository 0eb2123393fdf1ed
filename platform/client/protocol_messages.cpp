/*
 * Turns outgoing messages into JSON packets and incoming packets into typed messages. Encoding
 * builds a JSON object and writes it compactly. Decoding checks the nesting, parses the text, then
 * picks a reader by the "type" field; the readers share small field helpers that throw
 * ProtocolError on a bad field. In a patch the controls are read before the edits, because an edit
 * is refused when its control is also described whole. Fields that no reader asks for are ignored.
 */
#include "protocol_messages.h"

#include <limits>
#include <set>
#include <string_view>
#include <utility>

namespace corvane::client::protocol {
namespace {

using nlohmann::json;

// Deeper JSON than this is refused before parsing: copying or printing a
// value recurses once per level, and a program's packet must never be able
// to exhaust the UI thread's stack.
constexpr int kMaxNesting = 200;

Packet encode(const json& message) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw and
    // the message could not be sent.
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    return Packet(text.begin(), text.end());
}

// Counts open brackets in the raw text in one pass, without recursion. It does not judge whether
// the JSON is well formed: mismatched brackets pass here and are left to the parser.
void checkNesting(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char character : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a bracket behind it is not counted.
            if (escaped) {
                escaped = false;
            } else if (character == '\\') {
                escaped = true;
            } else if (character == '"') {
                inString = false;
            }
            continue;
        }
        if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            // Level 200 still passes; a bracket that opens level 201 throws.
            if (++depth > kMaxNesting) {
                throw ProtocolError("packet is nested more than " + std::to_string(kMaxNesting) +
                                    " levels deep");
            }
        } else if (character == ']' || character == '}') {
            --depth;
        }
    }
}

// True for signed and unsigned storage alike; 3.0 is stored as a floating-point number and is
// refused.
bool isInteger(const json& value) { return value.is_number_integer(); }

// An integer from 0 to the largest 64-bit signed value: ids and call ids.
// A larger unsigned number must not wrap around to a negative id.
bool isNonNegativeInt64(const json& value) {
    if (!isInteger(value)) return false;
    // nlohmann parses 5 as unsigned and -5 as signed, so each storage gets its own test.
    // 9223372036854775807 passes, one more does not.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return value.get<std::int64_t>() >= 0;
}

// The type argument only names the message in the error text. The check must run before get, which
// would silently cut a fraction or wrap a large number.
std::int64_t nonNegativeInteger(const json& message, const char* type, const char* name) {
    auto found = message.find(name);
    if (found == message.end() || !isNonNegativeInt64(*found)) {
        throw ProtocolError(std::string(type) + " needs a non-negative integer \"" + name + "\"");
    }
    return found->get<std::int64_t>();
}

int protocolField(const json& message, const char* type) {
    auto found = message.find("protocol");
    if (found == message.end() || !isInteger(*found)) {
        throw ProtocolError(std::string(type) + " needs an integer \"protocol\"");
    }
    // A version outside int's range is still a version mismatch, never a
    // match: saturate instead of wrapping.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // Plain narrowing could turn 4294967297 into 1 and fake a match; here it becomes
        // 2147483647.
        return value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(value);
    }
    const auto value = found->get<std::int64_t>();
    // In parsed text this branch takes the numbers written with a minus sign: -1 stays -1, and one
    // below int's range stops at int's minimum.
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string textField(const json& message, const char* type, const char* name) {
    auto found = message.find(name);
    if (found == message.end() || !found->is_string()) {
        throw ProtocolError(std::string(type) + " needs a text \"" + name + "\"");
    }
    return found->get<std::string>();
}

// The index counts from 0 and serves the error texts. A missing or null "props" or "children"
// leaves the record's default; another wrong type fails the whole patch.
ControlRecord controlRecord(const json& description, std::size_t index) {
    const std::string where = "patch control " + std::to_string(index);
    if (!description.is_object()) throw ProtocolError(where + " is not an object");
    ControlRecord record;
    record.id = nonNegativeInteger(description, "patch control", "id");
    auto type = description.find("type");
    if (type == description.end() || !type->is_string() ||
        type->get_ref<const std::string&>().empty()) {
        throw ProtocolError(where + " needs a non-empty text \"type\"");
    }
    record.type = type->get<std::string>();
    if (auto props = description.find("props"); props != description.end() && !props->is_null()) {
        if (!props->is_object())
            throw ProtocolError(where + " has \"props\" that is not an object");
        record.props = *props;
    }
    if (auto children = description.find("children");
        children != description.end() && !children->is_null()) {
        if (!children->is_object())
            throw ProtocolError(where + " has \"children\" that is not an object");
        for (const auto& [slot, ids] : children->items()) {
            if (!ids.is_array())
                throw ProtocolError(where + " slot \"" + slot + "\" is not a list");
            // Created even for an empty list, so the record keeps a named slot with no ids.
            auto& slotIds = record.children[slot];
            for (const auto& id : ids) {
                if (!isNonNegativeInt64(id)) {
                    throw ProtocolError(where + " slot \"" + slot +
                                        "\" holds something that is not a control id");
                }
                slotIds.push_back(id.get<std::int64_t>());
            }
        }
    }
    return record;
}

// The set described holds the ids this patch carries whole; edited holds the slots edited so far,
// and this call adds to it. Whether the edit fits its slot is tested in PageModel::apply, where
// the current ids are known.
ChildrenEdit childrenEdit(const json& edit, std::size_t index, const std::set<ControlId>& described,
                          std::set<std::pair<ControlId, std::string>>& edited) {
    const std::string where = "patch edit " + std::to_string(index);
    if (!edit.is_object()) throw ProtocolError(where + " is not an object");
    ChildrenEdit result;
    result.id = nonNegativeInteger(edit, "patch edit", "id");
    result.slot = textField(edit, "patch edit", "slot");
    result.at = static_cast<std::size_t>(nonNegativeInteger(edit, "patch edit", "at"));
    result.remove = static_cast<std::size_t>(nonNegativeInteger(edit, "patch edit", "remove"));
    auto insert = edit.find("insert");
    // Required even for a pure removal, which sends an empty list.
    if (insert == edit.end() || !insert->is_array())
        throw ProtocolError(where + " needs a list \"insert\"");
    result.insert.reserve(insert->size());
    for (const auto& id : *insert) {
        if (!isNonNegativeInt64(id))
            throw ProtocolError(where + " inserts something that is not a control id");
        result.insert.push_back(id.get<std::int64_t>());
    }
    // PageModel::apply checks edits against the ids stored before the patch; a whole description
    // would replace those ids first, and the checked range would no longer hold.
    if (described.count(result.id) > 0)
        throw ProtocolError(where + " edits control " + std::to_string(result.id) +
                            ", which the same patch describes whole");
    // emplace reports false for a pair already present. Edits of slots "a" and "b" on control 7
    // both pass; a second one of "a" throws, since its position would depend on the first.
    if (!edited.emplace(result.id, result.slot).second)
        throw ProtocolError(where + " edits slot \"" + result.slot + "\" of control " +
                            std::to_string(result.id) + " a second time");
    return result;
}

Patch patch(const json& message) {
    Patch result;
    auto controls = message.find("controls");
    // This list must be there even when empty, while "edits" and "removed" may be missing or null.
    if (controls == message.end() || !controls->is_array())
        throw ProtocolError("patch needs a list \"controls\"");
    result.controls.reserve(controls->size());
    std::size_t index = 0;
    for (const auto& description : *controls)
        result.controls.push_back(controlRecord(description, index++));
    if (auto edits = message.find("edits"); edits != message.end() && !edits->is_null()) {
        if (!edits->is_array()) throw ProtocolError("patch field \"edits\" must be a list");
        std::set<std::pair<ControlId, std::string>> edited;
        std::set<ControlId> described;
        for (const auto& record : result.controls) described.insert(record.id);
        // Edit numbers in the error texts start from 0 again.
        index = 0;
        for (const auto& edit : *edits)
            result.edits.push_back(childrenEdit(edit, index++, described, edited));
    }
    auto removed = message.find("removed");
    if (removed != message.end() && !removed->is_null()) {
        if (!removed->is_array()) throw ProtocolError("patch field \"removed\" must be a list");
        for (const auto& id : *removed) {
            if (!isNonNegativeInt64(id)) {
                throw ProtocolError(
                    "patch field \"removed\" holds something that is not a control id");
            }
            result.removed.push_back(id.get<std::int64_t>());
        }
    }
    return result;
}

InvokeMethod invokeMethod(const json& message) {
    InvokeMethod call;
    call.callId = nonNegativeInteger(message, "invoke_method", "call_id");
    call.id = nonNegativeInteger(message, "invoke_method", "id");
    call.method = textField(message, "invoke_method", "method");
    // textField accepts an empty text, so this needs its own test.
    if (call.method.empty()) throw ProtocolError("invoke_method needs a non-empty text \"method\"");
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object())
            throw ProtocolError("invoke_method field \"args\" must be an object");
        call.args = *args;
    }
    return call;
}

}  // namespace

Packet encodeRegister(const Registration& registration) {
    json message = {{"type", "register"},
                    {"protocol", kVersion},
                    {"platform", registration.platform},
                    {"theme", registration.theme}};
    // The window is left out unless both dimensions are known.
    if (registration.width && registration.height) {
        message["window"] = {{"width", *registration.width}, {"height", *registration.height}};
    }
    return encode(message);
}

Packet encodeEvent(ControlId id, const std::string& name, const json& data) {
    // nlohmann reads a list of pairs that each start with a string as an object, not an array.
    return encode({{"type", "event"}, {"id", id}, {"name", name}, {"data", data}});
}

Packet encodeMethodResult(std::int64_t callId, const json& result) {
    return encode({{"type", "method_result"}, {"call_id", callId}, {"result", result}});
}

// Uses the same message type as a successful result; the key "error" in place of "result" marks
// the failure.
Packet encodeMethodError(std::int64_t callId, const std::string& error) {
    return encode({{"type", "method_result"}, {"call_id", callId}, {"error", error}});
}

ProgramMessage decodeProgramMessage(const Packet& packet) {
    // A view of the packet's own bytes, with no copy; an empty packet gives an empty view, which
    // the parser then refuses.
    const std::string_view text(reinterpret_cast<const char*>(packet.data()), packet.size());
    checkNesting(text);
    json message;
    try {
        message = json::parse(text);
    } catch (const json::parse_error& error) {
        // nlohmann reports invalid UTF-8 as a parse error too.
        throw ProtocolError(std::string("packet is not UTF-8 JSON: ") + error.what());
    } catch (const json::out_of_range& error) {
        // A number too large even for a double ("1e99999").
        throw ProtocolError(std::string("packet holds a number out of range: ") + error.what());
    }
    if (!message.is_object())
        throw ProtocolError(std::string("packet must be a JSON object, got ") +
                            message.type_name());
    auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        throw ProtocolError("the message has no text field \"type\"");
    const std::string kind = type->get<std::string>();
    // The version is passed on as read, apart from the cap to int's range; it is not compared with
    // kVersion here.
    if (kind == "register_accepted")
        return RegisterAccepted{protocolField(message, "register_accepted")};
    if (kind == "register_rejected") {
        return RegisterRejected{protocolField(message, "register_rejected"),
                                textField(message, "register_rejected", "error")};
    }
    if (kind == "patch") return patch(message);
    if (kind == "invoke_method") return invokeMethod(message);
    if (kind == "error") return ProgramError{textField(message, "error", "message")};
    if (kind == "session_end") return SessionEnd{textField(message, "session_end", "reason")};
    // A new message type needs a branch above, or its packets are refused here.
    throw ProtocolError("unknown message type \"" + kind + "\"");
}

// A version that protocolField has capped shows as the cap, for example 2147483647, not as the
// number sent.
std::string versionMismatchText(long long programVersion) {
    return "Protocol version mismatch: the program speaks version " +
           std::to_string(programVersion) + ", this client speaks version " +
           std::to_string(kVersion) + ".";
}

}  // namespace corvane::client::protocol
