#pragma once

// A certificate authority made for one test run, and the certificates it
// issues: good ones, expired ones, ones for another name, and self-signed
// ones no CA vouches for. P-256 keys, so a whole set takes milliseconds.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace peers {

struct CertificateSpec {
    std::vector<std::string> dns_names;
    std::vector<std::string> ip_addresses;
    // Validity relative to now, in days (negative: in the past).
    int not_before_days = -1;
    int not_after_days = 2;
    // Signed by its own key instead of the CA's.
    bool self_signed = false;
};

struct KeyPair {
    std::filesystem::path certificate; // PEM
    std::filesystem::path key;         // PEM, mode 0600
};

class TestPki {
public:
    // Makes the CA in `dir` ("ca.pem"); panics when OpenSSL refuses.
    explicit TestPki(std::filesystem::path dir);
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const std::filesystem::path& ca_file() const { return ca_file_; }
    // Issues "<name>.pem" and "<name>.key" in the folder.
    vesk::Result<KeyPair> issue(const std::string& name, const CertificateSpec& spec);

private:
    std::filesystem::path dir_;
    std::filesystem::path ca_file_;
    void* ca_key_ = nullptr;  // EVP_PKEY
    void* ca_cert_ = nullptr; // X509
};

} // namespace peers
