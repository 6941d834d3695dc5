/*
 * Turns a ShortcutView into the page's widgets and keeps nothing between calls. Each catalogue
 * record becomes a row with a recorder, and its store action number decides which of the two cards
 * it joins. The recorders are bound to the cells the pane hands in, so their text outlives a
 * rebuild of the widgets. A second, smaller builder gives the page that stands in until the
 * configurations are read.
 */
#include "panes/keyboard_shortcuts/shortcut_view.hpp"

#include <utility>
#include <vector>

#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "panes/shared/setting_rows.hpp"
#include "vesk_ui/widgets/shortcut_recorder.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::shortcuts {

using areas::keyboard_shortcuts::ShortcutRecord;
using areas::keyboard_shortcuts::shortcut_catalogue;

namespace {

using vesk_ui::WidgetBox;

constexpr float recorder_width = 200.0f;

// An action without a chord gives an empty text, in the user's configuration and in the defaults
// alike.
std::string chord_text(const settings_store::hardware::ShortcutConfig& config, std::uint8_t action)
{
    const auto* chord = config.chord(action);
    return chord ? chord->display() : std::string();
}

WidgetBox recorder_row(const ShortcutView& view, const ShortcutRecord& record,
                       const settings_store::hardware::ShortcutConfig& defaults)
{
    auto recorder = vesk_ui::ShortcutRecorder(std::string(record.id), std::string(record.title),
                                              chord_text(view.configuration, record.action),
                                              chord_text(defaults, record.action));
    // Without a cell for the action the recorder keeps the committed chord it was constructed
    // with.
    if (auto cell = view.recorders.find(record.action); cell != view.recorders.end())
        recorder = std::move(recorder).from_state(cell->second);
    // Only the shortcuts file counts here; the vim switch goes by `controls_unread`, so one
    // unreadable file leaves the other's controls usable.
    recorder = std::move(recorder).with_unavailable(view.shortcuts_unread);
    auto row = widgets::list_row(record.title)
                   .with_trailing(widgets::fixed_width(vesk_ui::boxed(std::move(recorder)), recorder_width));
    return vesk_ui::boxed(std::move(row));
}

} // namespace

vesk_ui::WidgetBox build_shortcut_view(const ShortcutView& view)
{
    const auto defaults = settings_store::hardware::ShortcutConfig::defaults();
    std::vector<WidgetBox> system;
    std::vector<WidgetBox> navigation;

    // Pushed before the loop, so the switch heads its card.
    navigation.push_back(
        toggle_row({.key = "shortcuts.vim_mode.edit",
                    .label = "Vim navigation (H J K L)",
                    .id = "shortcuts.vim_mode",
                    .enabled = !view.controls_unread},
                   view.vim_mode));

    // Action 4 still goes to "System", action 5 to "Desktop navigation"; within a card the
    // catalogue's order is kept.
    for (const auto& record : shortcut_catalogue())
        (record.action <= 4 ? system : navigation).push_back(recorder_row(view, record, defaults));

    std::vector<WidgetBox> cards;
    // A recorded chord's outcome shows in the page's message strip: it never
    // moves the recorder just used.
    if (view.unreadable)
        cards.push_back(widgets::status_banner(*view.unreadable, widgets::StatusTone::Error));
    cards.push_back(widgets::message_slot(view.message));
    cards.push_back(widgets::list_card("System", std::move(system)));
    cards.push_back(widgets::list_card("Desktop navigation", std::move(navigation)));
    return widgets::content_column(std::move(cards));
}

vesk_ui::WidgetBox build_reading_view()
{
    std::vector<WidgetBox> cards;
    cards.push_back(widgets::message_slot(widgets::Message::progress(std::string(reading_shortcuts))));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::shortcuts
