/*
 * Builds stock containers, empty and filled, and compares the children that children_mut() lists
 * with those their own walk visits. A table pairs a factory with the expected number of children,
 * and one loop runs through it, naming the case when a check fails.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_ui/testing/child_walk.hpp"
#include "vesk_ui/widgets/widgets.hpp"

// The stock containers walk their children where they hold them, in the
// order children_mut() lists them, and a walk the visitor stops goes no
// further.
namespace vesk_ui::child_walk_test {
namespace {

// Short leaf widget to fill the containers with.
WidgetBox text(std::string words) { return boxed(Text(std::move(words))); }

TEST(ChildWalk, EveryStockContainerWalksItsChildrenAsItListsThem)
{
    struct Case {
        const char* name;
        std::function<WidgetBox()> make;
        std::size_t children;
    };
    // The counts also fix what is listed as a child: a card with a title and a header has two, one
    // more than the bare card, and a shell given null content lists its navigation alone, with no
    // null entry.
    const Case cases[] = {
        {"empty row", [] { return boxed(Row{}); }, 0},
        {"row", [] { return boxed(Row{}.push(text("a")).push(text("b")).push(text("c"))); }, 3},
        {"column", [] { return boxed(Column{}.push(text("a")).push(text("b"))); }, 2},
        {"section",
         [] {
             std::vector<WidgetBox> parts;
             parts.push_back(text("a"));
             parts.push_back(text("b"));
             return boxed(Section::with_gap(std::move(parts), 4.0f));
         },
         2},
        {"empty container", [] { return boxed(Container{}); }, 0},
        {"container", [] { return boxed(Container::with_child(text("a"))); }, 1},
        {"empty scroll area", [] { return boxed(Scrollable{}); }, 0},
        {"scroll area", [] { return boxed(Scrollable::with_child(text("a"))); }, 1},
        {"card", [] { return boxed(Card(text("body"))); }, 1},
        {"card with a header",
         [] { return boxed(Card(text("body")).with_title("Title").with_header(boxed(Button("power", "Power")))); },
         2},
        {"shell", [] { return boxed(AppShell(text("nav"), text("content"))); }, 2},
        {"shell without content", [] { return boxed(AppShell(text("nav"), nullptr)); }, 1},
        {"shell with search", [] { return boxed(AppShell(text("nav"), text("content")).with_search(TextInput{})); }, 3},
    };
    for (const auto& c : cases) {
        WidgetBox widget = c.make();
        // The count is checked on its own, because a list and a walk that both missed the same
        // child would still agree with each other.
        EXPECT_EQ(widget->children_mut().size(), c.children) << c.name;
        EXPECT_EQ(testing::child_walk_mismatch(*widget), std::nullopt) << c.name;
    }
}

} // namespace
} // namespace vesk_ui::child_walk_test
