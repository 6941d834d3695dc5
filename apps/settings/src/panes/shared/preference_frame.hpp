#pragma once

// What the panes that show preferences share (Appearance, Accessibility,
// Notifications, Apps & Files): a widget around one content tree, built from
// the pane's state at each layout after a change, with the pane's form
// document and the cells its controls keep their values in (so a rebuilt
// control shows the same value).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/bindings.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/form_controls.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/preference_form.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes {

class PreferenceFrame : public vesk_ui::Widget, public PreferenceForm {
public:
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

    const collab_doc::Document& form() const { return form_; }
    collab_doc::Document& form() { return form_; }

protected:
    virtual vesk_ui::WidgetBox build_content() = 0;
    // The content shows the pane's state again at the next layout.
    void mark_stale() { stale_ = true; }
    // Start of a synchronisation: what the user did in the controls since
    // the last one goes into the form document.
    void collect_controls();
    void sync_content(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame);
    bool take_interaction() { return std::exchange(interaction_pending_, false); }
    // The context a change is announced under: pending after an event the
    // controls handled, or while a child holds an edit not yet committed.
    std::optional<vesk_actions::ActionContext> change_context(std::string_view pane_id, std::string_view title,
                                                              std::string_view label);

    // Reconciles one setting kept under its committed key and its ".edit"
    // key: a committed value that differs from `current` is copied into the
    // edit key and answered as changed; else a pending edit is dispatched
    // through `host` as a preference change and answered as changed; else
    // `current`, unchanged. A refused dispatch returns the control to the
    // value in force, so it is not sent again at every frame.
    struct Synced {
        std::string value;
        bool changed = false;
    };
    Synced sync_choice(actions::PaneActionHost& host, std::string_view key, const std::string& current);
    std::optional<bool> sync_toggle(actions::PaneActionHost& host, std::string_view key, bool current);

    collab_doc::Document form_;
    FormControls toggles_;
    choices::ChoiceControls choices_;

private:
    vesk_ui::WidgetBox content_;
    vesk_ui::Rect rect_;
    bool stale_ = true;
    bool interaction_pending_ = false;
};

// The text of a stored section that does not read, for the pane to say so;
// none when it reads or is absent.
std::optional<std::string> unreadable_section(std::string_view section);

// The banner that says so: "Your saved <settings> settings could not be
// read (<error>)", and that the defaults are shown.
vesk_ui::WidgetBox unreadable_banner(std::string_view settings, const std::string& error);

// The labels a dropdown offers for a table of options: each option's label,
// or the option itself where it is a text.
template <typename Options>
std::vector<std::string> option_labels(const Options& options)
{
    std::vector<std::string> out;
    for (const auto& option : options) {
        if constexpr (requires { option.label; })
            out.emplace_back(option.label);
        else
            out.emplace_back(option);
    }
    return out;
}

} // namespace settings::panes
