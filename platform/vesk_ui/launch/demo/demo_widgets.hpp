#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vesk_ui/widget.hpp"

// The demo's widgets: a column of coloured boxes and a line of text. They
// are small on purpose; they show the launcher, the socket and the
// benchmark a real tree without depending on any stock widget.
namespace vesk_ui::demo {

// A filled, rounded box of one colour with a fixed layout style.
class ColourBox final : public Widget {
public:
    ColourBox(std::string id, std::string label, Color color, LayoutStyle style);

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "ColourBox"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool needs_redraw() const override { return needs_redraw_; }
    void mark_drawn() override { needs_redraw_ = false; }
    bool is_layout_dirty() const override { return layout_dirty_; }

    const std::string& label() const { return label_; }
    // Shows the box with a white outline from now on.
    void flash();

private:
    std::string id_;
    std::string label_;
    Color color_;
    LayoutStyle style_;
    Rect rect_;
    NodeId node_;
    bool flashed_ = false;
    bool needs_redraw_ = true;
    bool layout_dirty_ = true;
};

// One line of text, measured by the text renderer.
class TextLine final : public Widget {
public:
    TextLine(std::string id, std::string text, double size);

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::string_view type_name() const override { return "TextLine"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Rect get_rect() const override { return rect_; }
    std::optional<AccessibilityNode> accessibility() const override;
    bool needs_redraw() const override { return needs_redraw_; }
    void mark_drawn() override { needs_redraw_ = false; }
    bool is_layout_dirty() const override { return layout_dirty_; }

private:
    std::string id_;
    std::string text_;
    double size_;
    float scale_ = 1.0f;
    Rect rect_;
    NodeId node_;
    bool needs_redraw_ = true;
    bool layout_dirty_ = true;
};

// A flex container (row or column, as its style says) over owned children,
// painted with the theme's background.
class Stack final : public Widget {
public:
    Stack(std::string id, LayoutStyle style, std::vector<WidgetBox> children);

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::vector<const Widget*> children() const override { return child_pointers(children_); }
    std::vector<Widget*> children_mut() override { return child_pointers_mut(children_); }
    std::string_view type_name() const override { return "Stack"; }
    std::optional<std::string> widget_id() const override { return id_; }
    Rect get_rect() const override { return rect_; }

private:
    std::string id_;
    LayoutStyle style_;
    std::vector<WidgetBox> children_;
    Rect rect_;
    NodeId node_;
};

// The demo's root: three boxes and a caption in a column, each box a
// resource "demo.box:<colour>" with one action "flash" (operation
// "demo.flash"). A flash is started, and its outcome is ready at the next
// poll; a flash with "times" below 1 fails there.
class DemoRoot final : public Widget {
public:
    DemoRoot();

    NodeId build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset) override;
    void draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
              const Theme& theme) override;
    std::vector<const Widget*> children() const override;
    std::vector<Widget*> children_mut() override;
    std::string_view type_name() const override { return "DemoRoot"; }
    Rect get_rect() const override;
    std::optional<AccessibilityNode> accessibility() const override;

    std::vector<std::string> action_ids() const override { return {"demo.flash"}; }
    std::vector<vesk_actions::Resource> resources() override;
    std::optional<vesk_actions::Resource> resolve_resource(std::string_view address) override;
    StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                        std::string_view payload, OperationHandle handle,
                                                        const OperationCall& call,
                                                        collab_doc::Document* document) override;
    PollOutcome poll_resource_operation(OperationHandle handle, bool cancel) override;

private:
    struct Flash {
        std::string box;
        int times = 1;
    };
    ColourBox* box_named(std::string_view colour);

    std::unique_ptr<Stack> column_;
    std::map<std::string, ColourBox*, std::less<>> boxes_;
    std::map<OperationHandle, Flash> running_;
};

// The factory the demo program hands to the launcher.
std::unique_ptr<Widget> make_demo_root();

// A tree of `count` coloured boxes in rows of a column, for the benchmark.
std::unique_ptr<Widget> make_box_grid(std::size_t count);

} // namespace vesk_ui::demo
