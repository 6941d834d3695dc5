/*
 * Reads and writes single keys in the root map of a form document. Reads go through value_at,
 * which turns a failed get into an absent value, and the typed readers then check which
 * alternative is held. Writers read first and skip the write when nothing would change;
 * replace_text relies on seed_text_field for a Text object to splice into.
 */
#include "panes/form_fields.hpp"

#include <variant>

#include "base/panic.hpp"

namespace settings::panes::fields {

namespace {

const collab_doc::ObjId root{};

std::optional<collab_doc::Value> value_at(const collab_doc::Document& form, std::string_view key)
{
    auto value = form.get(root, key);
    if (!value)
        return std::nullopt;
    return *value;
}

} // namespace

std::optional<bool> read_bool(const collab_doc::Document& form, std::string_view key)
{
    auto value = value_at(form, key);
    if (!value)
        return std::nullopt;
    if (const bool* flag = std::get_if<bool>(&*value))
        return *flag;
    return std::nullopt;
}

// An absent key or a value of another type compares unequal to true, so both read as false.
bool read_flag(const collab_doc::Document& form, std::string_view key) { return read_bool(form, key) == true; }

bool take_flag(collab_doc::Document& form, std::string_view key)
{
    if (!read_flag(form, key))
        return false;
    // A refused write leaves the flag set; the request then runs once more
    // at worst, which is better than losing it.
    (void)form.put(root, key, false);
    return true;
}

void put_bool(collab_doc::Document& form, std::string_view key, bool value)
{
    // An absent key is not equal to false, so putting false on a new key does write it.
    if (read_bool(form, key) == value)
        return;
    (void)form.put(root, key, value);
}

std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key)
{
    auto value = value_at(form, key);
    if (!value)
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*value))
        return *text;
    // A reference to a map or list is not text and falls through to none, as does a Text object
    // whose content cannot be read.
    if (const auto* object = std::get_if<collab_doc::ObjectRef>(&*value);
        object != nullptr && object->type == collab_doc::ObjType::Text) {
        auto content = form.text(object->id);
        if (content)
            return *content;
    }
    return std::nullopt;
}

collab_doc::ObjId seed_text_field(collab_doc::Document& form, std::string_view key, std::string_view initial)
{
    auto value = value_at(form, key);
    std::string start(initial);
    if (value) {
        if (const auto* object = std::get_if<collab_doc::ObjectRef>(&*value);
            object != nullptr && object->type == collab_doc::ObjType::Text)
            return object->id;
        // The plain string is copied before put_object takes over its key, so its content carries
        // on in the new object and wins over `initial`.
        if (const auto* text = std::get_if<std::string>(&*value))
            start = *text;
    }
    auto created = form.put_object(root, key, collab_doc::ObjType::Text);
    // Callers get a bare id with no way to report failure, so there is nothing valid to return
    // here.
    if (!created)
        vesk::panic("seed a Text object for an editable field");
    if (!start.empty())
        (void)form.splice_text(*created, 0, 0, start);
    return *created;
}

void replace_text(collab_doc::Document& form, std::string_view key, std::string_view text)
{
    auto id = seed_text_field(form, key);
    auto current = form.text(id);
    if (current && *current == text)
        return;
    auto length = form.length(id);
    (void)form.splice_text(id, 0, length ? *length : 0, text);
}

} // namespace settings::panes::fields
