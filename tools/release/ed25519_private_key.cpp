#include "ed25519_private_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "input_file.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

// No key file of ours comes near this; a larger file is not a key.
constexpr std::size_t kLargestKeyFile = 64 * 1024;

// The last OpenSSL error as text, for failures that should not happen with a
// sound key; clears OpenSSL's error queue.
std::string openSslFailure() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "OpenSSL failure";
    }
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return std::string("OpenSSL failure: ") + text.data();
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct SignContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Private key bytes must not linger in freed memory.
class WipedBuffer {
  public:
    std::vector<unsigned char> bytes;
    ~WipedBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Answers OpenSSL's request for a pass phrase: there is none, so loading an
// encrypted key fails instead of prompting on the terminal.
int refusePassphrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// False with errno set when the write fails.
bool writeAll(int descriptor, std::span<const unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

void Ed25519PrivateKey::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

Ed25519PrivateKey Ed25519PrivateKey::generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        throw ReleaseError("cannot generate an Ed25519 key: " + openSslFailure());
    }
    return Ed25519PrivateKey(key);
}

Ed25519PrivateKey Ed25519PrivateKey::loadPem(const std::filesystem::path& path) {
    WipedBuffer content;
    try {
        InputFile file(path);
        if (file.size() > kLargestKeyFile) {
            throw ReleaseError(inQuotes(path) + " is too large to be a key file");
        }
        content.bytes.resize(kLargestKeyFile + 1);
        content.bytes.resize(file.read(content.bytes));
    } catch (const ReleaseError& error) {
        throw ReleaseError(std::string("signing key: ") + error.what());
    }
    std::unique_ptr<BIO, BioDeleter> bio(
        BIO_new_mem_buf(content.bytes.data(), static_cast<int>(content.bytes.size())));
    if (!bio) {
        throw ReleaseError("cannot read key " + inQuotes(path) + ": " + openSslFailure());
    }
    bool passphraseAsked = false;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, &passphraseAsked);
    ERR_clear_error();
    if (key == nullptr) {
        if (passphraseAsked) {
            throw ReleaseError(inQuotes(path) +
                               " is an encrypted key; only unencrypted PEM keys are supported");
        }
        throw ReleaseError(inQuotes(path) + " is not a PEM private key");
    }
    Ed25519PrivateKey loaded(key);
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        const char* typeName = EVP_PKEY_get0_type_name(key);
        throw ReleaseError(inQuotes(path) + " is not an Ed25519 private key (found a key of type " +
                           (typeName != nullptr ? typeName : "unknown") + ")");
    }
    return loaded;
}

void Ed25519PrivateKey::savePem(const std::filesystem::path& path) const {
    // Secure memory: the encoded private key is wiped when the buffer is freed.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_secmem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1) {
        throw ReleaseError("cannot encode the private key: " + openSslFailure());
    }
    char* pemData = nullptr;
    const long pemLength = BIO_get_mem_data(bio.get(), &pemData);
    const std::span pem(reinterpret_cast<const unsigned char*>(pemData),
                        static_cast<std::size_t>(pemLength));

    // Created with mode 0600 from the first moment: the key is never readable
    // by others, not even between creation and a later chmod.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        const int error = errno;
        if (error == EEXIST) {
            throw ReleaseError(inQuotes(path) + " already exists; refusing to overwrite it");
        }
        throw ReleaseError("cannot create " + inQuotes(path) + ": " + systemErrorText(error));
    }
    const auto abandon = [&path](int descriptorToClose, int error) {
        if (descriptorToClose >= 0) {
            ::close(descriptorToClose);
        }
        ::unlink(path.c_str());
        throw ReleaseError("cannot write " + inQuotes(path) + ": " + systemErrorText(error));
    };
    // The umask may have taken bits away; the owner must keep read and write.
    if (::fchmod(descriptor, 0600) != 0 || !writeAll(descriptor, pem) || ::fsync(descriptor) != 0) {
        abandon(descriptor, errno);
    }
    if (::close(descriptor) != 0) {
        abandon(-1, errno);
    }
}

Ed25519PrivateKey::PublicKey Ed25519PrivateKey::publicKey() const {
    PublicKey raw{};
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length) != 1 || length != raw.size()) {
        throw ReleaseError("cannot read the public key: " + openSslFailure());
    }
    return raw;
}

Ed25519PrivateKey::Signature Ed25519PrivateKey::sign(std::span<const unsigned char> message) const {
    std::unique_ptr<EVP_MD_CTX, SignContextDeleter> context(EVP_MD_CTX_new());
    Signature signature{};
    std::size_t length = signature.size();
    // Ed25519 signs the message itself (no separate digest), hence the null
    // digest and the one-shot call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
            1 ||
        length != signature.size()) {
        throw ReleaseError("cannot sign: " + openSslFailure());
    }
    return signature;
}

}  // namespace corvane::release
