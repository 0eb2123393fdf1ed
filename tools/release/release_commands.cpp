/*
 * Maps the first command-line argument to a sub-command and runs it. runReleaseTool answers help
 * requests itself; otherwise it finds the command in a table, has parseArguments check the
 * remaining arguments against that entry's syntax, and calls the entry's handler with the parsed
 * result. Handlers write results to the given stream, which is flushed and checked at the end, and
 * report failure by throwing.
 */
#include "release_commands.h"

#include <algorithm>
#include <array>

#include "archive_signature.h"
#include "base64.h"
#include "bundle_packer.h"
#include "command_line.h"
#include "ed25519_private_key.h"
#include "quoted_text.h"
#include "release_delta.h"
#include "release_error.h"
#include "release_identity.h"

namespace corvane::release {

namespace {

constexpr std::string_view kUsage =
    "usage: tavo_release keygen PRIVATE_KEY_FILE\n"
    "       tavo_release pubkey PRIVATE_KEY_FILE\n"
    "       tavo_release pack --key PRIVATE_KEY_FILE --app SLUG --runtime N --version V\n"
    "                         [--notes TEXT] SOURCE_DIR OUT_DIR\n"
    "       tavo_release sign --key PRIVATE_KEY_FILE ARCHIVE\n"
    "       tavo_release check-version VERSION\n"
    "       tavo_release delta HELD_ARCHIVE NEW_ARCHIVE\n"
    "\n"
    "keygen  makes an Ed25519 key pair: writes the private key (PEM, mode 0600) to a\n"
    "        new file and prints the public key as base64 of its 32 raw bytes, the\n"
    "        text the updater is configured with.\n"
    "pubkey  prints the public key of a private key file again.\n"
    "pack    packs SOURCE_DIR into OUT_DIR/bundle.zip with the manifest bundle.json,\n"
    "        and writes OUT_DIR/release.json with the archive's size, SHA-256 and\n"
    "        signature, and OUT_DIR/bundle.index, the index of its pieces for\n"
    "        updates that download only what changed. OUT_DIR must be absent or\n"
    "        empty.\n"
    "sign    prints the base64 Ed25519 signature over the hexadecimal SHA-256 of\n"
    "        ARCHIVE.\n"
    "check-version\n"
    "        prints nothing and succeeds when pack accepts VERSION; otherwise says\n"
    "        why and exits with 2.\n";

void printPublicKey(const Ed25519PrivateKey& key, std::ostream& out) {
    out << base64Encode(key.publicKey()) << '\n';
}

void keygen(const ParsedArguments& arguments, std::ostream& out) {
    const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    // Saving comes first, so a public key is printed only once its private key is on disk; if
    // savePem throws, nothing is printed.
    key.savePem(arguments.operands[0]);
    printPublicKey(key, out);
}

void pubkey(const ParsedArguments& arguments, std::ostream& out) {
    printPublicKey(Ed25519PrivateKey::loadPem(arguments.operands[0]), out);
}

void sign(const ParsedArguments& arguments, std::ostream& out) {
    // option does no lookup check of its own; it relies on the table listing --key as required for
    // this command.
    const Ed25519PrivateKey key = Ed25519PrivateKey::loadPem(arguments.option("--key"));
    out << signArchive(key, arguments.operands[0]).signatureBase64 << '\n';
}

// The stream is left unnamed because this command prints nothing; its results are files in the
// output directory.
void pack(const ParsedArguments& arguments, std::ostream&) {
    PackRequest request;
    // Cheap checks of the command line come before any file is touched.
    request.identity = parseReleaseIdentity(
        arguments.option("--app"), arguments.option("--runtime"), arguments.option("--version"));
    request.notes = arguments.optionOr("--notes", "");
    request.sourceDir = arguments.operands[0];
    request.outputDir = arguments.operands[1];
    request.signingKeyFile = arguments.option("--key");
    // The key is loaded before packing starts, so a missing, encrypted or wrong-type key file
    // stops the command before packBundle runs.
    const Ed25519PrivateKey key = Ed25519PrivateKey::loadPem(request.signingKeyFile);
    packBundle(request, key);
}

void delta(const ParsedArguments& arguments, std::ostream& out) {
    describeUpdateDownload(arguments.operands[0], arguments.operands[1], out);
}

void checkVersion(const ParsedArguments& arguments, std::ostream&) {
    // There is no output here, so a refusal can reach the user only as an exception from this
    // call.
    requireInstallableVersion(arguments.operands[0]);
}

// Ties a command's name to its argument syntax and handler. Handlers index operands and read
// required options without checking, so the syntax and the handler must change together: pack
// reads operands[1] and therefore needs two operand names.
struct Command {
    std::string_view name;
    CommandSyntax syntax;
    void (*run)(const ParsedArguments&, std::ostream&);
};

// The table is built on the first call and the same array is returned afterwards, so iterators
// from separate calls can be compared. The array size is part of the type and has to grow with a
// new command.
const std::array<Command, 6>& commands() {
    static const std::array<Command, 6> table = {{
        {"keygen", {{}, {}, {"PRIVATE_KEY_FILE"}}, keygen},
        {"pubkey", {{}, {}, {"PRIVATE_KEY_FILE"}}, pubkey},
        {"pack",
         {{"--key", "--app", "--runtime", "--version"}, {"--notes"}, {"SOURCE_DIR", "OUT_DIR"}},
         pack},
        {"sign", {{"--key"}, {}, {"ARCHIVE"}}, sign},
        {"check-version", {{}, {}, {"VERSION"}}, checkVersion},
        {"delta", {{}, {}, {"HELD_ARCHIVE", "NEW_ARCHIVE"}}, delta},
    }};
    return table;
}

bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

}  // namespace

std::string_view usageText() { return kUsage; }

void runReleaseTool(std::span<const std::string> arguments, std::ostream& out) {
    if (arguments.empty()) {
        throw UsageError("missing command; run 'tavo_release --help' for usage");
    }
    // Help is recognised before any parsing, as first or second argument. "pack --help" therefore
    // prints the usage, where parseArguments would reject --help as an unknown option.
    if (isHelp(arguments[0]) || (arguments.size() > 1 && isHelp(arguments[1]))) {
        out << kUsage;
    } else {
        const auto command =
            std::find_if(commands().begin(), commands().end(),
                         [&](const Command& candidate) { return candidate.name == arguments[0]; });
        if (command == commands().end()) {
            throw UsageError("unknown command " + inQuotes(arguments[0]) +
                             "; run 'tavo_release --help' for usage");
        }
        // subspan(1) drops the command name, leaving only the options and operands that the syntax
        // describes.
        command->run(parseArguments(arguments.subspan(1), command->syntax), out);
    }
    // Buffered output may fail only when it is written out, so the flush has to precede the check.
    // Without it, a full disk behind a redirect could still end in exit status 0.
    out.flush();
    if (!out) {
        throw ReleaseError("cannot write to standard output");
    }
}

}  // namespace corvane::release
