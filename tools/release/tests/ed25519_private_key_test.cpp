#include "ed25519_private_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base64.h"
#include "corvane_test_support/scratch_folder.h"
#include "release_error.h"

namespace corvane::release {
namespace {

using test_support::readFile;
using test_support::ScratchFolder;
using test_support::writeFile;

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
    }
    return bytes;
}

// The PKCS#8 PEM form of a raw Ed25519 private key: a fixed DER prefix
// (version 0, algorithm 1.3.101.112) followed by the 32 secret bytes.
std::string pkcs8Pem(const std::string& secretHex) {
    const std::vector<unsigned char> der = fromHex("302e020100300506032b657004220420" + secretHex);
    return "-----BEGIN PRIVATE KEY-----\n" + base64Encode(der) + "\n-----END PRIVATE KEY-----\n";
}

struct Rfc8032Vector {
    std::string secretKey;
    std::string publicKey;
    std::string message;
    std::string signature;
};

class Ed25519Rfc8032Test : public ::testing::TestWithParam<Rfc8032Vector> {};

TEST_P(Ed25519Rfc8032Test, LoadedPemKeyHasThePublicKeyAndSignatureOfTheVector) {
    const ScratchFolder folder;
    writeFile(folder / "key.pem", pkcs8Pem(GetParam().secretKey));

    const Ed25519PrivateKey key = Ed25519PrivateKey::loadPem(folder / "key.pem");

    const Ed25519PrivateKey::PublicKey publicKey = key.publicKey();
    EXPECT_EQ(std::vector(publicKey.begin(), publicKey.end()), fromHex(GetParam().publicKey));
    const Ed25519PrivateKey::Signature signature = key.sign(fromHex(GetParam().message));
    EXPECT_EQ(std::vector(signature.begin(), signature.end()), fromHex(GetParam().signature));
}

// RFC 8032 section 7.1, tests 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Ed25519Rfc8032Test,
    ::testing::Values(
        Rfc8032Vector{"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
                      "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
                      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                      "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        Rfc8032Vector{"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
                      "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
                      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"}),
    [](const auto& vector) { return "Test" + std::to_string(vector.index + 1); });

TEST(Ed25519PrivateKeyTest, SavedKeyIsOwnerOnlyAndLoadsBackAsTheSameKey) {
    const ScratchFolder folder;
    const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    key.savePem(folder / "key.pem");

    struct stat status {};
    ASSERT_EQ(::stat((folder / "key.pem").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(folder / "key.pem").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

    const Ed25519PrivateKey loaded = Ed25519PrivateKey::loadPem(folder / "key.pem");
    EXPECT_EQ(loaded.publicKey(), key.publicKey());
    const std::vector<unsigned char> message{'a', 'b', 'c'};
    EXPECT_EQ(loaded.sign(message), key.sign(message));
    EXPECT_NE(Ed25519PrivateKey::generate().publicKey(), key.publicKey());
}

TEST(Ed25519PrivateKeyTest, SaveNeverReplacesAnExistingFile) {
    const ScratchFolder folder;
    writeFile(folder / "key.pem", "precious");

    EXPECT_THROW(Ed25519PrivateKey::generate().savePem(folder / "key.pem"), ReleaseError);
    EXPECT_EQ(readFile(folder / "key.pem"), "precious");
}

TEST(Ed25519PrivateKeyTest, EncryptedKeyIsRefusedWithoutAskingForAPassphrase) {
    const ScratchFolder folder;
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ASSERT_NE(raw, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    char passphrase[] = "secret";
    ASSERT_EQ(
        PEM_write_bio_PKCS8PrivateKey(bio, raw, EVP_aes_256_cbc(), passphrase, 6, nullptr, nullptr),
        1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    writeFile(folder / "key.pem", std::string(data, static_cast<std::size_t>(length)));
    BIO_free(bio);
    EVP_PKEY_free(raw);

    try {
        Ed25519PrivateKey::loadPem(folder / "key.pem");
        FAIL() << "an encrypted key was loaded";
    } catch (const ReleaseError& error) {
        EXPECT_NE(std::string(error.what()).find("encrypted"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace corvane::release
