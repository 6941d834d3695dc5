#include "vesk_ui/runtime.hpp"

#include "vesk_ui/awaits_answer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/panic.hpp"
#include "vesk_ui/reveal.hpp"

namespace vesk_ui {

int Viewport::device_width() const { return static_cast<int>(std::lround(width * display_scale)); }
int Viewport::device_height() const { return static_cast<int>(std::lround(height * display_scale)); }

Runtime::Runtime(WidgetBox root, Viewport viewport, Theme theme)
    : root_(std::move(root)), viewport_(viewport), base_theme_(theme), theme_(std::move(theme)),
      layout_scale_(viewport.ui_scale), painter_(text_)
{
    if (!root_)
        vesk::panic("the runtime needs a root widget");
}

Runtime::~Runtime()
{
    // Cells published after the tree is gone would wait for a reader that
    // never comes; closing the handle refuses them.
    wake_.close();
}

void Runtime::set_viewport(const Viewport& viewport)
{
    vesk::InterfaceThreadMark interface_thread;
    if (viewport == viewport_)
        return;
    viewport_ = viewport;
    layout_scale_ = viewport.ui_scale;
    layout_forced_ = true;
    redraw_forced_ = true;
}

void Runtime::set_theme(Theme theme)
{
    vesk::InterfaceThreadMark interface_thread;
    base_theme_ = theme;
    theme_ = std::move(theme);
    redraw_forced_ = true;
    layout_forced_ = true;
}

namespace {

bool same_look(const Theme& a, const Theme& b)
{
    return a.name == b.name && a.is_dark == b.is_dark && a.is_high_contrast == b.is_high_contrast &&
           a.reduced_motion == b.reduced_motion && a.ui_scale == b.ui_scale && a.text_scale == b.text_scale &&
           a.corner_radius == b.corner_radius && a.colors.background == b.colors.background &&
           a.colors.surface == b.colors.surface && a.colors.text == b.colors.text &&
           a.colors.accent == b.colors.accent && a.colors.border == b.colors.border;
}

// Scales outside this range would make the window unusable; a stored value
// out of it is clamped rather than obeyed.
float usable_scale(float scale)
{
    if (!std::isfinite(scale) || scale <= 0.0f)
        return 1.0f;
    return std::clamp(scale, 0.5f, 4.0f);
}

} // namespace

void Runtime::apply_theme_override()
{
    Theme theme = base_theme_;
    float scale = viewport_.ui_scale;
    if (auto wanted = root_->theme_override()) {
        theme = wanted->high_contrast ? Theme::high_contrast() : std::move(wanted->theme);
        theme.text_scale = usable_scale(wanted->text_scale);
        theme.ui_scale = usable_scale(wanted->ui_scale);
        theme.reduced_motion = wanted->reduce_motion;
        scale = viewport_.ui_scale * theme.ui_scale;
    }
    if (!same_look(theme, theme_)) {
        if (theme.text_scale != theme_.text_scale)
            layout_forced_ = true;
        theme_ = std::move(theme);
        redraw_forced_ = true;
        pixels_current_ = false;
    }
    if (scale != layout_scale_) {
        layout_scale_ = scale;
        layout_forced_ = true;
    }
}

FrameReport Runtime::frame(Clock::time_point now)
{
    vesk::InterfaceThreadMark interface_thread;
    FrameReport report;
    last_frame_time_ = now;
    SyncContext sync{&wake_, layout_scale_};
    sync_owed_ = false;
    root_->sync(sync, FrameInfo{now, frame_count_});
    bool changed = root_->update();
    apply_theme_override();
    run_control_invocations();
    // Outcomes reached in this frame's sync wait in the host for their
    // callers, however long those take to come back.
    host_.collect_outcomes(*root_);
    poll_control_operations();
    bool structure = root_->take_structure_dirty();
    if (structure || host_.start_count() != availability_start_count_)
        availability_stale_ = true;
    if (layout_forced_ || structure || root_->is_layout_dirty() || root_->layout_needs_measure()) {
        lay_out();
        report.laid_out = true;
    }
    if (availability_stale_)
        refresh_action_availability();
    if (focused_ != nullptr && focused_was_replaced(structure)) {
        focused_ = nullptr;
        // A tree rebuilt around the focused widget keeps the keyboard where
        // it was: on the widget that took its place under the same id.
        const bool held = std::exchange(press_held_, false);
        const auto was = std::exchange(focused_presence_, std::nullopt);
        if (auto id = std::exchange(focused_id_, std::nullopt)) {
            Widget* successor = focusable_with_id(*id);
            focus(successor, FocusMove::Carried);
            focus_turned_ = successor != nullptr && successor->presence_key() != was;
            if (successor == nullptr) {
                awaited_fallback_id_ = previous_focus_id_;
                awaited_focus_id_ = std::move(id);
            }
            // A rebuild between press and release would otherwise lose the
            // click: the new control never saw the press.
            // Only the same control (its id and what it says) takes the press
            // over: one that turned into another ("Confirm forget" where
            // "Forget…" was) is never pressed by the press that made it.
            if (successor != nullptr && focused_ == successor && held) {
                const auto key = successor->presence_key();
                const bool same = last_press_ && !last_press_->key &&
                                  (key ? key->key : std::string()) == last_press_->control;
                press_held_ = same && successor->resume_press();
            }
        }
    }
    if (structure && focused_ == nullptr && awaited_focus_id_) {
        Widget* returned = focusable_with_id(*awaited_focus_id_);
        if (returned == nullptr && awaited_fallback_id_)
            returned = focusable_with_id(*awaited_fallback_id_);
        // The keyboard goes back without moving the page: the control may
        // stand far from where the person is looking (the install button
        // gone, the keyboard back on a check far above it).
        if (returned != nullptr)
            focus(returned, FocusMove::Carried);
    }
    if (structure) {
        Widget* asking = nullptr;
        for (Widget* widget : focus_order())
            if (widget->take_focus_request()) {
                asking = widget;
                break;
            }
        if (asking != nullptr) {
            auto id = asking->widget_id();
            const bool served = served_focus_request_ && served_focus_request_->id == id;
            served_focus_request_ = ServedFocusRequest{std::move(id), asking};
            if (!served)
                focus(asking);
        } else if (served_focus_request_ && !contains(served_focus_request_->widget)) {
            served_focus_request_.reset();
        }
    }
    // The tooltip is asked for once, when the pointer's rest is over; a
    // shown one follows what its widget offers after the tree changed.
    if (auto due = tooltip_.due(); due && now >= *due) {
        const Point resting = tooltip_.resting_point();
        if (tooltip_.rest_over(tooltip_under(resting)))
            redraw_forced_ = true;
    } else if (tooltip_.shown() && (report.laid_out || structure)) {
        const Point at = tooltip_.shown()->at;
        if (tooltip_.refresh(tooltip_under(at)))
            redraw_forced_ = true;
    }
    root_->collect_damage(report.damage);
    if (redraw_forced_ || report.laid_out || changed || root_->needs_redraw() || root_->needs_animation_frame()) {
        draw();
        report.drawn = true;
    }
    ++frame_count_;
    return report;
}

void Runtime::lay_out()
{
    tree_.clear();
    registry_.clear();
    LayoutContext context{layout_scale_, &text_, theme_.text_scale};
    NodeId node = root_->build_layout(tree_, context, registry_);
    root_node_ = node;
    tree_.compute(node, static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
    root_->apply_layout(tree_, node, Point{0.0, 0.0});
    layout_forced_ = false;
    redraw_forced_ = true;
}

void Runtime::draw()
{
    // The scene the pixels show is kept for the next paint to compare with;
    // a scene drawn but never painted is simply replaced.
    if (scene_painted_) {
        std::swap(scene_, painted_scene_);
        painted_scene_valid_ = true;
        scene_painted_ = false;
    }
    scene_.clear();
    Affine transform = Affine::scale(viewport_.display_scale);
    Rect window{0.0, 0.0, viewport_.width, viewport_.height};
    root_->draw_with_presence(scene_, transform, window, text_, theme_, PresenceContext{window, 1.0f});
    root_->draw_overlay(scene_, transform, window, text_, theme_);
    tooltip_.draw(scene_, transform, window, text_, theme_, layout_scale_);
    root_->mark_drawn();
    pixels_current_ = false;
    redraw_forced_ = false;
}

const PixelBuffer& Runtime::paint()
{
    vesk::InterfaceThreadMark interface_thread;
    int w = viewport_.device_width();
    int h = viewport_.device_height();
    const bool lend = lent_memory_ != nullptr && lent_width_ == w && lent_height_ == h;
    if (lend && pixels_.data() != lent_memory_) {
        pixels_ = PixelBuffer::over(lent_memory_, w, h);
        pixels_current_ = false;
        painter_.forget();
    } else if (!lend && (pixels_.is_lent() || pixels_.width() != w || pixels_.height() != h)) {
        pixels_ = PixelBuffer(w, h);
        pixels_current_ = false;
        painter_.forget();
    }
    painted_areas_.clear();
    if (!pixels_current_) {
        const Scene* painted = scene_painted_ ? &scene_ : painted_scene_valid_ ? &painted_scene_ : nullptr;
        painted_areas_ = painter_.paint(scene_, painted, pixels_, theme_.colors.background);
        pixels_current_ = true;
        scene_painted_ = true;
    }
    return pixels_;
}

void Runtime::paint_into(std::uint32_t* memory, int width, int height)
{
    if (memory == lent_memory_ && width == lent_width_ && height == lent_height_)
        return;
    lent_memory_ = memory;
    lent_width_ = width;
    lent_height_ = height;
    // Whatever the memory holds, it is not the last frame.
    if (pixels_.is_lent())
        pixels_ = PixelBuffer();
}

bool Runtime::dispatch(const Event& event)
{
    vesk::InterfaceThreadMark interface_thread;
    // A press or a wheel turn where the tree last saw no pointer (a touch,
    // a tablet, a window opened under a resting pointer) first shows the
    // tree the pointer there, so every widget under it knows it is hovered
    // before it takes the press.
    const bool targeted = (event.kind == event_kind::PointerButton && event.pressed) || event.kind == event_kind::Wheel;
    if (targeted && pointer_ != event.position)
        dispatch(Event::pointer_move(event.position));
    if (event.kind == event_kind::PointerMove || event.kind == event_kind::PointerButton ||
        event.kind == event_kind::Wheel)
        pointer_ = event.position;
    else if (event.kind == event_kind::PointerLeave)
        pointer_.reset();

    const Clock::time_point at = event.time != Clock::time_point{} ? event.time : last_frame_time_;
    const Point logical{event.position.x / viewport_.display_scale, event.position.y / viewport_.display_scale};
    const bool press = event.kind == event_kind::PointerButton && event.pressed;
    if (event.kind == event_kind::PointerMove) {
        if (tooltip_.pointer_moved(logical, at))
            redraw_forced_ = true;
    } else if (press || event.kind == event_kind::PointerLeave || event.kind == event_kind::Wheel ||
               event.kind == event_kind::TextInput || (event.is_key() && event.key_state == KeyPressed)) {
        if (tooltip_.dismiss())
            redraw_forced_ = true;
    }

    // The second click of a double-click whose first one took a control
    // away, or moved it, never lands on what came under the pointer in its
    // place; nor does its release. It only moves the keyboard there, as a
    // click on a control does.
    if (event.kind == event_kind::PointerButton && event.button == PrimaryButton) {
        if (press) {
            press_dropped_ = lands_on_other_control(event, logical);
            if (press_dropped_) {
                Widget* target = nullptr;
                for (Widget* w : hit_path(logical))
                    if (w->is_focusable())
                        target = w;
                focus(target);
                return false;
            }
        } else if (std::exchange(press_dropped_, false)) {
            return false;
        }
    }

    if (press)
        ++press_serial_;
    const std::optional<PressRecord> previous = last_press_;
    EventContext context(viewport_.display_scale, root_node_ ? &tree_ : nullptr, press_serial_,
                         previous ? &*previous : nullptr);
    context.set_clipboard(clipboard_);
    root_->handle_event(event, context);
    root_->after_event(event);
    if (context.press_ignored()) {
        // The press before stays the one the next press follows.
    } else if (press && event.button == PrimaryButton) {
        const Widget* taker = context.focus_request();
        std::optional<PresenceKey> key = taker != nullptr ? taker->presence_key() : std::nullopt;
        last_press_ = PressRecord{at, event.position, key ? key->key : std::string(), false};
    } else if (context.key_activation()) {
        last_press_ = PressRecord{at, Point{}, *context.key_activation(), true};
    }

    if (const Widget* wanted = context.focus_request()) {
        focus(const_cast<Widget*>(wanted));
        press_held_ = press && event.button == PrimaryButton && focused_ == wanted;
    } else if (press && event.button == PrimaryButton) {
        // A click focuses the deepest focusable widget under the pointer,
        // and a click on nothing focusable drops focus.
        Widget* target = nullptr;
        for (Widget* w : hit_path(context.logical(event.position)))
            if (w->is_focusable())
                target = w;
        focus(target);
    }

    if (event.kind == event_kind::PointerButton && !event.pressed && event.button == PrimaryButton)
        press_held_ = false;

    bool handled = context.handled();
    if (!handled && event.is_key() && event.key == Key::Tab && event.key_state == KeyPressed) {
        focus_next(event.modifiers.shift);
        handled = true;
    }
    if (handled || context.redraw_requested())
        redraw_forced_ = true;
    return context.handled();
}

bool Runtime::is_settled() const
{
    // A control's change still out with its action is work the window has
    // yet to show: the control may go back when it is answered.
    return !layout_forced_ && !redraw_forced_ && !sync_owed_ && control_operations_.empty() &&
           !root_->needs_redraw() && !root_->is_layout_dirty() && !root_->layout_needs_measure() &&
           !root_->needs_animation_frame() && !root_awaits_answer(*root_);
}

Deadline Runtime::next_wake(Clock::time_point now) const
{
    // Leaves that never settle (the leaf rule) would keep a loop spinning
    // if "needs redraw" alone woke it: only animations, forced frames and
    // deadlines do; input and wakes bring their own frames.
    if (layout_forced_ || redraw_forced_ || sync_owed_ || root_->needs_animation_frame())
        return now;
    Deadline deadline = root_->next_wake_deadline();
    if (auto due = tooltip_.due(); due && (!deadline || *due < *deadline))
        deadline = due;
    if (root_->needs_idle_sync() || !control_operations_.empty()) {
        auto idle = now + idle_sync_interval;
        if (!deadline || idle < *deadline)
            deadline = idle;
    }
    return deadline;
}

namespace {

void warn_control(const std::string& error, std::string subject)
{
    vesk::log::Event event;
    event.message = "control invocation failed";
    event.error = error;
    event.op = "control_invocation";
    event.subject = std::move(subject);
    vesk::log::warn(event);
}

} // namespace

void Runtime::run_control_invocations()
{
    // A bounded number per frame: a widget that hands out invocations
    // endlessly must not stall the frame.
    constexpr int per_frame = 64;
    for (int i = 0; i < per_frame; ++i) {
        auto invocation = root_->take_control_invocation();
        if (!invocation)
            return;
        const auto& address = invocation->address;
        auto args = ActionHost::args_from_json(invocation->arguments.empty() ? "{}" : invocation->arguments);
        if (!args) {
            warn_control(args.error().text, address.encode());
            continue;
        }
        auto started = host_.start_action(*root_, address.resource, address.action, *args);
        if (!started) {
            warn_control(started.error().text, address.encode());
            continue;
        }
        if (auto* failed = std::get_if<StartOutcome::Failed>(&started->outcome.value))
            warn_control(failed->text, address.encode());
        else if (std::holds_alternative<StartOutcome::Started>(started->outcome.value))
            control_operations_.push_back(started->handle);
        redraw_forced_ = true;
        sync_owed_ = true;
    }
}

void Runtime::poll_control_operations()
{
    std::erase_if(control_operations_, [&](OperationHandle handle) {
        PollOutcome outcome = host_.poll(*root_, handle, false);
        if (auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
            warn_control(failed->message, failed->code);
        return !outcome.is_none();
    });
}

namespace {

class ListedActions final : public ActionAvailability {
public:
    explicit ListedActions(const std::vector<vesk_actions::Resource>& resources)
    {
        for (const auto& r : resources)
            add(r);
    }
    bool is_available(const vesk_actions::ActionAddress& address) const override
    {
        return addresses_.contains(address.encode());
    }

private:
    void add(const vesk_actions::Resource& r)
    {
        for (const auto& a : r.actions)
            addresses_.insert(vesk_actions::ActionAddress{r.id, a.verb}.encode());
        for (const auto& c : r.children)
            add(c);
    }
    std::set<std::string> addresses_;
};

} // namespace

void Runtime::refresh_action_availability()
{
    if (auto own = root_->action_availability()) {
        root_->refresh_control_action_availability(*own);
    } else {
        ListedActions available(host_.list_resources(*root_));
        root_->refresh_control_action_availability(available);
    }
    availability_stale_ = false;
    availability_start_count_ = host_.start_count();
}

std::vector<Widget*> Runtime::hit_path(Point logical)
{
    std::function<bool(Widget&, std::vector<Widget*>&)> walk = [&](Widget& w, std::vector<Widget*>& path) {
        path.push_back(&w);
        // Children clipped away (scrolled out of view) cannot be hit.
        auto clip = w.child_clip_rect();
        if (!clip || clip->contains(logical)) {
            auto kids = w.children_mut();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (walk(**it, path))
                    return true;
        }
        if (w.get_rect().contains(logical))
            return true;
        path.pop_back();
        return false;
    };
    std::vector<Widget*> path;
    walk(*root_, path);
    return path;
}

Widget* Runtime::hit_test(Point logical)
{
    auto path = hit_path(logical);
    return path.empty() ? nullptr : path.back();
}

std::optional<std::pair<Rect, std::string>> Runtime::tooltip_under(Point logical)
{
    // The widget holding the pointer (an open list over the page) answers
    // first: what it shows lies outside the rectangles the walk tests.
    Widget* holder = nullptr;
    std::function<void(Widget&)> capture = [&](Widget& w) {
        holder = &w;
        w.for_each_child_mut([&](Widget& child) {
            if (!child.wants_pointer_capture())
                return false;
            capture(child);
            return true;
        });
    };
    if (root_->wants_pointer_capture()) {
        capture(*root_);
        if (auto tip = holder->tooltip_at(logical))
            return tip;
    }
    auto path = hit_path(logical);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (auto tip = (*it)->tooltip_at(logical))
            return tip;
    return std::nullopt;
}

bool Runtime::lands_on_other_control(const Event& press, Point logical)
{
    if (!last_press_ || last_press_->key || last_press_->control.empty())
        return false;
    const Clock::time_point at = press.time != Clock::time_point{} ? press.time : last_frame_time_;
    if (at - last_press_->time >= double_click_time)
        return false;
    const double scale = viewport_.display_scale;
    const Point there{last_press_->position.x / scale, last_press_->position.y / scale};
    if (std::hypot(logical.x - there.x, logical.y - there.y) > double_click_distance)
        return false;
    // The control a click here would reach: the deepest focusable widget
    // under the point, as a click focuses it.
    Widget* target = nullptr;
    for (Widget* w : hit_path(logical))
        if (w->is_focusable())
            target = w;
    const auto key = target != nullptr ? target->presence_key() : std::nullopt;
    return !key || key->key != last_press_->control;
}

std::uint8_t Runtime::cursor_at(Point logical)
{
    auto path = hit_path(logical);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        std::uint8_t c = (*it)->cursor_at(logical);
        if (c != cursor::None)
            return c;
    }
    return cursor::None;
}

bool Runtime::perform_key_action(std::string_view address, const AccessibilityAction& action)
{
    vesk::InterfaceThreadMark interface_thread;
    auto parsed = widget::parse_key_action_address(address);
    if (!parsed)
        return false;
    Widget* target = nullptr;
    std::function<bool(Widget&)> walk = [&](Widget& w) {
        auto node = w.accessibility();
        auto id = w.widget_id();
        if ((node && node->id == parsed->target) || (id && *id == parsed->target)) {
            target = &w;
            return true;
        }
        return w.for_each_child_mut(walk);
    };
    walk(*root_);
    if (target == nullptr)
        return false;
    bool performed = target->perform_key_action(address, action);
    if (performed)
        redraw_forced_ = true;
    return performed;
}

bool Runtime::focus(Widget* widget) { return focus(widget, FocusMove::Moved); }

bool Runtime::focus(Widget* widget, FocusMove how)
{
    if (widget == focused_)
        return true;
    if (widget != nullptr && (!widget->is_focusable() || !contains(widget)))
        return false;
    // The tree may have replaced the focused widget since the last frame;
    // only a widget still in it is told that it lost focus.
    if (focused_ != nullptr && contains(focused_))
        focused_->set_focus(false);
    // A widget that takes the keyboard while the one a rebuild took away is
    // still awaited (the Cancel of a step that replaced "Forget…"), or from
    // a control that turned into another under its id (the Cancel beside
    // "Confirm forget"), gives it back to that one when it goes in turn.
    if (widget != nullptr)
        previous_focus_id_ = focused_ == nullptr ? awaited_focus_id_
                             : focus_turned_     ? focused_id_
                                                 : std::nullopt;
    focus_turned_ = false;
    focused_presence_ = widget != nullptr ? widget->presence_key() : std::nullopt;
    focused_ = widget;
    if (how == FocusMove::Moved)
        note_focus_moved();
    press_held_ = false;
    if (widget != nullptr) {
        awaited_focus_id_.reset();
        awaited_fallback_id_.reset();
    }
    // Kept from the moment of focus, while the widget surely lives: a
    // rebuild may drop it, and its successor is found by this id.
    focused_id_ = widget != nullptr ? widget->widget_id() : std::nullopt;
    if (focused_ != nullptr)
        focused_->set_focus(true);
    redraw_forced_ = true;
    return true;
}

std::vector<Widget*> Runtime::focus_order()
{
    std::vector<Widget*> order;
    std::function<void(Widget&)> walk = [&](Widget& w) {
        if (w.is_focusable())
            order.push_back(&w);
        w.for_each_child_mut(walk);
    };
    walk(*root_);
    return order;
}

void Runtime::focus_next(bool backwards)
{
    auto order = focus_order();
    if (order.empty())
        return;
    auto it = std::find(order.begin(), order.end(), focused_);
    std::size_t n = order.size();
    std::size_t next;
    if (it == order.end())
        next = backwards ? n - 1 : 0;
    else {
        auto index = static_cast<std::size_t>(it - order.begin());
        next = backwards ? (index + n - 1) % n : (index + 1) % n;
    }
    focus(order[next]);
}

Widget* Runtime::focusable_with_id(std::string_view id)
{
    for (Widget* widget : focus_order())
        if (auto own = widget->widget_id(); own && *own == id)
            return widget;
    return nullptr;
}

bool Runtime::focused_was_replaced(bool structure_changed)
{
    if (!contains(focused_))
        return true;
    // A widget built in a rebuild can take the freed address of the one that
    // had focus: it is a successor, not the same widget, when it does not
    // know it has focus or carries another id.
    return structure_changed && (!focused_->is_focused() || focused_->widget_id() != focused_id_);
}

bool Runtime::contains(const Widget* widget)
{
    std::function<bool(Widget&)> walk = [&](Widget& w) {
        if (&w == widget)
            return true;
        return w.for_each_child_mut(walk);
    };
    return walk(*root_);
}

AccessibilityTreeNode Runtime::accessibility_tree()
{
    vesk::InterfaceThreadMark interface_thread;
    std::function<std::vector<AccessibilityTreeNode>(Widget&)> build = [&](Widget& w) {
        std::vector<AccessibilityTreeNode> kids;
        w.for_each_child_mut([&](Widget& child) {
            auto part = build(child);
            kids.insert(kids.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        });
        auto node = w.accessibility();
        if (!node)
            return kids;
        node->states.focused = node->states.focused || &w == focused_;
        node->states.focusable = node->states.focusable || w.is_focusable();
        node->states.disabled = node->states.disabled || !w.is_enabled();
        std::vector<AccessibilityTreeNode> one;
        one.push_back(AccessibilityTreeNode{std::move(*node), std::string(w.type_name()), std::move(kids)});
        return one;
    };
    auto nodes = build(*root_);
    if (nodes.size() == 1 && root_->accessibility())
        return std::move(nodes.front());
    AccessibilityTreeNode window;
    window.node.role = role::Window;
    window.type_name = std::string(root_->type_name());
    window.children = std::move(nodes);
    return window;
}

} // namespace vesk_ui

namespace vesk_ui {

bool root_awaits_answer(const Widget& root)
{
    const auto* awaits = dynamic_cast<const AwaitsAnswer*>(&root);
    return awaits != nullptr && awaits->awaits_answer();
}

} // namespace vesk_ui
