#include <gtest/gtest.h>

#include "vesk_ui/theme.hpp"

using namespace vesk_ui;

TEST(ThemePalettes, TextAndAccentTextAreReadable)
{
    for (const Theme& theme : {Theme::light(), Theme::dark(), Theme::high_contrast()}) {
        const Colors& c = theme.colors;
        EXPECT_GE(Color::contrast(c.text, c.background), 4.5) << theme.name;
        EXPECT_GE(Color::contrast(c.text, c.surface), 4.5) << theme.name;
        EXPECT_GE(Color::contrast(c.on_accent(4.5), c.accent), 4.5) << theme.name;
    }
    EXPECT_TRUE(Theme::dark().is_dark);
    EXPECT_TRUE(Theme::high_contrast().is_high_contrast);
}

TEST(ThemePalettes, NamedLookup)
{
    EXPECT_EQ(Theme::named("dark")->name, "dark");
    EXPECT_EQ(Theme::named("high-contrast")->name, "high-contrast");
    EXPECT_FALSE(Theme::named("Nord").has_value());
    Theme scaled = Theme::light().with_ui_scale(2.0f).with_text_scale(1.5f);
    EXPECT_EQ(scaled.ui_scale, 2.0f);
    EXPECT_EQ(scaled.text_scale, 1.5f);
}

TEST(ColorContrast, MatchesTheKnownExtremes)
{
    EXPECT_NEAR(Color::contrast(Color{0, 0, 0, 1}, Color{1, 1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(Color::contrast(Color{1, 1, 1, 1}, Color{1, 1, 1, 1}), 1.0, 1e-9);
}
