#include "panes/shared/preference_frame.hpp"

#include <span>

#include "base/stored_json.hpp"
#include "form/form.hpp"
#include "prefs/prefs.hpp"
#include "widgets/builders.hpp"

namespace settings::panes {

vesk_ui::NodeId PreferenceFrame::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                              vesk_ui::WidgetRegistry& registry)
{
    if (!content_ || stale_) {
        content_ = build_content();
        stale_ = false;
        toggles_.reflect(form_);
        choices_.reflect(form_);
    }
    vesk_ui::NodeId inner = content_->build_layout(tree, context, registry);
    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    style.grow = 1.0f;
    vesk_ui::NodeId node = tree.new_node(style, std::span<const vesk_ui::NodeId>(&inner, 1));
    registry.register_widget(node, *this);
    return node;
}

void PreferenceFrame::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    vesk_ui::NodeLayout box = tree.layout_or_zero(node);
    rect_ = vesk_ui::Rect{parent_offset.x + box.x, parent_offset.y + box.y,
                          parent_offset.x + static_cast<double>(box.x + box.width),
                          parent_offset.y + static_cast<double>(box.y + box.height)};
    if (!content_)
        return;
    if (auto inner = tree.child(node, 0))
        content_->apply_layout(tree, *inner, vesk_ui::Point{rect_.left, rect_.top});
}

void PreferenceFrame::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                           const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                           const vesk_ui::Theme& theme)
{
    if (content_)
        content_->draw(scene, transform, clip, text, theme);
}

void PreferenceFrame::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    if (!content_)
        return;
    const bool before = context.handled();
    content_->handle_event(event, context);
    if (!before && context.handled())
        interaction_pending_ = true;
}

std::vector<const vesk_ui::Widget*> PreferenceFrame::children() const
{
    if (!content_)
        return {};
    return {content_.get()};
}

std::vector<vesk_ui::Widget*> PreferenceFrame::children_mut()
{
    if (!content_)
        return {};
    return {content_.get()};
}

bool PreferenceFrame::take_structure_dirty()
{
    bool dirty = stale_ && content_ != nullptr;
    if (content_)
        dirty = content_->take_structure_dirty() || dirty;
    return dirty;
}

void PreferenceFrame::collect_controls()
{
    toggles_.collect(form_);
    choices_.collect(form_);
}

std::optional<vesk_actions::ActionContext> PreferenceFrame::change_context(std::string_view pane_id,
                                                                           std::string_view title,
                                                                           std::string_view label)
{
    bool pending = take_interaction();
    if (!pending)
        for (const vesk_ui::Widget* child : children())
            pending = pending || child->needs_commit();
    return actions::preference_context(pending, pane_id, title, label);
}

void PreferenceFrame::sync_content(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    toggles_.reflect(form_);
    choices_.reflect(form_);
    if (content_)
        content_->sync(context, frame);
}

PreferenceFrame::Synced PreferenceFrame::sync_choice(actions::PaneActionHost& host, std::string_view key,
                                                     const std::string& current)
{
    const std::string edit = form::edit_key(key);
    const std::string committed = form::read_text(form_, collab_doc::ROOT, key).value_or(current);
    const std::string pending = form::read_text(form_, collab_doc::ROOT, edit).value_or(committed);
    if (committed != current) {
        (void)form_.put(collab_doc::ROOT, edit, committed);
        return {committed, true};
    }
    if (pending != committed) {
        if (!actions::emit_settings_action(host, form_, actions::SettingsAction::set_text(key, pending))) {
            (void)form_.put(collab_doc::ROOT, edit, committed);
            return {current, false};
        }
        return {pending, true};
    }
    return {current, false};
}

std::optional<bool> PreferenceFrame::sync_toggle(actions::PaneActionHost& host, std::string_view key, bool current)
{
    const std::string edit = form::edit_key(key);
    const bool committed = form::read_bool(form_, collab_doc::ROOT, key).value_or(current);
    const bool pending = form::read_bool(form_, collab_doc::ROOT, edit).value_or(committed);
    if (committed != current) {
        (void)form_.put(collab_doc::ROOT, edit, committed);
        return committed;
    }
    if (pending != committed) {
        if (!actions::emit_settings_action(host, form_, actions::SettingsAction::set_bool(key, pending))) {
            (void)form_.put(collab_doc::ROOT, edit, committed);
            return std::nullopt;
        }
        return pending;
    }
    return std::nullopt;
}

std::optional<std::string> unreadable_section(std::string_view section)
{
    auto path = prefs::settings_path();
    if (!path)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec))
        return std::nullopt;
    auto text = vesk::read_stored_json(*path, 4u << 20);
    if (!text)
        return std::nullopt;
    for (const auto& problem : prefs::unreadable_sections(*text))
        if (problem.section == section)
            return problem.error;
    return std::nullopt;
}

vesk_ui::WidgetBox unreadable_banner(std::string_view settings, const std::string& error)
{
    return widgets::status_banner("Your saved " + std::string(settings) + " settings could not be read (" + error +
                                      "). The defaults are shown; the saved settings are kept until you change one "
                                      "here.",
                                  widgets::StatusTone::Error);
}

} // namespace settings::panes
