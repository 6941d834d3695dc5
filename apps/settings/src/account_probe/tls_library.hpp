#pragma once

#include <openssl/ssl.h>

// libssl, loaded when an account check first opens a secure connection
// instead of at start: the application starts without it, and an account
// check is the only thing that speaks TLS. (libcrypto, which the rest of
// the application uses, stays linked.)
namespace settings::account_probe::detail {

#define VESK_TLS_FUNCTIONS(X)                                                                                         \
    X(TLS_client_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_ctrl) X(SSL_CTX_set_default_verify_paths)           \
    X(SSL_CTX_load_verify_locations) X(SSL_CTX_set_verify) X(SSL_new) X(SSL_free) X(SSL_get0_param) X(SSL_set1_host) \
    X(SSL_ctrl) X(SSL_set_fd) X(SSL_connect) X(SSL_get_error) X(SSL_get_verify_result) X(SSL_read) X(SSL_write)

struct TlsLibrary {
#define VESK_TLS_MEMBER(name) decltype(&::name) name = nullptr;
    VESK_TLS_FUNCTIONS(VESK_TLS_MEMBER)
#undef VESK_TLS_MEMBER
};

// The library, or none when it is not installed (or lacks a function).
// Loaded once; the answer never changes afterwards.
const TlsLibrary* load_tls();

// The loaded library; only called once load_tls() answered one.
const TlsLibrary& tls_library();

} // namespace settings::account_probe::detail
