/*
 * Checks the translation between JSON packets and the protocol's message types in both directions.
 * Encoded packets are parsed again and compared as JSON, so key order and spacing do not matter.
 * Program packets decode into a variant with one alternative per message type, and a packet that
 * breaks the rules ends in a ProtocolError whose text names the reason. A table of bad packets
 * covers those reasons one by one.
 */
#include "platform/client/protocol_messages.h"

#include <gtest/gtest.h>

#include <variant>

namespace corvane::client::protocol {
namespace {

using nlohmann::json;

// Takes raw text where a JSON value would not do: the table below needs packets that are broken
// JSON or not UTF-8 at all.
Packet packetOf(const std::string& text) { return Packet(text.begin(), text.end()); }
json jsonOf(const Packet& packet) { return json::parse(std::string(packet.begin(), packet.end())); }

TEST(ProtocolMessages, EncodesTheClientsPackets) {
    EXPECT_EQ(
        jsonOf(encodeRegister({.platform = "linux", .theme = "dark", .width = 800, .height = 600})),
        (json{{"type", "register"},
              {"protocol", 1},
              {"platform", "linux"},
              {"theme", "dark"},
              {"window", {{"width", 800.0}, {"height", 600.0}}}}));
    // Without a size the "window" key is left out altogether, not sent with null values.
    EXPECT_FALSE(
        jsonOf(encodeRegister({.platform = "linux", .theme = "light", .width = {}, .height = {}}))
            .contains("window"));
    // An event without data still carries the key, with an explicit null.
    EXPECT_EQ(jsonOf(encodeEvent(7, "click", nullptr)),
              (json{{"type", "event"}, {"id", 7}, {"name", "click"}, {"data", nullptr}}));
    // Success and failure share the type "method_result"; the receiver tells them apart by which
    // of the keys "result" and "error" is present.
    EXPECT_EQ(jsonOf(encodeMethodResult(3, true)),
              (json{{"type", "method_result"}, {"call_id", 3}, {"result", true}}));
    EXPECT_EQ(jsonOf(encodeMethodError(3, "nope")),
              (json{{"type", "method_result"}, {"call_id", 3}, {"error", "nope"}}));
}

TEST(ProtocolMessages, DecodesAPatchWithDefaultsForAbsentParts) {
    // The second control has neither props nor children, the patch has no "edits", and "extra" is
    // a key the decoder does not know. None of this is an error.
    const auto message = decodeProgramMessage(packetOf(
        R"({"type":"patch","controls":[{"id":0,"type":"Page","props":{"title":"T"},"children":{"controls":[1]}},)"
        R"({"id":1,"type":"Text"}],"removed":[4],"extra":"ignored"})"));
    const auto& patch = std::get<Patch>(message);
    ASSERT_EQ(patch.controls.size(), 2u);
    EXPECT_EQ(patch.controls[0].type, "Page");
    EXPECT_EQ(patch.controls[0].props["title"], "T");
    EXPECT_EQ(patch.controls[0].children.at("controls"), std::vector<ControlId>{1});
    // Absent props become an object, not null, so code that looks up a property needs no special
    // case.
    EXPECT_TRUE(patch.controls[1].props.is_object());
    EXPECT_TRUE(patch.controls[1].children.empty());
    EXPECT_EQ(patch.removed, std::vector<ControlId>{4});
}

TEST(ProtocolMessages, DecodesTheOtherProgramPackets) {
    // std::get throws when the variant holds another alternative, so each of these lines also
    // checks that the type was recognised.
    EXPECT_EQ(std::get<RegisterAccepted>(
                  decodeProgramMessage(packetOf(R"({"type":"register_accepted","protocol":1})")))
                  .protocol,
              1);
    const auto rejected = std::get<RegisterRejected>(decodeProgramMessage(
        packetOf(R"({"type":"register_rejected","protocol":1,"error":"no"})")));
    EXPECT_EQ(rejected.error, "no");
    const auto call = std::get<InvokeMethod>(decodeProgramMessage(packetOf(
        R"({"type":"invoke_method","call_id":9,"id":0,"method":"launch_url","args":{"url":"https://x"}})")));
    EXPECT_EQ(call.callId, 9);
    EXPECT_EQ(call.method, "launch_url");
    EXPECT_EQ(call.args["url"], "https://x");
    EXPECT_EQ(
        std::get<ProgramError>(decodeProgramMessage(packetOf(R"({"type":"error","message":"m"})")))
            .message,
        "m");
    EXPECT_EQ(std::get<SessionEnd>(
                  decodeProgramMessage(packetOf(R"({"type":"session_end","reason":"r"})")))
                  .reason,
              "r");
}

TEST(ProtocolMessages, AVersionTooLargeForAnIntStillMismatches) {
    // 4294967297 is 2 to the power of 32, plus 1. Cut down to 32 bits it would become 1, the
    // client's own version, and a foreign program would pass as a matching one.
    const auto accepted = std::get<RegisterAccepted>(
        decodeProgramMessage(packetOf(R"({"type":"register_accepted","protocol":4294967297})")));
    EXPECT_NE(accepted.protocol, kVersion);
    EXPECT_EQ(
        versionMismatchText(2),
        "Protocol version mismatch: the program speaks version 2, this client speaks version 1.");
}

// One row of the table: the label becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores. The last field is a fragment that the error text has to
// contain, not the whole text.
struct BadPacket {
    const char* label;
    std::string text;
    const char* because;
};

class MalformedPacket : public testing::TestWithParam<BadPacket> {};

// Catches the error by hand because its text is checked as well as its type. An exception of
// another type is not caught here and fails the test, so the decoder must turn the JSON library's
// own exceptions into ProtocolError.
TEST_P(MalformedPacket, IsAProtocolErrorSayingWhy) {
    try {
        decodeProgramMessage(packetOf(GetParam().text));
        FAIL() << "decoded " << GetParam().text;
    } catch (const ProtocolError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().because), std::string::npos)
            << error.what();
    }
}

// Most rows break one rule in an otherwise plausible packet. The byte ff never occurs in UTF-8.
// 18446744073709551615 is the largest unsigned 64-bit number and would turn into -1 as a signed
// one; 9223372036854775808 is one more than the largest signed value. 1e99999 is valid JSON
// grammar but too large for a double, and it is refused even under a key the decoder ignores. The
// two rows on repeated edits keep a patch from giving one control two competing changes.
INSTANTIATE_TEST_SUITE_P(
    Packets, MalformedPacket,
    testing::Values(
        BadPacket{"not_json", "{oops", "not UTF-8 JSON"},
        BadPacket{"not_utf8", "{\"type\":\"error\",\"message\":\"\xff\"}", "not UTF-8 JSON"},
        BadPacket{"not_an_object", "[1,2]", "must be a JSON object"},
        BadPacket{"no_type", "{\"kind\":1}", "no text field \"type\""},
        BadPacket{"unknown_type", "{\"type\":\"dance\"}", "unknown message type \"dance\""},
        BadPacket{"patch_without_controls", "{\"type\":\"patch\"}", "needs a list \"controls\""},
        BadPacket{"negative_id",
                  "{\"type\":\"patch\",\"controls\":[{\"id\":-1,\"type\":\"Text\"}]}",
                  "non-negative integer \"id\""},
        BadPacket{"empty_type", "{\"type\":\"patch\",\"controls\":[{\"id\":1,\"type\":\"\"}]}",
                  "non-empty text \"type\""},
        BadPacket{"props_list",
                  "{\"type\":\"patch\",\"controls\":[{\"id\":1,\"type\":\"Text\",\"props\":[]}]}",
                  "\"props\" that is not an object"},
        BadPacket{"child_text",
                  "{\"type\":\"patch\",\"controls\":[{\"id\":1,\"type\":\"Row\",\"children\":{"
                  "\"controls\":[\"a\"]}}]}",
                  "not a control id"},
        BadPacket{"removed_text", "{\"type\":\"patch\",\"controls\":[],\"removed\":\"all\"}",
                  "\"removed\" must be a list"},
        BadPacket{"edits_object", "{\"type\":\"patch\",\"controls\":[],\"edits\":{}}",
                  "\"edits\" must be a list"},
        BadPacket{"edit_without_slot",
                  "{\"type\":\"patch\",\"controls\":[],\"edits\":[{\"id\":1,\"at\":0,"
                  "\"remove\":0,\"insert\":[]}]}",
                  "text \"slot\""},
        BadPacket{"edit_negative_at",
                  "{\"type\":\"patch\",\"controls\":[],\"edits\":[{\"id\":1,\"slot\":\"controls\","
                  "\"at\":-1,\"remove\":0,\"insert\":[]}]}",
                  "non-negative integer \"at\""},
        BadPacket{"edit_inserting_text",
                  "{\"type\":\"patch\",\"controls\":[],\"edits\":[{\"id\":1,\"slot\":\"controls\","
                  "\"at\":0,\"remove\":0,\"insert\":[\"a\"]}]}",
                  "inserts something that is not a control id"},
        BadPacket{"edit_without_insert",
                  "{\"type\":\"patch\",\"controls\":[],\"edits\":[{\"id\":1,\"slot\":\"controls\","
                  "\"at\":0,\"remove\":1}]}",
                  "needs a list \"insert\""},
        BadPacket{"edit_of_a_described_control",
                  "{\"type\":\"patch\",\"controls\":[{\"id\":1,\"type\":\"Row\"}],\"edits\":[{"
                  "\"id\":1,\"slot\":\"controls\",\"at\":0,\"remove\":0,\"insert\":[]}]}",
                  "which the same patch describes whole"},
        BadPacket{"edit_twice",
                  "{\"type\":\"patch\",\"controls\":[],\"edits\":[{\"id\":1,\"slot\":\"controls\","
                  "\"at\":0,\"remove\":0,\"insert\":[]},{\"id\":1,\"slot\":\"controls\",\"at\":0,"
                  "\"remove\":0,\"insert\":[]}]}",
                  "a second time"},
        // Beyond 64-bit signed ids: once wrapped around to negative ids.
        BadPacket{"child_beyond_int64",
                  "{\"type\":\"patch\",\"controls\":[{\"id\":1,\"type\":\"Row\",\"children\":{"
                  "\"controls\":[18446744073709551615]}}]}",
                  "not a control id"},
        BadPacket{"removed_beyond_int64",
                  "{\"type\":\"patch\",\"controls\":[],\"removed\":[9223372036854775808]}",
                  "not a control id"},
        // Once escaped the decoder and ended the process (found by fuzzing).
        BadPacket{"number_overflow", "{\"type\":\"error\",\"message\":\"m\",\"x\":1e99999}",
                  "number out of range"},
        BadPacket{"call_without_method", "{\"type\":\"invoke_method\",\"call_id\":1,\"id\":0}",
                  "text \"method\""},
        BadPacket{
            "args_list",
            "{\"type\":\"invoke_method\",\"call_id\":1,\"id\":0,\"method\":\"m\",\"args\":[]}",
            "\"args\" must be an object"},
        BadPacket{"accepted_without_version", "{\"type\":\"register_accepted\"}",
                  "integer \"protocol\""},
        BadPacket{"too_deep", std::string(1000, '[') + std::string(1000, ']'), "nested more than"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST(ProtocolMessages, BracketsInsideTextsDoNotCountAsNesting) {
    // The same thousand brackets are refused as too deep when they stand outside a text. The
    // escaped quote after them belongs to the message and must not be taken for its end; the plain
    // quote that follows closes it.
    const std::string deepText =
        "{\"type\":\"error\",\"message\":\"" + std::string(1000, '[') + "\\\"\"}";
    EXPECT_EQ(std::get<ProgramError>(decodeProgramMessage(packetOf(deepText))).message,
              std::string(1000, '[') + "\"");
}

}  // namespace
}  // namespace corvane::client::protocol
