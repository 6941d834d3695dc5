#include "widgets/message_strip.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "vesk_ui/event_routing.hpp"
#include "widgets/look.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::widgets {

namespace {

// Between the messages, and under the last one.
constexpr float strip_gap = 4.0f;
constexpr float strip_bottom = 2.0f;
// The most characters of a message shown.
constexpr std::size_t shown_text_limit = 512;

StatusTone tone_of(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Progress: return StatusTone::Progress;
    case MessageKind::Success: return StatusTone::Success;
    case MessageKind::Error: return StatusTone::Error;
    case MessageKind::Info: break;
    }
    return StatusTone::Info;
}

// What the page says: the messages its anchors hold, not ended, and the
// sentences of its own banners (what holds for the whole page).
struct PageWords {
    std::vector<Message> messages;
    std::vector<std::string> banners;
};

void collect_page_words(vesk_ui::Widget& widget, PageWords& out)
{
    widget.for_each_child_mut([&](vesk_ui::Widget& child) {
        if (const auto* anchor = dynamic_cast<const MessageAnchor*>(&child)) {
            const auto& message = anchor->message();
            if (message && !message->ended() &&
                std::ranges::none_of(out.messages, [&](const Message& m) { return m.same_message(*message); }))
                out.messages.push_back(*message);
            return false;
        }
        if (const auto* banner = dynamic_cast<const StatusBanner*>(&child)) {
            if (!banner->blank())
                out.banners.push_back(banner->text());
            return false;
        }
        collect_page_words(child, out);
        return false;
    });
}

} // namespace

vesk_ui::NodeId MessageAnchor::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext&,
                                            vesk_ui::WidgetRegistry& registry)
{
    // Out of the page's flow: no room, no gap beside it.
    vesk_ui::LayoutStyle style;
    style.position = vesk_ui::Position::Absolute;
    style.width = vesk_ui::Dimension::points(0.0f);
    style.height = vesk_ui::Dimension::points(0.0f);
    vesk_ui::NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void MessageAnchor::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    laid_out_ = true;
}

MessageStrip::MessageStrip(vesk_ui::WidgetBox scroll, MessageTimes times) : times_(times)
{
    scroll_ = dynamic_cast<vesk_ui::Scrollable*>(scroll.get());
    if (scroll_ == nullptr)
        vesk::panic("a message strip stands under a scroll area");
    adopt(std::move(scroll));
}

std::vector<StatusBanner*> MessageStrip::banners()
{
    std::vector<StatusBanner*> out;
    for (const auto& shown : shown_)
        out.push_back(shown.banner);
    return out;
}

void MessageStrip::follow_anchors()
{
    PageWords page;
    collect_page_words(*scroll_, page);
    std::vector<Message>& wanted = page.messages;
    // The words kept from the page before its rebuild speak for it until it
    // says something of its own; work under way does not end them.
    std::erase_if(kept_words_, [](const Message& m) { return m.ended(); });
    if (std::ranges::any_of(wanted, [](const Message& m) { return m.kind() != MessageKind::Progress; }))
        kept_words_.clear();
    wanted.insert(wanted.begin(), kept_words_.begin(), kept_words_.end());
    // The window's outcome speaks for a page that says nothing itself: a
    // page's own word on the change stands (and the strip never takes a
    // second line for the same change); it waits while the page shows work
    // under way.
    if (outcome_ && !outcome_->ended()) {
        auto same_words =
            std::ranges::find_if(wanted, [&](const Message& m) { return m.text() == outcome_->text(); });
        if (same_words != wanted.end())
            hand_over_outcome(*same_words);
        else if (std::ranges::find(page.banners, outcome_->text()) != page.banners.end())
            // The page's banner says it already, for as long as it holds.
            outcome_->life().ended = true;
        else if (std::ranges::any_of(wanted, [](const Message& m) { return m.kind() != MessageKind::Progress; }))
            outcome_->life().ended = true;
        else if (wanted.empty())
            wanted.push_back(*outcome_);
    }
    const bool same = wanted.size() == shown_.size() &&
                      std::ranges::equal(wanted, shown_, [](const Message& m, const Shown& s) {
                          return m.same_message(s.message);
                      });
    if (same)
        return;
    std::vector<vesk_ui::WidgetBox> old_banners(std::make_move_iterator(parts_.begin() + 1),
                                                std::make_move_iterator(parts_.end()));
    parts_.resize(1);
    std::vector<Shown> now;
    for (Message& message : wanted) {
        auto kept = std::ranges::find_if(shown_, [&](const Shown& s) { return s.message.same_message(message); });
        if (kept != shown_.end()) {
            auto box = std::ranges::find_if(old_banners, [&](const vesk_ui::WidgetBox& b) {
                return b.get() == kept->banner;
            });
            parts_.push_back(std::move(*box));
            now.push_back(std::move(*kept));
            continue;
        }
        Shown shown{message, nullptr, next_serial_++, false};
        // An outcome's time runs from the frame that first shows it.
        if (message.passes() && !message.life().due && now_)
            message.life().due = *now_ + times_.shown;
        std::unique_ptr<StatusBanner> banner;
        const StatusTone tone = tone_of(message.kind());
        // Messages quote names from outside (a network's, a device's).
        std::string text = sanitize_text(decode_utf8_lossy(message.text()), shown_text_limit);
        if (message.is_error())
            banner = std::make_unique<StatusBanner>(std::move(text), tone,
                                                    "settings.message.close." + std::to_string(shown.serial));
        else
            banner = std::make_unique<StatusBanner>(std::move(text), tone);
        banner->show_on_one_line();
        shown.banner = banner.get();
        parts_.push_back(std::move(banner));
        now.push_back(std::move(shown));
    }
    shown_ = std::move(now);
    changed_ = true;
}

void MessageStrip::hand_over_outcome(Message& page_words)
{
    // The page says the outcome in its own words: its message is the one
    // line, and goes when the page's does (its state changed), rather than
    // the window's copy outliving it. A line already shown for the copy
    // stays where it is, with the time it had left.
    auto copy = std::ranges::find_if(shown_, [&](const Shown& s) { return s.message.same_message(*outcome_); });
    if (copy != shown_.end() && copy->message.kind() == page_words.kind()) {
        if (!page_words.life().due)
            page_words.life().due = copy->message.life().due;
        copy->message = page_words;
    }
    outcome_->life().ended = true;
}

void MessageStrip::say_outcome(std::optional<Message> message)
{
    const bool same = message.has_value() == outcome_.has_value() && (!message || message->same_message(*outcome_));
    if (same)
        return;
    outcome_ = std::move(message);
    changed_ = true;
}

std::vector<Message> MessageStrip::words_to_keep()
{
    PageWords page;
    collect_page_words(*scroll_, page);
    std::vector<Message> words;
    const auto keep = [&](const Message& m) {
        if (m.kind() == MessageKind::Progress || m.ended() || (outcome_ && m.same_message(*outcome_)) ||
            std::ranges::any_of(words, [&](const Message& w) { return w.same_message(m); }))
            return;
        words.push_back(m);
    };
    for (const Shown& shown : shown_)
        keep(shown.message);
    for (const Message& m : page.messages)
        keep(m);
    return words;
}

void MessageStrip::keep_words(std::vector<Message> words)
{
    kept_words_ = std::move(words);
    changed_ = true;
}

void MessageStrip::end(Shown& shown)
{
    shown.message.life().ended = true;
    changed_ = true;
}

bool MessageStrip::end_closed()
{
    bool closed = false;
    for (Shown& shown : shown_)
        if (shown.banner->close_button() != nullptr && shown.banner->close_button()->take_pressed()) {
            end(shown);
            closed = true;
        }
    return closed;
}

void MessageStrip::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    Composite::sync(context, frame);
    now_ = frame.now;
    end_closed();
    for (Shown& shown : shown_) {
        auto& life = shown.message.life();
        if (!shown.message.passes() || life.ended)
            continue;
        if (!life.due)
            life.due = frame.now + times_.shown;
        // While the pointer rests on it, it stays.
        if (shown.pointer_on)
            life.due = std::max(*life.due, frame.now + times_.after_rest);
        if (frame.now >= *life.due)
            end(shown);
    }
}

vesk_ui::NodeId MessageStrip::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                           vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    // The page is built (and its anchors placed) before the strip looks.
    vesk_ui::NodeId page = parts_[0]->build_layout(tree, context, registry);
    follow_anchors();
    changed_ = false;

    vesk_ui::LayoutStyle strip;
    strip.direction = vesk_ui::Direction::Column;
    strip.align_items = vesk_ui::Align::Stretch;
    strip.width = vesk_ui::Dimension::percent(1.0f);
    // The page's column and its margins: the strip's messages line up with
    // the cards, never running to the window's edges.
    strip.max_width = vesk_ui::Dimension::points((look::column_max_width + 2.0f * look::page_margin) * s);
    strip.align_self = vesk_ui::Align::Center;
    strip.gap = strip_gap * s;
    strip.shrink = 0.0f;
    strip.padding = vesk_ui::Edges{look::page_margin * s, 0.0f, look::page_margin * s, strip_bottom * s};
    // One line is kept while none shows, and the room of the most messages
    // shown at once while the page lives: a message is one line of that
    // height, so one that comes moves nothing and shortens nothing.
    const float one_line = look::strip_line_height + strip_bottom;
    strip.min_height = vesk_ui::Dimension::points(std::max(one_line * s, static_cast<float>(tallest_) * s));
    strip.justify = vesk_ui::Justify::End;
    std::vector<vesk_ui::NodeId> banners;
    for (std::size_t i = 1; i < parts_.size(); ++i)
        banners.push_back(parts_[i]->build_layout(tree, context, registry));

    vesk_ui::LayoutStyle column;
    column.direction = vesk_ui::Direction::Column;
    column.align_items = vesk_ui::Align::Stretch;
    column.grow = 1.0f;
    column.basis = vesk_ui::Dimension::points(0.0f);
    const vesk_ui::NodeId nodes[] = {page, tree.new_node(strip, banners)};
    vesk_ui::NodeId node = tree.new_node(column, nodes);
    registry.register_widget(node, *this);
    return node;
}

void MessageStrip::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    if (auto page = tree.child(node, 0))
        parts_[0]->apply_layout(tree, *page, origin);
    strip_rect_ = vesk_ui::Rect{};
    if (auto strip = tree.child(node, 1)) {
        strip_rect_ = tree.rect_at(*strip, origin);
        if (scale_ > 0.0f)
            tallest_ = std::max(tallest_, strip_rect_.height() / scale_);
        for (std::size_t i = 1; i < parts_.size(); ++i)
            if (auto banner = tree.child(*strip, i - 1))
                parts_[i]->apply_layout(tree, *banner, vesk_ui::Point{strip_rect_.left, strip_rect_.top});
    }
}

void MessageStrip::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                        const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                        const vesk_ui::Theme& theme)
{
    // Where the page's view ends with more of the page below, a hairline
    // says so.
    if (scroll_->offset() < scroll_->max_offset() && strip_rect_.has_area()) {
        const vesk_ui::Rect line{strip_rect_.left, strip_rect_.top, strip_rect_.right, strip_rect_.top + scale_};
        scene.fill_rect(transform, line, theme.colors.border);
    }
    draw_children(scene, transform, clip, text, theme);
}

void MessageStrip::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    if (event.kind == vesk_ui::event_kind::PointerMove || event.kind == vesk_ui::event_kind::PointerLeave) {
        const auto at = context.logical(event.position);
        const auto when = event.time != vesk_ui::Clock::time_point{} ? std::optional(event.time) : now_;
        for (Shown& shown : shown_) {
            const bool on =
                event.kind == vesk_ui::event_kind::PointerMove && shown.banner->get_rect().contains(at);
            // The pointer that leaves it leaves it its time after the rest.
            if (shown.pointer_on && !on && when && shown.message.life().due)
                shown.message.life().due = std::max(*shown.message.life().due, *when + times_.after_rest);
            shown.pointer_on = on;
        }
    }
    Composite::handle_event(event, context);
    if (end_closed())
        context.request_redraw();
    if (context.handled() || !vesk_ui::is_key_kind(event.kind) || event.key_state != vesk_ui::KeyPressed ||
        event.key != vesk_ui::Key::Escape || event.repeat)
        return;
    // Escape backs out of an armed step first, then closes the latest
    // error.
    if (vesk_ui::press_cancel_button(*scroll_, event, context))
        return;
    Shown* latest = nullptr;
    for (Shown& shown : shown_)
        if (shown.message.is_error() && !shown.message.ended() && (latest == nullptr || shown.serial > latest->serial))
            latest = &shown;
    if (latest == nullptr)
        return;
    end(*latest);
    context.set_handled();
    context.request_redraw();
}

bool MessageStrip::take_structure_dirty()
{
    const bool page = Composite::take_structure_dirty();
    return std::exchange(changed_, false) || page;
}

bool MessageStrip::is_layout_dirty() const { return changed_ || Composite::is_layout_dirty(); }

bool MessageStrip::layout_needs_measure() const { return changed_ || Composite::layout_needs_measure(); }

vesk_ui::Deadline MessageStrip::next_wake_deadline() const
{
    vesk_ui::Deadline earliest = Composite::next_wake_deadline();
    for (const Shown& shown : shown_) {
        const auto& due = shown.message.life().due;
        if (shown.message.passes() && !shown.message.ended() && due && (!earliest || *due < *earliest))
            earliest = due;
    }
    return earliest;
}

bool MessageStrip::wants_pointer_capture() const
{
    return std::ranges::any_of(shown_, &Shown::pointer_on) || Composite::wants_pointer_capture();
}

} // namespace settings::widgets
