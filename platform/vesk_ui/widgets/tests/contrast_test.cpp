// Every boundary and state mark of the stock controls stands out 3:1 from
// what lies behind it, in every theme the window can take.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/control_colors.hpp"

namespace vesk_ui {
namespace {

TEST(ControlContrast, EveryBoundaryAndStateReachesThreeToOne)
{
    const char* names[] = {"light",        "dark",    "high-contrast", "Vesk Blue", "Catppuccin Mocha",
                           "Catppuccin Latte", "Dracula", "Nord",          "Gruvbox",   "Gruvbox Light",
                           "Solarized",    "OLED",    "Beige"};
    for (const char* name : names) {
        auto theme = Theme::named(name);
        ASSERT_TRUE(theme) << name;
        const auto pairs = control_colors::contrast_pairs(*theme);
        ASSERT_FALSE(pairs.empty());
        for (const auto& pair : pairs)
            EXPECT_GE(Color::contrast(pair.mark, pair.behind), 3.0)
                << name << ": " << pair.what << " is "
                << fmt::format("{:.2f}", Color::contrast(pair.mark, pair.behind)) << ":1";
    }
}

TEST(ControlContrast, TheCheckFailsUnderThreeToOne)
{
    // The light theme's old switch track, its hairline colour on white, is
    // the kind of mark the check exists to refuse.
    Theme faint = Theme::light();
    faint.colors.control_border = faint.colors.border;
    bool refused = false;
    for (const auto& pair : control_colors::contrast_pairs(faint))
        if (pair.what == "switch off track on a card")
            refused = Color::contrast(pair.mark, pair.behind) < 3.0;
    EXPECT_TRUE(refused);
}

} // namespace
} // namespace vesk_ui
