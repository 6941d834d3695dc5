/*
 * Seals the vault's plaintext with AES-256-GCM into one self-contained string, opens such a string
 * again, and makes the random keys both need. seal lays out magic, nonce, ciphertext and tag in a
 * single buffer, and unseal cuts the same pieces out by their fixed sizes. Both pass the magic to
 * the cipher as associated data, so they must agree on it byte for byte. Plaintext leaves unseal
 * only after the tag has been checked.
 */
#include "vault_cipher.hpp"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace accounts::detail {

namespace {

// These three values fix the file format: after a change to one of them, vaults sealed earlier no
// longer open.
constexpr std::string_view magic = "VESKVLT1";
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

} // namespace

vesk::Result<vesk::SecretString> random_key()
{
    unsigned char key[vault_key_size];
    if (RAND_bytes(key, sizeof key) != 1)
        return vesk::fail("could not generate a vault key");
    // The key is copied into the result first, then the stack array is wiped so that no second
    // copy stays behind.
    vesk::SecretString out(std::string_view(reinterpret_cast<const char*>(key), sizeof key));
    OPENSSL_cleanse(key, sizeof key);
    return out;
}

vesk::Result<std::string> seal(const vesk::SecretString& key, std::string_view plaintext)
{
    if (key.size() != vault_key_size)
        return vesk::fail("vault key has the wrong length");
    std::string out(magic);
    // Sized in full before any pointer into it is taken, since a later resize could move the
    // buffer under nonce and cipher. A 10-byte plaintext gives 8 + 12 + 10 + 16 = 46 bytes.
    out.resize(magic.size() + nonce_size + plaintext.size() + tag_size);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + magic.size());
    auto* cipher = nonce + nonce_size;
    // GCM breaks down when a nonce repeats under one key, so each call draws a new one.
    if (RAND_bytes(nonce, nonce_size) != 1)
        return vesk::fail("could not generate a vault nonce");
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: cipher, nonce length, key and nonce, associated data (a null output
    // pointer), text, final, and the tag last, because it exists only after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce_size, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key.expose()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(magic), static_cast<int>(magic.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size, cipher + plaintext.size()) != 1)
        return vesk::fail("could not encipher the credential vault");
    return out;
}

vesk::Result<vesk::SecretString> unseal(const vesk::SecretString& key, std::string_view sealed)
{
    if (key.size() != vault_key_size)
        return vesk::fail("vault key has the wrong length");
    // The length test also keeps the subtractions below from wrapping. The shortest accepted input
    // is 36 bytes, an empty plaintext.
    if (sealed.size() < magic.size() + nonce_size + tag_size || sealed.substr(0, magic.size()) != magic)
        return vesk::fail("vault file is not a credential vault");
    auto nonce = sealed.substr(magic.size(), nonce_size);
    auto cipher = sealed.substr(magic.size() + nonce_size, sealed.size() - magic.size() - nonce_size - tag_size);
    auto tag = sealed.substr(sealed.size() - tag_size);
    std::string plain(cipher.size(), '\0');
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    std::string tag_copy(tag);
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce_size, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key.expose()), bytes(nonce)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(magic), static_cast<int>(magic.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes(cipher),
                                static_cast<int>(cipher.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag_copy.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    // The update call has already written unverified bytes into plain, so they are wiped rather
    // than returned when the final call rejects the tag.
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return vesk::fail("vault file does not open with this user's vault key (damaged, or enciphered with another key)");
    }
    vesk::SecretString out(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return out;
}

} // namespace accounts::detail
