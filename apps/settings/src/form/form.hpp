#pragma once

// Typed reads and writes of a pane's form document: the collaborative
// document whose root map holds one entry per control, keyed by setting name
// ("display.brightness", "bluetooth.enabled"). Reads never fail: a failure of
// the document counts as an absent value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collab_doc/document.hpp"

namespace settings::form {

// The boolean scalar at the key; none for anything else.
std::optional<bool> read_bool(const collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key);

// True only when the key holds the boolean true.
bool read_flag(const collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key);

// Takes a button's one-shot flag: when the key holds true, writes false there
// and answers true; otherwise writes nothing and answers false.
bool take_flag(collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key);

// The string scalar at the key; none for anything else (a text object too).
std::optional<std::string> read_string(const collab_doc::Document& doc, const collab_doc::ObjId& obj,
                                       std::string_view key);

// The content of the text object at the key, or the string scalar there.
std::optional<std::string> read_text(const collab_doc::Document& doc, const collab_doc::ObjId& obj,
                                     std::string_view key);

// The key of a control's pending input: the key followed by ".edit".
std::string edit_key(std::string_view key);

// The text object an editable field edits, created from the string at the
// key when the key holds no text object yet (empty for anything else). A
// text object already there is kept with whatever was typed into it.
collab_doc::ObjId seed_text_field(collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key);

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t unix_now();

// Committed and pending values of a control whose changes go through the
// preference action: the committed value under the plain key, the user's
// input under the ".edit" key.
template <typename T>
struct Reconciled {
    enum class Kind {
        // Nothing changed.
        Unchanged,
        // The committed value differs from the live one: a change arrived from
        // outside. It has been written at the ".edit" key; apply `value`.
        Committed,
        // The user changed the control: request `value` through the
        // preference action under the plain key.
        Pending,
    };
    Kind kind = Kind::Unchanged;
    T value{};
};

Reconciled<bool> reconcile_bool(collab_doc::Document& doc, std::string_view key, bool live);
Reconciled<std::string> reconcile_text(collab_doc::Document& doc, std::string_view key, std::string_view live);

} // namespace settings::form
