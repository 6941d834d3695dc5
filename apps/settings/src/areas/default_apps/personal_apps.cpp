/*
 * Builds the list of applications that can be chosen as defaults and the texts and keys that
 * present them. Installed applications become candidates with a set of the kinds they declare; the
 * other functions filter those candidates by kind, gather the kinds and label the results.
 */
#include "areas/default_apps/personal_apps.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "os_actions/tool_intent.hpp"
#include "areas/installed_apps/installed_apps.hpp"

namespace settings::areas::default_apps {

std::vector<desktop_policy::AppCandidate> installed_gui_apps() { return candidates_of(installed_apps::gui_apps()); }

std::vector<desktop_policy::AppCandidate> candidates_of(std::vector<installed_apps::GuiApp> apps)
{
    std::vector<desktop_policy::AppCandidate> candidates;
    for (auto& app : apps) {
        desktop_policy::AppCandidate candidate;
        // The id and name are moved out of the entry, so only its manifest may be read from here
        // on.
        candidate.id = std::move(app.id);
        candidate.name = std::move(app.name);
        // An entry that yields no kind is skipped without dropping the application, and the set
        // merges repeats.
        for (const auto& ext : app.manifest.file_extensions)
            if (auto kind = desktop_policy::ResourceKind::extension(ext))
                candidate.kinds.insert(std::move(*kind));
        for (const auto& mime : app.manifest.mime_types)
            if (auto kind = desktop_policy::ResourceKind::mime(mime))
                candidate.kinds.insert(std::move(*kind));
        for (const auto& scheme : app.manifest.url_schemes)
            if (auto kind = desktop_policy::ResourceKind::scheme(scheme))
                candidate.kinds.insert(std::move(*kind));
        candidates.push_back(std::move(candidate));
    }
    // Sorting by name and then id gives applications that share a name a fixed order.
    std::ranges::stable_sort(candidates,
                             [](const auto& a, const auto& b) { return std::tie(a.name, a.id) < std::tie(b.name, b.id); });
    return candidates;
}

std::vector<const desktop_policy::AppCandidate*>
candidates_for_kind(const std::vector<desktop_policy::AppCandidate>& candidates, const desktop_policy::ResourceKind& kind)
{
    // The pointers refer into the caller's vector, which must outlive them and not be resized or
    // reordered meanwhile.
    std::vector<const desktop_policy::AppCandidate*> out;
    for (const auto& candidate : candidates)
        if (candidate.handles(kind))
            out.push_back(&candidate);
    return out;
}

std::vector<desktop_policy::ResourceKind> all_kinds(const std::vector<desktop_policy::AppCandidate>& candidates)
{
    // The set removes kinds shared by several applications and returns them in sorted order.
    std::set<desktop_policy::ResourceKind> kinds;
    for (const auto& candidate : candidates)
        kinds.insert(candidate.kinds.begin(), candidate.kinds.end());
    return {kinds.begin(), kinds.end()};
}

std::string settings_key(const desktop_policy::ResourceKind& kind)
{
    std::string id = kind.identifier();
    // Every colon becomes a dot, so an identifier "a:b" gives the key "default_apps.a.b".
    std::ranges::replace(id, ':', '.');
    return "default_apps." + id;
}

std::string candidate_label(const desktop_policy::AppCandidate& candidate)
{
    return candidate.name + " \u2014 " + candidate.id;
}

std::vector<std::string> shown_names(const std::vector<const desktop_policy::AppCandidate*>& candidates)
{
    std::vector<std::string> names;
    for (const auto* candidate : candidates) {
        // The count includes the candidate itself, so 1 means the name is unique. Two entries
        // named "Notes" both get their id in brackets, and a lone one stays "Notes". Names keep
        // the order of the candidates, so an index serves for both lists.
        const auto same = std::ranges::count_if(candidates, [&](const auto* other) { return other->name == candidate->name; });
        names.push_back(same > 1 ? candidate->name + " (" + candidate->id + ")" : candidate->name);
    }
    return names;
}

} // namespace settings::areas::default_apps
