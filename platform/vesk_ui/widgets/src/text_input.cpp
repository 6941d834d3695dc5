/*
 * A single-line text field, drawn as bullets when it is a password. Key, text and accessibility
 * input changes buffer_, and the new text is then copied to the shared secret and the state cell
 * where these are set; sync() brings outside changes back the other way. draw() measures where
 * each character boundary falls and keeps the result in boundaries_, which pointer hits, the caret
 * and the input method rectangle read afterwards. They therefore work with the positions of the
 * last draw.
 */
#include "vesk_ui/widgets/text_input.hpp"

#include <algorithm>
#include <cmath>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"
#include "vesk_ui/widgets/text_editing.hpp"

namespace vesk_ui {

namespace {

constexpr double FieldPaddingX = 10.0;
constexpr std::string_view Bullet = "\u2022";

} // namespace

TextInput TextInput::local() { return TextInput(); }

TextInput TextInput::from_state(LocalState<std::string> cell) &&
{
    buffer_.set_text(cell.get());
    // Remembers which generation was read, so that sync() takes the text again only after the cell
    // has moved on.
    seen_generation_ = cell.generation();
    cell_ = std::move(cell);
    return std::move(*this);
}

TextInput TextInput::with_placeholder(std::string text) &&
{
    placeholder_ = std::move(text);
    return std::move(*this);
}

// Fills the buffer only; a state cell set earlier is not told of this text.
TextInput TextInput::with_initial_value(std::string text) &&
{
    buffer_.set_text(std::move(text));
    return std::move(*this);
}

TextInput TextInput::with_kind(std::uint8_t kind) &&
{
    kind_ = kind;
    return std::move(*this);
}

TextInput TextInput::with_label(std::string_view label) &&
{
    label_ = std::string(label);
    return std::move(*this);
}

TextInput TextInput::with_on_change_path(std::string path) &&
{
    change_path_ = std::move(path);
    return std::move(*this);
}

TextInput TextInput::with_external_buffer(std::shared_ptr<vesk::SecretString> buffer) &&
{
    secret_ = std::move(buffer);
    // A null buffer leaves the present text as it is.
    if (secret_)
        buffer_.set_text(std::string(secret_->expose()));
    return std::move(*this);
}

TextInput TextInput::with_disabled(bool disabled) &&
{
    disabled_ = disabled;
    return std::move(*this);
}

TextInput TextInput::with_focus_request() &&
{
    focus_requested_ = true;
    return std::move(*this);
}

void TextInput::set_text(std::string text)
{
    // Setting equal text again would throw the caret to the end and drop the selection, so it is
    // skipped.
    if (text == buffer_.text())
        return;
    buffer_.set_text(std::move(text));
    size_mark_ = true;
}

// A field without a binding is usable unless disabled; a bound one also needs its action to be
// available.
bool TextInput::is_focusable() const { return !disabled_ && (!state_.binding || state_.available); }

std::uint8_t TextInput::cursor_at(Point point) const
{
    if (!is_focusable())
        return cursor::None;
    return state_.rect.contains(point) ? cursor::Text : cursor::None;
}

void TextInput::set_focus(bool focused)
{
    state_.focused = focused;
    if (focused) {
        newly_focused_ = true;
        return;
    }
    // Losing focus ends the editing gesture: no selection, no drag.
    buffer_.collapse();
    state_.pressed = false;
}

void TextInput::sync(SyncContext&, const FrameInfo&)
{
    // After typing, edited() has already stored the same text in the secret, so this differs only
    // on an outside change and the caret is left in peace.
    if (secret_ && secret_->expose() != buffer_.text()) {
        buffer_.set_text(std::string(secret_->expose()));
        size_mark_ = true;
    }
    // Comparing generations first avoids copying the string out of the cell on each sync.
    if (!cell_ || cell_->generation() == seen_generation_)
        return;
    seen_generation_ = cell_->generation();
    std::string value = cell_->get();
    // A new generation may carry the text already shown; then the caret and selection stay.
    if (value != buffer_.text()) {
        buffer_.set_text(std::move(value));
        size_mark_ = true;
    }
}

NodeId TextInput::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    state_.text_scale = context.text_scale;
    size_mark_ = false;
    // Room for one line of text plus 14 units, but never below the common control height. Text
    // size 16 at text scale 1 needs 16 * 1.25 + 14 = 34, before the display scale is applied.
    // measure() repeats this sum, so change both together.
    float height = static_cast<float>(std::max(support::ControlHeight, text_size * context.text_scale * 1.25 + 14.0)) *
                   context.scale;
    float preferred = 200.0f * context.scale;
    LayoutStyle style;
    style.min_width = Dimension::points(60.0f * context.scale);
    style.height = Dimension::points(height);
    style.max_height = Dimension::points(height);
    // The callback captures two numbers by value, so it does not depend on this widget or on the
    // context staying alive.
    NodeId node = tree.new_leaf_with_measure(
        style, [preferred, height](std::optional<float>, std::optional<float>) { return Size{preferred, height}; });
    registry.register_widget(node, *this);
    return node;
}

Size TextInput::measure(Size available) const
{
    double height = std::max(support::ControlHeight, text_size * state_.text_scale * 1.25 + 14.0) * state_.scale;
    return Size{std::max(available.width, 200.0 * state_.scale), height};
}

void TextInput::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect next = tree.rect_at(node, parent_offset);
    // Has to be worked out before state_.rect is overwritten. Only the size counts: a field that
    // merely moved is not measured again.
    box_mark_ = next.width() != state_.rect.width() || next.height() != state_.rect.height();
    state_.rect = next;
}

bool TextInput::layout_needs_measure() const { return state_.rect.is_zero() || size_mark_ || box_mark_; }

// needs_redraw() sees a change only if it is part of this snapshot. It holds the shown text, so
// two passwords of equal length with the same caret and anchor look alike.
TextInput::Look TextInput::look() const
{
    return {state_.rect,     state_.scale,   shown(),        buffer_.caret(),
            buffer_.anchor(), state_.focused, is_focusable(), text_size};
}

bool TextInput::needs_redraw() const { return drawn_look_ != look(); }

void TextInput::mark_drawn() { drawn_look_ = look(); }

std::string TextInput::shown() const
{
    if (kind_ != input_kind::Password)
        return buffer_.text();
    std::string out;
    // One bullet per character, not per byte: "né" is three bytes but gives two bullets.
    for (std::size_t i = 0; i < buffer_.length(); ++i)
        out.append(Bullet);
    return out;
}

Rect TextInput::text_box() const
{
    double pad = FieldPaddingX * state_.scale;
    return Rect{state_.rect.left + pad, state_.rect.top, state_.rect.right - pad, state_.rect.bottom};
}

// Finds the boundary nearest to a pointer position, after turning x into a distance from the start
// of the text. With boundaries at 0, 8 and 16, a local x of 11 picks the one at 8. On a tie the
// earlier one wins, and before the first draw, with no boundaries yet, the end of the text is
// returned.
std::size_t TextInput::offset_at(double x) const
{
    double local = x - text_box().left + scroll_x_;
    std::size_t best = buffer_.text().size();
    double best_distance = -1.0;
    for (const auto& [offset, bx] : boundaries_) {
        double d = std::abs(bx - local);
        if (best_distance < 0.0 || d < best_distance) {
            best = offset;
            best_distance = d;
        }
    }
    return best;
}

// Measured from the start of the text, before scrolling. A caret that matches no known boundary,
// as can happen between an edit and the next draw, falls back to the last one.
double TextInput::caret_x() const
{
    for (const auto& [offset, x] : boundaries_)
        if (offset == buffer_.caret())
            return x;
    return boundaries_.empty() ? 0.0 : boundaries_.back().second;
}

// Fills boundaries_ with pairs of an offset in the real text and its x position. The shown text is
// measured in runs, and a run whose text and style are unchanged is reused, so typing in a long
// text does not measure all of it again.
void TextInput::lay_out_boundaries(const TextRenderer& renderer, const TextStyle& style)
{
    TextStyle key = style;
    key.color = Color{}; // moves no character
    std::string text = shown();
    // A password's dots say nothing of the offsets of the real text.
    if (kind_ != input_kind::Password && !shown_offsets_.empty() && text == laid_text_ && key == laid_style_)
        return;
    const std::string& real = buffer_.text();
    // The two lists grow in step, so one index means the same boundary in both. For the password
    // "aé" the real offsets are 0, 1, 3 and the shown ones 0, 3, 6, a bullet being three bytes.
    std::vector<std::size_t> real_offsets{0};
    std::vector<std::size_t> shown_offsets{0};
    for (std::size_t at = 0; at < real.size();) {
        std::size_t next = buffer_.next_boundary(at);
        real_offsets.push_back(next);
        shown_offsets.push_back(kind_ == input_kind::Password ? shown_offsets.back() + Bullet.size() : next);
        at = next;
    }

    // Runs of this many characters; a text no longer is one run, laid out
    // whole as it is drawn.
    constexpr std::size_t run_length = 256;
    const std::size_t count = shown_offsets.size() - 1;
    std::vector<LaidRun> runs;
    std::vector<double> xs;
    xs.reserve(shown_offsets.size());
    double origin = 0.0;
    // 600 characters make runs of 256, 256 and 88. An empty text still makes one empty run, so at
    // least one run exists afterwards.
    for (std::size_t first = 0;; first += run_length) {
        const std::size_t last = std::min(first + run_length, count);
        const std::size_t index = runs.size();
        std::string_view piece(text.data() + shown_offsets[first], shown_offsets[last] - shown_offsets[first]);
        LaidRun run;
        // Runs are matched by their index. An insertion in the third run leaves the first two as
        // they were, while those after it usually shift and are measured again.
        if (key == laid_style_ && index < laid_runs_.size() && laid_runs_[index].text == piece) {
            // Moving out of the old list is fine, because laid_runs_ is replaced as a whole at the
            // end.
            run = std::move(laid_runs_[index]);
        } else {
            std::vector<std::size_t> offsets;
            offsets.reserve(last - first + 1);
            // The renderer sees only this piece, so the offsets have to count from its start.
            for (std::size_t i = first; i <= last; ++i)
                offsets.push_back(shown_offsets[i] - shown_offsets[first]);
            run.text = std::string(piece);
            run.xs = renderer.positions(piece, style, offsets);
            // Makes sure there is one position per boundary, repeating the last if fewer came
            // back; the code below indexes them all and calls back().
            run.xs.resize(last - first + 1, run.xs.empty() ? 0.0 : run.xs.back());
        }
        // The end of a run is left out, because the next run begins at that same boundary. The end
        // of the last run is added after the loop.
        for (std::size_t i = first; i < last; ++i)
            xs.push_back(origin + run.xs[i - first]);
        origin += run.xs.back();
        runs.push_back(std::move(run));
        if (last == count)
            break;
    }
    xs.push_back(origin);

    boundaries_.clear();
    for (std::size_t i = 0; i < real_offsets.size(); ++i)
        boundaries_.emplace_back(real_offsets[i], xs[i]);
    shown_offsets_ = std::move(shown_offsets);
    laid_runs_ = std::move(runs);
    laid_text_ = std::move(text);
    laid_style_ = key;
}

void TextInput::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& renderer,
                     const Theme& theme)
{
    const Rect& r = state_.rect;
    double radius = theme.corner_radius * state_.scale;
    bool usable = is_focusable();
    scene.fill_rounded_rect(transform, r, radius, usable ? theme.colors.surface : theme.colors.panel);
    scene.stroke_rounded_rect(transform, r, radius, state_.focused ? 2.0 : 1.0,
                              state_.focused ? theme.colors.focus : control_colors::outline(theme, state_.hovered));

    TextStyle style = support::text_style(theme, text_size, state_.scale);
    if (!usable)
        style.color = theme.colors.text_secondary;
    const std::string& real = buffer_.text();

    // Boundary positions of the shown text, for the caret, the selection
    // and pointer hits.
    lay_out_boundaries(renderer, style);

    Rect box = text_box();
    // A fixed sample with a tall and a descending letter keeps the line height, and so the
    // baseline, the same whatever is typed.
    double line = renderer.measure("Ag", style).height;
    double y = r.top + (r.height() - line) / 2.0;
    // Keep the caret inside the box.
    double cx = caret_x();
    // Scrolls just far enough: with a box 200 wide and no scroll, a caret at 250 gives a scroll of
    // 50. If the caret then goes back to 30, it lies left of the view and the scroll becomes 30.
    if (cx - scroll_x_ > box.width())
        scroll_x_ = cx - box.width();
    if (cx - scroll_x_ < 0.0)
        scroll_x_ = cx;
    // Without focus the field shows the beginning of its text again.
    if (!state_.focused)
        scroll_x_ = 0.0;

    scene.push_clip(transform, box);
    // Cleared on each draw, so the tooltip is offered only while the latest drawing really cut
    // something off.
    cut_whole_.reset();
    if (real.empty()) {
        const std::string& hint = placeholder_.empty() ? label_ : placeholder_;
        if (!hint.empty()) {
            TextStyle faint = style;
            faint.color = theme.colors.text_secondary;
            // A hint too long for the box ends in an ellipsis and offers its
            // whole text as the field's tooltip.
            const std::string shown_hint = support::elided(renderer, hint, faint, box.width());
            if (shown_hint != hint)
                cut_whole_ = hint;
            renderer.draw_text(scene, transform, shown_hint, faint, Point{box.left, y});
        }
    } else {
        // A value wider than the box, seen while the field is not being
        // typed in, offers its whole text too; a secret never does.
        if (!state_.focused && !secret_ && shown() == real && !boundaries_.empty() &&
            boundaries_.back().second > box.width())
            cut_whole_ = real;
        if (state_.focused && buffer_.has_selection()) {
            double sx = 0.0;
            double ex = 0.0;
            for (const auto& [offset, x] : boundaries_) {
                if (offset == buffer_.selection_start())
                    sx = x;
                if (offset == buffer_.selection_end())
                    ex = x;
            }
            scene.fill_rect(transform, Rect{box.left + sx - scroll_x_, y, box.left + ex - scroll_x_, y + line},
                            theme.colors.accent.with_alpha(0.3f));
        }
        if (laid_runs_.size() <= 1) {
            renderer.draw_text(scene, transform, laid_text_, style, Point{box.left - scroll_x_, y});
        } else {
            // Of a long text only the part around the box is drawn: the
            // painter lays out what it is given, each frame.
            const double from = scroll_x_ - box.width();
            const double to = scroll_x_ + 2.0 * box.width();
            std::size_t first = 0;
            while (first + 1 < boundaries_.size() && boundaries_[first + 1].second <= from)
                ++first;
            std::size_t last = first;
            while (last + 1 < boundaries_.size() && boundaries_[last].second < to)
                ++last;
            std::string_view part(laid_text_.data() + shown_offsets_[first],
                                  shown_offsets_[last] - shown_offsets_[first]);
            // Starts at the x of its first boundary, so the part lands where it would in the whole
            // text.
            renderer.draw_text(scene, transform, part, style,
                               Point{box.left - scroll_x_ + boundaries_[first].second, y});
        }
    }
    if (state_.focused) {
        double x = box.left + cx - scroll_x_;
        scene.line(transform, Point{x, y}, Point{x, y + line}, 1.5, theme.colors.text, LineCap::Butt);
    }
    scene.pop_clip();
}

// Runs after an edit by the user and passes the new text on. It does not queue the bound action;
// that waits for Enter.
void TextInput::edited(EventContext& context)
{
    if (secret_)
        secret_->assign(buffer_.text());
    pending_commit_ = true;
    size_mark_ = true;
    if (cell_) {
        auto published = cell_->publish(buffer_.text());
        // Noting the generation of our own change keeps sync() from reading it back as a foreign
        // one.
        if (published.published)
            seen_generation_ = published.generation;
    }
    context.set_handled();
    context.request_redraw();
}

void TextInput::handle_event(const Event& event, EventContext& context)
{
    if (!is_focusable())
        return;
    Point p = support::pointer(event, context);
    // The press is tested before focus, since it is what gives the field focus. Shift keeps the
    // anchor, so a shifted click extends the selection.
    if (support::is_press(event) && state_.rect.contains(p)) {
        support::take_press(*this, context);
        state_.pressed = true;
        buffer_.set_caret(offset_at(p.x), event.modifiers.shift);
        return;
    }
    // Asks only whether a press began here, not where the pointer is now, so a drag may leave the
    // box; past either end of the text it selects up to that end.
    if (state_.pressed && event.kind == event_kind::PointerMove) {
        buffer_.set_caret(offset_at(p.x), true);
        context.set_handled();
        context.request_redraw();
        return;
    }
    if (state_.pressed && support::is_release(event)) {
        state_.pressed = false;
        context.set_handled();
        return;
    }
    if (!state_.focused)
        return;
    if (event.kind == event_kind::TextInput) {
        // Text that cleans to nothing changes nothing, but the event is still used up.
        if (buffer_.insert(event.text))
            edited(context);
        else
            context.set_handled();
        return;
    }
    if (!support::is_key_press(event))
        return;
    if (event.key == Key::Enter || event.key == Key::KeypadEnter) {
        // Enter submits: a bound field hands its text to its action once,
        // not at every keystroke. In an unbound field Enter belongs to the
        // form around it (its default button).
        if (!state_.binding)
            return;
        state_.queue(buffer_.text());
        context.set_handled();
        context.request_redraw();
        return;
    }
    const FieldSecrecy secrecy = kind_ == input_kind::Password ? FieldSecrecy::Secret : FieldSecrecy::Plain;
    switch (apply_edit_key(buffer_, event, context.clipboard(), secrecy)) {
    case EditKeyOutcome::NotOurs:
        return;
    case EditKeyOutcome::Edited:
        edited(context);
        return;
    case EditKeyOutcome::Kept:
        context.set_handled();
        context.request_redraw();
        return;
    }
}

// Tells the input method where the caret is, so it can place its window there. It uses the scroll
// and positions of the last draw.
std::optional<Rect> TextInput::ime_cursor_rect() const
{
    if (!state_.focused)
        return std::nullopt;
    Rect box = text_box();
    double x = box.left + caret_x() - scroll_x_;
    return Rect{x, state_.rect.top + 4.0, x + 1.0, state_.rect.bottom - 4.0};
}

std::optional<AccessibilityNode> TextInput::accessibility() const
{
    // The label comes first here and the placeholder second, the reverse of the hint that draw()
    // shows.
    std::string name = label_.empty() ? placeholder_ : label_;
    // A password field tells that it holds text, never the text.
    std::string value = kind_ == input_kind::Password ? std::string() : buffer_.text();
    AccessibilityNode node = AccessibilityNode{}.with_id(*widget_id()).with_label(name).with_value(std::move(value));
    node.action = state_.action_address();
    node.role = role::TextInput;
    node.states = support::control_states(state_, is_focusable());
    node.states.disabled = !is_focusable();
    return node;
}

// Replaces the whole value. Unlike typing, it also queues the bound action at once, because no
// Enter follows.
bool TextInput::perform_action(const AccessibilityAction& action)
{
    if (!is_focusable())
        return false;
    if (action.kind != AccessibilityAction::Kind::SetValue)
        return false;
    buffer_.set_text(action.value);
    if (secret_)
        secret_->assign(buffer_.text());
    pending_commit_ = true;
    size_mark_ = true;
    if (cell_) {
        auto published = cell_->publish(buffer_.text());
        if (published.published)
            seen_generation_ = published.generation;
    }
    state_.queue(buffer_.text());
    return true;
}

// A password is neither given out here nor taken back in set_state().
std::optional<std::string> TextInput::get_state() const
{
    if (kind_ == input_kind::Password)
        return std::nullopt;
    return buffer_.text();
}

void TextInput::set_state(std::string_view state)
{
    if (kind_ == input_kind::Password)
        return;
    set_text(std::string(state));
}

std::optional<PresenceKey> TextInput::presence_key() const { return PresenceKey{"text_input:" + *widget_id()}; }

std::optional<std::pair<Rect, std::string>> TextInput::tooltip_at(Point point) const
{
    if (!cut_whole_ || !state_.rect.contains(point))
        return std::nullopt;
    return std::pair{state_.rect, *cut_whole_};
}

} // namespace vesk_ui
