// The About page: what the machine is, the identity of the current
// workspace, and the way to its encrypted backup. Built from facts read
// when the section is selected; nothing is refreshed while it shows.

#include "panes/about/about_page.hpp"

#include <memory>

#include "catalogue/control_invoke.hpp"
#include "os_actions/services.hpp"
#include "panes/about/device_facts.hpp"
#include "panes/shared/tool_button.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/icon_widget.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::about {

namespace {

// The header card's device icon is larger than a row's, and so is the room
// beside it; the host name is larger than a title, and so is the room
// under it.
constexpr float header_icon_gap = 14.0f;
constexpr float header_name_gap = 3.0f;

// Size and treatment are set before the widget is boxed, because the caller gets only the box.
vesk_ui::WidgetBox text(std::string_view content, double size, vesk_ui::TextTreatment treatment)
{
    vesk_ui::Text widget{std::string(content)};
    widget.size = size;
    widget.treatment = treatment;
    return vesk_ui::boxed(std::move(widget));
}

// Puts the host name over the OS name in a column, sets that beside the icon, and makes the whole
// the single row of a card without a heading. If the system files gave nothing, it shows the
// fallbacks from DeviceFacts, "this-device" and "unknown".
vesk_ui::WidgetBox header_card(const DeviceFacts& facts)
{
    vesk_ui::IconWidget icon(9, 34.0f);
    icon.stroke_width = 1.5f;
    icon.style = 2;
    vesk_ui::Column names;
    names.push(text(facts.host_name, 20.0, vesk_ui::TextTreatment::Primary));
    names.push(widgets::vertical_spacer(header_name_gap));
    names.push(text(facts.os_name, 12.0, vesk_ui::TextTreatment::Secondary));
    vesk_ui::Row row;
    row.push(vesk_ui::boxed(std::move(icon)));
    row.push(widgets::horizontal_spacer(header_icon_gap));
    row.push(vesk_ui::boxed(std::move(names)));
    std::vector<vesk_ui::WidgetBox> rows;
    // A free-form widget goes through card_content to become a row of a card, as the captions and
    // the button further down do; the rows from value_list_row are pushed as they are.
    rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(row))));
    return widgets::list_card(std::move(rows));
}

} // namespace

// Collects the facts once, before any widget is made, and stacks five cards in the order they are
// pushed: header, identity, backup, system and hardware. Each card after the header is built in a
// block of its own, so its `rows` can be moved into the card and the name used afresh by the next.
vesk_ui::WidgetBox build_page(ServicesRef services)
{
    const DeviceFacts facts = collect_device_facts(vesk::SystemPaths::from_environment());
    std::vector<vesk_ui::WidgetBox> cards;
    cards.push_back(header_card(facts));
    {
        std::vector<vesk_ui::WidgetBox> rows;
        // The name is none when no identity could be loaded, and also when the loaded one has a
        // blank name; both read "Not connected".
        rows.push_back(widgets::value_list_row("Person", facts.identity_name.value_or("Not connected")));
        // This row has a value even without an identity, as the fingerprint is then worked out
        // from the host name.
        rows.push_back(widgets::value_list_row("Identity", identity_fingerprint(facts)));
        rows.push_back(widgets::card_content(
            widgets::caption("This is the identity selected for the current workspace. Apps receive its public "
                             "profile; private signing material stays outside the sandbox.")));
        cards.push_back(widgets::list_card("Workspace identity", std::move(rows)));
    }
    {
        std::shared_ptr<os_actions::tool_intent::ToolOpener> tools;
        // `services` may be null. The opener then stays null, and the button is still built with
        // it, so the card looks the same either way.
        if (services != nullptr)
            tools = services->tools;
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::card_content(
            widgets::caption("Create an encrypted portable copy of your identity. Vesk asks for a passphrase, lets you "
                             "choose where to save it, and verifies the copy before confirming success.")));
        // The opener is a shared pointer, and the local share is moved into the call because
        // nothing here uses it afterwards.
        rows.push_back(widgets::card_content(tool_button("about.identity-backup.button",
                                                         "Create encrypted backup\u2026",
                                                         {"Opened the backup tool.", "backup tool"},
                                                         std::move(tools), os_actions::tool_intent::IdentityBackup{},
                                                         236.0f)));
        cards.push_back(widgets::list_card("Identity backup", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::value_list_row("OS", facts.os_name));
        rows.push_back(widgets::value_list_row("Kernel", facts.kernel));
        rows.push_back(widgets::value_list_row("Architecture", facts.architecture));
        // Text made when the facts were collected, such as "2h 5m"; it does not count on while the
        // page is open.
        rows.push_back(widgets::value_list_row("Uptime", facts.uptime));
        cards.push_back(widgets::list_card("System", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        // The processor name depends on a line of /proc/cpuinfo that some architectures do not
        // write, so "unknown" is an ordinary value here and not a sign that the read failed.
        rows.push_back(widgets::value_list_row("Processor", facts.processor));
        rows.push_back(widgets::value_list_row("Memory", facts.memory));
        cards.push_back(widgets::list_card("Hardware", std::move(rows)));
    }
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::about
