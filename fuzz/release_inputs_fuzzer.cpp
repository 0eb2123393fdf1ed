// The release tool's reading of its inputs, chosen by the first byte: the
// pack command's line (the NUL-separated arguments after it) with the
// release identity it names, or a private key file of any content. Each is
// read or refused with a ReleaseError; what is read as a version is one the
// updater can install as a folder name.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "core/version_folder_name.h"
#include "corvane_test_support/scratch_folder.h"
#include "ed25519_private_key.h"
#include "fuzz/fuzz_support.h"
#include "release_error.h"
#include "release_identity.h"

using namespace corvane::release;
using corvane::fuzz::require;

namespace {

// The pack command's shape, as the tool declares it.
const CommandSyntax kPackSyntax = {
    {"--key", "--app", "--runtime", "--version"}, {"--notes"}, {"SOURCE_DIR", "OUT_DIR"}};

void readPackCommandLine(std::string_view rest) {
    std::vector<std::string> arguments;
    for (;;) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    try {
        const ParsedArguments parsed = parseArguments(arguments, kPackSyntax);
        require(parsed.operands.size() == 2, "pack takes exactly its two operands");
        const ReleaseIdentity identity = parseReleaseIdentity(
            parsed.option("--app"), parsed.option("--runtime"), parsed.option("--version"));
        require(isInstallableVersion(identity.version), "an accepted version is installable");
        require(corvane::updater::isVersionFolderName(identity.version),
                "an accepted version names one folder");
    } catch (const ReleaseError&) {
        // Refused with a message: what the tool does with a bad command line.
    }
}

void readKeyFile(std::string_view content) {
    static const corvane::test_support::ScratchFolder folder("corvane-fuzz-release-key");
    const auto path = folder.path() / "key.pem";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    try {
        Ed25519PrivateKey::loadPem(path).publicKey();
    } catch (const ReleaseError&) {
        // Not a usable key: refused with a message naming the file.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readPackCommandLine(rest);
    } else {
        readKeyFile(rest);
    }
    return 0;
}
