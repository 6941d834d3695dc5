#include "panes/shared/form_fields.hpp"

#include "form/form.hpp"

#include <algorithm>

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

namespace {

bool continues_scalar(std::string_view text, std::size_t at)
{
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

std::size_t count_scalars(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

void replace_text(collab_doc::Document& form, std::string_view key, std::string_view text)
{
    auto id = seed_text_field(form, key);
    auto current_text = form.text(id);
    if (!current_text || *current_text == text)
        return;
    // Only the part that differs is spliced: a keystroke is a splice of one
    // character, not of the whole text, whatever the field holds.
    std::string_view current = *current_text;
    std::size_t prefix = std::mismatch(current.begin(), current.end(), text.begin(), text.end()).first - current.begin();
    while (prefix > 0 && (continues_scalar(current, prefix) || continues_scalar(text, prefix)))
        --prefix;
    const std::size_t room = std::min(current.size(), text.size()) - prefix;
    std::size_t suffix = std::mismatch(current.rbegin(), current.rbegin() + static_cast<std::ptrdiff_t>(room),
                                       text.rbegin()).first - current.rbegin();
    while (suffix > 0 && (continues_scalar(current, current.size() - suffix)
                          || continues_scalar(text, text.size() - suffix)))
        --suffix;
    const std::string_view removed = current.substr(prefix, current.size() - prefix - suffix);
    const std::string_view inserted = text.substr(prefix, text.size() - prefix - suffix);
    // A refused splice (text that is not UTF-8) leaves the field as it was.
    (void)form.splice_text(id, count_scalars(current.substr(0, prefix)), count_scalars(removed), inserted);
}

} // namespace settings::panes::fields
