// The client's decoding of the program's packets on any bytes: a packet is
// a message or a ProtocolError, never another failure, and what is decoded
// holds what the client relies on: objects where it reads properties and
// arguments, and control ids that are ids (never below 0). The picture an
// Image names is read from a scratch assets folder holding one file, and
// is the bytes or a reason, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "fuzz/fuzz_support.h"
#include "platform/client/image_source.h"
#include "platform/client/protocol_messages.h"

using namespace corvane::client::protocol;
using corvane::fuzz::require;

namespace {

// An assets folder with "logo.png" in it, made once per run.
const std::filesystem::path& assetsFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "assets-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        require(made != nullptr, "a scratch assets folder");
        std::ofstream(std::filesystem::path(made) / "logo.png") << "picture";
        return std::filesystem::path(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvane::client::Packet packet(data, data + size);
    ProgramMessage message;
    try {
        message = decodeProgramMessage(packet);
    } catch (const ProtocolError&) {
        return 0;
    }
    if (const auto* patch = std::get_if<Patch>(&message)) {
        for (const ControlRecord& control : patch->controls) {
            require(control.id >= 0, "a control id is not negative");
            require(control.props.is_object(), "a control's properties are an object");
            if (control.type == "Image") {
                const auto picture =
                    corvane::client::readImageSource(control.props, assetsFolder());
                require(picture.error.empty() || picture.bytes.empty(),
                        "a picture is its bytes or a reason, not both");
            }
            for (const auto& [slot, ids] : control.children) {
                for (const ControlId id : ids) require(id >= 0, "a child id is not negative");
            }
        }
        for (const ChildrenEdit& edit : patch->edits) {
            require(edit.id >= 0, "an edited id is not negative");
            for (const ControlId id : edit.insert)
                require(id >= 0, "an inserted id is not negative");
        }
        for (const ControlId id : patch->removed) require(id >= 0, "a removed id is not negative");
    }
    if (const auto* call = std::get_if<InvokeMethod>(&message)) {
        require(call->callId >= 0 && call->id >= 0, "a call names ids that are not negative");
        require(call->args.is_object(), "a method's arguments are an object");
    }
    return 0;
}
