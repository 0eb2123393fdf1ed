// The sentences an install failure shows the user, one per kind of failure.
#pragma once

namespace corvane::updater::bindings::install_messages {

// The last check offered no complete bundle.
inline constexpr const char* kNotYetAvailable = "Pembaruan belum tersedia. Coba lagi nanti.";
// The bundle address is not HTTPS (or not an address at all).
inline constexpr const char* kInsecureAddress = "Alamat pembaruan tidak aman.";
// The announced size is no integer, negative or above the largest bundle.
inline constexpr const char* kInvalidSize = "Ukuran pembaruan tidak valid.";
// More bytes arrived than the announced size allows.
inline constexpr const char* kTooLarge = "Berkas pembaruan terlalu besar.";
// The archive's SHA-256 is not the offered one.
inline constexpr const char* kDigestMismatch = "Berkas pembaruan tidak cocok.";
// The signature is no Base64 or does not sign the archive's digest.
inline constexpr const char* kInvalidSignature = "Tanda tangan pembaruan tidak valid.";
// A member (or the version name) would land outside its folder, as a
// marker, or as a symbolic link.
inline constexpr const char* kUnsafeBundle = "Berkas pembaruan tidak aman.";
// The download is no ZIP archive, or unpacking it failed for another reason
// than a disk that cannot take the files.
inline constexpr const char* kDamagedBundle = "Berkas pembaruan rusak.";
// The archive holds no readable manifest.
inline constexpr const char* kInvalidContent = "Isi pembaruan tidak valid.";
// The manifest names another app, version or runtime.
inline constexpr const char* kNotForThisApp = "Pembaruan bukan untuk aplikasi ini.";
// Any other failure of the network or the disk (a full disk included).
inline constexpr const char* kCannotDownload =
    "Pembaruan tidak dapat diunduh. Periksa koneksi internet.";

}  // namespace corvane::updater::bindings::install_messages
