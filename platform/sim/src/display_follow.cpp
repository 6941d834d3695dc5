/*
 * Lays a display configuration over the outputs held in the state, matching them by connector.
 * Outputs the configuration does not name keep their values, and configured connectors missing
 * from the state add nothing.
 */
#include "display_follow.hpp"

#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"

namespace sim {

namespace hw = settings_store::hardware;

namespace {

Json mode_json(const hw::OutputMode& mode)
{
    return Json{{"width", mode.width}, {"height", mode.height}, {"refresh_mhz", mode.refresh_mhz}};
}

bool offers(const Json& output, const hw::OutputMode& mode)
{
    // Modes are compared as whole JSON objects, so an offered mode matches only if it has the same
    // three keys and values.
    auto wanted = mode_json(mode);
    // The mode in use counts as offered even when the list lacks it.
    if (output.contains("mode") && output["mode"] == wanted)
        return true;
    for (const auto& offered : list_at(output, "modes"))
        if (offered == wanted)
            return true;
    return false;
}

} // namespace

void apply_display_config(Json& state, const hw::DisplayConfig& config)
{
    auto display = state.find("display");
    if (display == state.end() || !display->is_object())
        return;
    for (auto& output : list_at(*display, "outputs")) {
        if (!output.is_object())
            continue;
        const auto* entry = config.find(text(output, "connector"));
        if (entry == nullptr)
            continue;
        // The compositor drives only modes the output offers; another one
        // leaves the output in the mode it had.
        if (entry->mode && offers(output, *entry->mode))
            output["mode"] = mode_json(*entry->mode);
        // These fields are taken over even when the mode above was not.
        output["position"] = Json{{"x", entry->x}, {"y", entry->y}};
        output["scale"] = entry->scale;
        output["enabled"] = entry->enabled;
        output["primary"] = entry->primary;
    }
}

} // namespace sim
