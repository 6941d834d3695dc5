#include "panes/shared/form_fields.hpp"

#include "form/form.hpp"

namespace settings::panes::fields {

namespace {
const collab_doc::ObjId root{};
}

std::optional<bool> read_bool(const collab_doc::Document& form, std::string_view key)
{
    return form::read_bool(form, root, key);
}

bool read_flag(const collab_doc::Document& form, std::string_view key) { return form::read_flag(form, root, key); }

bool take_flag(collab_doc::Document& form, std::string_view key) { return form::take_flag(form, root, key); }

std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key)
{
    return form::read_text(form, root, key);
}

collab_doc::ObjId seed_text_field(collab_doc::Document& form, std::string_view key)
{
    return form::seed_text_field(form, root, key);
}

void put_bool(collab_doc::Document& form, std::string_view key, bool value)
{
    if (read_bool(form, key) == value)
        return;
    // A refused write leaves the old value, which the next synchronisation
    // compares again.
    (void)form.put(root, key, value);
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
