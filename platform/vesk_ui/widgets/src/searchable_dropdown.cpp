#include "vesk_ui/widgets/searchable_dropdown.hpp"

#include <algorithm>
#include <cctype>

#include "support.hpp"
#include "vesk_ui/widgets/control_colors.hpp"
#include "vesk_ui/widgets/text_editing.hpp"

namespace vesk_ui {

namespace {

constexpr double SearchPaddingX = 10.0;
constexpr double SearchArrowSpace = 22.0;
// The query line above the rows.
constexpr double SearchQueryHeight = 32.0;
// The list is at least this wide (logical pixels at scale 1), so that long
// options keep most of their text beside a narrow control.
constexpr double SearchMinListWidth = 300.0;

bool is_word_start(std::string_view text, std::size_t at)
{
    if (at == 0)
        return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    // Letters and digits continue a word; UTF-8 continuation and lead bytes
    // are parts of letters too.
    return !(std::isalnum(before) || before >= 0x80);
}

bool blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

} // namespace

std::string fold_for_search(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '_')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    const auto first = out.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    const auto last = out.find_last_not_of(" \t\n");
    return out.substr(first, last - first + 1);
}

std::vector<std::size_t> rank_matches(const std::vector<std::string>& folded, std::string_view folded_query)
{
    std::vector<std::size_t> groups[3];
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const std::string& option = folded[i];
        if (folded_query.empty()) {
            groups[0].push_back(i);
            continue;
        }
        std::optional<int> best;
        for (auto at = option.find(folded_query); at != std::string::npos; at = option.find(folded_query, at + 1)) {
            const int rank = at == 0 ? 0 : is_word_start(option, at) ? 1 : 2;
            if (!best || rank < *best)
                best = rank;
            if (rank < 2)
                break;
        }
        if (best)
            groups[*best].push_back(i);
    }
    std::vector<std::size_t> out = std::move(groups[0]);
    out.insert(out.end(), groups[1].begin(), groups[1].end());
    out.insert(out.end(), groups[2].begin(), groups[2].end());
    return out;
}

SearchableDropdown::SearchableDropdown(std::vector<std::string> options, std::string key, std::string label)
    : options_(std::move(options)), key_(std::move(key)), label_(std::move(label))
{
    folded_.reserve(options_.size());
    for (const auto& option : options_)
        folded_.push_back(fold_for_search(option));
    distinct_at_ = support::distinguishing_cuts(options_);
}

SearchableDropdown SearchableDropdown::from_state(LocalState<std::string> cell) &&
{
    chosen_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

SearchableDropdown SearchableDropdown::with_placeholder(std::string text) &&
{
    placeholder_ = std::move(text);
    return std::move(*this);
}

std::optional<std::size_t> SearchableDropdown::selected() const
{
    auto found = std::find(options_.begin(), options_.end(), chosen_);
    if (found == options_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - options_.begin());
}

std::optional<std::size_t> SearchableDropdown::highlighted() const
{
    auto row = popup_.highlighted();
    if (!open_ || !row || *row >= matches_.size())
        return std::nullopt;
    return matches_[*row];
}

bool SearchableDropdown::select(std::size_t index)
{
    if (!state_.usable() || index >= options_.size())
        return false;
    if (options_[index] != chosen_) {
        chosen_ = options_[index];
        if (cell_)
            cell_->publish(chosen_);
        state_.queue(chosen_);
    }
    redraw_ = true;
    return true;
}

std::optional<std::pair<Rect, std::string>> SearchableDropdown::tooltip_at(Point point) const
{
    return support::cut_text_tip(state_.rect, field_cut_, shown(), open_ ? &popup() : nullptr, point,
                                 [this](std::size_t row) { return options_[matches_[row]]; });
}

PopupList& SearchableDropdown::popup() const
{
    popup_.place(state_.rect, window_, matches_.size(), SearchQueryHeight, state_.scale, SearchMinListWidth);
    return popup_;
}

void SearchableDropdown::set_query(std::string query)
{
    query_.set_text(std::move(query));
    requery();
}

void SearchableDropdown::requery()
{
    matches_ = rank_matches(folded_, fold_for_search(query_.text()));
    popup_.scroll_to_top();
    popup();
    // The best match stands first and is what Enter picks.
    popup_.set_highlighted(matches_.empty() ? std::nullopt : std::optional<std::size_t>(0));
    redraw_ = true;
}

void SearchableDropdown::open(std::string query)
{
    if (!state_.usable() || options_.empty())
        return;
    open_ = true;
    popup_ = PopupList();
    set_query(std::move(query));
    if (query_.text().empty())
        if (auto chosen = selected()) {
            // Without a query the rows are the options in order: the chosen
            // one is highlighted and shown.
            popup_.set_highlighted(*chosen);
            popup_.reveal_highlighted();
        }
}

void SearchableDropdown::close()
{
    if (!open_)
        return;
    open_ = false;
    query_.set_text({});
    matches_.clear();
    redraw_ = true;
}

std::optional<Rect> SearchableDropdown::list_rect() const
{
    if (!open_)
        return std::nullopt;
    return popup().rect();
}

std::string SearchableDropdown::shown() const { return selected() ? chosen_ : placeholder_; }

void SearchableDropdown::sync(SyncContext&, const FrameInfo&)
{
    if (!cell_)
        return;
    std::string value = cell_->get();
    if (value != chosen_) {
        chosen_ = std::move(value);
        redraw_ = true;
    }
}

NodeId SearchableDropdown::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    state_.scale = context.scale;
    TextStyle style = support::text_style(support::layout_theme(context.text_scale), support::BodySize, context.scale);
    // Only what the control shows is measured: with hundreds of options,
    // the widest one would cost a measurement of each at every layout. A
    // column of fixed width stretches the control.
    double widest = std::max(support::measure_text(context.text, placeholder_, style).width,
                             support::measure_text(context.text, chosen_, style).width);
    auto natural = static_cast<float>(widest + (2.0 * SearchPaddingX + 24.0) * context.scale);
    float height = static_cast<float>(support::ControlHeight) * context.scale;
    LayoutStyle layout;
    layout.min_width = Dimension::points(120.0f * context.scale);
    layout.height = Dimension::points(height);
    layout.shrink = 0.0f;
    NodeId node = tree.new_leaf_with_measure(
        layout, [natural, height](std::optional<float>, std::optional<float>) { return Size{natural, height}; });
    registry.register_widget(node, *this);
    return node;
}

void SearchableDropdown::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    Rect rect = tree.rect_at(node, parent_offset);
    if (rect != state_.rect)
        redraw_ = true;
    state_.rect = rect;
}

void SearchableDropdown::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                              const Theme& theme)
{
    const Rect& r = state_.rect;
    const double s = state_.scale;
    const double radius = theme.corner_radius * s;
    const bool usable = state_.usable();
    scene.fill_rounded_rect(transform, r, radius,
                            usable && state_.hovered ? theme.colors.hovered_row : theme.colors.surface);
    scene.stroke_rounded_rect(transform, r, radius, 1.0,
                              open_ ? theme.colors.accent : control_colors::outline(theme, state_.hovered));
    TextStyle style = support::text_style(theme, support::BodySize, s, !selected());
    if (!usable)
        style.color = style.color.with_alpha(0.45f);
    const auto chosen = selected();
    const std::string whole = shown();
    const std::string label = support::elided_distinct(text, whole, chosen ? distinct_at_[*chosen] : DistinctCut{},
                                                       style, r.width() - (SearchPaddingX + SearchArrowSpace) * s);
    field_cut_ = label != whole;
    const Size size = text.measure(label, style);
    scene.push_clip(transform, r.inset(SearchPaddingX * s, 0.0));
    text.draw_text(scene, transform, label, style, Point{r.left + SearchPaddingX * s, r.top + (r.height() - size.height) / 2.0});
    scene.pop_clip();
    const double cx = r.right - 14.0 * s;
    const double cy = r.top + r.height() / 2.0;
    const Color arrow = usable ? theme.colors.text_secondary : theme.colors.text_secondary.with_alpha(0.45f);
    const double d = open_ ? -1.0 : 1.0;
    scene.line(transform, Point{cx - 4.0 * s, cy - 2.0 * s * d}, Point{cx, cy + 2.0 * s * d}, 1.5, arrow);
    scene.line(transform, Point{cx, cy + 2.0 * s * d}, Point{cx + 4.0 * s, cy - 2.0 * s * d}, 1.5, arrow);
    if (state_.focused)
        support::draw_focus_ring(scene, transform, r, theme, radius);
}

void SearchableDropdown::draw_overlay(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                                      TextRenderer& text, const Theme& theme)
{
    window_ = clip;
    if (!open_)
        return;
    const PopupList& list = popup();
    list.draw(scene, transform, text, theme, [this](std::size_t row) { return options_[matches_[row]]; },
              [this]() -> std::optional<std::size_t> {
                  auto chosen = selected();
                  if (!chosen)
                      return std::nullopt;
                  auto at = std::find(matches_.begin(), matches_.end(), *chosen);
                  if (at == matches_.end())
                      return std::nullopt;
                  return static_cast<std::size_t>(at - matches_.begin());
              }(),
              [this](std::size_t row) { return distinct_at_[matches_[row]]; });
    // The query line: what was typed, or how to search, and the caret.
    const double s = state_.scale;
    const Rect& frame = list.rect();
    Rect line{frame.left + PopupList::Padding * s, frame.top + PopupList::Padding * s,
              frame.right - PopupList::Padding * s, frame.top + (PopupList::Padding + SearchQueryHeight) * s};
    scene.stroke_rounded_rect(transform, line.inset(1.0 * s, 2.0 * s), theme.corner_radius * s * 0.75, 1.0,
                              theme.colors.border);
    const std::string& query = query_.text();
    const bool empty = query.empty();
    TextStyle style = support::text_style(theme, support::BodySize, s, empty);
    const Rect text_box = line.inset(SearchPaddingX * s, 0.0);
    const std::string shown_query = empty ? std::string("Type to search") : query;
    const Size size = text.measure(shown_query, style);
    const double top = line.top + (line.height() - size.height) / 2.0;
    auto x_of = [&](std::size_t offset) { return text.measure(query.substr(0, offset), style).width; };
    // The caret stays in sight: a long query scrolls left as it grows and
    // back when the caret goes home.
    const double caret_x = empty ? 0.0 : x_of(query_.caret());
    const double shift = std::max(0.0, caret_x - (text_box.width() - 4.0 * s));
    scene.push_clip(transform, text_box);
    if (state_.focused && query_.has_selection()) {
        const double from = x_of(query_.selection_start()) - shift;
        const double to = x_of(query_.selection_end()) - shift;
        scene.fill_rect(transform, Rect{text_box.left + from, top, text_box.left + to, top + size.height},
                        theme.colors.accent.with_alpha(0.3f));
    }
    text.draw_text(scene, transform, shown_query, style, Point{text_box.left - shift, top});
    scene.pop_clip();
    const double caret = text_box.left + caret_x - shift + 1.0 * s;
    scene.line(transform, Point{caret, line.top + 8.0 * s}, Point{caret, line.bottom - 8.0 * s}, 1.0,
               theme.colors.text, LineCap::Butt);
    if (matches_.empty()) {
        TextStyle none = support::text_style(theme, support::BodySize, s, true);
        const Rect rows = list.rows_rect();
        const std::string message = support::elided(text, "No match", none, rows.width() - 2.0 * SearchPaddingX * s);
        const Size m = text.measure(message, none);
        text.draw_text(scene, transform, message, none,
                       Point{rows.left + SearchPaddingX * s, rows.top + (rows.height() - m.height) / 2.0});
    }
}

bool SearchableDropdown::handle_open_key(const Event& event, Clipboard* clipboard)
{
    switch (event.key) {
    case Key::Enter:
    case Key::KeypadEnter:
        if (auto option = highlighted())
            select(*option);
        close();
        return true;
    case Key::Space:
        // With a query, a space is part of it (it arrives as text);
        // without one, Space picks like Enter.
        if (query_.text().empty()) {
            if (auto option = highlighted())
                select(*option);
            close();
        }
        return true;
    case Key::Escape:
        close();
        return true;
    case Key::Home:
    case Key::End:
        // Home and End belong to the query once there is one, else to the
        // rows.
        if (query_.text().empty())
            return popup().navigate(event.key);
        break;
    default:
        if (popup().navigate(event.key))
            return true;
        break;
    }
    switch (apply_edit_key(query_, event, clipboard)) {
    case EditKeyOutcome::NotOurs:
        return false;
    case EditKeyOutcome::Edited:
        requery();
        return true;
    case EditKeyOutcome::Kept:
        return true;
    }
    return false;
}

void SearchableDropdown::handle_event(const Event& event, EventContext& context)
{
    if (support::track_hover(state_, event, context)) {
        redraw_ = true;
        context.request_redraw();
    }
    const Point p = support::pointer(event, context);
    if (open_) {
        auto taken = support::open_list_pointer(
            *this, state_.rect, event, context, [this]() -> PopupList& { return popup(); },
            [this](std::size_t row) { select(matches_[row]); }, [this] { close(); });
        if (taken == support::ListPointer::Changed)
            redraw_ = true;
        if (taken != support::ListPointer::NotOurs)
            return;
    } else if (support::is_press(event) && state_.rect.contains(p)) {
        support::take_press(*this, context);
        open();
        return;
    }
    if (!state_.focused)
        return;
    if (event.kind == event_kind::TextInput) {
        if (open_) {
            query_.insert(event.text);
            requery();
        } else if (!blank(event.text)) {
            // Typing on the closed control searches at once.
            open(event.text);
        } else {
            return;
        }
        context.set_handled();
        context.request_redraw();
        return;
    }
    if (!support::is_key_press(event))
        return;
    if (!open_) {
        if (is_activation_key(event.key) || event.key == Key::ArrowDown || event.key == Key::ArrowUp) {
            open();
            context.set_handled();
            context.request_redraw();
            return;
        }
        // Pasting on the closed control searches for what was pasted.
        TextBuffer pasted;
        if (apply_edit_key(pasted, event, context.clipboard()) == EditKeyOutcome::Edited &&
            !blank(pasted.text())) {
            open(pasted.text());
            context.set_handled();
            context.request_redraw();
        }
        return;
    }
    if (event.key == Key::Tab) {
        // Focus moves on; the list does not stay open behind it.
        close();
        return;
    }
    if (handle_open_key(event, context.clipboard())) {
        redraw_ = true;
        context.set_handled();
        context.request_redraw();
    }
}

void SearchableDropdown::set_focus(bool focused)
{
    if (focused != state_.focused)
        redraw_ = true;
    state_.focused = focused;
    if (!focused)
        close();
}

std::optional<AccessibilityNode> SearchableDropdown::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(*widget_id()).with_label(label_).with_value(shown());
    node.action = state_.action_address();
    node.role = role::ComboBox;
    node.states = support::control_states(state_);
    node.states.expanded = open_;
    if (open_)
        if (auto option = highlighted())
            node.description = options_[*option];
    return node;
}

bool SearchableDropdown::perform_action(const AccessibilityAction& action)
{
    return support::perform_combo_box_action(
        action, options_,
        [this] {
            if (open_) {
                close();
                return true;
            }
            open();
            return open_;
        },
        [this] { close(); }, [this](std::size_t index) { return select(index); });
}

} // namespace vesk_ui
