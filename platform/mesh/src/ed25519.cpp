/*
 * Creates, holds and uses Ed25519 keys through OpenSSL. A signing key stores its raw seed and
 * public half, and signing builds a short-lived OpenSSL key from that seed at each call.
 * Generation goes through from_seed, so both ways of making a key derive the public half alike.
 * Verification does not run the separate point check, so a caller that must tell a malformed key
 * from a bad signature calls is_valid_public_key first.
 */
#include "mesh/ed25519.hpp"

#include <memory>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vesk_user_identity {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Pkey private_pkey(std::span<const std::uint8_t, 32> seed)
{
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

} // namespace

vesk::Result<Ed25519SigningKey> Ed25519SigningKey::generate()
{
    std::array<std::uint8_t, 32> seed{};
    // RAND_bytes reports success only as 1; both 0 and -1 are failures, so a plain truth test
    // would accept -1.
    if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1)
        return vesk::fail("the random generator could not make a key");
    auto key = from_seed(seed);
    // The local seed is wiped before the result is returned, whether or not from_seed succeeded.
    // OPENSSL_cleanse is used because a plain fill of a dying buffer may be optimised away.
    OPENSSL_cleanse(seed.data(), seed.size());
    return key;
}

vesk::Result<Ed25519SigningKey> Ed25519SigningKey::from_seed(std::span<const std::uint8_t, 32> seed)
{
    Pkey pkey = private_pkey(seed);
    if (!pkey)
        return vesk::fail("the key bytes are not an Ed25519 key");
    Ed25519SigningKey key;
    // On input length is the room in the buffer, on output the bytes written, hence the second
    // check against 32.
    std::size_t length = key.public_.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), key.public_.data(), &length) != 1 || length != 32)
        return vesk::fail("the public half of the Ed25519 key could not be derived");
    std::copy(seed.begin(), seed.end(), key.seed_.begin());
    return key;
}

// Moving a std::array only copies its bytes, so the source must be wiped or the seed would live on
// in two objects. The source keeps its public half but can no longer sign for it.
Ed25519SigningKey::Ed25519SigningKey(Ed25519SigningKey&& other) noexcept
    : seed_(other.seed_)
    , public_(other.public_)
{
    other.wipe();
}

Ed25519SigningKey& Ed25519SigningKey::operator=(Ed25519SigningKey&& other) noexcept
{
    // Without this test a self-move would wipe the seed before copying it.
    if (this != &other) {
        wipe();
        seed_ = other.seed_;
        public_ = other.public_;
        other.wipe();
    }
    return *this;
}

Ed25519SigningKey::~Ed25519SigningKey() { wipe(); }

void Ed25519SigningKey::wipe() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

vesk::Result<Signature> Ed25519SigningKey::sign(std::span<const std::uint8_t> message) const
{
    Pkey pkey = private_pkey(seed_);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx)
        return vesk::fail("the signing key could not be prepared");
    Signature signature{};
    std::size_t length = signature.size();
    // Ed25519 does its own hashing, so the digest argument is null and the message goes through
    // the one-shot call instead of update and final steps.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1
        || length != signature.size())
        return vesk::fail("signing failed");
    return signature;
}

// False covers a key or context that could not be set up as well as a signature that does not
// match.
bool verify_ed25519(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature)
{
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx)
        return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

bool is_valid_public_key(const PublicKey& key)
{
    // OpenSSL takes any 32 bytes as a raw public key and only fails when the
    // point is used, which would make a malformed key look like a bad
    // signature. The point is decoded here as RFC 8032 (5.1.3) does it: y
    // below p, and (y^2 - 1) / (d y^2 + 1) a square, with x = 0 only for a
    // cleared sign bit.
    struct BnCtxFree {
        void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
    };
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    if (!ctx)
        return false;
    BN_CTX_start(ctx.get());
    BIGNUM* p = BN_CTX_get(ctx.get());
    BIGNUM* y = BN_CTX_get(ctx.get());
    BIGNUM* d = BN_CTX_get(ctx.get());
    BIGNUM* t = BN_CTX_get(ctx.get());
    BIGNUM* u = BN_CTX_get(ctx.get());
    BIGNUM* v = BN_CTX_get(ctx.get());
    BIGNUM* x2 = BN_CTX_get(ctx.get());
    bool valid = false;
    // The steps run in a lambda so that every early return still reaches BN_CTX_end and the error
    // cleanup below.
    [&] {
        // Once one BN_CTX_get fails, the later ones return null too, so testing the last covers
        // all seven.
        if (!x2)
            return;
        BN_set_word(p, 1);
        BN_lshift(p, p, 255);
        BN_sub_word(p, 19);
        // The key holds y in little-endian order, with the sign of x in the top bit of the last
        // byte. That bit must be cleared before y is compared with p.
        std::array<std::uint8_t, 32> y_bytes = key;
        const bool sign = (y_bytes[31] & 0x80) != 0;
        y_bytes[31] &= 0x7f;
        BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), y);
        if (BN_cmp(y, p) >= 0)
            return;
        // d = -121665 / 121666 mod p
        BN_set_word(t, 121666);
        if (!BN_mod_inverse(d, t, p, ctx.get()))
            return;
        BN_set_word(t, 121665);
        BN_mod_mul(d, d, t, p, ctx.get());
        BN_sub(d, p, d);
        BN_mod_sqr(t, y, p, ctx.get());   // y^2
        // From here u = y^2 - 1, v = d y^2 + 1 and x2 = u / v. For y = 1, u is 0 and so is x2, and
        // the key passes only with its sign bit clear.
        BN_copy(u, t);
        BN_mod_sub(u, u, BN_value_one(), p, ctx.get());
        BN_mod_mul(v, d, t, p, ctx.get());
        BN_mod_add(v, v, BN_value_one(), p, ctx.get());
        if (!BN_mod_inverse(v, v, p, ctx.get()))
            return;
        BN_mod_mul(x2, u, v, p, ctx.get());
        if (BN_is_zero(x2)) {
            valid = !sign;
            return;
        }
        // BN_mod_sqrt returns null when x2 has no root. Otherwise it allocates the result, which
        // is freed here; BN_free accepts null.
        BIGNUM* root = BN_mod_sqrt(nullptr, x2, p, ctx.get());
        valid = root != nullptr;
        BN_free(root);
    }();
    BN_CTX_end(ctx.get());
    // A missing root or inverse leaves entries in the thread's OpenSSL error queue, where a later
    // call could mistake them for its own. Entries queued before this call are dropped as well.
    ERR_clear_error();
    return valid;
}

} // namespace vesk_user_identity
