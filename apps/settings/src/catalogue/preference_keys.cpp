/*
 * Decides which setting keys exist, what each may hold and which section owns it. The rows of the
 * section table are gathered into one list, and preference_key searches it for an exact key first
 * and then for a family, meaning a fixed prefix and suffix around a variable item. section_of_key
 * and accepts_setting both rest on that search.
 */
#include "catalogue/preference_keys.hpp"

#include "catalogue/preference_action.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "section_row.hpp"

namespace settings::actions {

namespace {

constexpr std::size_t max_app_id_bytes = 160;

// The sections' declarations in one list, read once.
const std::vector<PreferenceKey>& declarations()
{
    // Initialised on the first call, which C++ makes thread-safe, and constant afterwards. The
    // pointers and spans handed out therefore stay valid while the program runs.
    static const std::vector<PreferenceKey> all = [] {
        std::vector<PreferenceKey> out;
        for (std::uint8_t id = 0; id < PaneId::count; ++id)
            for (PreferenceKey declaration : registry::row_of(PaneId(id)).preference_keys) {
                // The loop variable is a copy, so the owner can be filled in from the row's
                // position without touching the table.
                declaration.section = PaneId(id);
                out.push_back(declaration);
            }
        return out;
    }();
    return all;
}

bool plain_identifier(std::string_view text)
{
    // The emptiness test is needed because has_invalid_target_char is false for the empty text.
    return !text.empty() && text.size() <= max_app_id_bytes && !has_invalid_target_char(text);
}

// The form's own bookkeeping keys ("….edit", "….error") are never a setting.
bool form_bookkeeping(std::string_view key) { return key.ends_with(".edit") || key.ends_with(".error"); }

bool item_fits(const PreferenceKey& declaration, std::string_view key, std::string_view item)
{
    switch (declaration.store) {
    // Looser than a plain identifier, so an item such as "text/plain" passes despite its slash.
    case PreferenceStore::DefaultApp: return !item.empty();
    // Compares the whole key, not the item: "shortcuts.lock" is in the table, while
    // "shortcuts.other" is refused.
    case PreferenceStore::Shortcut: return std::ranges::find(shortcut_setting_keys, key) != shortcut_setting_keys.end();
    default: return plain_identifier(item);
    }
}

} // namespace

std::span<const PreferenceKey> preference_keys() { return declarations(); }

std::string_view family_item(const PreferenceKey& declaration, std::string_view key)
{
    // Prefix "a.b" and suffix "b.c" both match the key "a.b.c" by overlapping, yet need 6 bytes
    // where it has 5. Without the size test the unsigned subtraction below would wrap around.
    if (declaration.match == KeyMatch::Exact || key.size() < declaration.key.size() + declaration.suffix.size())
        return {};
    // With prefix "apps." and suffix ".enabled", "apps.mail.enabled" gives 17 - 5 - 8 = 4 bytes
    // from position 5: "mail".
    return key.substr(declaration.key.size(), key.size() - declaration.key.size() - declaration.suffix.size());
}

const PreferenceKey* preference_key(std::string_view key)
{
    // Exact keys of all sections go first, so they win over any family that also fits and are not
    // subject to the bookkeeping test below.
    for (const auto& declaration : declarations())
        if (declaration.match == KeyMatch::Exact && declaration.key == key)
            return &declaration;
    if (form_bookkeeping(key))
        return nullptr;
    for (const auto& declaration : declarations()) {
        if (declaration.match != KeyMatch::Family || !key.starts_with(declaration.key) ||
            !key.ends_with(declaration.suffix))
            continue;
        // An item that does not fit only rules out this family; the search goes on, and the first
        // fitting one in pane id order wins.
        if (item_fits(declaration, key, family_item(declaration, key)))
            return &declaration;
    }
    return nullptr;
}

std::optional<PaneId> section_of_key(std::string_view key)
{
    if (const auto* declaration = preference_key(key))
        return declaration->section;
    return std::nullopt;
}

} // namespace settings::actions
