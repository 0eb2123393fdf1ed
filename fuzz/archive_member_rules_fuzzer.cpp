// The member rules of Updater._safe_extract on whole archives, applied to
// each member as the native reader lists it. Whatever the names and stored
// modes, a member that passes lands below the extraction folder: its
// components are plain names, none "..", none holding a "/", the first no
// marker, and no symbolic link is made.
//
// One intended exception: a file member whose name has no components (".",
// "./.") names the extraction folder itself. The rules let it through and
// the file system refuses to open a folder for writing, which the install
// reports as a damaged bundle.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/archive_member_safety.h"
#include "core/bundle_integrity.h"
#include "core/zip_directory.h"
#include "corvane_test_support/marker_names.h"
#include "fuzz/fuzz_support.h"

using namespace corvane::updater;
using corvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> archive(reinterpret_cast<const std::byte*>(data), size);
    std::vector<ZipEntry> entries;
    try {
        entries = readZipDirectory(archive);
    } catch (const ArchiveError&) {
        return 0;
    }
    for (const ZipEntry& entry : entries) {
        const std::uint32_t fileType = unixFileTypeOf(entry.externalAttributes);
        const auto components =
            safeMemberComponents(entry.name, fileType, corvane::test_support::markerNames());
        if (!components) continue;
        require(!entry.name.empty() && !entry.name.starts_with('/'), "a safe name is relative");
        require(entry.name.find('\\') == std::string::npos, "a safe name has no backslash");
        require(fileType != 0120000, "a safe member is no symbolic link");
        for (const std::string& component : *components) {
            require(!component.empty() && component != "." && component != "..",
                    "a safe component is a plain name");
            require(component.find('/') == std::string::npos, "a component holds no separator");
        }
        require(components->empty()
                    ? !entry.isDirectory()
                    : !corvane::test_support::markerNames().contains(components->front()),
                "a safe member is below the folder and no marker");
    }
    return 0;
}
