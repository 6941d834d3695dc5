#pragma once

#include <optional>
#include <string>

#include "operation_status.hpp"
#include "pane_id.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

// The live services a pane reads its state through; none when the machine
// could not be opened, in which case a pane says so instead of guessing.
using ServicesRef = const os_actions::Services*;

// What a section shows until its own pane is built: the section's title and
// one line of live state read through the platform layer. It holds the cells
// the application hands it, so the factory's wiring is the final one, but it
// takes no command from them and publishes nothing: nothing here claims to
// perform an operation.
class PlaceholderPane : public vesk_ui::MovableWidget {
public:
    PlaceholderPane(PaneId section, std::optional<std::string> status_line);

    PaneId section() const { return section_; }
    const std::optional<std::string>& status_line() const { return status_line_; }
    const std::optional<CommandCell>& command_cell() const { return command_cell_; }
    const std::optional<StatusCell>& status_cell() const { return status_cell_; }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    bool update() override;
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::vector<const vesk_ui::Widget*> children() const override;
    std::vector<vesk_ui::Widget*> children_mut() override;
    vesk_ui::Rect get_rect() const override { return rect_; }
    bool take_structure_dirty() override;

protected:
    void attach_command_cell(CommandCell cell) { command_cell_ = std::move(cell); }
    void attach_status_cell(StatusCell cell) { status_cell_ = std::move(cell); }

private:
    PaneId section_;
    std::optional<std::string> status_line_;
    vesk_ui::WidgetBox body_;
    vesk_ui::Rect rect_;
    std::optional<CommandCell> command_cell_;
    std::optional<StatusCell> status_cell_;
};

// A pane that performs device-local commands: it is handed the device-local
// command cell and the status cell, in that order.
template <typename Pane>
class DeviceLocalPane : public PlaceholderPane {
public:
    Pane with_command_cell(CommandCell cell) &&
    {
        attach_command_cell(std::move(cell));
        return std::move(static_cast<Pane&>(*this));
    }
    Pane with_status_cell(StatusCell cell) &&
    {
        attach_status_cell(std::move(cell));
        return std::move(static_cast<Pane&>(*this));
    }

protected:
    using PlaceholderPane::PlaceholderPane;
};

} // namespace settings::panes
