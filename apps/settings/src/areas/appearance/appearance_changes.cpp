/*
 * Decides which stored appearance members a requested setting changes, or refuses the request with
 * a sentence that names the choices. Switches and choices are told apart by key, and both scales
 * go through scale_change, which checks the text against the offered steps before comparing it
 * with the stored one. Nothing is written here: callers get a set of changes, which may be empty.
 */
#include "areas/appearance/appearance_changes.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "areas/appearance/appearance_options.hpp"

namespace settings::areas::appearance {

namespace {

using A = prefs::AppearancePrefs;

// "Small, Default, Large or Larger"
template <std::size_t N>
std::string offered(const std::array<ScaleOption, N>& options)
{
    std::string out;
    // With four labels, the second and third are preceded by a comma and the last by "or"; a
    // single label stands alone.
    for (std::size_t i = 0; i < N; ++i)
        out += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(options[i].label);
    return out;
}

vesk::Error refused(std::string_view what, std::string_view text, std::string_view choose)
{
    return vesk::Error{fmt::format("the {} “{}” is not offered; choose {}", what, text, choose)};
}

// A step of a scale: the label of the stored step changes nothing.
template <std::size_t N>
vesk::Result<AppearanceChanges> scale_change(double A::*member, std::string_view what,
                                             const std::array<ScaleOption, N>& options, std::string_view text,
                                             const A& stored, std::string_view (*stored_label)(double))
{
    auto factor = std::ranges::find(options, text, &ScaleOption::label);
    if (factor == options.end())
        return std::unexpected(refused(what, text, offered(options)));
    // The stored factor is compared by its nearest label. A text size of 1.1 lies nearest to 1.15,
    // so choosing "Large" sets nothing and 1.1 stays, while "Default" sets 1.0.
    if (text == stored_label(stored.*member))
        return AppearanceChanges{};
    return AppearanceChanges{}.set(member, factor->factor);
}

} // namespace

vesk::Result<AppearanceChanges> bool_change(std::string_view key, bool on)
{
    if (key == "appearance.high_contrast")
        return AppearanceChanges{}.set(&A::high_contrast, on);
    if (key == "appearance.reduce_motion")
        return AppearanceChanges{}.set(&A::reduce_motion, on);
    return std::unexpected(vesk::Error{fmt::format("{} is not an appearance switch", key)});
}

vesk::Result<AppearanceChanges> text_size_change(std::string_view text, const A& stored)
{
    return scale_change(&A::text_scale, "text size", text_size_options, text, stored, text_size_label);
}

vesk::Result<AppearanceChanges> text_change(std::string_view key, std::string_view text, const A& stored)
{
    if (key == "appearance.theme") {
        // Only the listed names pass, so a "custom:" name is refused here although resolve_theme
        // accepts it. Unlike the scales, a theme is set even when it equals the stored one.
        if (!is_offered_theme(text)) {
            std::string names;
            for (auto name : theme_names)
                names += (names.empty() ? "" : ", ") + std::string(name);
            return std::unexpected(refused("theme", text, "one of " + names));
        }
        return AppearanceChanges{}.set(&A::theme, std::string(text));
    }
    if (key == "appearance.text_size")
        return text_size_change(text, stored);
    if (key == "appearance.ui_scale")
        return scale_change(&A::ui_scale, "interface scale", ui_scale_options, text, stored, ui_scale_label);
    return std::unexpected(vesk::Error{fmt::format("{} is not an appearance choice", key)});
}

} // namespace settings::areas::appearance
