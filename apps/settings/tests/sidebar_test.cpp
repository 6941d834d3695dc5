/*
 * Checks the sidebar's parts without the application around them: the column built for a query,
 * the section that Enter opens, and one row's layout, drawing, input and accessibility. The rows
 * share a SelectionCell, held by reference, and write the chosen section into it; tests read its
 * value, and its generation to tell whether and how often it was written. Columns are flattened to
 * strings by outline before they are compared. Rows that are drawn or sent events are laid out
 * first by RowFixture, because both depend on the row's rectangle.
 */
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "sidebar.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::sidebar {
namespace {

// The texts and rows of a navigation column, in order: headers and captions
// as their text, rows as "row:" + title (with "*" when active).
std::vector<std::string> outline(vesk_ui::Widget& nav)
{
    std::vector<std::string> out;
    // The walk stops at a row or a text, so nothing inside a row is listed a second time. Other
    // widgets add no line of their own, but their children are visited.
    std::function<void(vesk_ui::Widget&)> walk = [&](vesk_ui::Widget& widget) {
        if (auto* row = dynamic_cast<SidebarRow*>(&widget)) {
            out.push_back("row:" + std::string(row->section().title()) + (row->active() ? "*" : ""));
            return;
        }
        if (auto* text = dynamic_cast<vesk_ui::Text*>(&widget)) {
            out.push_back(text->text);
            return;
        }
        for (vesk_ui::Widget* child : widget.children_mut())
            walk(*child);
    };
    walk(nav);
    return out;
}

// Each group's name upper-cased over its rows, in the registry's order (the
// order itself is SidebarAsStated.GroupsReadInTheDocumentedOrder's),
// the selected section marked.
TEST(BuildNav, GroupsUnderUpperCasedHeadersInSidebarOrder)
{
    SelectionCell cell(PaneId::no_request);
    auto nav = build_nav(settings::sections::displays, "", cell, 1.0f);
    std::vector<std::string> expected;
    for (std::uint8_t group = 0; group < settings::group_count; ++group) {
        std::string header(settings::group_name(group));
        // The unsigned char parameter matters: std::toupper is undefined for negative values,
        // which a plain char can hold. Working byte by byte suits ASCII names only;
        // GroupHeader.UpperCasesBeyondAscii covers the rest.
        std::ranges::transform(header, header.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        expected.push_back(header);
        for (std::uint8_t id : settings::sidebar_order)
            if (PaneId(id).group() == group)
                expected.push_back("row:" + std::string(PaneId(id).title()) +
                                   (PaneId(id) == settings::sections::displays ? "*" : ""));
    }
    EXPECT_EQ(outline(*nav), expected);
    // The expected lines come from the same registry as the column, so a mistake there would show
    // on both sides. The two literals below pin the start independently, and this guard keeps
    // their indexing in range.
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(expected[0], "CONNECTIVITY");
    EXPECT_EQ(expected[1], "row:Network");
}

// An empty expected list stands for the whole grouped sidebar, not for a column without lines.
struct QueryCase {
    const char* query;
    std::vector<std::string> expected;
};

TEST(BuildNav, SearchListsTheClosestMatchesFirstOrSaysNothingMatches)
{
    // Network is the current section throughout, so it is the one row that can carry the star. "
    // WiFi  " and "wi-fi" find the same section, so case, the hyphen and outer spaces do not
    // matter, and the caption for " zzz " quotes the trimmed word.
    const QueryCase cases[] = {
        {"   ", {}},  // grouped: checked by its first line below
        {"  WiFi  ", {"RESULTS", "row:Network*"}},
        {"wi-fi settings", {"RESULTS", "row:Network*", "row:Devices & Sync"}},
        {"network", {"RESULTS", "row:Network*"}},
        {"mail", {"RESULTS", "row:Apps & Files", "row:External Accounts"}},
        {"wallpaper", {"RESULTS", "row:Appearance"}},
        {"lock after", {"RESULTS", "row:Power"}},
        // Appearance has a setting of that name; Displays only says "scale".
        {"ui scale", {"RESULTS", "row:Appearance", "row:Displays"}},
        {"mobile broadband", {"RESULTS", "row:Network*"}},
        {" zzz ", {"RESULTS", "No settings match \u201czzz\u201d"}},
    };
    SelectionCell cell(PaneId::no_request);
    for (const auto& c : cases) {
        // The column is a temporary that is destroyed at the end of this statement. The lines stay
        // valid because outline returns copies of the strings.
        auto lines = outline(*build_nav(settings::sections::network, c.query, cell, 1.0f));
        if (c.expected.empty()) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "CONNECTIVITY") << c.query;
            continue;
        }
        EXPECT_EQ(lines, c.expected) << c.query;
    }
}

TEST(SearchTarget, EnterOpensTheSectionTheWordsNameBeforeOneThatMentionsThem)
{
    using namespace settings::sections;
    struct Case {
        PaneId current;
        const char* query;
        std::optional<PaneId> opened;
    };
    // Being the page shown is not enough to win: from Displays, "ui scale" opens Appearance,
    // although the search lists both. A blank query gives the current page, and nullopt means that
    // there is nothing to open.
    const Case cases[] = {
        // Bluetooth's controls mention devices; the section is named so.
        {bluetooth, "Devices & Sync", devices_sync},
        {bluetooth, "mouse & keyboard", mouse_keyboard},
        {appearance, "Accessibility", accessibility},
        // Both titles hold the word: the page shown stays.
        {keyboard_shortcuts, "keyboard", keyboard_shortcuts},
        {network, "keyboard", mouse_keyboard},
        // Only mentioned: the page shown, when it mentions them.
        {network, "wi-fi settings", network},
        {network, "mail", default_apps},
        {network, "ui scale", appearance},
        {displays, "ui scale", appearance},
        {network, "  ", network},
        {network, "zzz", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_target(c.current, c.query), c.opened) << c.query;
}

TEST(GroupHeader, UpperCasesBeyondAscii)
{
    // The sharp s becomes two letters, so "Straße" with six letters turns into "STRASSE" with
    // seven, which a conversion of one character at a time cannot give.
    auto header = group_header("Geräte & Straße");
    EXPECT_EQ(dynamic_cast<vesk_ui::Text&>(*header).text, "GERÄTE & STRASSE");
    EXPECT_EQ(dynamic_cast<vesk_ui::Text&>(*header).size, 12.0);
}

// A row laid out alone at the top left of a sidebar 264 wide.
struct RowFixture {
    // The cell must be declared before the row: members are initialised in this order, and the
    // row's constructor is handed the cell.
    SelectionCell cell{PaneId::no_request};
    SidebarRow row;

    explicit RowFixture(float scale, PaneId section = settings::sections::sound, bool active = false)
        : row(clamp_scale(scale), cell, section, active)
    {
        vesk_ui::LayoutTree tree;
        vesk_ui::WidgetRegistry registry;
        // The context gets the scale as given while the row gets the clamped one, so a test with
        // an extreme scale shows which of the two sets the row's size.
        vesk_ui::LayoutContext context{scale, nullptr};
        auto node = row.build_layout(tree, context, registry);
        const vesk_ui::NodeId children[] = {node};
        vesk_ui::LayoutStyle column;
        column.direction = vesk_ui::Direction::Column;
        auto parent = tree.new_node(column, children);
        tree.compute(parent, 264.0f, 1000.0f);
        // Only after compute does the node have a size to apply. With the origin at 0,0, the
        // points used in the tests are measured from the row's own top left corner.
        row.apply_layout(tree, node, vesk_ui::Point{0, 0});
    }

    bool send(const vesk_ui::Event& event)
    {
        // Each event gets a fresh context, so the returned flag and last_slot tell about that
        // event alone. The 7 is the number the row's requests carry, and finding it in last_slot
        // shows that the row made one.
        vesk_ui::EventContext context(1.0f, nullptr, 7);
        row.handle_event(event, context);
        last_slot = context.request_slot();
        return context.handled();
    }

    std::optional<std::uint64_t> last_slot;
};

TEST(SidebarRow, HeightAndTitlePositionFollowTheClampedScale)
{
    struct Case {
        float scale;
        double height;
        double title_x;
    };
    // At scale 1 the row is 28 high with its title at 44. Scale 3 is within the limits and gives
    // 84 and 132; 0.25 is raised to 0.5 and gives 14 and 22.
    for (auto [scale, height, title_x] : {Case{1.0f, 28.0, 44.0}, Case{3.0f, 84.0, 132.0}, Case{0.25f, 14.0, 22.0}}) {
        RowFixture f(scale);
        EXPECT_DOUBLE_EQ(f.row.get_rect().height(), height) << scale;
        vesk_ui::Scene scene;
        vesk_ui::TextRenderer text;
        f.row.draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, vesk_ui::Theme::light());
        // Without this flag a row that draws no text would pass, since the checks in the loop
        // would not run.
        bool found = false;
        for (const auto& command : scene.commands())
            if (const auto* run = std::get_if<vesk_ui::draw::Text>(&command)) {
                EXPECT_DOUBLE_EQ(run->origin.x, title_x) << scale;
                EXPECT_EQ(run->text, "Sound");
                found = true;
            }
        EXPECT_TRUE(found) << scale;
    }
}

// The strokes a row draws over its fill, as colours.
std::vector<vesk_ui::Color> strokes(SidebarRow& row, const vesk_ui::Theme& theme)
{
    vesk_ui::Scene scene;
    vesk_ui::TextRenderer text;
    row.draw(scene, vesk_ui::Affine::identity(), std::nullopt, text, theme);
    std::vector<vesk_ui::Color> out;
    for (const auto& command : scene.commands())
        if (const auto* stroke = std::get_if<vesk_ui::draw::StrokeRoundedRect>(&command))
            out.push_back(stroke->color);
    return out;
}

// Focus on a row, the selected one too, draws a ring that stands out from
// what is under it, in every theme.
TEST(SidebarRow, FocusIsVisibleOnTheSelectedRowAndTheOthers)
{
    for (const auto& theme : {vesk_ui::Theme::light(), vesk_ui::Theme::dark(), vesk_ui::Theme::high_contrast()})
        for (bool active : {false, true}) {
            SCOPED_TRACE(theme.name + (active ? " selected" : ""));
            RowFixture f(1.0f, settings::sections::sound, active);
            // With no stroke before the focus is set, the single stroke found afterwards must be
            // the focus ring.
            EXPECT_TRUE(strokes(f.row, theme).empty());
            f.row.set_focus(true);
            const auto rings = strokes(f.row, theme);
            ASSERT_EQ(rings.size(), 1u);
            // The ring lies over a different colour on the selected row, so the contrast is
            // measured against the fill that is really under it.
            const vesk_ui::Color under = active ? theme.colors.active_row : theme.colors.panel;
            EXPECT_GE(vesk_ui::Color::contrast(rings[0], under), 3.0);
        }
}

TEST(SidebarRow, ClickIsPressAndReleaseOverTheRow)
{
    RowFixture f(1.0f);
    // The row covers 264 by 28 from the origin at this scale, so this point is inside it, and the
    // 100,200 of the next test is well below it.
    const vesk_ui::Point inside{100, 20};

    EXPECT_TRUE(f.send(vesk_ui::Event::pointer_move(inside)));
    EXPECT_TRUE(f.send(vesk_ui::Event::pointer_button(inside, vesk_ui::PrimaryButton, true)));
    EXPECT_EQ(f.last_slot, 7u);
    EXPECT_EQ(f.cell.get(), PaneId::no_request);
    EXPECT_TRUE(f.send(vesk_ui::Event::pointer_button(inside, vesk_ui::PrimaryButton, false)));
    // The value 3 is the sound section, the fixture's default. The generation of 1 also rules out
    // a second write of the same value, which get() could not reveal.
    EXPECT_EQ(f.cell.get(), 3);
    EXPECT_EQ(f.cell.generation(), 1u);
}

TEST(SidebarRow, PressedThenLeftSelectsNothing)
{
    RowFixture f(1.0f);
    f.send(vesk_ui::Event::pointer_move({100, 20}));
    f.send(vesk_ui::Event::pointer_button({100, 20}, vesk_ui::PrimaryButton, true));
    f.send(vesk_ui::Event::pointer_move({100, 200}));
    // The release is still handled though the pointer is outside: the row has to see it to drop
    // its pressed state.
    EXPECT_TRUE(f.send(vesk_ui::Event::pointer_button({100, 200}, vesk_ui::PrimaryButton, false)));
    EXPECT_FALSE(f.row.pressed());
    EXPECT_FALSE(f.row.hovered());
    EXPECT_EQ(f.cell.generation(), 0u);
}

TEST(SidebarRow, ActivationKeysSelectOnlyWhenFocusedAndNotRepeated)
{
    RowFixture f(1.0f);
    EXPECT_FALSE(f.send(vesk_ui::Event::key_press(vesk_ui::Key::Enter)));
    f.row.set_focus(true);
    auto repeated = vesk_ui::Event::key_press(vesk_ui::Key::Space);
    repeated.repeat = true;
    // The row is focused by now, so the repeat flag alone makes it refuse Space; the same key
    // without the flag selects below.
    EXPECT_FALSE(f.send(repeated));
    EXPECT_FALSE(f.send(vesk_ui::Event::key_press(vesk_ui::Key::ArrowDown)));
    EXPECT_EQ(f.cell.generation(), 0u);
    EXPECT_TRUE(f.send(vesk_ui::Event::key_press(vesk_ui::Key::Space)));
    EXPECT_EQ(f.cell.get(), 3);
}

TEST(SidebarRow, AccessibleAsTheSectionsOpenAction)
{
    SelectionCell cell(PaneId::no_request);
    // No layout is needed here, because an accessibility action reaches the row without a pointer
    // position.
    SidebarRow row(1.0f, cell, settings::sections::default_apps, true);
    auto node = row.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role, vesk_ui::role::ListItem);
    EXPECT_EQ(node->label, "Apps & Files");
    // The action names the section by its slug, default-apps, which differs from the label "Apps &
    // Files".
    EXPECT_EQ(node->action, "vesk.action:settings.section:default-apps#open");
    EXPECT_TRUE(node->states.selected);
    EXPECT_FALSE(node->states.focused);
    EXPECT_EQ(row.get_state(), "active");
    EXPECT_FALSE(row.perform_action(vesk_ui::AccessibilityAction::set_value("x")));
    // The row is already the active one, and activating it still writes its section into the cell.
    EXPECT_TRUE(row.perform_action(vesk_ui::AccessibilityAction::activate()));
    EXPECT_EQ(cell.get(), settings::sections::default_apps.value());
}

} // namespace
} // namespace settings::sidebar
