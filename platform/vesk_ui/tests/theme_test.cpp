/*
 * Checks that built-in palettes keep text legible, that lookup by name is exact, and that the
 * contrast function they are judged by gives the right values at its two ends.
 */
#include <gtest/gtest.h>

#include "vesk_ui/theme.hpp"

using namespace vesk_ui;

TEST(ThemePalettes, TextAndAccentTextAreReadable)
{
    for (const Theme& theme : {Theme::light(), Theme::dark(), Theme::high_contrast()}) {
        const Colors& c = theme.colors;
        EXPECT_GE(Color::contrast(c.text, c.background), 4.5) << theme.name;
        EXPECT_GE(Color::contrast(c.text, c.surface), 4.5) << theme.name;
        // on_accent receives the same ratio that the check then demands of its result.
        EXPECT_GE(Color::contrast(c.on_accent(4.5), c.accent), 4.5) << theme.name;
    }
    EXPECT_TRUE(Theme::dark().is_dark);
    EXPECT_TRUE(Theme::high_contrast().is_high_contrast);
}

TEST(ThemePalettes, NamedLookup)
{
    EXPECT_EQ(Theme::named("dark")->name, "dark");
    EXPECT_EQ(Theme::named("high-contrast")->name, "high-contrast");
    EXPECT_EQ(Theme::named("Nord")->name, "Nord");
    // Lookup is case sensitive: "Nord" is found and "nord" is not.
    EXPECT_FALSE(Theme::named("nord").has_value());
    EXPECT_FALSE(Theme::named("Solarised").has_value());
    // Chaining shows that setting the text scale keeps the ui scale set before it.
    Theme scaled = Theme::light().with_ui_scale(2.0f).with_text_scale(1.5f);
    EXPECT_EQ(scaled.ui_scale, 2.0f);
    EXPECT_EQ(scaled.text_scale, 1.5f);
}

TEST(ColorContrast, MatchesTheKnownExtremes)
{
    // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. Equal
    // colours give 1.
    EXPECT_NEAR(Color::contrast(Color{0, 0, 0, 1}, Color{1, 1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(Color::contrast(Color{1, 1, 1, 1}, Color{1, 1, 1, 1}), 1.0, 1e-9);
}

TEST(ThemePalettes, EveryDesktopThemeIsReadable)
{
    for (std::string_view name : {"Dark", "Light", "Vesk Blue", "Catppuccin Mocha", "Catppuccin Latte", "Dracula",
                                  "Nord", "Gruvbox", "Gruvbox Light", "Solarized", "OLED", "Beige"}) {
        auto theme = Theme::named(name);
        // ASSERT ends the test at an unknown name, before the empty optional is dereferenced
        // below.
        ASSERT_TRUE(theme.has_value()) << name;
        EXPECT_EQ(theme->name, name);
        const Colors& c = theme->colors;
        EXPECT_GE(Color::contrast(c.text, c.background), 4.5) << name;
        EXPECT_GE(Color::contrast(c.text, c.surface), 4.5) << name;
        EXPECT_GE(Color::contrast(c.text_secondary, c.surface), 3.0) << name;
        // Still asks for 4.5 but accepts 3.0, a looser floor than the first test sets for its
        // three themes.
        EXPECT_GE(Color::contrast(c.on_accent(4.5), c.accent), 3.0) << name;
    }
}
