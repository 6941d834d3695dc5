/*
 * Builds the network page's widget tree from the model's current reading, card by card, with a
 * shorter page while that reading is not known. build_network_view puts the model, form, control
 * cells and bindings into a Builder by reference, and its methods read them to compose the cards.
 * Dropdowns get their cells from ChoiceControls, which keeps them by key across builds; collect
 * later writes the user's picks into the form as text. Passwords and the SIM PIN go into secret
 * buffers from the model instead of the form. The Wi-Fi list and the QR code keep a plain pointer
 * to the model for work done after the build, so the model must outlive the widgets.
 */
#include "panes/network/network_view.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "panes/shared/form_fields.hpp"
#include "panes/shared/setting_rows.hpp"
#include "widgets/sanitize_text.hpp"
#include "panes/network/hotspot_qr.hpp"
#include "panes/network/network_keys.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/icon_widget.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"
#include "widgets/builders.hpp"
#include "widgets/pointer_watch.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;
using Children = std::vector<vesk_ui::WidgetBox>;

// Carries the dropdown picks into the form. A cell holds only an index, so each entry whose index
// has moved since it was last shown is translated through its options and written as text; the
// returned keys are those the caller has to act on.
std::vector<std::string> ChoiceControls::collect(collab_doc::Document& form)
{
    std::vector<std::string> written;
    for (auto& [key, choice] : choices_) {
        auto now = choice.cell.get();
        // An index equal to the options' count means no choice, as cell() gives when the form has
        // no value or one that is not offered. With three options and nothing chosen the cell
        // holds 3, and options[3] would read past the end.
        if (now == choice.shown || now >= choice.options.size())
            continue;
        // Recorded along with the write, so the next collect does not report the same pick again,
        // and cell() finds the form and the shown index agreeing and has nothing to publish.
        choice.shown = now;
        (void)form.put(collab_doc::ObjId{}, key, collab_doc::ScalarValue{choice.options[now]});
        // The key is reported whatever the put returned, since its result is discarded just above.
        written.push_back(key);
    }
    return written;
}

// Gives the dropdown for `key` its cell, made on first use and found again on later builds. The
// form's current text is turned into its position in `options`; the same cell must be read by
// collect, which is why the entry stays in choices_.
vesk_ui::LocalState<std::uint8_t> ChoiceControls::cell(const std::string& key, std::vector<std::string> options,
                                                       const std::optional<std::string>& current)
{
    // For PEAP, TTLS, TLS a current value of TTLS gives 1; an unlisted value or none at all gives
    // 3, the count, which stands for no choice. The cap keeps the position within the cell's
    // single byte. This has to be worked out before `options` is moved from below.
    auto index = static_cast<std::uint8_t>(std::min<std::size_t>(
        current ? static_cast<std::size_t>(std::ranges::find(options, *current) - options.begin()) : options.size(),
        255));
    auto found = choices_.find(key);
    if (found == choices_.end()) {
        found = choices_.emplace(key, Choice{vesk_ui::LocalState<std::uint8_t>(index), std::move(options), index}).first;
    } else {
        // The options are replaced on each build because some lists, such as profile or SIM
        // labels, change with the model. collect must translate an index through the list that was
        // last drawn.
        found->second.options = std::move(options);
        // Compared with the index last shown, not with the cell's own value. A pick the user has
        // made but collect has not yet taken leaves `shown` equal to the form's index, so a
        // rebuild in between does not put the old choice back over it.
        if (found->second.shown != index) {
            found->second.shown = index;
            (void)found->second.cell.publish(index);
        }
    }
    return found->second.cell;
}

namespace {

// Names and sentences that hold an SSID: a network name may carry any
// byte, but only readable text is drawn.
std::string shown(std::string_view text) { return widgets::sanitize_text(widgets::decode_utf8_lossy(text), 512); }

vesk_ui::WidgetBox button(std::string name, std::string label, std::string_view key)
{
    return vesk_ui::boxed(vesk_ui::Button(std::move(name), std::move(label), std::string(key)));
}

// The look's cards, as this view composes them.
vesk_ui::WidgetBox caption(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// Fields and rows of buttons stand inside a card with the rows' padding.
Children padded(Children body)
{
    // Only bare text inputs and rows are wrapped. The other children, such as captions already put
    // through card_content, pass as they are, so nothing is padded twice here.
    for (auto& child : body)
        if (vesk_ui::as_final<vesk_ui::TextInput>(*child) != nullptr || vesk_ui::as_final<vesk_ui::Row>(*child) != nullptr)
            child = widgets::card_content(std::move(child));
    return body;
}

vesk_ui::WidgetBox card(std::string_view title, Children body) { return widgets::list_card(title, padded(std::move(body))); }

// A card whose first row carries the switch of the whole card.
vesk_ui::WidgetBox card_with_control(std::string_view title, vesk_ui::WidgetBox control, Children body)
{
    Children rows;
    // Added after the body has been through padded() on its own terms: the control row is never
    // wrapped by it, even if it is itself a row.
    rows.push_back(control_row(title, {}, std::move(control)));
    for (auto& child : padded(std::move(body)))
        rows.push_back(std::move(child));
    // With an empty body the control row is the whole card and already carries the title, so the
    // card gets none of its own. One or more body rows bring the card title back.
    return widgets::list_card(rows.size() > 1 ? title : std::string_view{}, std::move(rows));
}

Children caption_section(std::string_view text)
{
    Children body;
    body.push_back(caption(text));
    return body;
}

// A button whose label alone does not say what it acts on ("Forget").
vesk_ui::WidgetBox named_button(std::string name, std::string label, std::string_view key, std::string accessible)
{
    return vesk_ui::boxed(
        vesk_ui::Button(std::move(name), std::move(label), std::string(key)).with_accessible_name(std::move(accessible)));
}

// Lays the buttons out in argument order; the comma fold pushes them left to right. The spacer
// pushed last takes up the rest of the row, so the buttons stay together at its start.
template <typename... Buttons>
vesk_ui::WidgetBox button_row(Buttons... buttons)
{
    vesk_ui::Row row;
    (row.push(std::move(buttons)), ...);
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    return vesk_ui::boxed(std::move(row));
}

// The change path is the form key, so what is typed goes to the form under `key`. The placeholder
// is used twice, hence not moved: as the label it still names the field once typed text has hidden
// it.
vesk_ui::WidgetBox text_field(std::string id, std::string_view key, std::string placeholder)
{
    return vesk_ui::boxed(vesk_ui::TextInput()
                              .with_id(std::move(id))
                              .with_on_change_path(std::string(key))
                              .with_label(placeholder)
                              .with_placeholder(placeholder));
}

// Unlike text_field this sets no change path: the typed secret goes into the caller's buffer and
// is not put in the form document. The buffer comes from the model, so the text does not depend on
// this widget being kept between builds.
vesk_ui::WidgetBox password_field(std::string id, SecretBuffer buffer, std::string placeholder,
                                  bool takes_keyboard = false)
{
    auto input = vesk_ui::TextInput()
                     .with_id(std::move(id))
                     .with_kind(vesk_ui::input_kind::Password)
                     .with_external_buffer(std::move(buffer))
                     .with_label(placeholder)
                     .with_placeholder(placeholder);
    // with_focus_request is called on an rvalue and its result assigned back, because the builder
    // methods hand the widget on instead of changing it in place.
    if (takes_keyboard)
        input = std::move(input).with_focus_request();
    return vesk_ui::boxed(std::move(input));
}

// The Wi-Fi list shows this many rows at most; more scroll inside it, so
// the cards below stay a short way down the page however many networks
// are in range.
constexpr float wifi_rows_shown = 10.0f;

// Row `index` of the Wi-Fi list: the network, and under the one being
// joined its password field and Join button. The open password row carries
// the pane's wish that it be seen: it comes into view down to Join once,
// with the keyboard in its field.
vesk_ui::WidgetBox wifi_row(const NetworkModel& model, std::size_t index,
                            const std::shared_ptr<vesk_ui::RevealRequest>& join_wish)
{
    const auto& networks = model.wifi_networks();
    // A fresh reading may have shortened the list before the view that
    // shows it is built.
    if (index >= networks.size())
        return nullptr;
    const auto& network = networks[index];
    // The open row is known by its SSID and not by its index, so it stays the same network when a
    // new reading reorders the list.
    const bool expanded = model.expanded_network() == network.ssid;
    // Being in use is tested first: a network that is connected reads "Connected" even while its
    // password row is still open.
    std::string action = network.in_use ? "Connected" : expanded ? "Cancel" : "Connect";
    // Turns the signal steps into a percentage for the icon: 0, 1, 2 and 3 give 1, 34, 67 and 100.
    // A reading above 3 is held at 3, so the result cannot pass 100.
    const int percent = std::min<int>(network.signal, 3) * 33 + 1;
    auto connect = vesk_ui::Button("settings.network.connect." + network.ssid, action,
                                   keys::wifi("connect", network.ssid))
                       .with_accessible_name(action + " \u00b7 " + shown(network.ssid))
                       // One width in its three labels: it stays under the pointer.
                       .with_reserved_labels({"Connect", "Connected", "Cancel"});
    // Escape closes the open password row as its Cancel does.
    if (expanded)
        connect = std::move(connect).with_cancel();
    // The SSID goes through shown() wherever it is drawn or spoken, but the ids and keys above use
    // its raw form. Two names that look alike after cleaning must still lead to different actions.
    auto row = widgets::list_row(shown(network.ssid))
                   .with_icon(widgets::wifi_signal_icon(percent))
                   .with_subtitle(network.secured ? "Secured" : "Open")
                   .with_trailing(vesk_ui::boxed(std::move(connect)));
    if (expanded) {
        Children details;
        // join_wish may be null, so it is tested before wanted() is asked. The keyboard is
        // requested only while the wish is open; otherwise each rebuild would pull the focus back
        // into this field.
        details.push_back(password_field("settings.network.password." + network.ssid,
                                         model.wifi_password(network.ssid), "Password",
                                         join_wish && join_wish->wanted()));
        // Enter in the password field joins.
        auto join = button_row(vesk_ui::boxed(
            vesk_ui::Button("settings.network.join." + network.ssid, "Join", keys::wifi("join", network.ssid))
                .with_accessible_name("Join " + shown(network.ssid))
                .with_default()));
        // The revealing container goes around Join and not around the field, since Join is the
        // lowest part of the open row. Without a wish the button is added bare and nothing
        // scrolls.
        if (join_wish)
            join = vesk_ui::boxed(vesk_ui::Container::revealing(std::move(join), join_wish));
        details.push_back(std::move(join));
        row = std::move(row).with_details(std::move(details));
    }
    return vesk_ui::boxed(std::move(row));
}

// Every network in range, of which only the rows near the view are built.
vesk_ui::WidgetBox wifi_list(const NetworkModel& model, const WifiListPlace& place,
                             const std::shared_ptr<vesk_ui::RevealRequest>& join_wish)
{
    // The count is fixed when the list is built, while the rows are made later from whatever the
    // model holds by then. That gap is why wifi_row checks its index again.
    const std::size_t count = model.wifi_networks().size();
    // The row callback runs after this function has returned. It captures a plain pointer to the
    // model, which must therefore outlive the list, and its own copy of join_wish, so that it does
    // not lean on the caller's reference.
    const NetworkModel* source = &model;
    // The row height given here is the least a row with a subtitle takes, and the height limit is
    // ten such rows. The list's place comes from the caller through from_state, so a rebuilt page
    // goes on with the same one instead of starting over.
    auto list =
        vesk_ui::VirtualList("settings.network.wifi-list", count, widgets::look::row_min_height_with_subtitle,
                             [source, join_wish](std::size_t index) { return wifi_row(*source, index, join_wish); })
            .with_max_height(wifi_rows_shown * widgets::look::row_min_height_with_subtitle)
            .with_separators()
            .with_accessible_name("Wi-Fi networks")
            .with_accessible_description(count == 1 ? std::string("1 network") : fmt::format("{} networks", count))
            .from_state(place);
    return vesk_ui::boxed(std::move(list));
}

// One build of the page. It holds references only and lives on build_network_view's stack, so a
// callback that runs after the build must capture what it needs from the model or by copy, never
// this object.
struct Builder {
    const NetworkModel& model;
    // Read-only here: the builder looks up current dropdown values in it, and changes reach it by
    // other ways, such as ChoiceControls::collect.
    const collab_doc::Document& form;
    // Holds the switches' cells by key, so a switch keeps its cell from one build to the next.
    FormControls& controls;
    // Not const, because asking for a cell may add an entry or publish a new index.
    ChoiceControls& choices;
    const NetworkBindings& bindings;
    const WifiListPlace& wifi_place;
    const std::shared_ptr<vesk_ui::RevealRequest>& join_wish;

    // Makes a switch, or a plain text when the state has not been read. With a binding the press
    // runs that action; without one, as for automatic IPv4, auto-connect and the VPN rows, the
    // switch has only its key and cell to tell of the change.
    vesk_ui::WidgetBox toggle(std::string_view key, std::string label, std::string id, bool value,
                              std::optional<vesk_actions::ActionBinding> binding = std::nullopt,
                              std::optional<std::string> tooltip = std::nullopt)
    {
        // Nothing is offered against a state that could not be read, nor
        // while the switch's last change is still out; an unread state is
        // not drawn as a switch that is off.
        if (!model.known())
            return unknown_value_text(std::move(label), id);
        // The cell is looked up by key together with the model's value, so the drawn position
        // follows the reading. The in-flight test uses the same key, which must therefore be the
        // one the call was started under, or the switch would stay open to a second press.
        auto widget = vesk_ui::Toggle(std::string(key), std::move(label))
                          .from_state(controls.toggle_cell(std::string(key), value))
                          .with_id(std::move(id))
                          .with_enabled(model.known() && !model.in_flight(key));
        if (tooltip)
            widget = std::move(widget).with_tooltip(std::move(*tooltip));
        if (binding)
            return vesk_ui::boxed(std::move(widget).on_action(std::move(*binding)));
        return vesk_ui::boxed(std::move(widget));
    }

    // A button whose press goes to the service: it waits, disabled, while
    // that call is out.
    vesk_ui::WidgetBox service_button(std::string name, std::string label, std::string_view key)
    {
        return vesk_ui::boxed(
            vesk_ui::Button(std::move(name), std::move(label), std::string(key)).with_enabled(!model.in_flight(key)));
    }

    // Builds a dropdown whose value lives in the form under `key`. The placeholder is for a form
    // that holds no value there yet; it is display text only and nothing is written on its
    // account.
    vesk_ui::WidgetBox choice(std::string_view key, std::string label, std::vector<std::string> options,
                              std::string placeholder)
    {
        // The options are copied for the cell and only then moved into the dropdown. Both must
        // have the same list in the same order, because the two share nothing but an index.
        auto cell = choices.cell(std::string(key), options, fields::read_text(form, key));
        return dropdown_row({.key = std::string(key), .label = std::move(label)}, std::move(options), std::move(cell),
                            std::move(placeholder));
    }

    // Shows the connectivity reading, and the sign-in button when the network asks for one. Only
    // the value 2 leads to the button; other values give a plain row with their label.
    vesk_ui::WidgetBox internet()
    {
        Children body;
        const auto value = model.connectivity();
        // The card keeps its height whatever the connectivity: a network
        // that asks for sign-in, as joining one often does, brings its
        // button into the row that says so, and the line of what the button
        // did takes the caption's place, so the Wi-Fi list under the card
        // never moves under the pointer.
        if (value == 2) {
            vesk_ui::Text said{std::string(connectivity_label(value))};
            said.size = widgets::look::title_size;
            said.treatment = vesk_ui::TextTreatment::Secondary;
            // Kept to one line because the button shares the row: wrapped text would make the row
            // taller than the plain one it replaces.
            said.wrap = false;
            vesk_ui::Row trailing;
            trailing.gap = widgets::look::row_gap;
            trailing.push(vesk_ui::boxed(std::move(said)));
            trailing.push(
                service_button("settings.network.captive-portal", "Open sign-in page", keys::captive_portal_open));
            body.push_back(control_row("Connectivity", {}, vesk_ui::boxed(std::move(trailing))));
        } else {
            body.push_back(widgets::value_list_row("Connectivity", connectivity_label(value)));
        }
        const std::string sign_in = "This network requires browser sign-in. NetworkManager will keep it below a "
                                    "fully connected route until sign-in succeeds.";
        const std::string checked = "Connectivity comes from NetworkManager's captive-portal check, not merely from "
                                    "having an IP address.";
        // What the sign-in button last did comes first, then the sign-in explanation while the
        // value is 2, and otherwise the general one. A portal line therefore still shows after the
        // connectivity has moved on, for as long as the model keeps it.
        vesk_ui::Text said{model.portal_line() ? *model.portal_line() : value == 2 ? sign_in : checked};
        said.size = 12.0;
        said.treatment =
            model.portal_line_is_failure() ? vesk_ui::TextTreatment::Error : vesk_ui::TextTreatment::Secondary;
        // Room is reserved for both standing sentences, so changing from one to the other leaves
        // the height alone.
        said.keeps_room_for = {sign_in, checked};
        body.push_back(widgets::card_content(vesk_ui::boxed(std::move(said))));
        return card("Internet access", std::move(body));
    }

    vesk_ui::WidgetBox wifi()
    {
        Children body;
        // The status is settled in order: a switched-off radio wins over a network still marked in
        // use, and "Not connected" stands only if neither case applies.
        std::string status = "Not connected";
        if (!model.wifi_enabled())
            status = "Wi-Fi is off";
        else if (auto in_use = std::ranges::find_if(model.wifi_networks(), [](const auto& n) { return n.in_use; });
                 in_use != model.wifi_networks().end())
            status = "Connected to " + shown(in_use->ssid);
        body.push_back(widgets::value_list_row("Status", status));
        if (model.wifi_enabled() && !model.wifi_networks().empty())
            body.push_back(wifi_list(model, wifi_place, join_wish));
        body.push_back(button_row(button("settings.network.refresh", "Refresh", keys::refresh)));
        body.push_back(caption("Wi-Fi scanning and connection are best-effort via nmcli; secure networks "
                                        "prompt for a password before joining."));
        return card_with_control("Wi-Fi",
                                 toggle(keys::wifi_enabled, "Wi-Fi", "network.wifi", model.wifi_enabled(), bindings.wifi),
                                 std::move(body));
    }

    vesk_ui::WidgetBox enterprise()
    {
        Children body;
        body.push_back(caption("Use an enterprise network for PEAP, TTLS, or EAP-TLS sign-in. Server "
                                        "certificate validation is mandatory."));
        // The button heads the form it opens, which comes below it: it stays
        // under the pointer, and so does all above it.
        body.push_back(button_row(vesk_ui::boxed(
            vesk_ui::Button("settings.network.enterprise.editor",
                            model.enterprise_editor_open() ? "Close enterprise setup" : "Set up enterprise",
                            std::string(keys::enterprise_editor))
                .with_reserved_labels({"Close enterprise setup", "Set up enterprise"}))));
        // The fields exist only while the editor is open. What was typed is kept outside the
        // widgets, in the form and in the model's password buffer, so it does not hang on the
        // fields being there.
        if (model.enterprise_editor_open()) {
            body.push_back(choice(keys::enterprise_method, "Method", {"PEAP", "TTLS", "TLS"}, "PEAP"));
            body.push_back(choice(keys::enterprise_phase2, "Inner authentication", {"MSCHAPv2", "PAP", "CHAP"},
                                  "MSCHAPv2"));
            // The order of this table is the order on the page. Each key serves both as the
            // field's id and as its path in the form, so changing a key means changing whatever
            // reads that path.
            const std::pair<std::string_view, const char*> fields_[] = {
                {keys::enterprise_profile, "Profile name"},
                {keys::enterprise_client_cert, "Client certificate path (TLS)"},
                {keys::enterprise_private_key, "Private key path (TLS)"},
                {keys::enterprise_ssid, "Network name (SSID)"},
                {keys::enterprise_identity, "Username / identity"},
                {keys::enterprise_anonymous, "Anonymous identity (optional)"},
                {keys::enterprise_ca, "Absolute path to CA certificate"},
            };
            for (auto [key, placeholder] : fields_)
                body.push_back(text_field(std::string(key), key, placeholder));
            body.push_back(button_row(button("settings.network.enterprise.ca.choose", "Choose CA certificate\u2026",
                                              keys::enterprise_ca_choose)));
            // Kept apart from the table above because the password must go to the model's secret
            // buffer and not to a form path.
            body.push_back(password_field("network.enterprise.password", model.enterprise_password(), "Password"));
            body.push_back(button_row(button("settings.network.enterprise.connect", "Save and connect",
                                              keys::enterprise_connect)));
        }
        return card("Enterprise Wi-Fi", std::move(body));
    }

    // The IPv4 rows of the wired profile being edited, added to `body`.
    void ipv4_rows(Children& body)
    {
        // These pointers go into the model's own profile list. They are good for this call, during
        // which the model is only read, and must not be kept or captured.
        std::vector<const net::SavedProfile*> wired;
        for (const auto& profile : model.saved_profiles())
            if (profile.type == net::ethernet_type)
                wired.push_back(&profile);
        // Needs at least one Ethernet profile, as front() on an empty vector is undefined. wired()
        // makes that check before it calls this method.
        const net::SavedProfile* current = wired.front();
        // The first wired profile stands in when nothing is selected or when the selected one is
        // no longer among the saved profiles.
        for (const auto* profile : wired)
            if (model.ipv4_selection() == profile->uuid)
                current = profile;
        // A lone profile needs no chooser. With two or more, the label of the profile being edited
        // is also the placeholder, so the dropdown names it before the user has picked anything.
        if (wired.size() >= 2) {
            std::vector<std::string> labels;
            for (const auto* profile : wired)
                labels.push_back(profile_label(*profile));
            body.push_back(choice(keys::ipv4_profile, "Edit profile", std::move(labels), profile_label(*current)));
        }
        // Missing settings and settings without a readable IPv4 part end the same way: no editor,
        // so there is no Apply button to overwrite what could not be read. The chooser above has
        // already been added, which lets the user go on to another profile.
        auto found = model.profile_settings().find(current->uuid);
        if (found == model.profile_settings().end() || !found->second.ipv4) {
            body.push_back(caption("This profile's IPv4 method is unsupported or could not be read; Settings "
                                            "will leave it unchanged."));
            return;
        }
        // The uuid is part of each key below, so values typed for one profile are not taken for
        // those of another after the selection changes.
        const auto& uuid = current->uuid;
        body.push_back(control_row("Automatic IPv4", {},
                                   toggle(keys::ipv4("automatic", uuid), "Automatic IPv4",
                                          "settings.network.ipv4.automatic", found->second.ipv4->automatic)));
        body.push_back(text_field("network.ipv4.address", keys::ipv4("address", uuid),
                                  "Address/prefix \u00b7 e.g. 192.0.2.10/24"));
        body.push_back(text_field("network.ipv4.gateway", keys::ipv4("gateway", uuid), "Gateway"));
        body.push_back(text_field("network.ipv4.dns", keys::ipv4("dns", uuid), "DNS servers \u00b7 comma-separated"));
        body.push_back(button_row(
            service_button("settings.network.ipv4.apply", "Apply IP settings", keys::ipv4("apply", uuid))));
        body.push_back(caption("NetworkManager validates and applies this profile. Custom DNS disables "
                                        "DHCP-provided DNS for this connection only."));
    }

    vesk_ui::WidgetBox wired()
    {
        const auto& state = model.wired();
        Children body;
        // Three cases: connected, switched on without a connection, and off. A connection named
        // Office reads "Connected · Office"; one without a name reads just "Connected".
        if (state.enabled && state.connected) {
            body.push_back(widgets::value_list_row(
                "Ethernet", state.connection ? "Connected \u00b7 " + *state.connection : std::string("Connected")));
        } else if (state.enabled) {
            body.push_back(widgets::value_list_row("Ethernet", "Not connected"));
            body.push_back(caption("Plug in an Ethernet cable to use a wired connection."));
        } else {
            body.push_back(widgets::value_list_row("Ethernet", "Off"));
        }
        if (state.interface)
            body.push_back(widgets::value_list_row("Interface", *state.interface));
        body.push_back(widgets::value_list_row("IPv4", state.ipv4.value_or("\u2014")));
        // This test is ipv4_rows' precondition, since that method takes the first wired profile
        // without looking whether there is one.
        if (std::ranges::any_of(model.saved_profiles(), [](const auto& p) { return p.type == net::ethernet_type; }))
            ipv4_rows(body);
        // Without an interface there is nothing to switch, so the card has a plain title and no
        // control.
        if (!state.interface)
            return card("Wired", std::move(body));
        return card_with_control("Wired",
                                          toggle(keys::wired_enabled, "Wired", "network.wired", state.enabled,
                                                 bindings.unit("wired", state.enabled)),
                                          std::move(body));
    }

    // Lists the saved Wi-Fi profiles, each with share, forget and auto-connect. Every row's keys
    // and ids are built from the profile's uuid, so two profiles of the same name still act
    // separately.
    vesk_ui::WidgetBox profiles()
    {
        std::vector<const net::SavedProfile*> wifi;
        for (const auto& profile : model.saved_profiles())
            if (profile.type == net::wireless_type)
                wifi.push_back(&profile);
        Children body;
        if (wifi.empty()) {
            body.push_back(caption("No saved Wi-Fi networks."));
        } else {
            for (const auto* profile : wifi) {
                vesk_ui::Row row;
                vesk_ui::Text name{profile->name};
                name.size = 13.0;
                row.push(vesk_ui::boxed(std::move(name)));
                row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
                row.push(named_button("settings.network.profile.share." + profile->uuid, "Share with my devices",
                                      keys::profile("share", profile->uuid),
                                      "Share " + profile->name + " with my devices"));
                // Only the profile the model holds as pending shows its confirm step. With profile
                // A pending, A's row offers "Confirm forget" and "Cancel", while a profile B
                // beside it still reads "Forget…".
                const bool confirming = model.forget_pending() == profile->uuid;
                const auto forget = keys::profile("forget", profile->uuid);
                const std::string forget_id = "settings.network.profile.forget." + profile->uuid;
                // Both steps use one id and one key; it is the model's pending state that tells a
                // first press from a confirming one. The last argument holds the step back while
                // the forget call is out.
                row.push(widgets::confirm_step(
                    widgets::ConfirmStep({forget_id, "Forget\u2026", forget, "Forget " + profile->name},
                                         {forget_id, "Confirm forget", forget, "Confirm forget " + profile->name},
                                         {"settings.network.profile.keep." + profile->uuid, "Cancel",
                                          keys::profile("keep", profile->uuid), "Keep " + profile->name}),
                    confirming, !model.in_flight(forget)));
                // The row's title is the profile's name alone: the switch
                // says what it turns on, to a screen reader and under the
                // pointer.
                const auto key = keys::profile("autoconnect", profile->uuid);
                // One sentence is used for both the switch's label and its tooltip, with the
                // profile name made readable first.
                const std::string says = "Connect automatically to " + shown(profile->name);
                row.push(toggle(key, says, "settings.network.profile.autoconnect." + profile->uuid,
                                profile->autoconnect, std::nullopt, says));
                body.push_back(vesk_ui::boxed(std::move(row)));
            }
            body.push_back(caption(
                "Sharing is opt-in and seals only the network name, security mode, and passphrase for your certified "
                "devices. Interface, MAC, IP, DNS, proxy, and auto-connect settings stay on this device."));
            if (model.policy_editor_open())
                policy_editor(wifi, body);
        }
        // Here the card's control is a button and not a switch: it opens and closes the policy
        // editor at the end of the same card.
        return card_with_control(
            "Connection profiles",
            // One width in both labels: it stays under the pointer.
            vesk_ui::boxed(vesk_ui::Button("settings.network.advanced",
                                           model.policy_editor_open() ? "Hide connection policy" : "Connection policy",
                                           std::string(keys::policy_editor))
                               .with_reserved_labels({"Connection policy", "Hide connection policy"})),
            std::move(body));
    }

    // Adds the policy fields of one Wi-Fi profile to the card. `wifi` must not be empty, which
    // holds because profiles() calls this only from the branch that has rows to show.
    void policy_editor(const std::vector<const net::SavedProfile*>& wifi, Children& body)
    {
        // Falls back to the first profile when the selection is empty or names one that is gone,
        // the same way ipv4_rows does.
        const net::SavedProfile* current = wifi.front();
        for (const auto* profile : wifi)
            if (model.policy_selection() == profile->uuid)
                current = profile;
        if (wifi.size() >= 2) {
            std::vector<std::string> labels;
            for (const auto* profile : wifi)
                labels.push_back(profile_label(*profile));
            body.push_back(choice(keys::policy_profile, "Edit profile", std::move(labels), profile_label(*current)));
        }
        body.push_back(
            caption("Connection policy for " + current->name + ". NetworkManager remains the source of truth."));
        // Without a reading, the dropdowns below would show their defaults as if they were the
        // profile's values, and applying them would overwrite the real ones. The method stops
        // before any field or the Apply button is added.
        if (!model.profile_settings().contains(current->uuid)) {
            body.push_back(caption("Policy values could not be read from NetworkManager, so Settings will not "
                                            "offer a destructive default editor."));
            return;
        }
        const auto& uuid = current->uuid;
        // Keyed by uuid, as are the fields below, so each profile keeps its own unsaved edits.
        body.push_back(choice(keys::profile("metered", uuid), "Metered", {"Automatic", "Metered", "Unmetered"},
                              "Automatic"));
        body.push_back(choice(keys::profile("mac", uuid), "Wi-Fi address",
                              {"Stable per network", "Random each connection", "Permanent hardware address"},
                              "Stable per network"));
        body.push_back(control_row(
            "Automatic proxy URL", {},
            text_field("network.profile.proxy", keys::profile("proxy", uuid), "http://wpad.example.org/proxy.pac"),
            RowLook::Card, ControlWidth::Column));
        // Disabled while a policy call for this profile is out. The key carries the uuid, so
        // another profile's Apply is not held back by it.
        body.push_back(button_row(
            service_button("settings.network.profile.policy." + uuid, "Apply policy", keys::profile("policy", uuid))));
    }

    vesk_ui::WidgetBox diagnostics()
    {
        Children body;
        body.push_back(button_row(button("settings.network.diagnostics", "Run diagnostics", keys::diagnostics_run)));
        // The report's rows stand from the first frame, "—" until a run
        // fills them, and what the run found takes the explanation's place:
        // the cards below never move when a run ends.
        const auto& report = model.diagnostics();
        constexpr std::string_view none = "\u2014";
        // Covers a report that exists but lacks one value; the tests on `report` below cover there
        // being no report at all. Both show the dash.
        const auto value = [&](const std::optional<std::string>& found) { return found.value_or(std::string(none)); };
        body.push_back(widgets::value_list_row("NetworkManager", report ? report->nm_state : std::string(none)));
        body.push_back(widgets::value_list_row(
            "Internet", report ? std::string(connectivity_label(report->connectivity)) : std::string(none)));
        body.push_back(widgets::value_list_row("Device", report ? value(report->device) : std::string(none)));
        body.push_back(widgets::value_list_row("Address", report ? value(report->address) : std::string(none)));
        body.push_back(widgets::value_list_row("Gateway", report ? value(report->gateway) : std::string(none)));
        // Servers are joined with a comma, and the separator is left out while the text is still
        // empty: servers a and b give "a, b".
        std::string dns;
        if (report)
            for (const auto& server : report->dns)
                dns += (dns.empty() ? "" : ", ") + server;
        // No report and a report without servers are told apart: the first shows the dash, the
        // second "Not provided", since then the check did run and found none.
        body.push_back(widgets::value_list_row("DNS", !report ? std::string(none) : dns.empty() ? "Not provided" : dns));
        const std::string explained = "Checks NetworkManager state, address, gateway and DNS without sending "
                                      "traffic to a Vesk service.";
        std::string found;
        if (report)
            for (const auto& note : report->notes)
                found += (found.empty() ? "" : " ") + note;
        // A run that left no notes keeps the explanation in place, so the text is never blank.
        vesk_ui::Text said{found.empty() ? explained : found};
        said.size = 12.0;
        said.treatment = vesk_ui::TextTreatment::Secondary;
        said.keeps_room_for = {explained};
        body.push_back(widgets::card_content(vesk_ui::boxed(std::move(said))));
        return card("Connection diagnostics", std::move(body));
    }

    // Shows the saved VPNs with a switch each, or a way to the import tool when there are none.
    vesk_ui::WidgetBox vpn()
    {
        Children body;
        if (model.vpns().empty()) {
            body.push_back(caption(
                "No VPN profiles yet. VPN Kelvo can import WireGuard and OpenVPN configurations."));
            body.push_back(button_row(button("settings.network.vpn.kelvo.open", "Open VPN Kelvo", keys::vpn_tool_open)));
        } else {
            for (const auto& entry : model.vpns()) {
                vesk_ui::Row row;
                vesk_ui::Text name{entry.name};
                name.size = 13.0;
                row.push(vesk_ui::boxed(std::move(name)));
                row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
                // The id goes through vpn_name while the accessible name uses the entry's own
                // name, so a screen reader can tell these equally labelled buttons apart.
                row.push(vesk_ui::boxed(
                    vesk_ui::Button("settings.network.vpn.kelvo." + keys::vpn_name(entry.name), "Open VPN Kelvo",
                                    keys::vpn_tool(entry.name))
                        .with_accessible_name("Open " + entry.name + " in VPN Kelvo")));
                row.push(toggle(keys::vpn_toggle(entry.name), entry.name,
                                "settings.network.vpn." + keys::vpn_name(entry.name), entry.active));
                body.push_back(vesk_ui::boxed(std::move(row)));
            }
            body.push_back(caption("Connect here day to day. Use VPN Kelvo only for imports, DNS, routing, "
                                            "and kill-switch rules."));
        }
        return card("VPN", std::move(body));
    }

    vesk_ui::WidgetBox airplane()
    {
        // Read once and used both for the switch's position and for its binding, so the two cannot
        // disagree within one build.
        bool on = model.radios().airplane_mode;
        return card_with_control(
            "Airplane mode",
            toggle(keys::airplane_mode, "Airplane mode", "settings.network.airplane", on,
                   bindings.unit("airplane-mode", on)),
            caption_section("Disables Wi-Fi and mobile broadband together."));
    }

    // Holds the hotspot's settings, its QR code and, while it is active, the connected devices.
    // Name and band go by form keys; the password stays in the model's buffer.
    vesk_ui::WidgetBox hotspot()
    {
        const bool active = model.radios().hotspot_active;
        Children body;
        body.push_back(widgets::value_list_row("Status", active ? "Active" : "Off"));
        body.push_back(control_row(
            "Hotspot name", {},
            widgets::fixed_width(text_field("network.hotspot.ssid", keys::hotspot_ssid, "Hotspot name"), 300.0f)));
        body.push_back(
            control_row("Password", {},
                        widgets::fixed_width(password_field("network.hotspot.password", model.hotspot_password(),
                                                            "Password \u00b7 at least 8 characters"),
                                             300.0f)));
        body.push_back(choice(keys::hotspot_band, "Band", {"Automatic", "2.4 GHz", "5 GHz"}, "Automatic"));
        // Only Apply calls the service, so only it waits while that call is out. The QR button
        // just shows or hides the code and stays usable.
        body.push_back(button_row(
            service_button("settings.network.hotspot.apply", "Apply and start", keys::hotspot_apply),
            button("settings.network.hotspot.qr", model.qr_shown() ? "Hide QR" : "Share QR", keys::hotspot_qr)));
        // The code is left out when the configuration cannot be made from the current input, even
        // though the user has asked to see it.
        if (model.qr_shown() && model.hotspot_configuration()) {
            // As with the Wi-Fi list, the callback may run after the build, so it captures a
            // pointer to the model and not the builder.
            const NetworkModel* source = &model;
            body.push_back(vesk_ui::boxed(HotspotQrCode([source]() -> vesk::Result<vesk::SecretString> {
                // The configuration is read again each time the payload is asked for, so it
                // follows the model. VESK_TRY returns the error from the callback if this or the
                // next step fails.
                auto config = VESK_TRY(source->hotspot_configuration());
                auto payload = VESK_TRY(config.qr_payload());
                // Must be made before the wipe below, as it takes its content from the plain
                // string.
                vesk::SecretString secret(payload);
                // The plain string is about to be destroyed, so a compiler may drop ordinary
                // writes to it as having no effect. Writing through a volatile pointer keeps the
                // zeroing of the password text in the program.
                volatile char* p = payload.data();
                for (std::size_t i = 0; i < payload.size(); ++i)
                    p[i] = 0;
                return secret;
            })));
            body.push_back(caption("Scan to join. The QR code contains the hotspot password."));
        }
        // The count is shown even when it is 0. A client with a signal of -52 reads "-52 dBm", and
        // one without a reading says so instead of showing a made-up number.
        if (active) {
            body.push_back(
                widgets::value_list_row("Connected devices", std::to_string(model.hotspot_clients().size())));
            for (const auto& client : model.hotspot_clients())
                body.push_back(widgets::value_list_row(
                    client.name, client.signal ? std::to_string(*client.signal) + " dBm" : "signal unknown"));
            body.push_back(caption("Client names are not guessed from traffic. Turn the hotspot off to "
                                            "disconnect every client immediately."));
        }
        return card_with_control("Wi-Fi hotspot",
                                          toggle(keys::hotspot, "Wi-Fi hotspot", "settings.network.hotspot", active,
                                                 bindings.unit("hotspot", active)),
                                          std::move(body));
    }

    // Called only when the radios report mobile hardware, so it does not check for that itself.
    vesk_ui::WidgetBox mobile()
    {
        const bool on = model.radios().mobile_enabled;
        Children body;
        body.push_back(caption(
            "Create the carrier profile through NetworkManager. The APN is supplied by your carrier."));
        body.push_back(text_field(std::string(keys::mobile_profile), keys::mobile_profile, "Profile name"));
        body.push_back(text_field(std::string(keys::mobile_apn), keys::mobile_apn, "Access point name (APN)"));
        body.push_back(button_row(button("settings.network.mobile.create", "Create profile", keys::mobile_create)));
        body.push_back(caption("If the SIM is locked, enter its PIN. It is sent directly to ModemManager over "
                                        "the system bus and is never saved."));
        // A dropdown without options would be of no use, so it waits for a SIM. The check also
        // makes front() valid; the first SIM's label is shown until one is picked.
        if (!model.sims().empty()) {
            std::vector<std::string> labels;
            for (const auto& sim : model.sims())
                labels.push_back(sim.label);
            body.push_back(choice(keys::mobile_sim, "SIM", std::move(labels), model.sims().front().label));
        }
        // The PIN goes into the model's secret buffer, so it does not end up in the form with the
        // profile name and APN.
        body.push_back(password_field("network.mobile.pin", model.mobile_pin(), "SIM PIN"));
        body.push_back(button_row(button("settings.network.mobile.unlock", "Unlock SIM", keys::mobile_unlock)));
        return card_with_control("Mobile broadband",
                                          toggle(keys::mobile_broadband, "Mobile broadband", "settings.network.mobile",
                                                 on, bindings.unit("mobile-broadband", on)),
                                          std::move(body));
    }
};

} // namespace

// Decides between the two pages. The model's known state picks either the short page with its
// status line and two unread radios, or the full run of cards in fixed order; the latter is also
// watched for the pointer.
vesk_ui::WidgetBox build_network_view(const NetworkModel& model, const collab_doc::Document& form,
                                      FormControls& controls, ChoiceControls& choices,
                                      const NetworkBindings& bindings, const WifiListPlace& wifi_place,
                                      const std::shared_ptr<vesk_ui::RevealRequest>& join_wish)
{
    // Lives only for this call. Nothing returned may refer to it, which is why the callbacks in
    // the cards capture other things.
    Builder b{model, form, controls, choices, bindings, wifi_place, join_wish};
    Children page;
    // Until the service answers, and when it cannot be read, one line says
    // so and the page shows no value it does not have: only the radios,
    // whose state reads "Unknown" until it is known.
    if (!model.known()) {
        // When the model is neither known nor reading, unavailable() is dereferenced below, so it
        // must hold a text in that state.
        if (model.reading())
            page.push_back(widgets::message_slot(widgets::Message::progress("Reading network state\u2026")));
        else
            // What the page is about, at its top over cards that offer
            // nothing to press, as Sound and Bluetooth say it.
            page.push_back(widgets::status_banner(*model.unavailable(), widgets::StatusTone::Error));
        // A press that failed meanwhile says so in the strip, unless in the
        // banner's own words.
        if (!model.reading() && model.message() && model.message()->text() != *model.unavailable())
            page.push_back(widgets::message_slot(model.message()));
        // The `false` is never drawn as an off switch: with the state unknown, toggle() returns
        // its text before it looks at the value. No binding is needed for the same reason.
        page.push_back(card_with_control("Wi-Fi", b.toggle(keys::wifi_enabled, "Wi-Fi", "network.wifi", false), {}));
        page.push_back(card_with_control("Airplane mode",
                                         b.toggle(keys::airplane_mode, "Airplane mode", "settings.network.airplane", false),
                                         {}));
        return widgets::content_column(std::move(page));
    }
    // The outcome shows in the page's message strip: nothing under the
    // pointer moves when it shows.
    page.push_back(widgets::message_slot(model.message()));
    page.push_back(b.internet());
    page.push_back(b.wifi());
    page.push_back(b.enterprise());
    page.push_back(b.wired());
    page.push_back(b.profiles());
    page.push_back(b.diagnostics());
    page.push_back(b.vpn());
    page.push_back(b.airplane());
    page.push_back(b.hotspot());
    // The one card that depends on hardware being present; it comes last, so its coming or going
    // moves no other card.
    if (model.radios().mobile_hardware_present)
        page.push_back(b.mobile());
    // The Wi-Fi rows hold their order while the pointer is on the page:
    // connecting, a Refresh, or a form opened below moves the network in
    // use first only once the pointer has left the page.
    return widgets::pointer_watch(widgets::content_column(std::move(page)), model.wifi_order().pointer_on());
}

} // namespace settings::panes
