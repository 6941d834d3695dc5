/*
 * Builds the Devices & Sync page from the model: the card functions turn parts of it into rows,
 * and build_mesh_view stacks the cards in a fixed order. Controls carry string keys, many with a
 * catalogue binding, and publish_bound_values writes the model's values into the form under those
 * same keys, so both sides must agree on keys, labels and option texts. Pairing, revoking and
 * removal are drawn from state the model holds; it is const throughout, so nothing here changes
 * it. The helpers after the anonymous namespace supply the labels, keys and status texts the cards
 * share.
 */
#include "panes/devices_sync/mesh_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "panes/shared/form_fields.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "vesk_ui/widgets/badge.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::device_mesh {

namespace {

using vesk_relay::DeviceRole;
using vesk_relay::ReplicationPolicy;
namespace personal = section_actions::personal;
using vesk_actions::Resource;
using vesk_ui::WidgetBox;

// The pane's badges speak in three tones: 0 good news (online, ready, this
// device), 1 work under way (syncing, checking), 2 quiet (offline, revoked,
// removed, a role). The toolkit numbers its tones differently.
WidgetBox badge(std::string_view text, std::uint8_t tone)
{
    // A tone outside 0 to 2 falls to the neutral badge, so a wrong number gives a quiet badge and
    // not an error.
    switch (tone) {
    case 0:
        return widgets::tone_badge(text, vesk_ui::badge_tone::Success);
    case 1:
        return widgets::tone_badge(text, vesk_ui::badge_tone::Accent);
    default:
        return widgets::tone_badge(text, vesk_ui::badge_tone::Neutral);
    }
}

// The text members are views and own nothing. health_look fills them from literals, which outlive
// the returned value; text put together at run time would dangle here.
struct HealthLook {
    std::string_view badge;
    std::uint8_t tone;
    std::string_view hint;
};

// Offline leaves the switch and shares the last return, so a value outside the enumerators reads
// as Offline too. There is no default label, which lets a compiler that warns about unhandled
// enumerators point here when one is added.
HealthLook health_look(RelayHealth health)
{
    switch (health) {
    case RelayHealth::Online:
        return {"Online", 0, "This device is reachable by your other devices."};
    case RelayHealth::Syncing:
        return {"Syncing", 1, "Keep this device powered and online while file copies finish."};
    case RelayHealth::Ready:
        return {"Ready", 0, "All selected workspace files are available here."};
    case RelayHealth::Offline:
        break;
    }
    return {"Offline", 2, "The sync service is not currently reachable."};
}

// OnDemand and Pinned share the last text. policy_label groups them the same way, so the hint
// under the Files dropdown describes the option it shows; a change to one grouping needs the same
// change in the other.
std::string_view policy_description(ReplicationPolicy policy)
{
    switch (policy) {
    case ReplicationPolicy::WorkspaceOnly:
        return "Open workspaces and app progress sync here without keeping workspace files.";
    case ReplicationPolicy::Full:
        return "Open workspaces, app progress, and full file copies stay synced on this device.";
    case ReplicationPolicy::OnDemand:
    case ReplicationPolicy::Pinned:
        break;
    }
    return "File names, metadata, and preview thumbnails stay ready. File contents download when opened.";
}

WidgetBox text_block(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// A running enrolment is tested before a found candidate, so the button reads "Pairing…" even if
// the candidate is still held while the approval runs. Both tests also compare the kind: while a
// home server enrols, the personal device button keeps "Add device". The texts must match the
// reserved labels in pairing_button, or the button could change width.
std::string pairing_label(const MeshModel& model, PairingKind kind)
{
    if (model.enrolling() && model.pairing_kind() == kind)
        return "Pairing\u2026";
    if (model.pair_candidate() && model.pairing_kind() == kind)
        return "Approve";
    return kind == PairingKind::HomeServer ? "Pair home server" : "Add device";
}

// What an approval would pair: the device found and the code both show.
std::optional<std::string> pairing_candidate_text(const MeshModel& model, PairingKind kind)
{
    if (!model.pair_candidate() || model.pairing_kind() != kind)
        return std::nullopt;
    // A device labelled "Studio" with code "123456" gives "Studio · 123456". The caption beside
    // the button and the button's accessible name both use this text, so they name the same device
    // and code.
    return model.pair_candidate()->label + " \u00b7 " + model.pair_candidate()->verification_code;
}

// Reduces the model's workspaces to the id and name the catalogue section takes. workspaces_card
// later binds its toggles by the same ids, so the section and the card have to be built from the
// same list.
std::vector<personal::MeshWorkspace> catalogue_workspaces(const MeshModel& model)
{
    std::vector<personal::MeshWorkspace> out;
    for (const auto& workspace : model.workspaces())
        out.push_back({workspace.id, workspace.name});
    return out;
}

WidgetBox continue_card(const MeshModel& model, const Resource& section, choices::ChoiceControls& choices,
                        const collab_doc::Document& form)
{
    const auto& config = model.relay_config();
    std::vector<WidgetBox> rows;
    rows.push_back(widgets::value_list_row("Workspace and app activity", "Sync automatically"));
    rows.push_back(text_block("Pick up your open workspaces, app tabs, reading position, and playback on any device "
                              "signed in as you."));
    // Without bindings there is no policy to change, so a plain row stands where the dropdown
    // would be. publish_bound_values still writes "On demand" under the dropdown's key then, since
    // current_policy gives OnDemand for an empty list.
    if (config.bindings.empty()) {
        rows.push_back(widgets::value_list_row("Files", "Download when opened"));
    } else {
        auto policy = current_policy(config);
        rows.push_back(dropdown_row({.key = std::string(replication_key),
                                     .label = "Files",
                                     .hint = std::string(policy_description(policy)),
                                     .binding = personal::device_mesh_choice_binding(section, "replication")},
                                    replication_options, choices, form, policy_label(policy)));
    }
    if (model.config_unreadable())
        rows.push_back(text_block(*model.config_unreadable()));
    return widgets::list_card("Continue across devices", std::move(rows));
}

WidgetBox continuity_card(const MeshModel& model, const Resource& section, FormControls& controls)
{
    const auto& continuity = model.continuity();
    std::vector<WidgetBox> rows;
    // What the switches show is not what is stored: said above them.
    if (model.continuity_unreadable())
        rows.push_back(widgets::status_banner(*model.continuity_unreadable(), widgets::StatusTone::Error));
    rows.push_back(toggle_row({.key = continuity_toggle_key("enabled"),
                               .label = "Allow Continuity from this device",
                               .hint = "Master device-local kill switch. Turning it off stops every facet immediately "
                                       "without forgetting individual choices.",
                               .binding = personal::device_mesh_toggle_binding(section, "continuity-enabled")},
                              controls, continuity.enabled));
    for (const auto& info : capabilities) {
        // The catalogue verb uses hyphens where the capability's name has underscores, while the
        // form key keeps the name as it is. A name "a_b" gives the verb "continuity-a-b" and the
        // key "device_mesh.continuity.a_b".
        std::string verb = "continuity-" + std::string(info.name);
        std::ranges::replace(verb, '_', '-');
        rows.push_back(toggle_row({.key = continuity_toggle_key(info.name),
                                   .label = std::string(info.label),
                                   .hint = capability_hint(model, info),
                                   .binding = personal::device_mesh_toggle_binding(section, verb)},
                                  controls, continuity.allows(info.capability)));
    }
    rows.push_back(text_block("These hardware and privacy choices stay on this device. They are not copied by "
                              "settings sync."));
    // Why a flipped switch went back shows in the page's message strip:
    // nothing moves when it comes.
    rows.push_back(widgets::message_slot(model.continuity_message()));
    return widgets::list_card("Continuity privacy", std::move(rows));
}

WidgetBox route_card(const MeshModel& model)
{
    // Either pointer may be null, and the rows below have a fallback text for each. They point
    // into the model's device list, so they must not be kept once that list can change.
    const auto* target = continuity_target(model);
    const auto* source = continuity_source(model);
    std::vector<WidgetBox> rows;
    rows.push_back(widgets::value_list_row("Current target", target ? target->label : "No certified target"));
    rows.push_back(text_block(target ? "Certified by your Vesk identity \u00b7 fingerprint " + target->fingerprint +
                                           ". Private keys and pairing credentials never appear here."
                                     : "Add another personal device to make it an eligible Continuity target."));
    rows.push_back(widgets::value_list_row(
        "Source", source ? source->label + " \u00b7 certified fingerprint " + source->fingerprint
                         : "This source is not yet present in the certified-device fleet."));
    if (!target)
        rows.push_back(text_block("No capability can become active until another non-revoked certified device is "
                                  "available."));
    return widgets::list_card("Current Continuity route", std::move(rows));
}

WidgetBox roaming_card(const MeshModel& model)
{
    std::vector<WidgetBox> rows;
    const auto& provenance = model.provenance();
    // Three cases are told apart: no provenance held, one that holds no entries, and one with
    // settings or Wi-Fi profiles to list. The null test has to come first, because the second case
    // looks inside the value.
    if (!provenance) {
        rows.push_back(text_block("No roaming settings decision has been published on this device yet."));
    } else if (provenance->holds_no_entries()) {
        rows.push_back(text_block("No personal settings or saved Wi-Fi profiles are roaming."));
    } else {
        for (const auto& decision : provenance->settings)
            rows.push_back(widgets::value_list_row(decision.name,
                                                   roaming_provenance_line(decision.source, decision.differing)));
        for (const auto& profile : provenance->wifi_profiles)
            rows.push_back(widgets::value_list_row(
                "Wi-Fi \u00b7 " + profile.name, "Sealed " + profile.security + " profile. " +
                                                    roaming_provenance_line(profile.source, profile.differing)));
    }
    // The error is a row of its own and not a fourth case above, so it can stand below decisions
    // the model still holds instead of hiding them.
    if (model.provenance_error())
        rows.push_back(text_block(*model.provenance_error()));
    rows.push_back(text_block("Settings conflicts use the newest certified revision, then the device identity as a "
                              "stable tie-break. Wi-Fi rows contain only profile metadata; passwords and sealed "
                              "envelopes never enter Settings."));
    return widgets::list_card("Roaming settings & Wi-Fi", std::move(rows));
}

WidgetBox activity_card(const MeshModel& model)
{
    std::vector<WidgetBox> rows;
    const auto& audit = model.continuity().audit;
    if (audit.empty()) {
        rows.push_back(text_block("No local Continuity control changes have been recorded yet."));
    } else {
        rows.push_back(text_block("Only the latest 24 control changes stay on this device. Clipboard data, "
                                  "notification text, file names, session credentials, addresses, and input "
                                  "payloads are never logged."));
        // Walks the log from its end, so the last entry in the list becomes the top row. No limit
        // is applied here: every entry the model holds gets a row.
        for (auto it = audit.rbegin(); it != audit.rend(); ++it)
            rows.push_back(widgets::value_list_row("Local policy change", audit_entry_text(*it)));
    }
    return widgets::list_card("Recent Continuity activity", std::move(rows));
}

WidgetBox pairing_button(const MeshModel& model, PairingKind kind)
{
    bool home = kind == PairingKind::HomeServer;
    // Only one enrolment runs at a time: both buttons wait for it.
    const std::string label = pairing_label(model, kind);
    // On screen the device and its code stand in a caption apart from the button, so the
    // accessible name repeats them: "Approve" becomes "Approve Studio · 123456". Someone who hears
    // the button and does not see the line still learns what would be approved.
    const auto candidate = pairing_candidate_text(model, kind);
    // One id and one key serve both to start a pairing and to approve it. The key alone therefore
    // does not tell which a press means; that follows from whether the model holds a candidate, as
    // the label does.
    auto button = vesk_ui::Button(home ? "device_mesh.approve_enrollment" : "device_mesh.approve_personal_device",
                                  label, std::string(home ? approve_home_server_key : approve_device_key));
    // It keeps one width as it says "Pairing…" and "Approve": it stays
    // under the pointer, and nothing beside it moves.
    button = std::move(button)
                 .with_style(vesk_ui::ButtonStyle::Suggested)
                 .with_enabled(!model.enrolling())
                 .with_reserved_labels({home ? "Pair home server" : "Add device", "Pairing\u2026", "Approve"});
    // "Approve" takes the place of "Add device": a double-click there never approves.
    if (candidate)
        button = std::move(button).with_press_guard().with_accessible_name(label + " " + *candidate);
    return vesk_ui::boxed(std::move(button));
}

// The pairing's text, and its button on a line of its own, with the device
// found and its code beside the button once discovery finds one: beside the
// pairing's text they would wrap it anew and push what is below down.
void pairing_rows(const MeshModel& model, PairingKind kind, std::string_view title, std::string_view hint,
                  std::vector<WidgetBox>& rows)
{
    // The null control makes this a row of text alone; the button goes on the line built below.
    rows.push_back(control_row(title, hint, nullptr));
    vesk_ui::Row line;
    line.gap = widgets::look::row_gap;
    line.push(pairing_button(model, kind));
    if (auto candidate = pairing_candidate_text(model, kind))
        line.push(widgets::caption(*candidate));
    line.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(line))));
}

WidgetBox add_device_card(const MeshModel& model)
{
    std::vector<WidgetBox> rows;
    pairing_rows(model, PairingKind::PersonalDevice, "Add a personal device",
                 "On the new device, choose Use my existing Vesk identity. Compare the nearby six-digit code, "
                 "then approve it here. Your open workspaces and trusted home peers appear automatically.",
                 rows);
    return widgets::list_card(std::move(rows));
}

// Gives each device one row with either a badge or the revoking step, and two more rows under it
// while its revocation is pending. The error or empty-list text comes after the devices.
WidgetBox devices_card(const MeshModel& model, choices::ChoiceControls& choices, const collab_doc::Document& form)
{
    std::vector<WidgetBox> rows;
    for (const auto& device : model.personal_devices()) {
        const auto& key = device.device_public_key;
        // The arming button and the confirming one carry this same key, and Cancel has its own. A
        // press on "Decommission" and one on "Revoke access" can thus be told apart by whether the
        // model already holds the revocation as pending, not by the key.
        const std::string hex_id = personal_device_key("revoke", key);
        WidgetBox control;
        bool pending = model.revocation_pending(key);
        const std::string cancel = personal_device_key("cancel", key);
        const auto step = widgets::ConfirmStep({hex_id, "Decommission", hex_id}, {hex_id, "Revoke access", hex_id},
                                               {cancel, "Cancel", cancel})
                              .with_arm_style(vesk_ui::ButtonStyle::Standard);
        // The order decides what shows. A pending revocation comes before any badge, so its
        // confirm and cancel buttons stay reachable; a revoked home server reads "Revoked" and not
        // "Home server". A device gets the "Decommission" button when none of the four tests
        // holds, so this list offers no such button for a home server.
        if (pending)
            control = widgets::confirm_step(step, true);
        else if (device.this_device)
            control = badge("This device", 0);
        else if (device.revoked)
            control = badge("Revoked", 2);
        else if (device.can_act_as_host)
            control = badge("Home server", 2);
        else
            control = widgets::confirm_step(step, false);
        rows.push_back(
            control_row(device.label, "Identity fingerprint \u00b7 " + device.fingerprint, std::move(control)));
        if (pending) {
            // Static, so the list is built once and outlives the page. "Retired", the value passed
            // to the dropdown below, has to be one of these entries. Unlike the role and
            // replication dropdowns this one has no catalogue binding, and publish_bound_values
            // leaves its key alone.
            static const std::vector<std::string> reasons = {"Retired", "Lost", "Stolen", "Compromised"};
            rows.push_back(
                dropdown_row({.key = personal_device_key("reason", key),
                              .label = "Why is access ending?",
                              .hint = "This reason is signed into your device history and cannot be changed later."},
                             reasons, choices, form, "Retired"));
            rows.push_back(
                control_row("Access ends permanently",
                            "The device stops receiving and authoring new workspace changes. Data already on it is "
                            "not remotely erased; change account passwords too if it is lost or stolen.",
                            nullptr));
        }
    }
    // The error is tested before the empty list, so a list that could not be read is not presented
    // as a device still waiting for its setup. Devices the model still holds stay listed above the
    // error.
    if (model.device_list_error())
        rows.push_back(text_block("Device list unavailable: " + *model.device_list_error()));
    else if (model.personal_devices().empty())
        rows.push_back(text_block("This device appears here after identity setup completes."));
    return widgets::list_card("Your trusted devices", std::move(rows));
}

WidgetBox availability_card(const MeshModel& model, const Resource& section, choices::ChoiceControls& choices,
                            const collab_doc::Document& form)
{
    const auto& config = model.relay_config();
    std::vector<WidgetBox> rows;
    rows.push_back(dropdown_row({.key = std::string(role_key),
                                 .label = "This device",
                                 .hint = "Use it normally, sync while it is awake, or make it the always-on home for "
                                         "your workspaces and files.",
                                 .binding = personal::device_mesh_choice_binding(section, "role")},
                                role_options, choices, form, role_label(config.role)));
    // A personal device shows no relay health. build_mesh_view puts the same test before the
    // services card, so the row and that card come and go together with the role.
    if (config.role != DeviceRole::Interactive) {
        auto look = health_look(model.relay_health());
        rows.push_back(control_row("Home peer", look.hint, badge(look.badge, look.tone)));
    }
    // Counts the bindings, which are the workspaces kept available from here, and not the
    // workspaces the model lists. With five listed and two of them bound this shows 2.
    rows.push_back(widgets::value_list_row("Workspaces", std::to_string(config.bindings.size())));
    std::string_view caption;
    switch (config.role) {
    case DeviceRole::Interactive:
        caption = "Choose Always-on server to make this device your always-on sync home.";
        break;
    case DeviceRole::Hybrid:
        caption = "Workspace updates stay available to your other devices while this device is awake.";
        break;
    // The empty case is tested first because current_policy would report OnDemand for it, and the
    // last text would then speak of workspaces that are not there. With two bindings of which the
    // first is Full, the text promises full file copies.
    case DeviceRole::AlwaysOn:
        caption = config.bindings.empty() ? "Workspaces added to this device stay available around the clock."
                  : current_policy(config) == ReplicationPolicy::Full
                      ? "Open workspaces, app progress, and full file copies stay available from this device."
                      : "Open workspaces and app progress stay available from this device around the clock.";
        break;
    }
    rows.push_back(text_block(caption));
    return widgets::list_card("Device availability", std::move(rows));
}

WidgetBox workspaces_card(const MeshModel& model, const Resource& section, FormControls& controls)
{
    std::vector<WidgetBox> rows;
    if (model.workspaces().empty())
        rows.push_back(text_block("Your workspaces appear here as soon as they are opened."));
    for (const auto& workspace : model.workspaces()) {
        // A switch is on when some binding carries the workspace's id, whatever its policy.
        // publish_bound_values makes the same test for the form; if the two differed, the switch
        // and the form would disagree about the same workspace.
        bool bound = std::ranges::any_of(model.relay_config().bindings,
                                         [&](const auto& b) { return b.workspace_id == workspace.id; });
        rows.push_back(toggle_row({.key = workspace_toggle_key(workspace.id),
                                   .label = workspace.name,
                                   .hint = "Keep this workspace available from this device",
                                   .binding = personal::workspace_availability_binding(section, workspace.id)},
                                  controls, bound));
    }
    return widgets::list_card("Synced workspaces", std::move(rows));
}

// Appends the rows of one paired server: removal, name, rename and availability, then a warning
// while a removal is pending. The keys are made from the server's node id, so two servers with the
// same label still have separate controls.
void home_peer_rows(const MeshModel& model, const HomePeer& peer, std::vector<WidgetBox>& rows)
{
    const std::string& id = peer.device_node_id;
    bool pending = model.removal_pending(id);
    // As with the personal devices, arming and confirming share this key, and `pending` decides
    // which of the two steps is drawn.
    const std::string remove = home_peer_key("remove", id);
    const std::string cancel = home_peer_key("cancel_remove", id);
    rows.push_back(control_row(
        peer.label, "Home server",
        widgets::confirm_step(widgets::ConfirmStep({remove, "Remove server", remove},
                                                   {remove, "Revoke & remove", remove}, {cancel, "Cancel", cancel})
                                  .with_arm_style(vesk_ui::ButtonStyle::Standard),
                              pending)));
    // The field's id and its change path are the same key, so typed text goes to the form there,
    // while the button below sends a key of its own. The present label is given as a placeholder
    // and not as a value, so a field left alone does not hold the old name as typed text.
    const std::string name = home_peer_key("name", id);
    rows.push_back(control_row(
        "Name", "Name this home server",
        vesk_ui::boxed(vesk_ui::TextInput().with_id(name).with_label("Name").with_on_change_path(name).with_placeholder(
            peer.label)),
        RowLook::Card, ControlWidth::Column));
    const std::string rename = home_peer_key("rename", id);
    rows.push_back(
        control_row("Apply name", "Updates the authenticated home server", widgets::button(rename, "Rename", rename)));
    auto status = peer_status_text(model, peer);
    auto [look, tone] = peer_badge(status);
    rows.push_back(control_row("Availability", status, badge(look, tone)));
    // Added after the other rows, so the buttons and the name field of this card keep their place
    // when the removal is armed.
    if (pending)
        rows.push_back(
            control_row("Files are not remotely erased",
                        "Revoking stops this server receiving new changes. Make sure another device has any files "
                        "whose only full copy is here.",
                        nullptr));
}

// Appends to the page instead of returning a card, since the number of cards varies: one for
// pairing and one for each paired server. Three servers give four cards, and without any the count
// row is left out as well.
void home_server_cards(const MeshModel& model, std::vector<WidgetBox>& page)
{
    std::vector<WidgetBox> rows;
    pairing_rows(model, PairingKind::HomeServer, "Home server or NAS",
                 "Choose Pair home server while your new Vesk server is starting. It receives its identity and "
                 "full-sync setup automatically.",
                 rows);
    if (!model.home_peers().empty())
        rows.push_back(widgets::value_list_row("Paired home servers", std::to_string(model.home_peers().size())));
    page.push_back(widgets::list_card(std::move(rows)));
    for (const auto& peer : model.home_peers()) {
        std::vector<WidgetBox> peer_rows;
        home_peer_rows(model, peer, peer_rows);
        page.push_back(widgets::list_card(std::move(peer_rows)));
    }
}

WidgetBox services_card(const MeshModel& model, const Resource& section, FormControls& controls)
{
    const auto& config = model.relay_config();
    // One line of the table below. `id` is the form key and must equal the key
    // publish_bound_values writes; `verb` names the toggle in the catalogue, and the two need not
    // look alike, as "device_mesh.remote_relay" and "remote-control" show. The views point at
    // literals, while `value` is copied from the configuration for this build.
    struct Service {
        std::string_view title, hint, id, verb;
        bool value;
    };
    const Service services[] = {
        {"Collaboration and chat relay", "Keep workspace updates and messages moving between devices",
         "device_mesh.inbound_relay", "inbound-relay", config.inbound_relay},
        {"Remote-control relay", "Connect remote-control sessions through this device when needed",
         "device_mesh.remote_relay", "remote-control", config.remote_control_relay},
        {"Serve app backends", "Run compatible app services from this device", "device_mesh.app_serving",
         "app-serving", config.app_serving},
        {"Accept distributed jobs", "Run compatible background jobs from this device", "device_mesh.compute", "compute",
         config.compute},
    };
    std::vector<WidgetBox> rows;
    for (const auto& service : services)
        rows.push_back(toggle_row({.key = std::string(service.id),
                                   .label = std::string(service.title),
                                   .hint = std::string(service.hint),
                                   .binding = personal::device_mesh_toggle_binding(section, service.verb)},
                                  controls, service.value));
    return widgets::list_card("Device services", std::move(rows));
}

} // namespace

// These texts are also the values the form holds, not just what is displayed. role_label must
// return one of them letter for letter, and policy_label one of the replication options, or a
// dropdown would be given a value that is not among its choices.
const std::vector<std::string> role_options = {"Personal device", "Available while active", "Always-on server"};
const std::vector<std::string> replication_options = {"On demand", "Workspace state", "Full workspace copy"};

std::string role_label(DeviceRole role)
{
    switch (role) {
    case DeviceRole::AlwaysOn:
        return "Always-on server";
    case DeviceRole::Hybrid:
        return "Available while active";
    case DeviceRole::Interactive:
        break;
    }
    return "Personal device";
}

// Pinned has no option of its own and reads "On demand". The label therefore cannot be turned back
// into the exact policy: two policies lead to the same text.
std::string policy_label(ReplicationPolicy policy)
{
    switch (policy) {
    case ReplicationPolicy::WorkspaceOnly:
        return "Workspace state";
    case ReplicationPolicy::Full:
        return "Full workspace copy";
    case ReplicationPolicy::OnDemand:
    case ReplicationPolicy::Pinned:
        break;
    }
    return "On demand";
}

// The first binding speaks for the whole device: with one binding on Full followed by one on
// OnDemand this gives Full. The empty test must stay, because front() on an empty list is
// undefined.
ReplicationPolicy current_policy(const vesk_relay::RelayConfig& config)
{
    return config.bindings.empty() ? ReplicationPolicy::OnDemand : config.bindings.front().policy;
}

// The card and publish_bound_values both build their keys here, which keeps them equal. "enabled"
// is taken by the master switch, so a capability of that name would share its key and the two
// would overwrite each other.
std::string continuity_toggle_key(std::string_view name) { return "device_mesh.continuity." + std::string(name); }
// Built from the id and not the name, so renaming a workspace leaves its key alone: id 42 gives
// "device_mesh.workspace.42".
std::string workspace_toggle_key(std::uint64_t id) { return "device_mesh.workspace." + std::to_string(id); }

// Sets the form to what the model holds for the two bound dropdowns and all the toggles on the
// page. A new bound control needs a line here too, or its form value would not follow the model.
// The typed server names and the revocation reason are left out, so publishing does not wipe a
// choice or a name still being entered.
void publish_bound_values(const MeshModel& model, collab_doc::Document& form)
{
    const auto& config = model.relay_config();
    fields::replace_text(form, role_key, role_label(config.role));
    fields::replace_text(form, replication_key, policy_label(current_policy(config)));
    fields::put_bool(form, continuity_toggle_key("enabled"), model.continuity().enabled);
    for (const auto& info : capabilities)
        fields::put_bool(form, continuity_toggle_key(info.name), model.continuity().allows(info.capability));
    for (const auto& workspace : model.workspaces())
        fields::put_bool(form, workspace_toggle_key(workspace.id),
                         std::ranges::any_of(config.bindings, [&](const auto& b) { return b.workspace_id == workspace.id; }));
    fields::put_bool(form, "device_mesh.inbound_relay", config.inbound_relay);
    fields::put_bool(form, "device_mesh.remote_relay", config.remote_control_relay);
    fields::put_bool(form, "device_mesh.app_serving", config.app_serving);
    fields::put_bool(form, "device_mesh.compute", config.compute);
}

std::string provenance_source_label(const settings_store::roaming_provenance::Source& source)
{
    return fmt::format("{} \u00b7 revision {}", source.device_label, source.revision);
}

// Names the source that won, then at most three that differ. With five differing sources it reads
// "Resolved to Studio · revision 12; differs from A · revision 9, B · revision 8, C · revision 7
// and 2 more"; with exactly three the tail is left out. Without differing sources the line is just
// "From Studio · revision 12".
std::string roaming_provenance_line(const settings_store::roaming_provenance::Source& source,
                                    const std::vector<settings_store::roaming_provenance::Source>& differing)
{
    if (differing.empty())
        return "From " + provenance_source_label(source);
    std::string out = "Resolved to " + provenance_source_label(source) + "; differs from ";
    for (std::size_t i = 0; i < differing.size() && i < 3; ++i)
        out += (i > 0 ? ", " : "") + provenance_source_label(differing[i]);
    // The test also guards the subtraction: the size is unsigned, and with fewer than three
    // entries it would wrap to a huge number.
    if (differing.size() > 3)
        out += fmt::format(" and {} more", differing.size() - 3);
    return out;
}

// Takes the first device in the model's order that is neither this one nor revoked; with several
// candidates the order of the list decides. The result points into that list and is null when no
// device qualifies. The route card and the capability hints both ask here, so they name the same
// target.
const ::device_mesh::PersonalDevice* continuity_target(const MeshModel& model)
{
    for (const auto& device : model.personal_devices())
        if (!device.this_device && !device.revoked)
            return &device;
    return nullptr;
}

// Null when this device is not in the list or is marked revoked; the route card then says that the
// source is not in the fleet.
const ::device_mesh::PersonalDevice* continuity_source(const MeshModel& model)
{
    for (const auto& device : model.personal_devices())
        if (device.this_device && !device.revoked)
            return &device;
    return nullptr;
}

// A status held for the peer wins over the time it was last seen, and without either the text is
// "Checking…". The last-seen label is worked out against the clock at each call, so its age moves
// on when the page is built again and not in between.
std::string peer_status_text(const MeshModel& model, const HomePeer& peer)
{
    if (auto it = model.peer_status().find(peer.device_node_id); it != model.peer_status().end())
        return it->second;
    if (auto it = model.peer_last_seen().find(peer.device_node_id); it != model.peer_last_seen().end())
        return last_seen_label(it->second, unix_millis(std::chrono::system_clock::now()));
    return "Checking\u2026";
}

// Reads the badge out of the text from peer_status_text, so the wording there and the tests here
// must change together. "Online" is matched as a prefix because more may follow it; the others
// must match whole. The ellipsis is the single character U+2026: a text ending in three dots would
// fall through to "Offline", as does a last-seen label that matches no test.
std::pair<std::string, std::uint8_t> peer_badge(const std::string& status)
{
    if (status.starts_with("Online"))
        return {status.find("Syncing") != std::string::npos ? "Syncing" : "Online", 0};
    if (status == "Checking\u2026")
        return {"Checking", 1};
    if (status == "Connecting\u2026")
        return {"Checking", 2};
    if (status == "Removed")
        return {"Removed", 2};
    return {"Offline", 2};
}

// The first obstacle found is the one named: the capability's own switch, then the master switch,
// then the target. A capability that is off reads "Off on this device." even while the master
// switch is off too, since turning the master on would not start it.
std::string capability_hint(const MeshModel& model, const CapabilityInfo& info)
{
    std::string hint(info.description);
    if (!model.continuity().allows(info.capability))
        return hint + " Off on this device.";
    if (!model.continuity().enabled)
        return hint + " Prepared, but stopped by the master switch.";
    const auto* target = continuity_target(model);
    return hint + " Active for " + (target ? target->label : std::string("No certified target")) + ".";
}

// Builds the whole page anew from the model and the form. The order of the pushes is the order on
// screen, and the message slot is pushed even when the model has nothing to say.
WidgetBox build_mesh_view(const MeshModel& model, FormControls& controls, choices::ChoiceControls& choices,
                          const collab_doc::Document& form)
{
    // One catalogue section for all the bindings of this build.
    const Resource section = personal::device_mesh_section(catalogue_workspaces(model));
    std::vector<WidgetBox> page;
    // What a press came to (saving, pairing, revoking) shows in the page's
    // message strip, so no card moves for it.
    page.push_back(widgets::message_slot(model.message()));
    page.push_back(continue_card(model, section, choices, form));
    page.push_back(continuity_card(model, section, controls));
    page.push_back(route_card(model));
    page.push_back(roaming_card(model));
    page.push_back(add_device_card(model));
    page.push_back(devices_card(model, choices, form));
    page.push_back(availability_card(model, section, choices, form));
    page.push_back(workspaces_card(model, section, controls));
    // Adds a varying number of cards, so what comes after it shifts when a server is paired or
    // removed; the cards above keep their place.
    home_server_cards(model, page);
    // A personal device gets no services card at all. publish_bound_values still writes the four
    // service values then, so the form already holds them when the role changes and the card
    // appears.
    if (model.relay_config().role != DeviceRole::Interactive)
        page.push_back(services_card(model, section, controls));
    // The log grows by a line with every flip of a switch: last, so no
    // control moves for it.
    page.push_back(activity_card(model));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::device_mesh
