#pragma once

// The names a person reads for a kind of file or link. A MIME type is named
// by the shared MIME database where one is installed ("audio/flac" is "FLAC
// audio"); without an entry it gets a plain wording made from the type.
// Extensions and schemes keep their own labels (".pdf files", "mailto: links").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_policy/default_apps.hpp"

namespace desktop_policy {

// The "mime" folders of the user's and the system's data directories, the
// user's first: $XDG_DATA_HOME (else ~/.local/share), then each of
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::filesystem::path> mime_database_roots();

// The untranslated description the first database that knows the type (or
// the type it is an alias of) gives; none when no database has it.
std::optional<std::string> mime_description(std::string_view type, const std::vector<std::filesystem::path>& roots);

// "FLAC audio" for audio/flac, "PDF file" for application/pdf: the subtype
// without its "x-" mark, in capitals, and what the media type holds.
std::string plain_mime_wording(std::string_view type);

// The label of a kind for a person: a MIME type's description from `roots`,
// else its plain wording; every other kind's display label.
std::string kind_name(const ResourceKind& kind, const std::vector<std::filesystem::path>& roots);
std::string kind_name(const ResourceKind& kind);

} // namespace desktop_policy
