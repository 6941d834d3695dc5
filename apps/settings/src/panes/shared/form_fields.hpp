#pragma once

// The form-document calls of the device panes, on the root map: the shared
// typed reads, plus the two writes a pane makes itself (a boolean, and the
// whole text of an editable field).

#include <optional>
#include <string>
#include <string_view>

#include "collab_doc/document.hpp"

namespace settings::panes::fields {

std::optional<bool> read_bool(const collab_doc::Document& form, std::string_view key);
bool read_flag(const collab_doc::Document& form, std::string_view key);
bool take_flag(collab_doc::Document& form, std::string_view key);
std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key);
collab_doc::ObjId seed_text_field(collab_doc::Document& form, std::string_view key);

// Writes a boolean, replacing what the key held. An equal boolean is left
// alone, so an unchanged control makes no change in the document.
void put_bool(collab_doc::Document& form, std::string_view key, bool value);

// Replaces the whole content of the editable field at the key (seeding it
// first), writing nothing when the content is already `text`.
void replace_text(collab_doc::Document& form, std::string_view key, std::string_view text);

} // namespace settings::panes::fields
