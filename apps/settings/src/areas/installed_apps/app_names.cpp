/*
 * Collects application names under their exact ids and again under lower-cased ids, then answers
 * lookups from the first map before the second. Packages are added ahead of desktop entries, and
 * the first name for an id stays.
 */
#include "areas/installed_apps/app_names.hpp"

namespace settings::areas::installed_apps {

namespace {

std::string folded(std::string_view id)
{
    std::string out(id);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

AppNames::AppNames(const std::vector<GuiApp>& packages, const std::vector<desktop_entry::Entry>& entries)
{
    for (const auto& package : packages)
        add(package.id, package.name);
    for (const auto& entry : entries) {
        if (entry.app_id)
            add(*entry.app_id, entry.name);
        // An entry may be recorded under either id, so both lead to its name.
        add(entry.primary_id, entry.name);
    }
}

AppNames AppNames::read() { return AppNames(gui_apps(), desktop_entry::cache::cached_scan()); }

void AppNames::add(const std::string& id, const std::string& name)
{
    if (id.empty() || name.empty() || !names_.emplace(id, name).second)
        return;
    // With "x.Mail" named Mail and "x.mail" named Post, the folded slot is emptied and stays so:
    // "X.MAIL" finds nothing, while both exact ids still answer. Equal names do no harm.
    auto [at, fresh] = folded_.emplace(folded(id), name);
    // Two ids that differ in case alone and name different applications: a
    // record's id in another case could mean either.
    if (!fresh && at->second != name)
        at->second.reset();
}

std::optional<std::string> AppNames::name_of(std::string_view id) const
{
    if (auto found = names_.find(id); found != names_.end())
        return found->second;
    if (auto found = folded_.find(folded(id)); found != folded_.end())
        return found->second;
    return std::nullopt;
}

} // namespace settings::areas::installed_apps
