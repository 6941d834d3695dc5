#pragma once

// The builders of the look every pane follows: one clamped column of cards,
// each card a boxed list of rows, one control per row at the trailing edge.
//
//     content_column({
//         message_slot(model.message()),
//         list_card("Devices", {
//             boxed(list_row("Travel Headset").with_subtitle("Connected")
//                       .with_icon(device_icon("audio-headset"))
//                       .with_trailing(button("id", "Disconnect", "key"))),
//             boxed(list_row("Bluetooth").with_trailing(toggle)),
//         }),
//     })
//
// Sizes are logical pixels at scale 1; every widget multiplies them by the
// user-interface scale it is laid out at, and takes its colours from the
// theme it is drawn with (light, dark or high contrast).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/widget.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "widgets/confirm_step.hpp"
#include "widgets/list_row.hpp"
#include "widgets/message.hpp"
#include "widgets/status_banner.hpp"

namespace settings::widgets {

namespace look {
// The column: at most this wide, centred; this far between cards and
// below the last.
inline constexpr float column_max_width = 720.0f;
inline constexpr float column_gap = 24.0f;
// Left and right of the column, whatever the window's width: no page
// touches the sidebar, the window's edge or the scroll bar.
inline constexpr float page_margin = 24.0f;
// Cards.
inline constexpr double card_radius = 12.0;
inline constexpr double heading_size = 14.0;
inline constexpr float heading_gap = 8.0f;
// Rows.
inline constexpr double title_size = 14.0;
inline constexpr double subtitle_size = 12.0;
inline constexpr float subtitle_gap = 2.0f;
inline constexpr float row_min_height = 48.0f;
inline constexpr float row_min_height_with_subtitle = 56.0f;
inline constexpr float row_padding = 16.0f;
inline constexpr float row_padding_vertical = 8.0f;
inline constexpr float row_gap = 12.0f;
// The narrowest a row's title and subtitle get before its control wraps
// under them.
inline constexpr float row_labels_min_width = 140.0f;
// Buttons side by side in a row or a card.
inline constexpr float button_gap = 8.0f;
inline constexpr float row_icon_size = 20.0f;
inline constexpr float chevron_size = 16.0f;
inline constexpr float details_gap = 8.0f;
inline constexpr float details_bottom = 14.0f;
// Status and empty states.
inline constexpr float banner_padding_vertical = 10.0f;
inline constexpr float banner_icon_size = 18.0f;
inline constexpr float banner_min_height = 42.0f;
// A message in the page's strip: one line of text, as tall as the strip's
// empty line, so a message that comes moves nothing.
inline constexpr float strip_line_height = 24.0f;
inline constexpr float strip_icon_size = 14.0f;
inline constexpr float empty_padding_vertical = 24.0f;
inline constexpr float empty_icon_size = 32.0f;

// Where a row's title starts, from the card's inner edge: details and
// headings line up with it.
constexpr float title_indent(bool with_icon) { return row_padding + (with_icon ? row_icon_size + row_gap : 0.0f); }
} // namespace look

// A fixed square of `side` points, as an icon takes.
vesk_ui::LayoutStyle square(float side);

// The column of a pane's content: `children` (status banner, cards) one
// under the other, 24 apart and 24 above the end, at most 720 wide and
// centred. The shell's page header stands above it and gives the space
// above the first card.
vesk_ui::WidgetBox content_column(std::vector<vesk_ui::WidgetBox> children);
// Only the width limit and the centring, around one child (the shell puts
// the page header and the pane in it).
vesk_ui::WidgetBox clamped_column(vesk_ui::WidgetBox child);

// A card: the rows in a rounded box, hairlines between them; with a
// heading, that semibold line above the box.
vesk_ui::WidgetBox list_card(std::vector<vesk_ui::WidgetBox> rows);
vesk_ui::WidgetBox list_card(std::string_view heading, std::vector<vesk_ui::WidgetBox> rows);

// A row, builder fashion (box it with vesk_ui::boxed):
//     list_row("Wi-Fi").with_subtitle("Connected to Home").with_icon(vesk_ui::icon::WifiSignal3)
//         .with_trailing(toggle).with_chevron(vesk_ui::icon::ChevronRight)
//         .with_details({detail_row("Address", "38:18:4C:5E:21:A7")})
ListRow list_row(std::string_view title);
// A read-only row: the value (with its unit) at the trailing edge.
vesk_ui::WidgetBox value_list_row(std::string_view title, std::string_view value);
// The same for a value that names a thing kept by an identifier ("Mail"
// for "so.vesk.Mail"): the identifier is the value's tooltip and its
// accessible description.
vesk_ui::WidgetBox named_value_row(std::string_view title, std::string_view name, std::string_view identifier);
// A compact label and value line for a row's details.
vesk_ui::WidgetBox detail_row(std::string_view label, std::string_view value);
// Free content (a field, a paragraph, a row of buttons) inside a card, with
// the rows' padding.
vesk_ui::WidgetBox card_content(vesk_ui::WidgetBox child);

// The pane's status line; StatusTone::Error shows it in the danger colour.
vesk_ui::WidgetBox status_banner(std::string_view text, StatusTone tone);
// A message of the pane (what a press did, work under way, a failure) in
// its page: the page's message strip shows it below the page, never over
// it (see message_strip.hpp). Nothing when there is none.
vesk_ui::WidgetBox message_slot(const std::optional<Message>& message);
// What would appear and how to get it ("No configured printers. Use Find
// printers to …"), with an optional control that gets it.
vesk_ui::WidgetBox empty_state(std::uint8_t icon, std::string_view text, vesk_ui::WidgetBox action = nullptr);

// Buttons. `key` is the form key a pane's handlers read (none for a button
// bound to an action instead).
vesk_ui::WidgetBox button(std::string_view id, std::string_view label, std::optional<std::string> key = std::nullopt);
// The one action the pane is about, in the accent colour.
vesk_ui::WidgetBox suggested_button(std::string_view id, std::string_view label,
                                    std::optional<std::string> key = std::nullopt);
// The suggested button that ends a form: Enter in a single-line field of
// the form presses it.
vesk_ui::WidgetBox default_button(std::string_view id, std::string_view label,
                                  std::optional<std::string> key = std::nullopt);
// An action that removes something, in the danger colour; the pane confirms
// it before carrying it out.
vesk_ui::WidgetBox destructive_button(std::string_view id, std::string_view label,
                                      std::optional<std::string> key = std::nullopt);
// The whole step that asks before it removes: "Forget…" until armed, then
// "Confirm forget" and "Cancel" in the same place (see ConfirmSlot). Every
// removal a pane confirms goes through it.
vesk_ui::WidgetBox confirm_step(const ConfirmStep& step, bool armed, bool enabled = true);
// A secondary action without a box of its own.
vesk_ui::WidgetBox flat_button(std::string_view id, std::string_view label,
                               std::optional<std::string> key = std::nullopt);
// The flat button that opens and closes a row's details: a chevron down
// while closed, up while open. It keeps the width of the wider label, so
// its neighbours stay where they are when it turns.
vesk_ui::WidgetBox disclosure_button(std::string_view id, std::string_view closed_label,
                                     std::string_view open_label, std::optional<std::string> key, bool expanded);

// The line icon of a device kind as the device services name it
// ("audio-headset", "phone", "input-keyboard", "input-mouse",
// "audio-speakers", "computer", ...); the generic devices icon otherwise.
std::uint8_t device_icon(std::string_view kind);
// The Wi-Fi icon for a signal strength in percent (0 to 100).
std::uint8_t wifi_signal_icon(int strength_percent);

} // namespace settings::widgets
