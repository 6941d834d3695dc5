#pragma once

// The installed applications offered as default handlers, the kinds of file
// and link they open, and the preference keys and labels of both.

#include <memory>
#include <string>
#include <vector>

#include "areas/installed_apps/installed_apps.hpp"
#include "desktop_policy/default_apps.hpp"

namespace os_actions::tool_intent {
class ToolOpener;
}

namespace settings::areas::default_apps {

// Installed packages with a graphical entry point, each with the kinds its
// manifest declares (entries the policy library does not accept dropped),
// sorted by name, then id, byte-wise. An unreadable registry gives none.
std::vector<desktop_policy::AppCandidate> installed_gui_apps();
// The same, of packages already read.
std::vector<desktop_policy::AppCandidate> candidates_of(std::vector<installed_apps::GuiApp> apps);

// The candidates that open the kind, in candidate order.
std::vector<const desktop_policy::AppCandidate*>
candidates_for_kind(const std::vector<desktop_policy::AppCandidate>& candidates, const desktop_policy::ResourceKind& kind);

// Every kind some candidate opens, each once, in the kinds' own order.
std::vector<desktop_policy::ResourceKind> all_kinds(const std::vector<desktop_policy::AppCandidate>& candidates);

// "default_apps." and the kind's identifier with every ":" as ".".
std::string settings_key(const desktop_policy::ResourceKind& kind);

// "Name — id".
std::string candidate_label(const desktop_policy::AppCandidate& candidate);

// What a person reads for each of these candidates, in their order: the
// name, with the id in brackets only where another of them has the same name.
std::vector<std::string> shown_names(const std::vector<const desktop_policy::AppCandidate*>& candidates);

} // namespace settings::areas::default_apps
