#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_string.hpp"

// Authenticated encryption of the vault's plaintext under its 32-byte key.
// Layout: "VESKVLT1", a 12-byte nonce, the ciphertext, a 16-byte tag; the
// magic is bound in as associated data.
namespace accounts::detail {

inline constexpr std::size_t vault_key_size = 32;

vesk::Result<std::string> seal(const vesk::SecretString& key, std::string_view plaintext);
vesk::Result<vesk::SecretString> unseal(const vesk::SecretString& key, std::string_view sealed);
vesk::Result<vesk::SecretString> random_key();

} // namespace accounts::detail
