/*
 * Pins down the answers a widget gives when it overrides little: a leaf by itself, and a container
 * that builds its answers from its children. Probe plays the child, with settable answers and call
 * counters. Box holds the probes and overrides only the child lists, so what a test gets from a
 * Box comes from inherited code. The container tests set fields on the probes, ask the box, then
 * read the counters to see which children were asked. Later tests cover key action addresses,
 * clipping, node keys and action bindings.
 */
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "test_widgets.hpp"
#include "vesk_ui/testing/child_walk.hpp"
#include "vesk_ui/widget.hpp"

using namespace vesk_ui;
using vesk_ui::test::PlainLeaf;

namespace {

// A leaf whose answers a test sets, counting how often it is asked.
class Probe : public PlainLeaf {
public:
    using PlainLeaf::PlainLeaf;

    // The defaults describe a clean child with nothing to do, so a test sets only the fields it is
    // about.
    bool redraw = false;
    bool layout_dirty = false;
    bool commit = false;
    bool flag = false;
    Deadline deadline;
    InvokeResult invoke_answer = false;
    StartOutcome start_answer = StartOutcome::not_handled();
    std::optional<ControlInvocation> invocation;
    bool performs = true;

    // Mutable because the const queries count their own calls.
    mutable int asked_redraw = 0;
    mutable int asked_commit = 0;
    mutable int asked_flag = 0;
    int asked_reveal = 0;
    int asked_invoke = 0;
    int asked_start = 0;
    int asked_invocation = 0;
    int marked_drawn = 0;
    int performed = 0;

    bool needs_redraw() const override
    {
        ++asked_redraw;
        return redraw;
    }
    bool is_layout_dirty() const override { return layout_dirty; }
    bool needs_commit() const override
    {
        ++asked_commit;
        return commit;
    }
    bool any_child_flag() const override
    {
        ++asked_flag;
        return flag;
    }
    Deadline next_wake_deadline() const override { return deadline; }
    bool reveal_descendant(const Widget& target) override
    {
        ++asked_reveal;
        return PlainLeaf::reveal_descendant(target);
    }
    InvokeResult invoke_resource_operation(std::uint8_t, std::string_view, std::string_view) override
    {
        ++asked_invoke;
        return invoke_answer;
    }
    StartOutcome start_resource_operation(std::uint8_t, std::string_view, std::string_view, OperationHandle,
                                          const OperationCall&) override
    {
        ++asked_start;
        return start_answer;
    }
    bool perform_action(const AccessibilityAction&) override
    {
        ++performed;
        return performs;
    }
    std::optional<ControlInvocation> take_control_invocation() override
    {
        ++asked_invocation;
        // Hands the invocation over once: the exchange leaves nullopt, so a second take finds
        // nothing.
        return std::exchange(invocation, std::nullopt);
    }
    void mark_drawn() override { ++marked_drawn; }
};

// A container of probes with a rectangle of its own.
class Box : public PlainLeaf {
public:
    explicit Box(Rect rect, int count) : PlainLeaf(rect)
    {
        for (int i = 0; i < count; ++i)
            kids.push_back(std::make_unique<Probe>(Rect{0, 0, 1, 1}));
    }
    // The cast holds only for the probes the constructor made, so it must not be used on other
    // widgets a test pushes into kids. An index past the end throws.
    Probe& probe(std::size_t i) { return static_cast<Probe&>(*kids.at(i)); }
    std::vector<const Widget*> children() const override { return child_pointers(kids); }
    std::vector<Widget*> children_mut() override { return child_pointers_mut(kids); }

    std::vector<std::unique_ptr<Widget>> kids;
};

} // namespace

TEST(LeafDefaults, AnswerAsAWidgetWithoutChildren)
{
    PlainLeaf leaf(Rect{1, 2, 3, 4});
    EXPECT_TRUE(leaf.needs_redraw());
    EXPECT_TRUE(leaf.is_layout_dirty());
    EXPECT_TRUE(leaf.layout_needs_measure());
    EXPECT_FALSE(leaf.needs_commit());
    EXPECT_FALSE(leaf.needs_animation_frame());
    EXPECT_FALSE(leaf.next_wake_deadline().has_value());
    EXPECT_FALSE(leaf.any_child_flag());
    EXPECT_FALSE(leaf.any_extension_flag());
    EXPECT_TRUE(leaf.children().empty());
    EXPECT_TRUE(leaf.children_mut().empty());
    EXPECT_TRUE(leaf.extra_children().empty());
    EXPECT_TRUE(leaf.collect_extension_entries({}).empty());
    EXPECT_TRUE(leaf.collect_extension_texts().empty());
    EXPECT_TRUE(leaf.collect_extension_views().empty());
    EXPECT_TRUE(leaf.collect_extension_views_added().empty());
    EXPECT_TRUE(leaf.collect_extension_views_removed().empty());
    EXPECT_TRUE(leaf.action_ids().empty());
    EXPECT_TRUE(leaf.resource_operation_handlers().empty());
    EXPECT_TRUE(leaf.control_action_bindings().empty());
    EXPECT_TRUE(leaf.resources().empty());
    EXPECT_TRUE(leaf.search_providers().empty());
    EXPECT_EQ(leaf.invoke_resource_operation(1, "x", "{}"), InvokeResult(false));
    EXPECT_EQ(leaf.start_resource_operation(1, "x", "{}", {}, {}), StartOutcome::not_handled());
    EXPECT_EQ(leaf.poll_resource_operation({}, false), PollOutcome::none());
    EXPECT_EQ(leaf.cursor_at(Point{1, 2}), cursor::None);
    EXPECT_EQ(leaf.extension_mode(), 2);
    EXPECT_TRUE(leaf.extension_flag_3());
    EXPECT_FALSE(leaf.extension_flag_4());
    EXPECT_TRUE(leaf.is_enabled());
    EXPECT_FALSE(leaf.is_focusable());

    std::vector<Rect> damage;
    leaf.collect_damage(damage);
    EXPECT_EQ(damage, (std::vector<Rect>{Rect{1, 2, 3, 4}}));
}

TEST(LeafDefaults, MeasureFollowsTheLeafsOwnLayoutAnswer)
{
    // Probe overrides is_layout_dirty but not layout_needs_measure, so the second answer can
    // change only through the first.
    Probe clean;
    EXPECT_FALSE(clean.layout_needs_measure());
    clean.layout_dirty = true;
    EXPECT_TRUE(clean.layout_needs_measure());
}

TEST(ContainerDefaults, CleanChildMeansNoRedrawAndNoDamage)
{
    Box box(Rect{0, 0, 100, 50}, 1);
    EXPECT_FALSE(box.needs_redraw());
    EXPECT_FALSE(box.is_layout_dirty());
    EXPECT_FALSE(box.layout_needs_measure());
    std::vector<Rect> damage;
    box.collect_damage(damage);
    EXPECT_TRUE(damage.empty());

    // A dirty child adds the container's own rectangle, once, and not its own.
    box.probe(0).redraw = true;
    // The vector is still empty after the first call, so the one rectangle in it comes from this
    // call.
    box.collect_damage(damage);
    EXPECT_EQ(damage, (std::vector<Rect>{Rect{0, 0, 100, 50}}));
}

TEST(ContainerDefaults, AnyStopsAtTheFirstTrueButOrAsksEveryChild)
{
    Box box(Rect{}, 3);
    // The first child answers true to all three, so the counters of the later ones tell the two
    // styles apart: needs_redraw and needs_commit leave them at 0, any_child_flag brings them to
    // 1. Stopping early in any_child_flag would break the last two checks.
    box.probe(0).redraw = true;
    box.probe(0).commit = true;
    box.probe(0).flag = true;
    EXPECT_TRUE(box.needs_redraw());
    EXPECT_TRUE(box.needs_commit());
    EXPECT_TRUE(box.any_child_flag());
    EXPECT_EQ(box.probe(1).asked_redraw, 0);
    EXPECT_EQ(box.probe(1).asked_commit, 0);
    EXPECT_EQ(box.probe(1).asked_flag, 1);
    EXPECT_EQ(box.probe(2).asked_flag, 1);
}

TEST(ContainerDefaults, TheWalkFollowsTheListedChildrenAndStopsWhereAsked)
{
    Box box(Rect{}, 3);
    EXPECT_EQ(vesk_ui::testing::child_walk_mismatch(box), std::nullopt);
    // A pass-down asks every child, a first answer no child after it.
    box.mark_drawn();
    EXPECT_EQ(box.probe(0).marked_drawn, 1);
    EXPECT_EQ(box.probe(2).marked_drawn, 1);
    // The middle child holds the invocation: child 0 is asked and has none, child 1 answers, child
    // 2 is not reached.
    box.probe(1).invocation = ControlInvocation{};
    EXPECT_TRUE(box.take_control_invocation().has_value());
    EXPECT_EQ(box.probe(0).asked_invocation, 1);
    EXPECT_EQ(box.probe(2).asked_invocation, 0);
}

TEST(ContainerDefaults, EarliestDeadlineWins)
{
    Box box(Rect{}, 3);
    auto base = Clock::time_point{} + std::chrono::seconds(10);
    // Child 1 keeps an empty deadline, which the box has to pass over. Of 10.5 s and 10.2 s the
    // earlier sits on the last child, so taking the first deadline found would fail.
    box.probe(0).deadline = base + std::chrono::milliseconds(500);
    box.probe(2).deadline = base + std::chrono::milliseconds(200);
    EXPECT_EQ(box.next_wake_deadline(), base + std::chrono::milliseconds(200));
    Box none(Rect{}, 2);
    EXPECT_FALSE(none.next_wake_deadline().has_value());
}

TEST(RevealDescendant, DirectChildAnswersWithoutAskingAnyChild)
{
    Box box(Rect{}, 2);
    EXPECT_TRUE(box.reveal_descendant(box.probe(1)));
    EXPECT_EQ(box.probe(0).asked_reveal, 0);
    EXPECT_EQ(box.probe(1).asked_reveal, 0);

    Box outer(Rect{}, 0);
    auto inner = std::make_unique<Box>(Rect{}, 1);
    // The reference stays valid after the move below, because moving the unique_ptr passes on
    // ownership and leaves the inner box and its probe where they are.
    Probe& deep = inner->probe(0);
    outer.kids.push_back(std::move(inner));
    EXPECT_TRUE(outer.reveal_descendant(deep));

    // In neither tree, so the search runs out of children and answers false.
    Probe stranger;
    EXPECT_FALSE(outer.reveal_descendant(stranger));
}

TEST(KeyActionAddress, PerformsOnlyForWellFormedAddresses)
{
    struct Case {
        std::string_view address;
        bool performs;
    };
    // A good address is the prefix, a target, a colon and a path of unsigned numbers split by
    // single slashes. The target may be empty and is not matched against the probe. The path may
    // not be missing, and an empty segment, a letter, a sign or a trailing space spoils it.
    const Case cases[] = {
        {"vesk.key-action:settings.window:0/2", true},
        {"vesk.key-action:any-target:7", true},
        {"vesk.key-action::0", true},
        {"vesk.key-action:settings.window", false},
        {"vesk.key-action:settings.window:", false},
        {"vesk.key-action:settings.window:a/1", false},
        {"vesk.key-action:settings.window:0//2", false},
        {"vesk.key-action:settings.window:0/-2", false},
        {"vesk.key-action:settings.window:0/2 ", false},
        {"key-action:settings.window:0/2", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A new probe for each case starts the counter at 0, so 1 proves a single call and 0 that
        // a malformed address did not reach perform_action.
        Probe probe;
        EXPECT_EQ(probe.perform_key_action(c.address, AccessibilityAction::activate()), c.performs) << c.address;
        EXPECT_EQ(probe.performed, c.performs ? 1 : 0) << c.address;
    }
    // A good address still reaches the widget once; the false is the widget's own answer passed
    // back.
    Probe refusing;
    refusing.performs = false;
    EXPECT_FALSE(refusing.perform_key_action("vesk.key-action:t:1", AccessibilityAction::activate()));
    EXPECT_EQ(refusing.performed, 1);

    auto parsed = widget::parse_key_action_address("vesk.key-action:settings.window:0/2");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->target, "settings.window");
    EXPECT_EQ(parsed->path, (std::vector<std::uint64_t>{0, 2}));
}

TEST(ResourceOperationDefaults, NobodyTakingItMeansNotHandled)
{
    Box box(Rect{}, 2);
    // Both children decline the start, so the box falls back to invoke, where they decline again.
    // Only then is the answer not handled.
    EXPECT_EQ(box.start_resource_operation(1, "settings.x", "{}", {1, 2}, {}), StartOutcome::not_handled());
    EXPECT_EQ(box.probe(0).asked_start, 1);
    EXPECT_EQ(box.probe(1).asked_start, 1);
    // Then the container's own invoke asked its children.
    EXPECT_EQ(box.probe(0).asked_invoke, 1);
}

TEST(ResourceOperationDefaults, FirstChildThatTakesItAnswers)
{
    Box box(Rect{}, 3);
    // A failure counts as taking the operation: child 0 declines, child 1 answers busy, and child
    // 2 is not asked.
    box.probe(1).start_answer = StartOutcome::failed("busy");
    EXPECT_EQ(box.start_resource_operation(1, "settings.x", "{}", {}, {}), StartOutcome::failed("busy"));
    EXPECT_EQ(box.probe(2).asked_start, 0);
    EXPECT_EQ(box.start_resource_operation_with_document(1, "settings.x", "{}", {}, {}, nullptr),
              StartOutcome::failed("busy"));
}

TEST(ResourceOperationDefaults, InvokeSkipsChildrenForKindZeroAndMapsIntoV2)
{
    Box box(Rect{}, 2);
    // This error would surface if the child were asked; kind 0 answers false without asking.
    box.probe(1).invoke_answer = std::unexpected(std::string("no such output"));
    EXPECT_EQ(box.invoke_resource_operation(0, "settings.x", "{}"), InvokeResult(false));
    EXPECT_EQ(box.probe(0).asked_invoke, 0);

    // Kind 1 does ask: child 0 answers false, which lets the walk go on, and the error text of
    // child 1 becomes the failed outcome.
    EXPECT_EQ(box.invoke_resource_operation_v2(1, "settings.x", "{}"), InvokeOutcome::failed("no such output"));
    box.probe(0).invoke_answer = true;
    EXPECT_EQ(box.invoke_resource_operation_v2(1, "settings.x", "{}"), InvokeOutcome::completed());
    // The start falls back to invoke when no child starts it.
    EXPECT_EQ(box.start_resource_operation(1, "settings.x", "{}", {}, {}), StartOutcome::completed());
}

TEST(DrawWithPresence, SkipsWidgetsClippedAway)
{
    struct Case {
        const char* name;
        Rect rect;
        std::optional<Rect> clip;
        bool drawn;
    };
    // Rectangles are given by two corners, so this clip spans 0 to 100 both ways. A widget that
    // starts at 100 only touches it and is skipped, as is one of zero size; without a clip even a
    // zero-size widget is drawn.
    const Rect clip{0, 0, 100, 100};
    const Case cases[] = {
        {"inside", Rect{10, 10, 20, 20}, clip, true},
        {"overlapping", Rect{90, 90, 120, 120}, clip, true},
        {"outside", Rect{200, 0, 220, 20}, clip, false},
        {"touching the right edge", Rect{100, 10, 120, 20}, clip, false},
        {"touching the bottom edge", Rect{10, 100, 20, 120}, clip, false},
        {"zero size inside", Rect{50, 50, 50, 50}, clip, false},
        {"no clip", Rect{500, 500, 500, 500}, std::nullopt, true},
    };
    Scene scene;
    TextRenderer text;
    Theme theme = Theme::light();
    for (const auto& c : cases) {
        PlainLeaf leaf(c.rect);
        leaf.draw_with_presence(scene, Affine::identity(), c.clip, text, theme, PresenceContext{c.clip});
        EXPECT_EQ(leaf.draws, c.drawn ? 1 : 0) << c.name;
    }
}

TEST(AccessibilityNodeAction, KeyIsFnvOverTheAddressAndAClosingByte)
{
    // with_action sets the id too, replacing the one given before it.
    auto node = AccessibilityNode{}.with_id("old").with_action("abc");
    EXPECT_EQ(node.id, "abc");
    EXPECT_EQ(node.action, "abc");
    // The start value of 64-bit FNV-1a, which XORs each byte in before it multiplies. The unsigned
    // product wraps modulo 2^64, as the hash expects.
    std::uint64_t expected = 14695981039346656037ull;
    // The cast keeps all four items char, so the list has one type. Reading them as unsigned char
    // makes the last one 255; a signed char would be sign-extended and change the upper bits of
    // the hash.
    for (unsigned char b : {'a', 'b', 'c', static_cast<char>(0xff)}) {
        expected ^= b;
        expected *= 1099511628211ull;
    }
    EXPECT_EQ(node.node_key, expected);
}

TEST(ControlBindings, ComeFromTheOwnNodeThenTheChildren)
{
    class Bound : public PlainLeaf {
    public:
        explicit Bound(std::string address) : address_(std::move(address)) {}
        std::optional<AccessibilityNode> accessibility() const override
        {
            return AccessibilityNode{}.with_action(address_);
        }

    private:
        std::string address_;
    };
    Box box(Rect{}, 0);
    box.kids.push_back(std::make_unique<Bound>(vesk_actions::ActionAddress{"settings.section:sound", "open"}.encode()));
    // Text that does not decode as an action address adds no binding, so two children give one.
    box.kids.push_back(std::make_unique<Bound>("not an address"));
    auto bindings = box.control_action_bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].address, (vesk_actions::ActionAddress{"settings.section:sound", "open"}));
}
