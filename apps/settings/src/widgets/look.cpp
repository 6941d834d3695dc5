/*
 * Turns plain values such as titles, labels and flags into the boxed widgets that panes are put
 * together from, with the shared sizes from the look namespace applied in one place. Most builders
 * construct one widget and box it; list_row returns an unboxed row so that callers can go on
 * adding parts. The file-local helpers row_value and styled also return unboxed widgets, which
 * lets the public builders set what differs before boxing. Two lookups at the end choose icon
 * codes. Nothing here keeps state: flags such as armed or expanded come from the caller on every
 * call.
 */
#include "widgets/look.hpp"

#include <array>
#include <utility>

#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/boxed_list.hpp"
#include "widgets/content_column.hpp"
#include "widgets/message_strip.hpp"

namespace settings::widgets {

// The side is used as given, so a caller that lays out at a scale multiplies first, as ListRow
// does for its icon. Zero shrink keeps the square from being narrowed when the line is tight.
vesk_ui::LayoutStyle square(float side)
{
    vesk_ui::LayoutStyle style;
    style.width = vesk_ui::Dimension::points(side);
    style.height = vesk_ui::Dimension::points(side);
    style.shrink = 0.0f;
    return style;
}

vesk_ui::WidgetBox content_column(std::vector<vesk_ui::WidgetBox> children)
{
    // The same 24 serves as bottom padding and as gap, with nothing on top: three cards have two
    // gaps of 24 between them and 24 below the last.
    return vesk_ui::boxed(
        ContentColumn(std::move(children), look::column_max_width, 0.0f, look::column_gap, look::column_gap));
}

// All spacing is zero, so a content_column placed inside keeps its own padding and gets no second
// helping, and since both share the 720 limit the inner one is not narrowed further.
vesk_ui::WidgetBox clamped_column(vesk_ui::WidgetBox child)
{
    std::vector<vesk_ui::WidgetBox> children;
    children.push_back(std::move(child));
    return vesk_ui::boxed(ContentColumn(std::move(children), look::column_max_width, 0.0f, 0.0f, 0.0f));
}

vesk_ui::WidgetBox list_card(std::vector<vesk_ui::WidgetBox> rows)
{
    // The missing heading is passed as nullopt; the overload below always passes a string.
    return vesk_ui::boxed(BoxedList(std::nullopt, std::move(rows)));
}

vesk_ui::WidgetBox list_card(std::string_view heading, std::vector<vesk_ui::WidgetBox> rows)
{
    return vesk_ui::boxed(BoxedList(std::string(heading), std::move(rows)));
}

ListRow list_row(std::string_view title) { return ListRow(std::string(title)); }

namespace {

// The value has the title's size but the secondary treatment, and stays on one line. It is
// returned unboxed because named_value_row still has to set its detail.
vesk_ui::Text row_value(std::string_view value)
{
    vesk_ui::Text shown{std::string(value)};
    shown.size = look::title_size;
    shown.treatment = vesk_ui::TextTreatment::Secondary;
    shown.align_end = true;
    shown.wrap = false;
    return shown;
}

} // namespace

vesk_ui::WidgetBox value_list_row(std::string_view title, std::string_view value)
{
    return vesk_ui::boxed(list_row(title).with_trailing(vesk_ui::boxed(row_value(value))));
}

vesk_ui::WidgetBox named_value_row(std::string_view title, std::string_view name, std::string_view identifier)
{
    vesk_ui::Text shown = row_value(name);
    shown.detail = std::string(identifier);
    return vesk_ui::boxed(list_row(title).with_trailing(vesk_ui::boxed(std::move(shown))));
}

// Here the emphasis is the reverse of a value row: the label is secondary and the value keeps the
// default treatment. The size 13 lies between the subtitle's 12 and the title's 14 and is written
// only here, so changing the look constants does not affect it.
vesk_ui::WidgetBox detail_row(std::string_view label, std::string_view value)
{
    vesk_ui::Text name{std::string(label)};
    name.size = 13.0;
    name.treatment = vesk_ui::TextTreatment::Secondary;
    vesk_ui::Text shown{std::string(value)};
    shown.size = 13.0;
    shown.align_end = true;
    shown.wrap = false;
    vesk_ui::Row row;
    row.push(vesk_ui::boxed(std::move(name)));
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    row.push(vesk_ui::boxed(std::move(shown)));
    return vesk_ui::boxed(std::move(row));
}

vesk_ui::WidgetBox card_content(vesk_ui::WidgetBox child)
{
    auto box = vesk_ui::Container::with_child(std::move(child));
    // Sideways this matches the 16 of the rows, so free content lines up with their titles; the
    // vertical 12 is more than the rows' 8.
    box.padding = vesk_ui::Edges::symmetric(look::row_padding, 12.0f);
    return vesk_ui::boxed(std::move(box));
}

vesk_ui::WidgetBox status_banner(std::string_view text, StatusTone tone)
{
    return vesk_ui::boxed(StatusBanner(std::string(text), tone));
}

// Returns a widget even when there is no message, so a pane can list the slot among its children
// without a condition.
vesk_ui::WidgetBox message_slot(const std::optional<Message>& message)
{
    return vesk_ui::boxed(MessageAnchor(message));
}

vesk_ui::WidgetBox empty_state(std::uint8_t icon, std::string_view text, vesk_ui::WidgetBox action)
{
    return vesk_ui::boxed(EmptyState(icon, std::string(text), std::move(action)));
}

namespace {

// Shared start of the button builders. The strings are copied into the button, so the views need
// not outlive the call, and the unboxed result lets default_button and disclosure_button chain
// further settings.
vesk_ui::Button styled(std::string_view id, std::string_view label, std::optional<std::string> key,
                       vesk_ui::ButtonStyle style)
{
    return vesk_ui::Button(std::string(id), std::string(label), std::move(key)).with_style(style);
}

} // namespace

vesk_ui::WidgetBox button(std::string_view id, std::string_view label, std::optional<std::string> key)
{
    return vesk_ui::boxed(styled(id, label, std::move(key), vesk_ui::ButtonStyle::Standard));
}

vesk_ui::WidgetBox suggested_button(std::string_view id, std::string_view label, std::optional<std::string> key)
{
    return vesk_ui::boxed(styled(id, label, std::move(key), vesk_ui::ButtonStyle::Suggested));
}

vesk_ui::WidgetBox default_button(std::string_view id, std::string_view label, std::optional<std::string> key)
{
    return vesk_ui::boxed(styled(id, label, std::move(key), vesk_ui::ButtonStyle::Suggested).with_default());
}

vesk_ui::WidgetBox destructive_button(std::string_view id, std::string_view label, std::optional<std::string> key)
{
    return vesk_ui::boxed(styled(id, label, std::move(key), vesk_ui::ButtonStyle::Destructive));
}

// Whether the step is armed is not remembered here; the caller passes it in each time the widget
// is built.
vesk_ui::WidgetBox confirm_step(const ConfirmStep& step, bool armed, bool enabled)
{
    return vesk_ui::boxed(ConfirmSlot(step, armed, enabled));
}

vesk_ui::WidgetBox flat_button(std::string_view id, std::string_view label, std::optional<std::string> key)
{
    return vesk_ui::boxed(styled(id, label, std::move(key), vesk_ui::ButtonStyle::Flat));
}

// The expanded flag picks the label and the chevron together, so they cannot disagree. Both labels
// are reserved whichever is shown, which makes the reserved set the same in either state.
vesk_ui::WidgetBox disclosure_button(std::string_view id, std::string_view closed_label,
                                     std::string_view open_label, std::optional<std::string> key, bool expanded)
{
    return vesk_ui::boxed(styled(id, expanded ? open_label : closed_label, std::move(key), vesk_ui::ButtonStyle::Flat)
                              .with_trailing_icon(expanded ? vesk_ui::icon::ChevronUp : vesk_ui::icon::ChevronDown)
                              .with_reserved_labels({std::string(closed_label), std::string(open_label)}));
}

std::uint8_t device_icon(std::string_view kind)
{
    struct Kind {
        std::string_view prefix;
        std::uint8_t icon;
    };
    // Most specific first: "audio-headset" before "audio-".
    constexpr std::array kinds{
        Kind{"audio-headset", vesk_ui::icon::Headset}, Kind{"audio-headphones", vesk_ui::icon::Headset},
        Kind{"audio-", vesk_ui::icon::Speaker},        Kind{"phone", vesk_ui::icon::Phone},
        Kind{"input-keyboard", vesk_ui::icon::Keyboard}, Kind{"input-mouse", vesk_ui::icon::Mouse},
        Kind{"input-tablet", vesk_ui::icon::Mouse},    Kind{"computer", vesk_ui::icon::Computer},
        Kind{"printer", vesk_ui::icon::Printer},
    };
    // The first matching prefix wins. "audio-speakers" fails the two headset entries and matches
    // "audio-", giving the speaker; "audio-headset" would give it too if "audio-" came first. An
    // empty or unlisted kind matches nothing and gets the generic icon.
    for (const auto& known : kinds)
        if (kind.starts_with(known.prefix))
            return known.icon;
    return vesk_ui::icon::Devices;
}

// Each bound belongs to the step above it: 1 to 24 gives the first signal icon, 25 to 49 the
// second, 50 to 74 the third and 75 upwards the fourth, so 62 gives WifiSignal3. Values outside 0
// to 100 need no clamping: negatives fall in with 0 and anything above 100 with the top step.
std::uint8_t wifi_signal_icon(int strength_percent)
{
    if (strength_percent <= 0)
        return vesk_ui::icon::WifiSignal0;
    if (strength_percent < 25)
        return vesk_ui::icon::WifiSignal1;
    if (strength_percent < 50)
        return vesk_ui::icon::WifiSignal2;
    if (strength_percent < 75)
        return vesk_ui::icon::WifiSignal3;
    return vesk_ui::icon::WifiSignal4;
}

} // namespace settings::widgets
