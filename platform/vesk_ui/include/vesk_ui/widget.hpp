#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vesk_actions/context.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/accessibility.hpp"
#include "vesk_ui/child_visitor.hpp"
#include "vesk_ui/event.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/records.hpp"
#include "vesk_ui/resource_operation.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/search.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"

namespace vesk_ui {

// A node of the widget tree. The toolkit drives the whole tree through
// these operations only; they stand in a fixed order and every one but
// build_layout, apply_layout, draw, type_name and get_rect has a default.
//
// Defaults that combine the children:
//  - "first answer": children asked in order, the first present answer wins;
//  - "any": stops at the first child answering true;
//  - "or" (any_child_flag) and the pass-down operations ask every child.
// Queries (const operations) walk `children()`, operations that change
// state walk for_each_child_mut; a widget with children overrides
// `children()` and `children_mut()`, and for_each_child and
// for_each_child_mut when it can do better than building those lists.
// Both walks visit the children in the order of the lists.
//
// A widget without children answers true to needs_redraw and
// is_layout_dirty (layout_needs_measure follows is_layout_dirty): a leaf
// that never changes must override them, or it is laid out and repainted on
// every frame.
//
// The numbered operations (extension_query_1 to _21, extension_flag_1 to
// _8, extension_notice_1 to _5) are places in that order that no widget of
// this program gives a behaviour beyond the default: their names stay
// neutral rather than promise a meaning nothing gives them. A widget that
// first gives one a behaviour gives it its name too.
class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    using Visitor = std::function<void(const Widget&)>;
    using MutVisitor = ChildVisitor;

    virtual std::vector<ExtensionEntry> collect_extension_entries(const ExtensionQuery& query) const;  // 1
    virtual std::vector<std::string> collect_extension_texts() const;
    virtual std::vector<ExtensionView> collect_extension_views() const;
    virtual std::optional<ExtensionEntry> find_extension_entry() const;
    virtual bool any_extension_flag() const;  // 5
    virtual std::vector<ExtensionView> collect_extension_views_added();
    virtual std::vector<ExtensionView> collect_extension_views_removed();
    virtual std::optional<ExtensionView> find_extension_view() const;
    virtual std::optional<ExtensionEntry> locate_extension_entry(const ExtensionQuery& query);
    virtual std::optional<ExtensionRecord> extension_query_1() const;  // 10
    virtual std::optional<ExtensionRecord> extension_query_2() const;
    virtual std::optional<ExtensionRecord> extension_query_3() const;
    virtual std::optional<ExtensionRecord> extension_query_4() const;
    virtual std::optional<ExtensionRecord> extension_query_5() const;
    virtual std::optional<ExtensionRecord> extension_query_6() const;  // 15
    virtual std::optional<ExtensionRecord> extension_query_7() const;
    virtual std::optional<ExtensionRecord> extension_query_8() const;
    virtual std::optional<ExtensionRecord> extension_query_9() const;
    virtual std::optional<ExtensionRecord> extension_query_10() const;
    virtual void set_subtree_flag(std::uint8_t flag);  // 20
    virtual void set_interaction_environment(const InteractionEnvironment& environment);
    virtual void sync(SyncContext& context, const FrameInfo& frame);
    virtual std::optional<ExtensionRecord> extension_query_11() const;
    virtual std::optional<ExtensionRecord> extension_query_12() const;
    virtual bool update();  // 25
    virtual NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) = 0;
    virtual Size measure(Size available) const;
    virtual bool adjust_layout_style(LayoutStyle& style);
    virtual std::optional<LayoutStyle> layout_style_hint() const;
    virtual bool defers_layout() const;  // 30
    // Stores the widget's rectangle: parent offset + the node's location.
    virtual void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) = 0;
    virtual void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                      const Theme& theme) = 0;
    virtual void handle_event(const Event& event, EventContext& context);
    virtual void after_event(const Event& event);
    virtual std::vector<const Widget*> children() const;  // 35
    virtual void for_each_child(const Visitor& visitor) const;
    virtual std::vector<Widget*> children_mut();
    virtual std::vector<std::string> action_ids() const;
    virtual std::set<std::string> resource_operation_handlers() const;
    virtual std::string_view type_name() const = 0;  // 40
    virtual std::optional<std::string> widget_id() const;
    // Widgets that allow down-casting answer themselves.
    virtual Widget* as_any();
    virtual bool reveal_descendant(const Widget& target);
    virtual std::vector<Widget*> extra_children();
    virtual Rect get_rect() const = 0;  // 45
    virtual std::optional<Rect> child_clip_rect() const;
    virtual std::optional<FocusRegion> focus_region() const;
    // A cursor code (cursor::PointingHand, cursor::Text); cursor::None when
    // the widget has no opinion.
    virtual std::uint8_t cursor_at(Point point) const;
    virtual std::optional<std::string> tooltip() const;
    virtual std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const;  // 50
    virtual bool is_focusable() const;
    virtual void set_focus(bool focused);
    virtual bool is_focused() const;
    virtual bool accepts_text_input() const;
    virtual std::optional<Rect> ime_cursor_rect() const;  // 55
    virtual bool extension_flag_1() const;
    virtual std::optional<AccessibilityNode> accessibility() const;
    virtual std::optional<ExtensionRecord> extension_query_13() const;
    virtual bool extension_flag_2() const;
    virtual std::optional<ExtensionRecord> extension_query_14() const;  // 60
    virtual std::optional<ExtensionRecord> extension_query_15() const;
    virtual bool perform_action(const AccessibilityAction& action);
    virtual bool perform_action_in_context(const LayoutTree* layout, float scale_factor,
                                           const AccessibilityAction& action);
    // Addresses read "vesk.key-action:<target>:<n>/<n>/...".
    virtual bool perform_key_action(std::string_view address, const AccessibilityAction& action);
    virtual bool is_enabled() const;  // 65
    virtual std::optional<std::uint8_t> text_input_mode() const;
    virtual bool extension_flag_3() const;
    virtual bool extension_flag_4() const;
    virtual bool needs_commit() const;
    virtual std::optional<vesk_actions::ActionContext> take_change_context();  // 70
    virtual std::optional<ControlInvocation> take_control_invocation();
    virtual void forward_control_notice(const ExtensionRecord& first, const ExtensionRecord& second);
    virtual std::vector<ControlActionBinding> control_action_bindings() const;
    virtual void refresh_control_action_availability(const ActionAvailability& source);
    virtual void on_commit();  // 75
    virtual std::optional<std::string> get_state() const;
    virtual void set_state(std::string_view state);
    virtual std::optional<TextReview> text_review() const;
    virtual void extension_notice_1(const ExtensionRecord& notice);
    virtual bool offer_to_children(std::uint8_t code, const ExtensionRecord& first,
                                   const ExtensionRecord& second);  // 80
    virtual bool extension_flag_5() const;
    virtual std::optional<ExtensionRecord> extension_query_16() const;
    virtual std::optional<ExtensionRecord> extension_query_17() const;
    virtual void extension_notice_2(const ExtensionRecord& notice);
    virtual std::optional<ThemeOverride> theme_override() const;  // 85
    virtual void broadcast_flag(std::uint8_t flag);
    virtual void extension_notice_3(const ExtensionRecord& notice);
    virtual std::optional<PresenceKey> presence_key() const;
    virtual std::optional<ExtensionRecord> extension_query_18() const;
    virtual bool needs_idle_sync() const;  // 90
    virtual std::optional<PermissionScope> permission_scope() const;
    virtual std::vector<vesk_actions::Resource> resources();
    virtual std::optional<ExtensionRecord> extension_query_19() const;
    virtual std::optional<ExtensionRecord> extension_query_20() const;
    virtual std::optional<vesk_actions::Resource> resolve_resource(std::string_view address);  // 95
    virtual std::optional<ExtensionRecord> extension_query_21() const;
    virtual std::vector<std::shared_ptr<SearchProvider>> search_providers();
    virtual void extension_notice_4(const ExtensionRecord& notice);
    virtual std::unique_ptr<PendingRecord> take_pending_record();
    virtual void extension_notice_5(const ExtensionRecord& notice);  // 100
    virtual std::uint8_t extension_mode() const;
    virtual bool any_child_accepts(std::uint8_t code) const;
    virtual bool extension_flag_6() const;
    virtual InvokeResult invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload);
    // `invoke_resource_operation` with the richer answer: failed with a
    // text, or completed with a result. By default it asks that one and maps
    // its answer, so a widget gives whichever of the two answers it has.
    virtual InvokeOutcome invoke_resource_operation_v2(std::uint8_t kind, std::string_view action_id,
                                                       std::string_view payload);  // 105
    virtual StartOutcome start_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                  std::string_view payload, OperationHandle handle,
                                                  const OperationCall& call);
    virtual StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                                std::string_view payload, OperationHandle handle,
                                                                const OperationCall& call,
                                                                collab_doc::Document* document);
    virtual PollOutcome poll_resource_operation(OperationHandle handle, bool cancel);
    virtual bool extension_flag_7() const;
    virtual void release_extension_value(ExtensionValue value);  // 110
    virtual bool wants_pointer_capture() const;
    virtual bool extension_flag_8() const;
    virtual bool needs_animation_frame() const;
    virtual Deadline next_wake_deadline() const;
    virtual std::optional<ExtensionRecord> first_child_value();  // 115
    virtual bool take_structure_dirty();
    virtual bool any_child_flag() const;
    virtual bool needs_redraw() const;
    virtual void collect_damage(std::vector<Rect>& damage) const;
    virtual void mark_drawn();  // 120
    virtual void release_scene_cache();
    virtual bool is_layout_dirty() const;
    virtual bool layout_needs_measure() const;
    virtual void draw_with_presence(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                                    TextRenderer& text, const Theme& theme, const PresenceContext& presence);
    virtual void draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                              TextRenderer& text, const Theme& theme);  // 125
    // The root's own answer to whether a bound control's action is offered,
    // asked afresh each time the runtime refreshes availability; none (the
    // default) lets the runtime list every resource of the tree instead. A
    // root whose resources are costly to build answers per binding.
    virtual std::unique_ptr<ActionAvailability> action_availability();
    // A control that replaced, in a rebuild, the one the pointer button went
    // down on takes the press over, so that the release still clicks it;
    // answers whether it did (the default: nothing to take over).
    virtual bool resume_press();
    // A control built to take the keyboard (the field a refused form
    // points at) answers true once; the runtime focuses it after the
    // rebuild that made it, and a scroll area around it brings it into view.
    virtual bool take_focus_request();
    // A widget that must be seen once it shows (a prompt, a result, an
    // error) answers true once, after it was laid out; the nearest scroll
    // area around it scrolls the least that shows it.
    virtual bool take_reveal_request();
    // Calls the visitor for every entry of `children_mut()`, in order,
    // until it stops the walk; answers whether it did. The default walks
    // `children_mut()`; a widget that holds its children overrides it to
    // walk them where they are, without building the list.
    virtual bool for_each_child_mut(MutVisitor visitor);
};

using WidgetBox = std::unique_ptr<Widget>;

// The widget as the final class T, or null: what dynamic_cast answers, at
// the cost of comparing two types. For walks that ask it of every widget
// of a window each frame, where dynamic_cast's search of the class
// hierarchy showed.
template <typename T>
    requires std::is_final_v<T> && std::is_base_of_v<Widget, T>
T* as_final(Widget& widget)
{
    return typeid(widget) == typeid(T) ? static_cast<T*>(&widget) : nullptr;
}

namespace widget {

// The bindings a widget's accessibility node implies: one for its action
// address when that address names an action (resource and verb).
std::vector<ControlActionBinding> semantic_action_bindings(const std::optional<AccessibilityNode>& node);

// True when the presence clip leaves nothing of `rect` to draw: the overlap
// has zero width or height (touching along an edge included).
bool clipped_out(const Rect& rect, const std::optional<Rect>& clip);

// Parses a key-action address: "vesk.key-action:" + target + ":" + path,
// the path one or more unsigned decimal numbers joined by "/".
struct KeyActionAddress {
    std::string target;
    std::vector<std::uint64_t> path;
};
std::optional<KeyActionAddress> parse_key_action_address(std::string_view address);

} // namespace widget

// Pointer lists over owned children, for children() and children_mut().
template <typename Container>
std::vector<const Widget*> child_pointers(const Container& owned)
{
    std::vector<const Widget*> out;
    out.reserve(owned.size());
    for (const auto& child : owned)
        if (child)
            out.push_back(child.get());
    return out;
}

template <typename Container>
std::vector<Widget*> child_pointers_mut(Container& owned)
{
    std::vector<Widget*> out;
    out.reserve(owned.size());
    for (auto& child : owned)
        if (child)
            out.push_back(child.get());
    return out;
}

// The walk over owned children, for for_each_child_mut; in the order of
// child_pointers_mut.
template <typename Container>
bool visit_children_mut(Container& owned, ChildVisitor visitor)
{
    for (auto& child : owned)
        if (child && visitor(*child))
            return true;
    return false;
}

} // namespace vesk_ui
