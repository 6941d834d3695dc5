/*
 * Checks what the stock widgets report about themselves and how the controls answer direct calls,
 * without the harness's frame loop. A table covers type names, ids and focusability; the hit tests
 * lay out one widget alone and probe points at its edges; the control tests switch availability,
 * focus and enabled state and read the result back. Several results are handed over by take_
 * methods, which empty what they return, so the order and number of those calls is part of what is
 * tested.
 */
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace vesk_ui {
namespace {

using widget_test::Available;
using widget_test::binding_to;
using widget_test::lay_out;

// One row of the table below. The widget is made by a function, so each check starts from a fresh
// one that has never been laid out.
struct Identity {
    const char* name;
    std::function<WidgetBox()> make;
    std::string_view type;
    // An empty optional means that the widget has no id at all, which is not the same as having
    // the id "".
    std::optional<std::string> id;
    bool focusable;
};

WidgetBox text_leaf() { return boxed(Text("x")); }

// An empty id is not treated alike everywhere: Toggle and Slider keep "" as their id, while
// Dropdown and TextInput go back to their default, "dropdown" and "text_input". Button and
// ShortcutRecorder get their id from the first constructor argument. The QR widget has an id
// although it cannot take focus.
const Identity identities[] = {
    {"row", [] { return boxed(Row()); }, "Row", std::nullopt, false},
    {"column", [] { return boxed(Column()); }, "Column", std::nullopt, false},
    {"container", [] { return boxed(Container()); }, "Container", std::nullopt, false},
    {"card", [] { return boxed(Card(text_leaf())); }, "Card", std::nullopt, false},
    {"section", [] { return boxed(Section::with_gap({}, 12)); }, "Section", std::nullopt, false},
    {"scrollable", [] { return boxed(Scrollable::with_child(text_leaf())); }, "Scrollable", std::nullopt, false},
    {"shell", [] { return boxed(AppShell(text_leaf(), text_leaf())); }, "AppShell", std::nullopt, false},
    {"shell with id", [] { return boxed(AppShell(text_leaf(), text_leaf()).with_id("shell")); }, "AppShell",
     "shell", false},
    {"button", [] { return boxed(Button("apply", "Apply")); }, "Button", "apply", true},
    {"toggle without id", [] { return boxed(Toggle("k", "Wi-Fi")); }, "Toggle", "toggle", true},
    {"toggle with empty id", [] { return boxed(Toggle("k", "Wi-Fi").with_id("")); }, "Toggle", "", true},
    {"toggle with id", [] { return boxed(Toggle("k", "Wi-Fi").with_id("wifi")); }, "Toggle", "wifi", true},
    {"slider without id", [] { return boxed(Slider("k", "Volume")); }, "Slider", "slider", true},
    {"slider with empty id", [] { return boxed(Slider("k", "Volume").with_id("")); }, "Slider", "", true},
    {"dropdown without id", [] { return boxed(Dropdown({"a"}, "k", "L")); }, "Dropdown", "dropdown", true},
    {"dropdown with empty id", [] { return boxed(Dropdown({"a"}, "k", "L").with_id("")); }, "Dropdown",
     "dropdown", true},
    {"dropdown with id", [] { return boxed(Dropdown({"a"}, "k", "L").with_id("theme")); }, "Dropdown", "theme",
     true},
    {"text input", [] { return boxed(TextInput()); }, "TextInput", "text_input", true},
    {"text input with empty id", [] { return boxed(TextInput().with_id("")); }, "TextInput", "text_input", true},
    {"text input with id", [] { return boxed(TextInput().with_id("search")); }, "TextInput", "search", true},
    {"recorder", [] { return boxed(ShortcutRecorder("shortcut.terminal", "Terminal", "Ctrl+Alt+T")); },
     "ShortcutRecorder", "shortcut.terminal", true},
    {"text", [] { return text_leaf(); }, "Text", std::nullopt, false},
    {"text with id", [] { return boxed(Text("x").with_id("title")); }, "Text", "title", false},
    {"badge", [] { return boxed(Badge::with_tone("New", 1)); }, "Badge", std::nullopt, false},
    {"icon", [] { return boxed(IconWidget()); }, "IconWidget", std::nullopt, false},
    {"sparkline", [] { return boxed(Sparkline()); }, "Sparkline", std::nullopt, false},
    {"progress", [] { return boxed(ProgressBar(0.5f)); }, "ProgressBar", std::nullopt, false},
    {"qr", [] { return boxed(QrWidget("hello")); }, "QrWidget", "qr_widget", false},
    {"spacer", [] { return boxed(Spacer()); }, "Spacer", std::nullopt, false},
};

TEST(StockIdentity, TypeNamesIdsAndFocusability)
{
    for (const auto& c : identities) {
        WidgetBox widget = c.make();
        EXPECT_EQ(widget->type_name(), c.type) << c.name;
        EXPECT_EQ(widget->widget_id(), c.id) << c.name;
        EXPECT_EQ(widget->is_focusable(), c.focusable) << c.name;
        EXPECT_TRUE(widget->get_rect().is_zero()) << c.name << ": laid out before any layout";
    }
}

TEST(StockHitTest, ButtonTakesItsLeftAndTopEdgesButNotItsRightAndBottom)
{
    Button button("apply", "Apply");
    // An offset away from the origin makes a hit test that forgets to add the position fail; at 0,
    // 0 it would pass.
    lay_out(button, 100, 32, Point{10, 20});
    Rect r = button.get_rect();
    ASSERT_EQ(r.left, 10);
    ASSERT_EQ(r.top, 20);
    struct Case {
        Point at;
        std::uint8_t cursor;
    };
    // The rectangle is half open. A point on the left or top edge belongs to the button and one on
    // the right or bottom edge does not, so neighbours that share an edge never both claim a
    // point. The steps of 0.01 test just inside and just outside.
    const Case cases[] = {
        {{r.left, r.top}, cursor::PointingHand},
        {{r.right - 0.01, r.bottom - 0.01}, cursor::PointingHand},
        {{r.right, r.top + 5}, cursor::None},
        {{r.left + 5, r.bottom}, cursor::None},
        {{r.left - 0.01, r.top + 5}, cursor::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(button.cursor_at(c.at), c.cursor) << c.at.x << "," << c.at.y;
}

TEST(StockHitTest, UnavailableRecorderExplainsItselfInsideOnly)
{
    ShortcutRecorder recorder("shortcut.lock", "Lock screen", "Super+L");
    lay_out(recorder, 200, 32);
    Point inside = recorder.get_rect().center();
    // An available recorder has no tooltip, even with the pointer over it.
    EXPECT_EQ(recorder.tooltip_at(inside), std::nullopt);
    recorder.set_unavailable(true);
    auto tip = recorder.tooltip_at(inside);
    ASSERT_TRUE(tip);
    // The tooltip comes with the rectangle it belongs to, which is the whole recorder.
    EXPECT_EQ(tip->first, recorder.get_rect());
    EXPECT_EQ(tip->second, "Shortcut unavailable");
    // The right edge is already outside, as in the button's hit test.
    EXPECT_EQ(recorder.tooltip_at(Point{recorder.get_rect().right, inside.y}), std::nullopt);
    // Being unavailable changes the tooltip but not the cursor: the recorder still shows the
    // pointing hand.
    EXPECT_EQ(recorder.cursor_at(inside), cursor::PointingHand);
}

TEST(StockControls, DisabledOrUnavailableTextFieldIsNeitherFocusableNorATextCursor)
{
    auto bound = binding_to("settings.account:new", "set-name");
    // An empty set makes each action unavailable. Both objects are declared outside the table
    // because its rows hold only pointers to them.
    Available none({});
    Available present({vesk_actions::ActionAddress{"settings.account:new", "set-name"}.encode()});
    struct Case {
        const char* name;
        std::function<TextInput()> make;
        const ActionAvailability* availability;
        bool usable;
    };
    const Case cases[] = {
        {"plain", [] { return TextInput(); }, nullptr, true},
        {"disabled", [] { return TextInput().with_disabled(true); }, nullptr, false},
        {"bound, action unavailable", [&] { return TextInput().on_action(bound); }, &none, false},
        {"bound, action available", [&] { return TextInput().on_action(bound); }, &present, true},
    };
    for (const auto& c : cases) {
        TextInput field = c.make();
        // The first two rows carry no availability and skip the refresh, so they show what the
        // field does by itself.
        if (c.availability)
            field.refresh_control_action_availability(*c.availability);
        lay_out(field, 200, 32);
        EXPECT_EQ(field.is_focusable(), c.usable) << c.name;
        EXPECT_EQ(field.cursor_at(field.get_rect().center()), c.usable ? cursor::Text : cursor::None) << c.name;
        // The right edge lies outside the field, so even a usable one shows no text cursor there.
        EXPECT_EQ(field.cursor_at(Point{field.get_rect().right, 5}), cursor::None) << c.name;
    }
}

TEST(StockControls, ControlWhoseActionGoesAwayIsDisabledButStaysFocusable)
{
    auto bound = binding_to("settings.section:sound", "mute");
    Available none({});
    Available present({vesk_actions::ActionAddress{"settings.section:sound", "mute"}.encode()});
    std::vector<WidgetBox> controls;
    controls.push_back(boxed(Button("mute", "Mute").on_action(bound)));
    controls.push_back(boxed(Toggle("sound.mute", "Mute").on_action(bound)));
    controls.push_back(boxed(Slider("sound.volume", "Volume").on_action(bound)));
    controls.push_back(boxed(Dropdown({"a", "b"}, "sound.output", "Output").on_action(bound)));
    for (auto& control : controls) {
        // Binding an action does not disable a control by itself; until the first refresh it
        // counts as enabled.
        EXPECT_TRUE(control->is_enabled()) << control->type_name();
        control->refresh_control_action_availability(none);
        EXPECT_FALSE(control->is_enabled()) << control->type_name();
        // These controls keep their place in the focus order while their action is away. A text
        // field in the same position stops being focusable, as the test before this one shows.
        EXPECT_TRUE(control->is_focusable()) << control->type_name();
        EXPECT_TRUE(control->accessibility()->states.disabled) << control->type_name();
        // The loss is not final: a refresh that finds the address again enables the same control.
        control->refresh_control_action_availability(present);
        EXPECT_TRUE(control->is_enabled()) << control->type_name();
    }
    // The binding shows in the tree under the control's id.
    Toggle toggle = Toggle("sound.mute", "Mute").with_id("mute").on_action(bound);
    // The control id reported is the one given to with_id, "mute", and not the key "sound.mute"
    // passed to the constructor.
    auto bindings = toggle.control_action_bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].control_id, "mute");
    EXPECT_EQ(bindings[0].address, (vesk_actions::ActionAddress{"settings.section:sound", "mute"}));
}

TEST(StockControls, DisabledControlsIgnoreActivation)
{
    Toggle toggle = Toggle("k", "L").with_enabled(false);
    // A refused action shows in two ways: the call returns false, and the state behind it stays as
    // it was.
    EXPECT_FALSE(toggle.perform_action(AccessibilityAction::activate()));
    EXPECT_FALSE(toggle.value());
    Button button = Button("b", "B").with_enabled(false);
    EXPECT_FALSE(button.perform_action(AccessibilityAction::activate()));
    EXPECT_FALSE(button.take_pressed());
    Slider slider = Slider("k", "L").with_enabled(false);
    // A setter call from code is refused as well, not just input, so the value stays at its
    // initial 0.
    EXPECT_FALSE(slider.set_value(0.5));
    EXPECT_EQ(slider.value(), 0.0);
}

TEST(StockControls, ActivatedControlLeavesOneInvocationOfItsAction)
{
    Toggle toggle = Toggle("bluetooth.enabled", "Bluetooth").on_action(binding_to("settings.section:bluetooth", "power"));
    // Nothing is pending before the control is used, so the invocation taken below can only come
    // from the activation.
    EXPECT_FALSE(toggle.take_control_invocation());
    ASSERT_TRUE(toggle.perform_action(AccessibilityAction::activate()));
    auto invocation = toggle.take_control_invocation();
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->address, (vesk_actions::ActionAddress{"settings.section:bluetooth", "power"}));
    // Taking the invocation removes it. A caller that asks again gets nothing, so one activation
    // cannot run the action twice.
    EXPECT_FALSE(toggle.take_control_invocation());
}

TEST(StockControls, InteractionEnvironmentIsKeptAndSubtreeFlagNegatesInputFlag)
{
    ShortcutRecorder recorder("r", "R", "");
    // The 7 ends up in reserved_2. It is there to show that switching the flag rewrites
    // input_enabled and leaves that field alone.
    InteractionEnvironment env{1, 1, 7, 0, 0};
    recorder.set_interaction_environment(env);
    EXPECT_EQ(recorder.environment(), env);
    // The flag works the other way round from input_enabled: 1 turns input off and 0 turns it on
    // again.
    recorder.set_subtree_flag(1);
    EXPECT_EQ(recorder.subtree_flag(), 1);
    EXPECT_EQ(recorder.environment().input_enabled, 0);
    EXPECT_EQ(recorder.environment().reserved_2, 7);
    recorder.set_subtree_flag(0);
    EXPECT_EQ(recorder.environment().input_enabled, 1);
}

TEST(StockControls, RecorderRecordsFromActivateUntilFocusLeaves)
{
    ShortcutRecorder recorder("r", "Terminal", "Ctrl+Alt+T");
    recorder.set_focus(true);
    // Focus alone does not start a recording, and neither does setting a value; activation does.
    EXPECT_FALSE(recorder.perform_action(AccessibilityAction::set_value("x")));
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_TRUE(recorder.perform_action(AccessibilityAction::activate()));
    EXPECT_TRUE(recorder.is_recording());
    recorder.set_focus(false);
    EXPECT_FALSE(recorder.is_recording());
    // An abandoned recording leaves the earlier shortcut in place.
    EXPECT_EQ(recorder.current(), "Ctrl+Alt+T");
}

TEST(StockControls, DropdownAnswersForItsOpenList)
{
    Dropdown dropdown({"Light", "Dark"}, "appearance.theme", "Theme");
    lay_out(dropdown, 200, 32);
    // The closed dropdown asks for no text input, no pointer capture and no input method position.
    EXPECT_EQ(dropdown.text_input_mode(), std::uint8_t{0});
    EXPECT_FALSE(dropdown.wants_pointer_capture());
    EXPECT_EQ(dropdown.ime_cursor_rect(), std::nullopt);
    dropdown.open();
    EXPECT_TRUE(dropdown.wants_pointer_capture());
    ASSERT_TRUE(dropdown.ime_cursor_rect());
    // While the list is open, the input method rectangle is the list's and not the control's.
    EXPECT_EQ(dropdown.ime_cursor_rect(), dropdown.list_rect());
    // The list opens below the control and may touch it, but does not cover it.
    EXPECT_GE(dropdown.list_rect()->top, dropdown.get_rect().bottom);
    // Losing focus closes the list, so it cannot stay open behind another control.
    dropdown.set_focus(false);
    EXPECT_FALSE(dropdown.is_open());
}

TEST(StockControls, TextFieldMarksFreshFocusAndPendingCommit)
{
    TextInput field = TextInput().with_kind(input_kind::Search);
    EXPECT_EQ(field.text_input_mode(), input_kind::Search);
    field.set_focus(true);
    // The mark for fresh focus is cleared by reading it: the first call returns true, the second
    // false.
    EXPECT_TRUE(field.take_newly_focused());
    EXPECT_FALSE(field.take_newly_focused());
    EXPECT_FALSE(field.needs_commit());
    EXPECT_TRUE(field.perform_action(AccessibilityAction::set_value("wifi")));
    EXPECT_TRUE(field.needs_commit());
    // Committing clears the pending mark and nothing else; the text stays.
    field.on_commit();
    EXPECT_FALSE(field.needs_commit());
    EXPECT_EQ(field.text(), "wifi");
}

TEST(StockControls, PasswordFieldNeverShowsItsTextToAssistiveTechnology)
{
    TextInput field = TextInput().with_kind(input_kind::Password).with_label("Password or app password");
    field.perform_action(AccessibilityAction::set_value("hunter2"));
    // The field itself still returns the typed text to its owner. It is kept from the
    // accessibility value, which is empty, and get_state returns nothing to keep either.
    EXPECT_EQ(field.text(), "hunter2");
    EXPECT_EQ(field.accessibility()->value, "");
    EXPECT_EQ(field.accessibility()->label, "Password or app password");
    EXPECT_EQ(field.get_state(), std::nullopt);
}

TEST(StockControls, ButtonControlResourceRunsItsCallbackForItsOwnId)
{
    Button button("about.identity-backup.button", "Create encrypted backup…");
    int calls = 0;
    button.set_control_resource(vesk_actions::Resource("vesk.control:about.identity-backup.button", "vesk.control",
                                                       "Create encrypted backup…"),
                                [&] {
                                    ++calls;
                                    return InvokeOutcome::completed();
                                });
    int replaced = 0;
    // Setting the resource again under the same id replaces both the resource and its callback.
    // That leaves one resource, and only the second callback can run.
    button.set_control_resource(vesk_actions::Resource("vesk.control:about.identity-backup.button", "vesk.control",
                                                       "Create encrypted backup…"),
                                [&] {
                                    ++replaced;
                                    return InvokeOutcome::failed("The backup tool is not installed on this device.");
                                });
    ASSERT_EQ(button.resources().size(), 1u);
    EXPECT_TRUE(button.resource_operation_handlers().contains("vesk.ui.control.invoke"));
    // The argument is the control's id in quotes. An id that is not the button's own gives
    // NotHandled, and no callback runs.
    auto other = button.invoke_resource_operation_v2(1, "vesk.ui.control.invoke", "\"another\"");
    EXPECT_TRUE(std::holds_alternative<InvokeOutcome::NotHandled>(other.value));
    auto mine = button.invoke_resource_operation_v2(1, "vesk.ui.control.invoke", "\"about.identity-backup.button\"");
    // The answer is the callback's own.
    EXPECT_EQ(mine, InvokeOutcome::failed("The backup tool is not installed on this device."));
    EXPECT_EQ(calls, 0);
    // Two operations were sent, but only the one with the matching id reached a callback.
    EXPECT_EQ(replaced, 1);
}

} // namespace
} // namespace vesk_ui

namespace vesk_ui {
namespace {

TEST(StockControls, BoundFieldHandsItsTextToItsActionOnEnterOnly)
{
    TextInput field = TextInput().with_id("f").on_action(widget_test::binding_to("settings.section:region", "rename"));
    field.set_focus(true);
    EventContext context(1.0f, nullptr, 0);
    field.handle_event(Event::text_input("Home"), context);
    // Typing changes the text without running the action, so the bound action does not fire at
    // each letter.
    EXPECT_FALSE(field.take_control_invocation());
    // A fresh context is used for Enter, so that handled() speaks for this event alone and not for
    // the text typed before it.
    EventContext enter(1.0f, nullptr, 0);
    field.handle_event(Event::key_press(Key::Enter), enter);
    EXPECT_TRUE(enter.handled());
    auto invocation = field.take_control_invocation();
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->address, (vesk_actions::ActionAddress{"settings.section:region", "rename"}));
}

} // namespace
} // namespace vesk_ui
