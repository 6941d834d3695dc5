#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace accounts {

// The kinds of online account the desktop manages, in the order they are
// offered. Each is kept in the store under a fixed type id.
enum class AccountKind : std::uint8_t { Mail, CalDav, WebDav, Nextcloud };

// "email", "caldav", "webdav", "nextcloud".
std::string_view type_id_of(AccountKind kind);

// The kind stored under a type id; none for a type this library does not manage.
std::optional<AccountKind> kind_of_type_id(std::string_view type_id);

} // namespace accounts
