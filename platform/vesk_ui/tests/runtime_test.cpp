/*
 * Drives a Runtime through the test Harness and checks what it does between input and drawing:
 * when it lays out, redraws and wakes, how clicks become actions, and how hit testing, themes,
 * focus and pointer input reach widgets. Small widgets defined here serve as probes. Tests set
 * their fields, run a frame or send an event, then read their counters. Building a Harness already
 * runs the first frame's work, so counters such as layouts stand at 1 before a test asks for
 * anything.
 */
#include <gtest/gtest.h>

#include "test_widgets.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/testing/rebuilding.hpp"

using namespace vesk_ui;
using namespace vesk_ui::test;
using vesk_ui::testing::Harness;

namespace {

// A leaf that settles: it reports layout and redraw needs only when told.
class Quiet : public PlainLeaf {
public:
    // The test sets these flags by hand to ask the runtime for one kind of work at a time. The
    // dirty, redraw and structure flags are cleared once served, while idle_sync and deadline stay
    // until the test changes them.
    bool dirty = false;
    bool redraw = false;
    bool structure = false;
    bool idle_sync = false;
    Deadline deadline;
    int syncs = 0;
    int layouts = 0;

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        ++layouts;
        // Cleared here because this layout answers the request; left set, it would ask for a
        // layout at every frame and the tree would never settle.
        dirty = false;
        return PlainLeaf::build_layout(tree, context, registry);
    }
    void sync(SyncContext&, const FrameInfo&) override { ++syncs; }
    bool is_layout_dirty() const override { return dirty; }
    bool needs_redraw() const override { return redraw; }
    void mark_drawn() override { redraw = false; }
    // Reading the flag also clears it, so one structural change is reported once.
    bool take_structure_dirty() override { return std::exchange(structure, false); }
    bool needs_idle_sync() const override { return idle_sync; }
    Deadline next_wake_deadline() const override { return deadline; }
};

// A button-like control that offers its own resource and, when clicked,
// hands out one invocation of its "invoke" action.
class Control : public PlainLeaf {
public:
    // An unlisted control still answers clicks with an invocation, but offers no resource that the
    // invocation could be matched to.
    Control(std::string id, bool listed) : id_(std::move(id)), listed_(listed) {}

    NodeId build_layout(LayoutTree& tree, LayoutContext&, WidgetRegistry& registry) override
    {
        return sized_leaf(tree, registry, 100, 40);
    }
    std::vector<vesk_actions::Resource> resources() override
    {
        if (!listed_)
            return {};
        vesk_actions::ActionSpec invoke;
        invoke.verb = "invoke";
        invoke.label = "Save";
        invoke.kind = 1;
        invoke.operation_id = "vesk.ui.control.invoke";
        // The id in quotes is a JSON string, such as "save" with its quotes. Nothing is escaped,
        // so test ids must hold no quotes or backslashes.
        std::string payload = "\"" + id_ + "\"";
        // The payload is captured by value, so the resolver does not depend on the widget still
        // being alive when it runs.
        invoke.resolver = std::make_shared<vesk_actions::ResolverFn>([payload](const vesk_actions::ActionArgs&) {
            return vesk_actions::EncodedAction{"vesk.ui.control.invoke", payload};
        });
        return {vesk_actions::Resource("vesk.control:" + id_, "vesk.control", "Save").with_action(invoke)};
    }
    // Acts on the release inside the rectangle and merely stores the invocation. The runtime
    // collects it through take_control_invocation, so the action does not run inside event
    // handling.
    void handle_event(const Event& event, EventContext& context) override
    {
        if (event.kind == event_kind::PointerButton && !event.pressed &&
            rect_.contains(context.logical(event.position))) {
            pending = ControlInvocation{address(), "{}"};
            context.set_handled();
        }
    }
    // Leaves the slot empty, so one click hands out one invocation however often the runtime asks.
    std::optional<ControlInvocation> take_control_invocation() override { return std::exchange(pending, std::nullopt); }
    InvokeResult invoke_resource_operation(std::uint8_t kind, std::string_view id, std::string_view payload) override
    {
        // Controls share the operation id, so the quoted widget id in the payload tells them
        // apart. Returning false says that the operation belongs to someone else.
        if (kind == 1 && id == "vesk.ui.control.invoke" && payload == "\"" + id_ + "\"") {
            ++invoked;
            return true;
        }
        return false;
    }
    void refresh_control_action_availability(const ActionAvailability& source) override
    {
        available = source.is_available(address());
    }
    std::optional<std::string> widget_id() const override { return id_; }

    // Must name the same resource and verb as resources() offers, since availability and clicks
    // are resolved through this address.
    vesk_actions::ActionAddress address() const { return {"vesk.control:" + id_, "invoke"}; }

    std::optional<ControlInvocation> pending;
    int invoked = 0;
    bool available = false;

private:
    std::string id_;
    bool listed_;
};

} // namespace

TEST(RuntimeFrames, LayOutOnlyWhenTheTreeAsks)
{
    Harness h([] { return std::make_unique<Quiet>(); });
    auto& q = static_cast<Quiet&>(h.root());
    EXPECT_EQ(q.layouts, 1);
    auto report = h.frame();
    EXPECT_FALSE(report.laid_out);
    EXPECT_FALSE(report.drawn);
    EXPECT_TRUE(h.runtime().is_settled());
    // One sync came with building the harness and one with the frame above: synchronising happens
    // even in a frame that neither lays out nor draws.
    EXPECT_EQ(q.syncs, 2);

    // A changed structure and a dirty layout cost one layout each, taking the count from 1 to 3. A
    // redraw request draws without a layout, so the count then stays at 3.
    q.structure = true;
    EXPECT_TRUE(h.frame().laid_out);
    q.dirty = true;
    EXPECT_TRUE(h.frame().laid_out);
    q.redraw = true;
    report = h.frame();
    EXPECT_FALSE(report.laid_out);
    EXPECT_TRUE(report.drawn);
    EXPECT_EQ(report.damage.size(), 1u);
    EXPECT_EQ(q.layouts, 3);
}

TEST(RuntimeFrames, WakesForDeadlinesAndIdleSyncOnly)
{
    Harness h([] { return std::make_unique<Quiet>(); });
    auto& q = static_cast<Quiet&>(h.root());
    auto now = h.now();
    EXPECT_FALSE(h.runtime().next_wake(now).has_value());
    q.deadline = now + std::chrono::seconds(5);
    EXPECT_EQ(h.runtime().next_wake(now), now + std::chrono::seconds(5));
    // The deadline five seconds away is still set; the idle sync comes sooner, and the earliest
    // wake wins.
    q.idle_sync = true;
    EXPECT_EQ(h.runtime().next_wake(now), now + idle_sync_interval);
    // A new viewport calls for a frame at once, ahead of both the deadline and the idle sync.
    h.runtime().set_viewport(Viewport{640, 480, 1.0f, 1.0f});
    EXPECT_EQ(h.runtime().next_wake(now), now);
}

TEST(RuntimeControls, ClickedControlInvokesItsActionThroughTheHost)
{
    Harness h([] {
        auto row = std::make_unique<Stack>(row_style());
        row->add(std::make_unique<Control>("save", true));
        row->add(std::make_unique<Control>("orphan", false));
        return row;
    });
    auto& save = dynamic_cast<Control&>(*h.find_by_id("save"));
    auto& orphan = dynamic_cast<Control&>(*h.find_by_id("orphan"));
    // Availability has been refreshed by the time the harness is ready: the listed control finds
    // its own action, the unlisted one finds none.
    EXPECT_TRUE(save.available);
    EXPECT_FALSE(orphan.available);

    ASSERT_TRUE(h.click(save));
    EXPECT_EQ(save.invoked, 1);
    // The orphan's action is not offered by anyone: its invocation goes
    // nowhere, and nothing is invoked twice.
    ASSERT_TRUE(h.click(orphan));
    EXPECT_EQ(orphan.invoked, 0);
    EXPECT_EQ(save.invoked, 1);
    EXPECT_TRUE(h.runtime().control_operations().empty());
}

// A control's action runs after the frame's synchronisation; what it hands
// the tree (a pane's command) is taken by the next one. That frame comes at
// once, not with the next input: else a button's answer waits for the mouse.
TEST(RuntimeControls, AnActionAnsweredAtOnceIsFollowedByAFrameWithoutInput)
{
    Harness h([] {
        auto row = std::make_unique<Stack>(row_style());
        row->add(std::make_unique<Control>("save", true));
        return row;
    });
    auto& save = dynamic_cast<Control&>(*h.find_by_id("save"));
    ASSERT_TRUE(h.click(save));
    ASSERT_EQ(save.invoked, 1);
    EXPECT_TRUE(h.runtime().control_operations().empty());
    const auto now = h.now();
    // The wake time equals the time passed in, which means a frame is due immediately.
    EXPECT_EQ(h.runtime().next_wake(now), now);
    EXPECT_FALSE(h.runtime().is_settled());
    h.frame();
    // One frame is enough to take up the answer; if the runtime kept asking for an immediate
    // frame, it would spin without end.
    EXPECT_NE(h.runtime().next_wake(h.now()), h.now());
}

TEST(RuntimeControls, HostListsResourcesOfTheWholeTreeOnce)
{
    Harness h([] {
        auto row = std::make_unique<Stack>(row_style());
        row->add(std::make_unique<Control>("save", true));
        row->add(std::make_unique<Control>("save", true));
        return row;
    });
    auto listed = h.action_host().list_resources(h.root());
    // Both controls offer a resource with the same id, and the host's list holds that id once.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "vesk.control:save");
}

namespace {

// A container that shows only the part of its children inside a window.
class Clipper : public Stack {
public:
    explicit Clipper(Rect clip) : Stack(column_style()), clip_(clip) {}
    std::optional<Rect> child_clip_rect() const override { return clip_; }

private:
    Rect clip_;
};

} // namespace

TEST(RuntimeHitTest, ChildrenOutsideTheClipCannotBeHit)
{
    Harness h([] {
        auto clipper = std::make_unique<Clipper>(Rect{0, 0, 400, 50});
        clipper->add(std::make_unique<ColorBox>("shown", Color{1, 0, 0, 1}, 100, 40));
        clipper->add(std::make_unique<ColorBox>("hidden", Color{0, 1, 0, 1}, 100, 40));
        return clipper;
    });
    EXPECT_EQ(h.runtime().hit_test(Point{10, 10}), h.find_by_id("shown"));
    // The point at y 60 is below the clip's bottom edge at 50. What lies there instead, the
    // container or nothing, is left open.
    EXPECT_NE(h.runtime().hit_test(Point{10, 60}), h.find_by_id("hidden"));
}

TEST(RuntimeKeyActions, AddressReachesTheNamedWidget)
{
    // Counts activations and refuses any other kind of action, so the count shows which widget an
    // address reached.
    class Activatable : public ColorBox {
    public:
        using ColorBox::ColorBox;
        bool perform_action(const AccessibilityAction& action) override
        {
            if (action.kind != AccessibilityAction::Kind::Activate)
                return false;
            ++activations;
            return true;
        }
        int activations = 0;
    };
    Harness h([] {
        auto row = std::make_unique<Stack>(row_style());
        row->add(std::make_unique<Activatable>("first", Color{1, 0, 0, 1}, 10, 10));
        row->add(std::make_unique<Activatable>("second", Color{1, 0, 0, 1}, 10, 10));
        return row;
    });
    auto& second = dynamic_cast<Activatable&>(*h.find_by_id("second"));
    // The address holds the widget's id between the prefix and a trailing part, here 0/1. An
    // unknown id or a missing trailing part makes the call return false.
    EXPECT_TRUE(h.runtime().perform_key_action("vesk.key-action:second:0/1", AccessibilityAction::activate()));
    EXPECT_EQ(second.activations, 1);
    EXPECT_EQ(dynamic_cast<Activatable&>(*h.find_by_id("first")).activations, 0);
    EXPECT_FALSE(h.runtime().perform_key_action("vesk.key-action:nobody:0", AccessibilityAction::activate()));
    EXPECT_FALSE(h.runtime().perform_key_action("vesk.key-action:second", AccessibilityAction::activate()));
    // The two refused addresses must not have activated the widget on the way.
    EXPECT_EQ(second.activations, 1);
}

TEST(RuntimeControls, ResourcesAreAskedForOnlyWhenTheTreeOrItsOperationsChange)
{
    class Counting : public Quiet {
    public:
        std::vector<vesk_actions::Resource> resources() override
        {
            ++asked;
            return {};
        }
        int asked = 0;
    };
    Harness h([] { return std::make_unique<Counting>(); });
    auto& c = static_cast<Counting&>(h.root());
    EXPECT_EQ(c.asked, 1);
    for (int i = 0; i < 5; ++i) {
        // Set again before each frame because build_layout clears it. A layout alone leaves the
        // tree's structure as it was, so the resources gathered at the start still hold.
        c.dirty = true;  // laid out again every frame
        h.frame();
    }
    EXPECT_EQ(c.asked, 1);
    c.structure = true;
    h.frame();
    EXPECT_EQ(c.asked, 2);
    // Starting an operation may change what is on offer, so it asks once more even though the tree
    // stayed the same.
    h.start_operation(1, "test.nothing", "{}");
    EXPECT_EQ(c.asked, 3);
}

// A root that answers for its bound controls itself: its own resources,
// dear to build, are not listed to refresh them.
TEST(RuntimeControls, ARootThatAnswersAvailabilityIsAskedPerBinding)
{
    // Both methods record their calls, so the test can tell asking for single addresses from
    // listing resources.
    class Answering : public Stack {
    public:
        Answering() : Stack(row_style()) {}
        std::vector<vesk_actions::Resource> resources() override
        {
            ++listed;
            return {};
        }
        std::unique_ptr<ActionAvailability> action_availability() override
        {
            class Only final : public ActionAvailability {
            public:
                // Borrows the root's vector, so this object must not outlive the root. Going
                // through a pointer also lets the const is_available record what it was asked.
                explicit Only(std::vector<std::string>* asked) : asked_(asked) {}
                bool is_available(const vesk_actions::ActionAddress& address) const override
                {
                    asked_->push_back(address.resource);
                    return address.resource == "vesk.control:save";
                }

            private:
                std::vector<std::string>* asked_;
            };
            return std::make_unique<Only>(&asked);
        }
        int listed = 0;
        std::vector<std::string> asked;
    };
    Harness h([] {
        auto root = std::make_unique<Answering>();
        // The listed flags run against the root's answers: the unlisted control is available and
        // the listed one is not, which shows that the root's word decides.
        root->add(std::make_unique<Control>("save", false));
        root->add(std::make_unique<Control>("orphan", true));
        return root;
    });
    auto& root = static_cast<Answering&>(h.root());
    EXPECT_TRUE(dynamic_cast<Control&>(*h.find_by_id("save")).available);
    EXPECT_FALSE(dynamic_cast<Control&>(*h.find_by_id("orphan")).available);
    // One question per control, in the order of the children; a repeated question would make this
    // list longer.
    EXPECT_EQ(root.asked, (std::vector<std::string>{"vesk.control:save", "vesk.control:orphan"}));
    EXPECT_EQ(root.listed, 0);
}

namespace {

// A root that asks for a theme of its own, or none.
class Themed : public Quiet {
public:
    // The test changes this between frames; the other fields record what the runtime passed down
    // in the last layout and the last drawing.
    std::optional<ThemeOverride> wanted;
    float laid_out_scale = 0.0f;
    float laid_out_text_scale = 0.0f;
    std::string drawn_with;

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override
    {
        laid_out_scale = context.scale;
        laid_out_text_scale = context.text_scale;
        return Quiet::build_layout(tree, context, registry);
    }
    void draw(Scene&, const Affine&, const std::optional<Rect>&, TextRenderer&, const Theme& theme) override
    {
        drawn_with = theme.name;
    }
    std::optional<ThemeOverride> theme_override() const override { return wanted; }
};

} // namespace

TEST(RuntimeTheme, TheTreesOverrideRedrawsAndRelaysTheWindow)
{
    Harness h([] { return std::make_unique<Themed>(); });
    auto& root = static_cast<Themed&>(h.root());
    EXPECT_EQ(root.drawn_with, "light");

    // The values after the theme are the text scale 1.3, the interface scale 1.25, high contrast
    // off and reduced motion on. Layout sees both scales, so a frame that only redrew would leave
    // the old sizes.
    root.wanted = ThemeOverride{*Theme::named("Nord"), 1.3f, 1.25f, false, true};
    auto report = h.frame();
    EXPECT_TRUE(report.laid_out);
    EXPECT_TRUE(report.drawn);
    EXPECT_EQ(root.drawn_with, "Nord");
    EXPECT_FLOAT_EQ(root.laid_out_scale, 1.25f);
    EXPECT_FLOAT_EQ(root.laid_out_text_scale, 1.3f);
    EXPECT_TRUE(h.runtime().theme().reduced_motion);
    EXPECT_EQ(h.runtime().theme().colors.background, Theme::named("Nord")->colors.background);
    // The same override again changes nothing.
    report = h.frame();
    // The override is still present here, so the runtime must react to a change of its value and
    // not to its mere presence.
    EXPECT_FALSE(report.laid_out);
    EXPECT_FALSE(report.drawn);

    // High contrast wins over the named theme.
    root.wanted->high_contrast = true;
    h.frame();
    EXPECT_EQ(root.drawn_with, "high-contrast");

    // Without an override the given theme returns.
    root.wanted.reset();
    report = h.frame();
    EXPECT_TRUE(report.laid_out);
    EXPECT_EQ(root.drawn_with, "light");
    // The scale goes back to 1 along with the theme, which is why removing the override needs a
    // layout as well.
    EXPECT_FLOAT_EQ(root.laid_out_scale, 1.0f);
}

namespace {

// A focusable leaf known by its id, as a text field is.
class IdentifiedField : public PlainLeaf {
public:
    // The id is what lets the runtime recognise this field again after the widget object itself
    // has been replaced.
    explicit IdentifiedField(std::string id) : id_(std::move(id)) {}
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { focused_ = focused; }
    bool is_focused() const override { return focused_; }
    std::optional<std::string> widget_id() const override { return id_; }

private:
    std::string id_;
    bool focused_ = false;
};

} // namespace

TEST(RuntimeFocus, ARebuiltTreeKeepsTheKeyboardOnTheWidgetOfTheSameId)
{
    struct Case {
        const char* id_after;
        // Tells a rebuild done directly by the test from one requested and carried out during the
        // next frame.
        bool between_frames;
        // The new widget takes the memory of the old one, so an equal pointer does not prove that
        // it is the same widget. With another id at the same address, focus must be dropped.
        bool reuse_address;
        bool kept;
    };
    for (auto [id_after, between_frames, reuse_address, kept] :
         {Case{"name", false, false, true}, Case{"other", false, false, false}, Case{"name", true, false, true},
          Case{"other", true, false, false}, Case{"name", true, true, true}, Case{"other", true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << id_after << (between_frames ? " between frames" : " in a frame")
                                          << (reuse_address ? " at the old address" : ""));
        // Both this and view are captured by reference. The child's factory reads the id whenever
        // it builds, so changing it after focusing names the next child and not the present one.
        std::string id = "name";
        vesk_ui::testing::Rebuilding* view = nullptr;
        Harness h([&] {
            auto made = std::make_unique<vesk_ui::testing::Rebuilding>(
                [&] { return std::make_unique<IdentifiedField>(id); });
            // The harness takes ownership of the view; this plain pointer stays usable while h
            // lives, which is to the end of the loop body.
            view = made.get();
            return made;
        });
        h.frame();
        ASSERT_TRUE(h.runtime().focus(view->child()));
        id = id_after;
        if (between_frames)
            view->rebuild_now(reuse_address);
        else
            view->rebuild();
        h.frame();
        // Compares with the new child, asked for after the rebuild, as the old one may be gone.
        // The next check makes sure that the widget's own focus flag agrees with the runtime.
        EXPECT_EQ(h.runtime().focused(), kept ? view->child() : nullptr);
        EXPECT_EQ(view->child()->is_focused(), kept);
    }
}


namespace {

// A row that, like many list rows, acts on a press only while it knows the
// pointer is over it, from the pointer moves it saw.
class HoverRow : public ColorBox {
public:
    using ColorBox::ColorBox;
    // A press or wheel counts only if an earlier move put the pointer over the row. The position
    // of the press itself is ignored, so the runtime has to supply the missing move.
    void handle_event(const Event& event, EventContext& context) override
    {
        if (event.kind == event_kind::PointerMove)
            hovered = rect_.contains(context.logical(event.position));
        else if (event.kind == event_kind::PointerLeave)
            hovered = false;
        else if (event.kind == event_kind::PointerButton && event.pressed && hovered) {
            ++presses;
            context.set_handled();
        } else if (event.kind == event_kind::Wheel && hovered) {
            ++wheels;
            context.set_handled();
        }
    }
    bool hovered = false;
    int wheels = 0;
};

} // namespace

TEST(RuntimeInput, APressOrWheelWithNoMoveBeforeItReachesTheWidgetUnderIt)
{
    // A touch, a tablet or a window opened under a resting pointer sends a
    // press with no move first; the last move may also have been elsewhere.
    struct Case {
        const char* what;
        std::optional<Point> moved_to;
        Event event;
    };
    // The rows are 100 wide and side by side, so x 50 is on the first and x 150 on the second.
    // Every final event goes to the second row.
    const Case cases[] = {
        {"press, no move ever", std::nullopt, Event::pointer_button(Point{150, 20}, PrimaryButton, true)},
        {"press, last move on the other row", Point{50, 20}, Event::pointer_button(Point{150, 20}, PrimaryButton, true)},
        {"wheel, no move ever", std::nullopt, Event::wheel(Point{150, 20}, 0, 1)},
        {"press after the pointer left", Point{150, 20}, Event::pointer_button(Point{150, 20}, PrimaryButton, true)},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that no hover state or count carries over from the one
        // before.
        Harness h([] {
            auto row = std::make_unique<Stack>(row_style());
            row->add(std::make_unique<HoverRow>("first", Color{1, 0, 0, 1}, 100, 40));
            row->add(std::make_unique<HoverRow>("second", Color{0, 1, 0, 1}, 100, 40));
            return row;
        });
        h.run_until_settled();
        if (c.moved_to)
            h.send(Event::pointer_move(*c.moved_to));
        // The case's name selects this step: a name containing "left" gets a leave event after its
        // move, which clears the row's hover before the press.
        if (std::string_view(c.what).find("left") != std::string_view::npos) {
            Event leave;
            leave.kind = event_kind::PointerLeave;
            h.send(leave);
        }
        h.send(c.event);
        auto& first = dynamic_cast<HoverRow&>(*h.find_by_id("first"));
        auto& second = dynamic_cast<HoverRow&>(*h.find_by_id("second"));
        // Exactly one: the event must arrive, and the move supplied for it must not cause it to be
        // delivered twice.
        EXPECT_EQ(second.presses + second.wheels, 1) << c.what;
        EXPECT_EQ(first.presses + first.wheels, 0) << c.what;
        // In the second case the first row was hovered before the press, so it too has to learn
        // that the pointer went elsewhere.
        EXPECT_FALSE(first.hovered) << c.what;
    }
}
