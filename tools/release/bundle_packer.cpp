/*
 * Packs a source folder into a signed release folder. packBundle lists the source and runs both
 * refusals before it creates any output. It then writes the archive into a staging folder, signs
 * and indexes that finished file, puts the signature into the release record, and commits the
 * three files together.
 */
#include "bundle_packer.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <system_error>

#include "bundle_index.h"
#include "bundle_layout.h"
#include "bundle_source.h"
#include "common/utf8.h"
#include "output_file.h"
#include "quoted_text.h"
#include "release_documents.h"
#include "release_error.h"
#include "staged_output_directory.h"
#include "zip_writer.h"

namespace corvane::release {

namespace {

namespace fs = std::filesystem;

std::span<const unsigned char> bytesOf(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

void writeNewTextFile(const fs::path& path, const std::string& text) {
    OutputFile file(path);
    file.write(bytesOf(text));
    file.syncAndClose();
}

// Compares whole path components, not characters. For /a/b/c against /a/b the folder's components
// run out first, so the result is true; for /a/bc they stop at b, so it is false. Equal paths
// count as inside.
bool isSameOrInside(const fs::path& candidate, const fs::path& folder) {
    const auto [folderEnd, candidateEnd] =
        std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end());
    return folderEnd == folder.end();
}

// Releases ship to every user: a signing key that slipped into the source
// folder (even as a hard link) would be published with them.
void refuseKeyInSource(const std::vector<BundleSourceEntry>& entries, const fs::path& keyFile) {
    struct stat keyStatus {};
    // stat follows a link given as the key path, so the device and inode compared below are those
    // of the real key file, however its path is spelled.
    if (::stat(keyFile.c_str(), &keyStatus) != 0) {
        return;  // The key was loaded already; a vanished file cannot be packed either.
    }
    for (const BundleSourceEntry& entry : entries) {
        struct stat entryStatus {};
        if (!entry.isDirectory && ::lstat(entry.path.c_str(), &entryStatus) == 0 &&
            entryStatus.st_dev == keyStatus.st_dev && entryStatus.st_ino == keyStatus.st_ino) {
            throw ReleaseError("the signing key " + inQuotes(keyFile) +
                               " lies inside the source folder and would ship with the bundle");
        }
    }
}

void refuseOutputInSource(const fs::path& outputDir, const fs::path& sourceDir) {
    std::error_code error;
    // The output folder may not exist yet: weakly_canonical resolves the leading part that does
    // and keeps the rest, where canonical would fail.
    const fs::path output = fs::weakly_canonical(fs::absolute(outputDir, error), error);
    const fs::path source = fs::canonical(sourceDir, error);
    // A path that ends in a slash has an empty last component; parent_path drops it before the
    // comparison.
    if (!error && isSameOrInside(output.has_filename() ? output : output.parent_path(), source)) {
        throw ReleaseError("output folder " + inQuotes(outputDir) +
                           " must not lie inside the source folder " + inQuotes(sourceDir));
    }
}

void writeArchive(const fs::path& archivePath, const std::vector<BundleSourceEntry>& entries,
                  const std::string& manifest) {
    ZipWriter zip(archivePath);
    bool manifestWritten = false;
    const auto writeManifest = [&] {
        zip.addBytes(updater::kManifestName, bytesOf(manifest));
        manifestWritten = true;
    };
    // Relies on entries being sorted by member name: with "app.py" and "main.py", "bundle.json" is
    // written when the loop reaches "main.py".
    for (const BundleSourceEntry& entry : entries) {
        // The manifest takes its place in the sorted member order.
        if (!manifestWritten && entry.memberName > updater::kManifestName) {
            writeManifest();
        }
        if (entry.isDirectory) {
            zip.addDirectory(entry.memberName);
        } else {
            zip.addFile(entry.memberName, entry.path);
        }
    }
    // Still unwritten when every entry sorts before the manifest, or when there are no entries at
    // all.
    if (!manifestWritten) {
        writeManifest();
    }
    zip.finish();
}

}  // namespace

ArchiveSignature packBundle(const PackRequest& request, const Ed25519PrivateKey& key) {
    if (!common::isValidUtf8(request.notes)) {
        throw UsageError("--notes is not UTF-8");
    }
    const std::vector<BundleSourceEntry> entries = collectBundleSource(request.sourceDir);
    refuseKeyInSource(entries, request.signingKeyFile);
    refuseOutputInSource(request.outputDir, request.sourceDir);

    StagedOutputDirectory output(request.outputDir);
    const fs::path archivePath = output.stagingPath() / kArchiveFileName;
    writeArchive(archivePath, entries, bundleManifestText(request.identity));
    const ArchiveSignature signature = signArchive(key, archivePath);
    writeBundleIndex(archivePath, output.stagingPath() / kIndexFileName);
    writeNewTextFile(output.stagingPath() / kReleaseRecordFileName,
                     releaseRecordText(request.identity, request.notes, signature));
    // Until this call the files exist only under the staging path, so an exception from a step
    // above skips the commit.
    output.commit();
    return signature;
}

}  // namespace corvane::release
