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
// or a parser's token buffer would leave copies in freed memory. Members
// another program keeps beside these, in the document or in an entry, are
// kept as their text and written back as they were.
namespace accounts::detail {

using VaultEntries = std::map<std::string, VaultEntry, std::less<>>;

struct VaultDocument {
    VaultEntries entries;
    // The document's other members, as "name":value texts joined by commas.
    vesk::SecretString others;
};

// `others`: the document's members of other programs, as decode_vault kept them.
vesk::SecretString encode_vault(const VaultEntries& entries, const vesk::SecretString& others);

// Unknown members are kept as their text; a text that is not such a
// document is refused without quoting any of it.
vesk::Result<VaultDocument> decode_vault(std::string_view text);

} // namespace accounts::detail
