// Makes one release folder from a source folder: the bundle archive with its
// manifest, and the signed release record beside it.
#pragma once

#include <filesystem>
#include <string>

#include "archive_signature.h"
#include "ed25519_private_key.h"
#include "release_identity.h"

namespace corvane::release {

struct PackRequest {
    ReleaseIdentity identity;
    std::string notes;                     // shown to users with the offer
    std::filesystem::path sourceDir;       // the bundle's program files
    std::filesystem::path outputDir;       // absent or empty; receives bundle.zip and release.json
    std::filesystem::path signingKeyFile;  // must not be inside sourceDir
};

// Writes outputDir/bundle.zip, outputDir/release.json and
// outputDir/bundle.index, all or none.
// Throws ReleaseError (UsageError for unusable notes) naming what is wrong.
ArchiveSignature packBundle(const PackRequest& request, const Ed25519PrivateKey& key);

}  // namespace corvane::release
