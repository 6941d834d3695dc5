/*
 * Gives a widget without overrides a neutral behaviour: questions about the widget itself get
 * empty, false or zero answers, while many tree-wide calls go on to the children, whose answers
 * are joined, cut short at the first hit or reduced to the earliest. Const calls walk children(),
 * changing ones children_mut(), so a container has to supply both lists. An override of a
 * forwarded call must forward it as well, or its subtree no longer hears it. Resource operations
 * take the longest path: starting one tries the children, then falls back on the plain invoke
 * calls.
 */
#include "vesk_ui/widget.hpp"

#include <charconv>

// The shared defaults of the widget interface.
namespace vesk_ui {

namespace {

// Joins the lists in child order, moving the elements out of each child's temporary part. The
// pointers are dereferenced unchecked, so children() must not hold null, whereas
// for_each_child_mut() skips null entries.
template <typename T, typename Fn>
std::vector<T> concat(const std::vector<const Widget*>& children, Fn&& fn)
{
    std::vector<T> out;
    for (const Widget* child : children) {
        auto part = fn(*child);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return out;
}

template <typename T, typename Fn>
std::vector<T> concat_mut(Widget& parent, Fn&& fn)
{
    std::vector<T> out;
    parent.for_each_child_mut([&](Widget& child) {
        auto part = fn(child);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    });
    return out;
}

// Stops at the first true, so fn can't be relied on to reach the later children. No children gives
// false.
template <typename Fn>
bool any_of(const std::vector<const Widget*>& children, Fn&& fn)
{
    for (const Widget* child : children)
        if (fn(*child))
            return true;
    return false;
}

// Each child's answer overwrites the one before, which was empty or the walk would have ended, so
// a found answer isn't lost. Children after it aren't asked. The call inside decltype only names
// the result type and is not made.
template <typename Fn>
auto first_answer(Widget& parent, Fn&& fn) -> decltype(fn(parent))
{
    decltype(fn(parent)) answer{};
    parent.for_each_child_mut([&](Widget& child) {
        answer = fn(child);
        return static_cast<bool>(answer);
    });
    return answer;
}

constexpr std::string_view key_action_prefix = "vesk.key-action:";

} // namespace

std::vector<ExtensionEntry> Widget::collect_extension_entries(const ExtensionQuery& query) const
{
    return concat<ExtensionEntry>(children(), [&](const Widget& c) { return c.collect_extension_entries(query); });
}

std::vector<std::string> Widget::collect_extension_texts() const
{
    return concat<std::string>(children(), [](const Widget& c) { return c.collect_extension_texts(); });
}

std::vector<ExtensionView> Widget::collect_extension_views() const
{
    return concat<ExtensionView>(children(), [](const Widget& c) { return c.collect_extension_views(); });
}

std::optional<ExtensionEntry> Widget::find_extension_entry() const { return std::nullopt; }

bool Widget::any_extension_flag() const
{
    return any_of(children(), [](const Widget& c) { return c.any_extension_flag(); });
}

std::vector<ExtensionView> Widget::collect_extension_views_added()
{
    return concat_mut<ExtensionView>(*this, [](Widget& c) { return c.collect_extension_views_added(); });
}

std::vector<ExtensionView> Widget::collect_extension_views_removed()
{
    return concat_mut<ExtensionView>(*this, [](Widget& c) { return c.collect_extension_views_removed(); });
}

std::optional<ExtensionView> Widget::find_extension_view() const { return std::nullopt; }

// stop is looked at before each child, on each level that uses this default, so once it is set the
// nested walks unwind without asking further children. The answer is then empty, since a found one
// would have ended the walk already.
std::optional<ExtensionEntry> Widget::locate_extension_entry(const ExtensionQuery& query)
{
    std::optional<ExtensionEntry> answer;
    for_each_child_mut([&](Widget& child) {
        if (query.stop)
            return true;
        answer = child.locate_extension_entry(query);
        return answer.has_value();
    });
    return answer;
}

std::optional<ExtensionRecord> Widget::extension_query_1() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_2() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_3() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_4() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_5() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_6() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_7() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_8() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_9() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_10() const { return std::nullopt; }

// Stores nothing here. A widget that keeps the flag overrides this and calls the base version too,
// or its descendants miss the flag.
void Widget::set_subtree_flag(std::uint8_t flag)
{
    for_each_child_mut([&](Widget& c) { c.set_subtree_flag(flag); });
}

void Widget::set_interaction_environment(const InteractionEnvironment& environment)
{
    for_each_child_mut([&](Widget& c) { c.set_interaction_environment(environment); });
}

void Widget::sync(SyncContext&, const FrameInfo&) {}

std::optional<ExtensionRecord> Widget::extension_query_11() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_12() const { return std::nullopt; }

bool Widget::update() { return false; }

Size Widget::measure(Size) const { return Size{0.0, 0.0}; }

bool Widget::adjust_layout_style(LayoutStyle&) { return false; }

std::optional<LayoutStyle> Widget::layout_style_hint() const { return std::nullopt; }

bool Widget::defers_layout() const { return false; }

void Widget::handle_event(const Event&, EventContext&) {}

void Widget::after_event(const Event&) {}

// Const walks start here: the helpers above use this list directly rather than for_each_child(),
// so overriding only that visitor leaves them blind to the children. It should name the same
// widgets as children_mut(), or queries and updates reach different subtrees.
std::vector<const Widget*> Widget::children() const { return {}; }

void Widget::for_each_child(const Visitor& visitor) const
{
    for (const Widget* child : children())
        visitor(*child);
}

std::vector<Widget*> Widget::children_mut() { return {}; }

// Answers true when a visitor ended the walk. The pointers are gathered once, before the first
// visit, so a visitor must not destroy a sibling still to come.
bool Widget::for_each_child_mut(MutVisitor visitor)
{
    for (Widget* child : children_mut())
        if (child != nullptr && visitor(*child))
            return true;
    return false;
}

std::vector<std::string> Widget::action_ids() const { return {}; }

// Gathers the ids of this widget and its whole subtree. merge() moves the set's nodes over and
// leaves out ids already present, so an id handled in two places appears once.
std::set<std::string> Widget::resource_operation_handlers() const
{
    auto own = action_ids();
    std::set<std::string> out(own.begin(), own.end());
    for_each_child([&](const Widget& c) { out.merge(c.resource_operation_handlers()); });
    return out;
}

std::optional<std::string> Widget::widget_id() const { return std::nullopt; }

Widget* Widget::as_any() { return nullptr; }

// Scrolls nothing itself; it only tells whether the target lies below this widget. Direct children
// are compared by address first, then each is asked to search its own subtree. Passing the widget
// itself gives false.
bool Widget::reveal_descendant(const Widget& target)
{
    if (for_each_child_mut([&](Widget& child) { return &child == &target; }))
        return true;
    return for_each_child_mut([&](Widget& child) { return child.reveal_descendant(target); });
}

std::vector<Widget*> Widget::extra_children() { return {}; }

std::optional<Rect> Widget::child_clip_rect() const { return std::nullopt; }

std::optional<FocusRegion> Widget::focus_region() const
{
    for (const Widget* child : children())
        if (auto answer = child->focus_region())
            return answer;
    return std::nullopt;
}

std::uint8_t Widget::cursor_at(Point) const { return cursor::None; }

std::optional<std::string> Widget::tooltip() const { return std::nullopt; }

// Pairs the text with the widget's rectangle, the form TooltipTracker::rest_over() takes, where
// the rectangle becomes the anchor. The point must be in the coordinates of get_rect(). Children
// aren't asked, and an empty text is passed on, which the tracker treats as no tip.
std::optional<std::pair<Rect, std::string>> Widget::tooltip_at(Point point) const
{
    Rect rect = get_rect();
    if (!rect.contains(point))
        return std::nullopt;
    auto text = tooltip();
    if (!text)
        return std::nullopt;
    return std::pair{rect, std::move(*text)};
}

bool Widget::is_focusable() const { return false; }
void Widget::set_focus(bool) {}
bool Widget::is_focused() const { return false; }
bool Widget::accepts_text_input() const { return false; }
std::optional<Rect> Widget::ime_cursor_rect() const { return std::nullopt; }
bool Widget::extension_flag_1() const { return false; }
std::optional<AccessibilityNode> Widget::accessibility() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_13() const { return std::nullopt; }
bool Widget::extension_flag_2() const { return false; }
std::optional<ExtensionRecord> Widget::extension_query_14() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_15() const { return std::nullopt; }
bool Widget::perform_action(const AccessibilityAction&) { return false; }

bool Widget::perform_action_in_context(const LayoutTree*, float, const AccessibilityAction& action)
{
    return perform_action(action);
}

bool Widget::perform_key_action(std::string_view address, const AccessibilityAction& action)
{
    // The target is not compared here: the toolkit routes the call to the
    // widget the target names.
    if (!widget::parse_key_action_address(address))
        return false;
    return perform_action(action);
}

bool Widget::is_enabled() const { return true; }
std::optional<std::uint8_t> Widget::text_input_mode() const { return std::nullopt; }
bool Widget::extension_flag_3() const { return true; }
bool Widget::extension_flag_4() const { return false; }

// for_each_child() can't be stopped early, so the flag keeps the remaining children from being
// asked once one has said true.
bool Widget::needs_commit() const
{
    bool any = false;
    for_each_child([&](const Widget& c) {
        if (!any && c.needs_commit())
            any = true;
    });
    return any;
}

// Takes from one child per call: with two changed children, the second keeps its context until a
// later call. The widget's own changes aren't looked at, so one that has any overrides this.
std::optional<vesk_actions::ActionContext> Widget::take_change_context()
{
    return first_answer(*this, [](Widget& c) { return c.take_change_context(); });
}

std::optional<ControlInvocation> Widget::take_control_invocation()
{
    return first_answer(*this, [](Widget& c) { return c.take_control_invocation(); });
}

void Widget::forward_control_notice(const ExtensionRecord& first, const ExtensionRecord& second)
{
    for_each_child_mut([&](Widget& c) { c.forward_control_notice(first, second); });
}

// The widget's own binding comes first, if its accessibility node names an action, then those of
// each subtree in child order.
std::vector<ControlActionBinding> Widget::control_action_bindings() const
{
    auto out = widget::semantic_action_bindings(accessibility());
    for_each_child([&](const Widget& c) {
        auto part = c.control_action_bindings();
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    });
    return out;
}

void Widget::refresh_control_action_availability(const ActionAvailability& source)
{
    for_each_child_mut([&](Widget& c) { c.refresh_control_action_availability(source); });
}

void Widget::on_commit()
{
    for_each_child_mut([](Widget& c) { c.on_commit(); });
}

std::optional<std::string> Widget::get_state() const { return std::nullopt; }
void Widget::set_state(std::string_view) {}
std::optional<TextReview> Widget::text_review() const { return std::nullopt; }
void Widget::extension_notice_1(const ExtensionRecord&) {}

bool Widget::offer_to_children(std::uint8_t code, const ExtensionRecord& first, const ExtensionRecord& second)
{
    return for_each_child_mut([&](Widget& child) { return child.offer_to_children(code, first, second); });
}

bool Widget::extension_flag_5() const { return false; }
std::optional<ExtensionRecord> Widget::extension_query_16() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_17() const { return std::nullopt; }
void Widget::extension_notice_2(const ExtensionRecord&) {}
std::optional<ThemeOverride> Widget::theme_override() const { return std::nullopt; }

void Widget::broadcast_flag(std::uint8_t flag)
{
    for_each_child_mut([&](Widget& c) { c.broadcast_flag(flag); });
}

void Widget::extension_notice_3(const ExtensionRecord&) {}
std::optional<PresenceKey> Widget::presence_key() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_18() const { return std::nullopt; }
bool Widget::needs_idle_sync() const { return false; }
std::optional<PermissionScope> Widget::permission_scope() const { return std::nullopt; }
std::vector<vesk_actions::Resource> Widget::resources() { return {}; }
std::optional<ExtensionRecord> Widget::extension_query_19() const { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_20() const { return std::nullopt; }
std::optional<vesk_actions::Resource> Widget::resolve_resource(std::string_view) { return std::nullopt; }
std::optional<ExtensionRecord> Widget::extension_query_21() const { return std::nullopt; }
std::vector<std::shared_ptr<SearchProvider>> Widget::search_providers() { return {}; }
void Widget::extension_notice_4(const ExtensionRecord&) {}
std::unique_ptr<PendingRecord> Widget::take_pending_record() { return nullptr; }
void Widget::extension_notice_5(const ExtensionRecord&) {}
std::uint8_t Widget::extension_mode() const { return 2; }

bool Widget::any_child_accepts(std::uint8_t code) const
{
    return any_of(children(), [&](const Widget& c) { return c.any_child_accepts(code); });
}

bool Widget::extension_flag_6() const { return false; }

// The answer has three outcomes: true for done, false for not handled, and an error. The walk ends
// at done or at an error, so a failure isn't hidden by a later child's false.
InvokeResult Widget::invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                               std::string_view payload)
{
    if (kind == 0)
        return false;
    InvokeResult answer = false;
    for_each_child_mut([&](Widget& child) {
        answer = child.invoke_resource_operation(kind, action_id, payload);
        // The error test has to come first: an answer that holds an error has no bool to read.
        return !answer || *answer;
    });
    return answer;
}

InvokeOutcome Widget::invoke_resource_operation_v2(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload)
{
    auto answer = invoke_resource_operation(kind, action_id, payload);
    if (!answer)
        return InvokeOutcome::failed(std::move(answer.error()));
    if (*answer)
        return InvokeOutcome::completed();
    return InvokeOutcome::not_handled();
}

// Children get the first chance; when all decline, the widget falls back on
// invoke_resource_operation_v2(), so one that implements just the plain invoke still finishes here
// at once. That fallback walks the children again: a child whose invoke said false during its own
// start is asked once more through the parent's, so declining must have no side effects.
StartOutcome Widget::start_resource_operation(std::uint8_t kind, std::string_view action_id,
                                              std::string_view payload, OperationHandle handle,
                                              const OperationCall& call)
{
    StartOutcome answer = StartOutcome::not_handled();
    if (for_each_child_mut([&](Widget& child) {
            answer = child.start_resource_operation(kind, action_id, payload, handle, call);
            return !answer.is_not_handled();
        }))
        return answer;
    auto invoked = invoke_resource_operation_v2(kind, action_id, payload);
    if (auto* failed = std::get_if<InvokeOutcome::Failed>(&invoked.value))
        return StartOutcome::failed(std::move(failed->text));
    if (auto* completed = std::get_if<InvokeOutcome::Completed>(&invoked.value))
        return StartOutcome::completed(std::move(completed->result));
    return StartOutcome::not_handled();
}

// The document is dropped for the whole subtree, as the children are started without it. A
// container whose children need it overrides this and forwards it.
StartOutcome Widget::start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                            std::string_view payload, OperationHandle handle,
                                                            const OperationCall& call, collab_doc::Document*)
{
    return start_resource_operation(kind, action_id, payload, handle, call);
}

// The handle isn't matched here. Children are asked until one answers something other than none,
// and cancel goes along to each child asked, so a widget must answer none for a handle it doesn't
// own.
PollOutcome Widget::poll_resource_operation(OperationHandle handle, bool cancel)
{
    PollOutcome answer = PollOutcome::none();
    for_each_child_mut([&](Widget& child) {
        answer = child.poll_resource_operation(handle, cancel);
        return !answer.is_none();
    });
    return answer;
}

bool Widget::extension_flag_7() const { return false; }
void Widget::release_extension_value(ExtensionValue) {}
bool Widget::wants_pointer_capture() const { return false; }
bool Widget::extension_flag_8() const { return false; }

bool Widget::needs_animation_frame() const
{
    return any_of(children(), [](const Widget& c) { return c.needs_animation_frame(); });
}

// The earliest deadline among the children; those without one are skipped. Answers of none, 40 ms
// and 15 ms from now give 15 ms, and no deadline at all gives an empty one.
Deadline Widget::next_wake_deadline() const
{
    Deadline earliest;
    for (const Widget* child : children()) {
        Deadline d = child->next_wake_deadline();
        if (d && (!earliest || *d < *earliest))
            earliest = d;
    }
    return earliest;
}

std::optional<ExtensionRecord> Widget::first_child_value()
{
    return first_answer(*this, [](Widget& c) { return c.first_child_value(); });
}

bool Widget::take_structure_dirty() { return false; }

bool Widget::any_child_flag() const
{
    bool any = false;
    // The call stands before the || so that each child is asked even after one said true; swapped,
    // the later ones would be skipped.
    for (const Widget* child : children())
        any = child->any_child_flag() || any;
    return any;
}

// A leaf without an override always asks to be redrawn, as nothing here can tell whether it
// changed. A container asks only on behalf of a child, so one whose own look changes has to add
// that.
bool Widget::needs_redraw() const
{
    auto list = children();
    if (list.empty())
        return true;
    return any_of(list, [](const Widget& c) { return c.needs_redraw(); });
}

// Reports the whole rectangle, however small the change: one 20 by 20 child in a 400 by 300
// container yields the 400 by 300. A container that wants less overrides this and asks its
// children.
void Widget::collect_damage(std::vector<Rect>& damage) const
{
    if (needs_redraw())
        damage.push_back(get_rect());
}

void Widget::mark_drawn()
{
    for_each_child_mut([](Widget& c) { c.mark_drawn(); });
}

void Widget::release_scene_cache()
{
    for_each_child_mut([](Widget& c) { c.release_scene_cache(); });
}

bool Widget::is_layout_dirty() const
{
    auto list = children();
    if (list.empty())
        return true;
    return any_of(list, [](const Widget& c) { return c.is_layout_dirty(); });
}

// A leaf falls back on is_layout_dirty(), so overriding that one settles both; in a container the
// children decide.
bool Widget::layout_needs_measure() const
{
    auto list = children();
    if (list.empty())
        return is_layout_dirty();
    return any_of(list, [](const Widget& c) { return c.layout_needs_measure(); });
}

void Widget::draw_with_presence(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                                TextRenderer& text, const Theme& theme, const PresenceContext& presence)
{
    // Only the clip in presence decides whether drawing is skipped; draw() gets the separate clip
    // argument.
    if (widget::clipped_out(get_rect(), presence.clip))
        return;
    draw(scene, transform, clip, text, theme);
}

void Widget::draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                          TextRenderer& text, const Theme& theme)
{
    for_each_child_mut([&](Widget& c) { c.draw_overlay(scene, transform, clip, text, theme); });
}

std::unique_ptr<ActionAvailability> Widget::action_availability() { return nullptr; }

bool Widget::resume_press() { return false; }

bool Widget::take_focus_request() { return false; }

bool Widget::take_reveal_request() { return false; }

namespace widget {

// Gives one binding or none: a missing node, an empty action and an action that doesn't decode all
// yield an empty list, with no error reported.
std::vector<ControlActionBinding> semantic_action_bindings(const std::optional<AccessibilityNode>& node)
{
    if (!node || node->action.empty())
        return {};
    auto address = vesk_actions::ActionAddress::decode(node->action);
    if (!address)
        return {};
    return {ControlActionBinding{node->id, std::move(*address)}};
}

// No clip means nothing is cut away. An overlap without area counts as clipped out.
bool clipped_out(const Rect& rect, const std::optional<Rect>& clip)
{
    if (!clip)
        return false;
    return !rect.intersect(*clip).has_area();
}

// Splits off a target at the first colon after the prefix and reads the rest as numbers parted by
// slashes: "vesk.key-action:list:3/0" gives the target "list" and the path 3, 0. A target can't
// contain a colon, as its remainder would land in the path and fail to parse.
std::optional<KeyActionAddress> parse_key_action_address(std::string_view address)
{
    if (!address.starts_with(key_action_prefix))
        return std::nullopt;
    std::string_view rest = address.substr(key_action_prefix.size());
    auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    KeyActionAddress out{std::string(rest.substr(0, colon)), {}};
    std::string_view path = rest.substr(colon + 1);
    if (path.empty())
        return std::nullopt;
    while (true) {
        auto slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(segment.data(), segment.data() + segment.size(), value);
        // from_chars stops at the first character it can't use, so the end check rejects "3x";
        // signs, blanks and values past 64 bits fail too. The empty test rejects "3//0" and a
        // trailing slash.
        if (segment.empty() || ec != std::errc() || end != segment.data() + segment.size())
            return std::nullopt;
        out.path.push_back(value);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

} // namespace widget

} // namespace vesk_ui
