#include "release_documents.h"

#include <string>

#include "core/version_folder_layout.h"
#include "json_text.h"

namespace corvane::release {

std::string bundleManifestText(const ReleaseIdentity& identity) {
    nlohmann::ordered_json manifest;
    manifest[std::string(updater::kManifestAppMember)] = identity.app;
    manifest[std::string(updater::kManifestRuntimeMember)] = identity.runtime;
    manifest[std::string(updater::kManifestVersionMember)] = identity.version;
    return jsonText(manifest);
}

std::string releaseRecordText(const ReleaseIdentity& identity, const std::string& notes,
                              const ArchiveSignature& archive) {
    nlohmann::ordered_json record;
    record["app"] = identity.app;
    record["runtime"] = identity.runtime;
    record["version"] = identity.version;
    record["notes"] = notes;
    record["size"] = archive.size;
    record["sha256"] = archive.sha256Hex;
    record["signature"] = archive.signatureBase64;
    return jsonText(record);
}

}  // namespace corvane::release
