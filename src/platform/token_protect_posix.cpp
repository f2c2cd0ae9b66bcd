#ifndef _WIN32
#include "platform/token_protect.h"

#include "base/paths.h"
#include "platform/late_library.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>


#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace daza {

namespace {

// Stand-in for DPAPI: the secret is sealed with AES-256-GCM under a random key kept
// per user outside the data folder, so a copied session file opens nowhere else and
// deleting the key file signs the user out. Sealed form: nonce + ciphertext + tag.
constexpr size_t KEY_LEN = 32;
constexpr size_t NONCE_LEN = 12;
constexpr size_t TAG_LEN = 16;

std::mutex g_key_mutex;  // first-use creation of the key must not race within the process

// libcrypto is opened when a secret is first sealed or opened, not with the program: the
// window does not need it to appear. The library the program was built against, by its
// versioned name.
#ifdef DAZA_CRYPTO_SONAME
constexpr const char* CRYPTO_SONAME = DAZA_CRYPTO_SONAME;
#else
constexpr const char* CRYPTO_SONAME = "libcrypto.so.3";
#endif

struct Crypto {
    bool loaded = false;
    decltype(&OPENSSL_cleanse) cleanse = nullptr;
    decltype(&RAND_bytes) rand_bytes = nullptr;
    decltype(&EVP_CIPHER_CTX_new) ctx_new = nullptr;
    decltype(&EVP_CIPHER_CTX_free) ctx_free = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) ctx_ctrl = nullptr;
    decltype(&EVP_aes_256_gcm) aes_256_gcm = nullptr;
    decltype(&EVP_EncryptInit_ex) encrypt_init = nullptr;
    decltype(&EVP_EncryptUpdate) encrypt_update = nullptr;
    decltype(&EVP_EncryptFinal_ex) encrypt_final = nullptr;
    decltype(&EVP_DecryptInit_ex) decrypt_init = nullptr;
    decltype(&EVP_DecryptUpdate) decrypt_update = nullptr;
    decltype(&EVP_DecryptFinal_ex) decrypt_final = nullptr;
};

// Loaded once, by the first caller, while any others wait. Without the library nothing
// can be sealed or opened: `loaded` stays false and both directions report failure.
const Crypto& crypto() {
    static const Crypto c = [] {
        Crypto k;
        void* lib = open_late(CRYPTO_SONAME);
        if (!lib) return k;
        k.loaded = take_symbol(lib, "OPENSSL_cleanse", k.cleanse) && take_symbol(lib, "RAND_bytes", k.rand_bytes) &&
                   take_symbol(lib, "EVP_CIPHER_CTX_new", k.ctx_new) && take_symbol(lib, "EVP_CIPHER_CTX_free", k.ctx_free) &&
                   take_symbol(lib, "EVP_CIPHER_CTX_ctrl", k.ctx_ctrl) && take_symbol(lib, "EVP_aes_256_gcm", k.aes_256_gcm) &&
                   take_symbol(lib, "EVP_EncryptInit_ex", k.encrypt_init) &&
                   take_symbol(lib, "EVP_EncryptUpdate", k.encrypt_update) &&
                   take_symbol(lib, "EVP_EncryptFinal_ex", k.encrypt_final) &&
                   take_symbol(lib, "EVP_DecryptInit_ex", k.decrypt_init) &&
                   take_symbol(lib, "EVP_DecryptUpdate", k.decrypt_update) &&
                   take_symbol(lib, "EVP_DecryptFinal_ex", k.decrypt_final);
        return k;
    }();
    return c;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct Key {
    unsigned char bytes[KEY_LEN];
    ~Key() {
        // Without libcrypto no key was ever read into it.
        if (crypto().loaded) crypto().cleanse(bytes, sizeof bytes);
    }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_ctx() {
    return CipherCtx(crypto().ctx_new(), crypto().ctx_free);
}

std::string key_path() {
    return QFile::encodeName(user_state_dir() + QStringLiteral("/token.key")).toStdString();
}

bool read_all(int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// 1: read; 0: no usable key (no file, or one that is empty or of the wrong length, as a
// crash while it was made could once leave); -1: a key file that cannot be read.
int read_key(const std::string& path, Key& key) {
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) return errno == ENOENT ? 0 : -1;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size != static_cast<off_t>(KEY_LEN)) return 0;
    return read_all(f.fd, key.bytes, KEY_LEN) ? 1 : -1;
}

// Makes a key file whole or not at all: the bytes go to a file of this process's own
// name beside it, reach the disk, and only then take the key's name. Over a broken key
// file with `replace`; otherwise only where none exists.
// 1: the file now holds `key`; 0: another writer put its key there first; -1: failed.
int create_key(const std::string& path, Key& key, bool replace) {
    if (crypto().rand_bytes(key.bytes, KEY_LEN) != 1) return -1;
    const std::string part = path + ".new-" + std::to_string(::getpid());
    {
        Fd f;
        f.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (f.fd < 0) return -1;
        if (::fchmod(f.fd, 0600) != 0 || !write_all(f.fd, key.bytes, KEY_LEN) || ::fsync(f.fd) != 0) {
            ::unlink(part.c_str());
            return -1;
        }
    }
    int result = 1;
    if (replace) {
        if (::rename(part.c_str(), path.c_str()) != 0) result = -1;
    } else if (::link(part.c_str(), path.c_str()) != 0) {
        // A hard link never replaces: a key another process made meanwhile stands.
        result = errno == EEXIST ? 0 : -1;
    }
    ::unlink(part.c_str());  // gone already after a rename
    if (result == 1) {
        // The new name reaches the disk too (best effort).
        const size_t slash = path.rfind('/');
        Fd dir;
        dir.fd = ::open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd >= 0) ::fsync(dir.fd);
    }
    return result;
}

// The user's key; created on first use only when sealing (opening never needs a new key).
bool user_key(bool create, Key& key) {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    const std::string path = key_path();
    int r = read_key(path, key);
    if (r != 0) return r == 1;
    if (!create) return false;
    struct stat st {};
    const bool broken = ::lstat(path.c_str(), &st) == 0;
    if (create_key(path, key, broken) < 0) return false;
    // Whoever's key stands in the file is the key: two processes that replaced a broken
    // one at once both seal with the last.
    return read_key(path, key) == 1;
}

}  // namespace

bool protect_for_user(const std::string& plain, std::string& sealed) {
    sealed.clear();
    if (plain.size() > static_cast<size_t>(INT_MAX) - TAG_LEN) return false;
    const Crypto& c = crypto();
    if (!c.loaded) return false;
    Key key;
    if (!user_key(true, key)) return false;
    unsigned char nonce[NONCE_LEN];
    if (c.rand_bytes(nonce, NONCE_LEN) != 1) return false;
    CipherCtx ctx = new_ctx();
    if (!ctx) return false;
    std::string out(NONCE_LEN + plain.size() + TAG_LEN, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy(nonce, nonce + NONCE_LEN, o);
    int len = 0, fin = 0;
    if (c.encrypt_init(ctx.get(), c.aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        c.ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_LEN, nullptr) != 1 ||
        c.encrypt_init(ctx.get(), nullptr, nullptr, key.bytes, nonce) != 1 ||
        c.encrypt_update(ctx.get(), o + NONCE_LEN, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        c.encrypt_final(ctx.get(), o + NONCE_LEN + len, &fin) != 1 ||
        static_cast<size_t>(len + fin) != plain.size() ||
        c.ctx_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_LEN, o + NONCE_LEN + plain.size()) != 1)
        return false;
    sealed = std::move(out);
    return true;
}

bool unprotect_for_user(const std::string& sealed, std::string& plain) {
    plain.clear();
    if (sealed.size() < NONCE_LEN + TAG_LEN || sealed.size() > static_cast<size_t>(INT_MAX)) return false;
    const Crypto& c = crypto();
    if (!c.loaded) return false;
    Key key;
    if (!user_key(false, key)) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(sealed.data());
    const size_t n = sealed.size() - NONCE_LEN - TAG_LEN;
    unsigned char tag[TAG_LEN];
    std::copy(s + NONCE_LEN + n, s + sealed.size(), tag);
    CipherCtx ctx = new_ctx();
    if (!ctx) return false;
    std::string out(n + TAG_LEN, '\0');  // room for the final block call
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, fin = 0;
    if (c.decrypt_init(ctx.get(), c.aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        c.ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_LEN, nullptr) != 1 ||
        c.decrypt_init(ctx.get(), nullptr, nullptr, key.bytes, s) != 1 ||
        c.decrypt_update(ctx.get(), o, &len, s + NONCE_LEN, static_cast<int>(n)) != 1 ||
        c.ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_LEN, tag) != 1 ||
        c.decrypt_final(ctx.get(), o + len, &fin) != 1) {
        c.cleanse(o, out.size());
        return false;
    }
    out.resize(static_cast<size_t>(len + fin));
    plain = std::move(out);
    return true;
}

}  // namespace daza
#endif
