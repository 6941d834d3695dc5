#pragma once

#include <map>
#include <string>
#include <string_view>

#include "accounts/secret_vault.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"

// The vault's plaintext, a JSON document
//   {"entries":{"<account id>":{"secret":"…","parts":{"<name>":"…"}}}}
// written and read here rather than by a general JSON library, so that every
// buffer that ever holds a secret is sized once and wiped: a growing string
// or a parser's token buffer would leave copies in freed memory.
namespace accounts::detail {

using VaultEntries = std::map<std::string, VaultEntry, std::less<>>;

vesk::SecretString encode_vault(const VaultEntries& entries);

// Unknown members are skipped; a text that is not such a document is refused
// without quoting any of it.
vesk::Result<VaultEntries> decode_vault(std::string_view text);

} // namespace accounts::detail
