#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/secret_string.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/control.hpp"
#include "vesk_ui/widgets/text_buffer.hpp"

namespace vesk_ui {

// Input modes of a text field (the byte `text_input_mode` reports).
namespace input_kind {
inline constexpr std::uint8_t Plain = 0;
inline constexpr std::uint8_t Name = 1;
inline constexpr std::uint8_t Search = 2;
inline constexpr std::uint8_t User = 3;
inline constexpr std::uint8_t Email = 4;
inline constexpr std::uint8_t Url = 5;
// Shown as bullets; its text is never put into the accessibility tree.
inline constexpr std::uint8_t Password = 9;
} // namespace input_kind

// A one-line text field: typing, caret and selection with the pointer, and
// the editing keys of every field (text_editing.hpp): selecting, moving by
// words, deleting, copy, cut and paste. Every edit goes to its text cell
// when it has one.
//
// The text lives in the field, or in a published-value cell
// (`from_state`). A pane form document binds the field through its change
// path (`with_on_change_path`): the form layer reads `text()` and
// `on_change_path()` after each edit and writes the field back with
// `set_text`.
class TextInput final : public Control<TextInput> {
public:
    static constexpr std::string_view TypeName = "TextInput";
    static constexpr std::string_view DefaultId = "text_input";
    static constexpr bool EmptyIdIsDefault = true;

    // TextInput::new: an empty field keeping its own text.
    TextInput() = default;
    // TextInput::local: the same, said where a field deliberately keeps
    // its text to itself (not in a cell or a document).
    static TextInput local();

    TextInput from_state(LocalState<std::string> cell) &&;
    TextInput with_placeholder(std::string text) &&;
    TextInput with_initial_value(std::string text) &&;
    TextInput with_kind(std::uint8_t kind) &&;
    TextInput with_label(std::string_view label) &&;
    TextInput with_on_change_path(std::string path) &&;
    // Keeps the text in a secret buffer the owner shares (a password):
    // every edit is written there, and a change made there (the owner
    // clearing it after use) shows in the field at the next frame.
    TextInput with_external_buffer(std::shared_ptr<vesk::SecretString> buffer) &&;
    TextInput with_disabled(bool disabled) &&;
    // Takes the keyboard once it is built (see Widget::take_focus_request).
    TextInput with_focus_request() &&;
    bool take_focus_request() override { return std::exchange(focus_requested_, false); }

    // Points, at user-interface scale 1.
    double text_size = 13.0;

    const std::string& text() const { return buffer_.text(); }
    // The hint shown while the field is empty.
    const std::string& placeholder() const { return placeholder_; }
    const TextBuffer& buffer() const { return buffer_; }
    const std::string& label() const { return label_; }
    const std::optional<std::string>& on_change_path() const { return change_path_; }
    // Replaces the text from outside (not an edit: no commit is asked).
    void set_text(std::string text);
    // Selects the whole text, so what is typed next replaces it.
    void select_all() { buffer_.select_all(); }
    void set_disabled(bool disabled) { disabled_ = disabled; }
    // True once after the field gained focus.
    bool take_newly_focused() { return std::exchange(newly_focused_, false); }

    void sync(SyncContext& context, const FrameInfo& frame) override;
    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    Size measure(Size available) const override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    void handle_event(const Event& event, EventContext& context) override;
    std::uint8_t cursor_at(Point point) const override;
    bool is_focusable() const override;
    // Whether the field can be used shows in focus and in its accessibility
    // node, not here.
    bool is_enabled() const override { return true; }
    void set_focus(bool focused) override;
    bool accepts_text_input() const override { return state_.focused && is_focusable(); }
    std::optional<Rect> ime_cursor_rect() const override;
    std::optional<AccessibilityNode> accessibility() const override;
    bool perform_action(const AccessibilityAction& action) override;
    std::optional<std::uint8_t> text_input_mode() const override { return kind_; }
    bool needs_commit() const override { return pending_commit_; }
    void on_commit() override { pending_commit_ = false; }
    std::optional<std::string> get_state() const override;
    void set_state(std::string_view state) override;
    std::optional<PresenceKey> presence_key() const override;
    bool wants_pointer_capture() const override { return state_.pressed; }
    bool layout_needs_measure() const override;
    bool needs_redraw() const override;
    void mark_drawn() override;
    // Only a new text size or a new box lays the field out again; a leaf's
    // default would lay the whole window out in every frame.
    bool is_layout_dirty() const override { return layout_needs_measure(); }
    // A placeholder, or a value not being edited, drawn cut short offers its
    // whole text.
    std::optional<std::pair<Rect, std::string>> tooltip_at(Point point) const override;

private:
    // A field is turned off with with_disabled and set_disabled.
    using Control::set_enabled;
    using Control::with_enabled;

    bool focus_requested_ = false;
    void edited(EventContext& context);
    std::string shown() const;
    // Byte offset of the boundary nearest to a logical x.
    std::size_t offset_at(double x) const;
    double caret_x() const;
    Rect text_box() const;
    // Lays the shown text out into `boundaries_` unless it and the style
    // are what the last frame laid out.
    void lay_out_boundaries(const TextRenderer& renderer, const TextStyle& style);

    std::string placeholder_;
    std::string label_;
    std::optional<std::string> change_path_;
    std::optional<LocalState<std::string>> cell_;
    std::shared_ptr<vesk::SecretString> secret_;
    std::uint64_t seen_generation_ = 0;
    TextBuffer buffer_;
    std::uint8_t kind_ = input_kind::Plain;
    bool disabled_ = false;
    bool newly_focused_ = false;
    bool pending_commit_ = false;
    // The whole text of what the last drawing cut short, if it did.
    std::optional<std::string> cut_whole_;
    // The two layout marks: the text size changed, the field was re-laid
    // out at another size.
    bool size_mark_ = true;
    bool box_mark_ = true;
    // x of every character boundary of the shown text, relative to the
    // text's start, from the last drawn frame (pointer hits use them).
    std::vector<std::pair<std::size_t, double>> boundaries_;
    // The byte offset in the shown text of each of those boundaries.
    std::vector<std::size_t> shown_offsets_;
    // What `boundaries_` were laid out from: a long text in runs of
    // characters, each laid out on its own and kept while it stays the
    // same, so a keystroke lays out one run again, not the whole text.
    struct LaidRun {
        std::string text;
        std::vector<double> xs;
    };
    std::string laid_text_;
    TextStyle laid_style_;
    std::vector<LaidRun> laid_runs_;
    double scroll_x_ = 0.0;
    // What its picture is drawn from (the text as shown, so a password's
    // bullets): painted again only when that changes.
    using Look = std::tuple<Rect, float, std::string, std::size_t, std::size_t, bool, bool, double>;
    Look look() const;
    std::optional<Look> drawn_look_;
};

} // namespace vesk_ui
