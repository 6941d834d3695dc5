#pragma once

// Where a page's messages show: a strip at the bottom of the content pane,
// below the page's scroll area, never over it, in the page's column and
// margins. Each message is one line of text, cut with an ellipsis where it
// is longer (its whole text is its tooltip), and the strip keeps that line
// while none shows: the page's view does not get shorter when one comes,
// and the control just pressed stays where it was, whole in view. A pane
// puts each message
// into its page as an anchor that takes no room and draws nothing; the
// strip finds the anchors and shows their messages, in page order, so no
// message covers a control or moves one, and a click on a message never
// reaches what lies under it.
//
// An outcome (Info, Success) goes by itself after its time, and stays while
// the pointer rests on it; an error stays until its Close button or Escape
// closes it; work in progress stays while the pane shows it. A message the
// pane no longer shows goes at the next layout.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_ui/widgets/scrollable.hpp"
#include "widgets/composite.hpp"
#include "widgets/message.hpp"
#include "widgets/status_banner.hpp"

namespace settings::widgets {

// A message's place in a page: no room, nothing drawn. Without a message
// it says nothing.
class MessageAnchor final : public vesk_ui::MovableWidget {
public:
    explicit MessageAnchor(std::optional<Message> message) : message_(std::move(message)) {}

    const std::optional<Message>& message() const { return message_; }

    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene&, const vesk_ui::Affine&, const std::optional<vesk_ui::Rect>&, vesk_ui::TextRenderer&,
              const vesk_ui::Theme&) override
    {
    }
    std::string_view type_name() const override { return "MessageAnchor"; }
    vesk_ui::Rect get_rect() const override { return rect_; }
    bool needs_redraw() const override { return false; }
    bool is_layout_dirty() const override { return !laid_out_; }
    bool layout_needs_measure() const override { return !laid_out_; }

private:
    std::optional<Message> message_;
    vesk_ui::Rect rect_;
    bool laid_out_ = false;
};

// A page's scroll area with the strip of its messages below it.
class MessageStrip final : public Composite {
public:
    MessageStrip(vesk_ui::WidgetBox scroll, MessageTimes times);

    vesk_ui::Scrollable* scroll() { return scroll_; }
    // The banners shown now, in page order.
    std::vector<StatusBanner*> banners();
    // The room the strip keeps (logical pixels at scale 1); a strip that
    // replaces another for the same page keeps the old one's, so the page's
    // view stays as tall as it was.
    double room() const { return tallest_; }
    void keep_room(double room) { tallest_ = std::max(tallest_, room); }
    // The window's own word on the page (the outcome of a change asked
    // through its operations): shown while the page says nothing itself,
    // and gone for good once the page says something of its own (in the
    // same words too: the page's line then is the outcome's).
    void say_outcome(std::optional<Message> message);
    // What the page says now and has yet to end (its errors and outcomes,
    // not its work under way, nor the window's outcome): for the strip of
    // the same page built again, which keeps saying it (keep_words).
    std::vector<Message> words_to_keep();
    // The words the strip this one replaces showed for the same page, built
    // again on a new reading of its file: the page built afresh has not said
    // them, yet they still hold. Each stays until it ends (closed, its time
    // up) or the page says something of its own.
    void keep_words(std::vector<Message> words);

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::string_view type_name() const override { return "MessageStrip"; }
    bool take_structure_dirty() override;
    bool is_layout_dirty() const override;
    bool layout_needs_measure() const override;
    vesk_ui::Deadline next_wake_deadline() const override;
    // While the pointer rests on a message, so the move that leaves it is
    // seen wherever it goes.
    bool wants_pointer_capture() const override;

private:
    struct Shown {
        Message message;
        StatusBanner* banner = nullptr;
        // Order of arrival, for Escape to close the latest error first.
        std::uint64_t serial = 0;
        bool pointer_on = false;
    };
    // The messages the page's anchors hold now, not ended, in page order;
    // banners kept for those already shown.
    void follow_anchors();
    void hand_over_outcome(Message& page_words);
    void end(Shown& shown);
    // Ends the messages whose Close button was pressed; answers whether any
    // was.
    bool end_closed();

    vesk_ui::Scrollable* scroll_ = nullptr;
    MessageTimes times_;
    std::vector<Shown> shown_;
    std::uint64_t next_serial_ = 0;
    // The strip's banners changed: laid out and told to the runtime.
    bool changed_ = false;
    vesk_ui::Rect strip_rect_;
    // The tallest the strip was, in logical pixels at scale 1.
    double tallest_ = 0.0;
    std::optional<vesk_ui::Clock::time_point> now_;
    std::optional<Message> outcome_;
    std::vector<Message> kept_words_;
};

} // namespace settings::widgets
