/*
 * Builds a throwaway certificate authority with OpenSSL and issues server key pairs from it as PEM
 * files. The constructor makes the CA's key and self-signed certificate and writes only the
 * certificate to disk; the key stays in memory for later calls to issue(). Both paths build a
 * certificate in the same order: fields and public key first, then extensions, then the signature,
 * which covers everything set before it. Failure while making the CA panics, while issue() returns
 * an error the test can report.
 */
#include "peers/test_pki.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "base/panic.hpp"

namespace peers {

namespace {

EVP_PKEY* new_key() { return EVP_EC_gen("P-256"); }

// Turns OpenSSL's configuration-style text, such as "critical,CA:TRUE", into an extension of the
// certificate. The context supplies the certificates that some values are computed from: "hash"
// for the subject key identifier reads the subject's public key, so that key must be set
// beforehand.
bool add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stored a copy, so this one is freed whether or not adding it worked.
    X509_EXTENSION_free(extension);
    return added;
}

long next_serial()
{
    // The increment comes first, so the first serial is 1001; being static, the counter is shared
    // by each TestPki in the process, and atomic so that threads never draw the same number.
    static std::atomic<long> serial{1000};
    return ++serial;
}

X509* make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                       int not_before_days, int not_after_days)
{
    X509* cert = X509_new();
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), next_serial());
    // Days become seconds from now: -1 gives -86400, a certificate valid since yesterday, and a
    // negative not_after_days gives one that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(not_before_days) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(not_after_days) * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    // Without an issuer the certificate names itself, as a self-signed one must.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    (void)issuer_key;
    return cert;
}

// Writes the certificate if one is given, otherwise the private key, unencrypted so that a server
// can load it without a passphrase.
bool write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = cert ? PEM_write_X509(file, cert) == 1
                              : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    if (!cert)
        ::chmod(path.c_str(), 0600);
    return written;
}

} // namespace

TestPki::TestPki(std::filesystem::path dir) : dir_(std::move(dir)), ca_file_(dir_ / "ca.pem")
{
    EVP_PKEY* key = new_key();
    if (!key)
        vesk::panic("test CA key could not be made");
    X509* cert = make_certificate(key, "Vesk Test CA", nullptr, key, -1, 3);
    const bool made = add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") &&
                      add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                      add_extension(cert, cert, NID_subject_key_identifier, "hash") &&
                      X509_sign(cert, key, EVP_sha256()) > 0 && write_pem(ca_file_, cert, nullptr);
    if (!made)
        vesk::panic("test CA could not be made");
    ca_key_ = key;
    ca_cert_ = cert;
}

TestPki::~TestPki()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(ca_key_));
    X509_free(static_cast<X509*>(ca_cert_));
}

vesk::Result<KeyPair> TestPki::issue(const std::string& name, const CertificateSpec& spec)
{
    EVP_PKEY* key = new_key();
    if (!key)
        return vesk::fail("key could not be made");
    auto* ca_cert = static_cast<X509*>(ca_cert_);
    auto* ca_key = static_cast<EVP_PKEY*>(ca_key_);
    X509* issuer = spec.self_signed ? nullptr : ca_cert;
    EVP_PKEY* signer = spec.self_signed ? key : ca_key;
    // The first DNS name wins, then the first IP address, then the file name.
    const std::string common_name = !spec.dns_names.empty()      ? spec.dns_names.front()
                                    : !spec.ip_addresses.empty() ? spec.ip_addresses.front()
                                                                 : name;
    X509* cert = make_certificate(key, common_name, issuer, signer, spec.not_before_days, spec.not_after_days);
    std::string alt_names;
    for (const auto& dns : spec.dns_names)
        alt_names += (alt_names.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto& ip : spec.ip_addresses)
        alt_names += (alt_names.empty() ? "" : ",") + std::string("IP:") + ip;
    X509* ext_issuer = issuer ? issuer : cert;
    bool made = add_extension(cert, ext_issuer, NID_basic_constraints, "CA:FALSE") &&
                add_extension(cert, ext_issuer, NID_key_usage, "digitalSignature,keyEncipherment") &&
                add_extension(cert, ext_issuer, NID_ext_key_usage, "serverAuth") &&
                (alt_names.empty() || add_extension(cert, ext_issuer, NID_subject_alt_name, alt_names)) &&
                X509_sign(cert, signer, EVP_sha256()) > 0;
    KeyPair pair{dir_ / (name + ".pem"), dir_ / (name + ".key")};
    // Nothing is written unless the extensions and signature succeeded.
    made = made && write_pem(pair.certificate, cert, nullptr) && write_pem(pair.key, nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!made)
        return vesk::fail("certificate " + name + " could not be made");
    return pair;
}

} // namespace peers
