/*
 * Checks keyboard input source ids of the form `layout` or `layout:variant` and tidies the
 * configured list of them. Parsing checks each half for length and allowed characters, and
 * identifier() joins the halves again, so an accepted id comes back unchanged. normalise_sources()
 * sends the list and the active layout through both, and leaves a list without repeats that
 * contains the active layout.
 */
#include "settings_store/hardware/input.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace settings_store::hardware {

namespace {

bool layout_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }
bool variant_char(char c) { return layout_char(c) || (c >= 'A' && c <= 'Z'); }

} // namespace

vesk::Result<KeyboardInputSource> KeyboardInputSource::parse(std::string_view id)
{
    // Only the first colon splits: `us:a:b` gives the variant `a:b`, which variant_char refuses
    // because of the second colon.
    auto colon = id.find(':');
    auto layout = id.substr(0, colon);
    if (layout.empty() || layout.size() > 32 || !std::all_of(layout.begin(), layout.end(), layout_char))
        return vesk::fail(fmt::format("invalid keyboard layout in input source `{}`", id));
    KeyboardInputSource source{std::string(layout), std::nullopt};
    if (colon != std::string_view::npos) {
        auto variant = id.substr(colon + 1);
        if (variant.empty() || variant.size() > 64 || !std::all_of(variant.begin(), variant.end(), variant_char))
            return vesk::fail(fmt::format("invalid layout variant in input source `{}`", id));
        source.variant = std::string(variant);
    }
    return source;
}

std::string KeyboardInputSource::identifier() const { return variant ? layout + ":" + *variant : layout; }

void RichInputConfig::normalise_sources()
{
    std::vector<std::string> sources;
    for (const auto& id : keyboard_layouts) {
        auto parsed = KeyboardInputSource::parse(id);
        if (!parsed)
            continue;
        auto identifier = parsed->identifier();
        if (std::find(sources.begin(), sources.end(), identifier) == sources.end())
            sources.push_back(std::move(identifier));
    }
    auto active = KeyboardInputSource::parse(keyboard_layout);
    if (active) {
        if (std::find(sources.begin(), sources.end(), active->identifier()) == sources.end())
            sources.insert(sources.begin(), active->identifier());
    }
    if (sources.empty())
        sources.push_back("us");
    if (sources.size() > max_input_sources) {
        // The cut drops entries from the end. If the active source was among them it takes the
        // last kept slot: with a limit of 2, `a, b, c` and active `c` become `a, c`.
        sources.resize(max_input_sources);
        if (active && std::find(sources.begin(), sources.end(), active->identifier()) == sources.end())
            sources.back() = active->identifier();
    }
    // An active layout that does not parse gives way to the first source.
    keyboard_layout = active && std::find(sources.begin(), sources.end(), active->identifier()) != sources.end()
                          ? active->identifier()
                          : sources.front();
    keyboard_layouts = std::move(sources);
}

} // namespace settings_store::hardware
