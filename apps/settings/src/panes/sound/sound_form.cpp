/*
 * Reads typed values from the form document and writes them back while noting the keys touched.
 * Reads give an empty result for a missing key, a failed lookup or a value of another type, so
 * callers handle one case. Writes go through the same reads to find out whether the document needs
 * a change at all.
 */
#include "panes/sound/sound_form.hpp"

#include <variant>

namespace settings::panes::sound {

namespace {

const collab_doc::ObjId root{};

std::optional<collab_doc::Value> value_at(const collab_doc::Document& form, std::string_view key)
{
    // The outer layer is empty when the lookup fails, the inner one when the key has no value.
    auto value = form.get(root, key);
    if (!value || !*value)
        return std::nullopt;
    return **value;
}

} // namespace

std::optional<double> read_number(const collab_doc::Document& form, std::string_view key)
{
    auto value = value_at(form, key);
    if (!value)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(&*value))
        return *real;
    // A whole number counts as a level too: a stored 1 reads as 1.0.
    if (const auto* whole = std::get_if<std::int64_t>(&*value))
        return static_cast<double>(*whole);
    return std::nullopt;
}

std::optional<bool> read_flag(const collab_doc::Document& form, std::string_view key)
{
    auto value = value_at(form, key);
    if (!value)
        return std::nullopt;
    if (const auto* on = std::get_if<bool>(&*value))
        return *on;
    return std::nullopt;
}

std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key)
{
    auto value = value_at(form, key);
    if (!value)
        return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value))
        return std::move(*text);
    return std::nullopt;
}

void FormWrites::put_number(std::string_view key, double value)
{
    // Noted before the comparison: a slider moved to 0.8 over a form still holding 0.5 must return
    // to 0.5 although nothing is written.
    written_.emplace(key);
    if (number(key) == value)
        return;
    (void)form_.put(root, key, value);
}

void FormWrites::put_flag(std::string_view key, bool value)
{
    written_.emplace(key);
    if (flag(key) == value)
        return;
    (void)form_.put(root, key, value);
}

void FormWrites::put_text(std::string_view key, std::string_view value)
{
    written_.emplace(key);
    if (text(key) == value)
        return;
    (void)form_.put(root, key, std::string(value));
}

void FormWrites::remove(std::string_view key)
{
    written_.emplace(key);
    // A key that is already absent, or cannot be looked up, adds no deletion to the document.
    if (!form_.get(root, key).value_or(std::nullopt))
        return;
    (void)form_.delete_key(root, key);
}

} // namespace settings::panes::sound
