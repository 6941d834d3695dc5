#pragma once

// Typed reads and writes of a pane's form document: booleans, one-shot flags
// and editable text fields at keys of the root map. Reads never fail: a
// failure of the document counts as an absent value.

#include <optional>
#include <string>
#include <string_view>

#include "collab_doc/document.hpp"

namespace settings::panes::fields {

// The boolean at the key; none when absent or not a boolean.
std::optional<bool> read_bool(const collab_doc::Document& form, std::string_view key);

// True only when the key holds the boolean true.
bool read_flag(const collab_doc::Document& form, std::string_view key);

// When the key holds true: writes false there and answers true. Otherwise
// writes nothing and answers false.
bool take_flag(collab_doc::Document& form, std::string_view key);

// Writes a boolean, replacing what the key held. An equal boolean is left
// alone so that an unchanged control makes no change in the document.
void put_bool(collab_doc::Document& form, std::string_view key, bool value);

// The content of the text object at the key, or the plain string stored
// there; none otherwise.
std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key);

// Makes sure an editable text object exists at the key: an existing one is
// kept as it is, a plain string becomes its content, anything else starts
// it with `initial`. Answers the object's id.
collab_doc::ObjId seed_text_field(collab_doc::Document& form, std::string_view key, std::string_view initial = {});

// Replaces the whole content of the editable field at the key (seeding it
// first), writing nothing when the content is already `text`.
void replace_text(collab_doc::Document& form, std::string_view key, std::string_view text);

} // namespace settings::panes::fields
