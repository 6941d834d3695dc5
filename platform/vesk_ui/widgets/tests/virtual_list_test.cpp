#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vesk_ui/testing/child_walk.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/widgets.hpp"

// A list of many rows in a page that scrolls: only the rows near the view
// exist, yet the wheel reaches the last one, Tab walks the rows, and a row
// far down is pressed as itself.
namespace vesk_ui::virtual_list_test {
namespace {

using testing::Harness;
using testing::HarnessOptions;

constexpr std::size_t Many = 20000;
// A button's height: the list measures its rows and keeps to it.
constexpr float RowHeight = 32.0f;

std::string row_id(std::size_t index) { return fmt::format("row{}", index); }

struct Presses {
    std::vector<std::size_t> rows;
};

// A button "Before", the list of `count` rows (each a button; row `tall`
// also holds a second button under it), and a button "After", in a page
// that scrolls.
struct Page {
    std::size_t count = Many;
    std::optional<std::size_t> tall;
    LocalState<double> place{0.0};

    WidgetBox build()
    {
        Column page;
        page.stretch_children = true;
        page.gap = 8.0f;
        page.push(boxed(Button("before", "Before")));
        const std::optional<std::size_t> taller = tall;
        page.push(boxed(VirtualList("list", count, RowHeight,
                                    [taller](std::size_t index) -> WidgetBox {
                                        auto button = boxed(Button(row_id(index), fmt::format("Network {}", index),
                                                                   row_id(index)));
                                        if (index != taller)
                                            return button;
                                        Column both;
                                        both.stretch_children = true;
                                        both.push(std::move(button));
                                        both.push(boxed(Button("details", "Details")));
                                        return boxed(std::move(both));
                                    })
                            .with_max_height(200.0f)
                            .with_separators()
                            .with_accessible_name("Networks")
                            .from_state(place)));
        page.push(boxed(Button("after", "After")));
        return boxed(Scrollable::with_child(boxed(std::move(page))));
    }
};

HarnessOptions window()
{
    HarnessOptions options;
    options.viewport = Viewport{480.0, 250.0, 1.0f, 1.0f};
    return options;
}

class VirtualListTest : public ::testing::Test {
protected:
    Page page;
    std::unique_ptr<Harness> h;

    void open()
    {
        h = std::make_unique<Harness>([this] { return page.build(); }, window());
        h->run_until_settled();
    }

    VirtualList& list() { return dynamic_cast<VirtualList&>(*h->find_by_id("list")); }

    Button* button(std::size_t index) { return dynamic_cast<Button*>(h->find_by_id(row_id(index))); }

    // The row is built, laid out, and wholly inside the list's box.
    bool shown(std::size_t index)
    {
        Button* row = button(index);
        if (row == nullptr)
            return false;
        const Rect r = row->get_rect();
        const Rect box = list().get_rect();
        return r.has_area() && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
    }

    void wheel(double lines)
    {
        h->send(Event::wheel(list().get_rect().center(), 0.0, lines));
        h->run_until_settled();
    }

    std::string focused_id()
    {
        Widget* focused = h->runtime().focused();
        return focused != nullptr ? focused->widget_id().value_or("") : "";
    }

    // Accessible labels anywhere in the tree.
    static void labels(const AccessibilityTreeNode& node, std::vector<std::string>& out)
    {
        out.push_back(node.node.label);
        for (const auto& child : node.children)
            labels(child, out);
    }
};

TEST_F(VirtualListTest, TheWheelReachesTheLastRowWithOnlyTheRowsNearTheViewBuilt)
{
    open();
    EXPECT_EQ(list().get_rect().height(), 200.0);
    EXPECT_NEAR(list().max_offset(), Many * RowHeight - 200.0, 0.5);
    EXPECT_TRUE(shown(0));
    EXPECT_LT(list().built_count(), 30u);
    // Scrolling back from the top does nothing; down moves the rows up.
    wheel(-3.0);
    EXPECT_EQ(list().offset(), 0.0);
    const double top = button(2)->get_rect().top;
    wheel(1.0);
    const double notch = wheel_notch(200.0);
    EXPECT_EQ(list().offset(), notch);
    EXPECT_EQ(button(2)->get_rect().top, top - notch);

    // The wheel turned far enough shows the last row, and no more.
    for (int turn = 0; turn < 100 && list().offset() < list().max_offset(); ++turn)
        wheel(500.0);
    EXPECT_EQ(list().offset(), list().max_offset());
    EXPECT_TRUE(shown(Many - 1));
    EXPECT_EQ(button(0), nullptr);
    EXPECT_LT(list().built_count(), 30u);
    std::vector<std::string> seen;
    labels(h->accessibility_tree(), seen);
    EXPECT_NE(std::ranges::find(seen, fmt::format("Network {}", Many - 1)), seen.end());
    EXPECT_EQ(std::ranges::find(seen, "Network 0"), seen.end());
    // The last row's place in the page is exact, however far down it is.
    EXPECT_EQ(button(Many - 1)->get_rect().bottom, list().get_rect().bottom);

    // At the end of the list the wheel scrolls the page on.
    const double page_before = dynamic_cast<Scrollable&>(*h->find_by_type("Scrollable").front()).offset();
    wheel(3.0);
    EXPECT_GT(dynamic_cast<Scrollable&>(*h->find_by_type("Scrollable").front()).offset(), page_before);
}

TEST_F(VirtualListTest, TabWalksTheRowsIntoViewAndOutToTheNextControl)
{
    page.count = 30;
    open();
    h->runtime().focus(h->find_by_id("before"));
    for (std::size_t i = 0; i < 30; ++i) {
        h->press_key(Key::Tab);
        h->run_until_settled();
        ASSERT_EQ(focused_id(), row_id(i));
        EXPECT_TRUE(shown(i)) << i;
    }
    h->press_key(Key::Tab);
    EXPECT_EQ(focused_id(), "after");
    // Back again with Shift+Tab, onto the last row.
    h->press_key(Key::Tab, Modifiers{.shift = true});
    h->run_until_settled();
    EXPECT_EQ(focused_id(), row_id(29));
    EXPECT_TRUE(shown(29));
}

TEST_F(VirtualListTest, ARowFarDownIsPressedAsItselfByClickAndByKey)
{
    open();
    const std::size_t wanted = 15000;
    list().scroll_to(wanted * RowHeight);
    h->run_until_settled();
    ASSERT_TRUE(shown(wanted));
    ASSERT_TRUE(h->click_id(row_id(wanted)));
    EXPECT_TRUE(button(wanted)->take_pressed());
    EXPECT_FALSE(button(wanted + 1)->take_pressed());
    EXPECT_EQ(focused_id(), row_id(wanted));

    // The focused row lives on while the list scrolls away from it: Enter
    // still presses it, and Tab goes on to the row after it.
    wheel(-2000.0);
    ASSERT_FALSE(shown(wanted));
    ASSERT_NE(button(wanted), nullptr);
    h->press_key(Key::Enter);
    EXPECT_TRUE(button(wanted)->take_pressed());
    h->press_key(Key::Tab);
    h->run_until_settled();
    EXPECT_EQ(focused_id(), row_id(wanted + 1));
    EXPECT_TRUE(shown(wanted + 1));
    // The row that had the focus, out of view again, is gone.
    EXPECT_LT(list().built_count(), 30u);
}

TEST_F(VirtualListTest, TheWalkOverTheRowsMeetsTheHeldRowWhereTheListListsIt)
{
    open();
    EXPECT_EQ(testing::child_walk_mismatch(list()), std::nullopt);
    const std::size_t wanted = 15000;
    list().scroll_to(wanted * RowHeight);
    h->run_until_settled();
    ASSERT_TRUE(h->click_id(row_id(wanted)));

    // The focused row held after the window, then before it.
    wheel(-2000.0);
    ASSERT_NE(button(wanted), nullptr);
    ASSERT_LT(list().first_built() + list().built_count(), wanted);
    EXPECT_EQ(testing::child_walk_mismatch(list()), std::nullopt);
    list().scroll_to((wanted + 2000) * RowHeight);
    h->run_until_settled();
    ASSERT_NE(button(wanted), nullptr);
    ASSERT_GT(list().first_built(), wanted + 1);
    EXPECT_EQ(testing::child_walk_mismatch(list()), std::nullopt);
}

TEST_F(VirtualListTest, ATallerRowPushesTheRowsAfterItDownAndThePlaceOutlivesTheList)
{
    page.count = 200;
    page.tall = 3;
    open();
    const Rect third = button(3)->get_rect();
    const Rect details = h->find_by_id("details")->get_rect();
    EXPECT_GE(details.top, third.bottom);
    EXPECT_EQ(button(4)->get_rect().top, details.bottom);
    EXPECT_NEAR(list().max_offset(), 200 * RowHeight + details.height() - 200.0, 0.5);

    // The list built again opens where the last one stood.
    list().scroll_to(100 * RowHeight);
    h->run_until_settled();
    ASSERT_TRUE(shown(100));
    h = std::make_unique<Harness>([this] { return page.build(); }, window());
    h->run_until_settled();
    EXPECT_TRUE(shown(100));
    EXPECT_FALSE(shown(3));
}

} // namespace
} // namespace vesk_ui::virtual_list_test
