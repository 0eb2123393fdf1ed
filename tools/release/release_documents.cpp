#include "release_documents.h"

#include "json_text.h"

namespace corvane::release {

std::string bundleManifestText(const ReleaseIdentity& identity) {
    nlohmann::ordered_json manifest;
    manifest["app"] = identity.app;
    manifest["runtime"] = identity.runtime;
    manifest["version"] = identity.version;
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
