// The two JSON documents of a release: the manifest inside the archive,
// which the updater checks after unpacking, and the release record beside
// the archive, from which the update service builds its "latest" answer.
#pragma once

#include <cstdint>
#include <string>

#include "archive_signature.h"
#include "release_identity.h"

namespace corvane::release {

// "bundle.json": {"app": ..., "runtime": ..., "version": ...}
std::string bundleManifestText(const ReleaseIdentity& identity);

// "release.json": identity, notes, then the archive's size, SHA-256 and
// signature.
std::string releaseRecordText(const ReleaseIdentity& identity, const std::string& notes,
                              const ArchiveSignature& archive);

}  // namespace corvane::release
