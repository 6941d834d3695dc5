// Saved profiles: auto-connect, forget, sharing with the user's devices,
// the connection-policy editor and a wired profile's IPv4 settings.
// NetworkManager owns every value: nothing is written that was not read.
// Every call goes out on the model's worker; the control waits, disabled,
// and the status line says what is under way until the answer comes.

#include <algorithm>

#include "base/trimmed.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/network/network_keys.hpp"
#include "panes/network/network_model.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;

namespace {

// The texts double as values: apply_policy compares the form's text with these same words, so both
// places must change together. A value outside 0 to 2, such as 255, gives an empty view, and
// put_text_if_empty then writes nothing.
std::string_view metered_label(std::uint8_t value)
{
    switch (value) {
    case 0: return "Automatic";
    case 1: return "Metered";
    case 2: return "Unmetered";
    default: return {};
    }
}

// Bound to the comparisons in apply_policy just as metered_label is, with the same empty answer
// for a value outside 0 to 2.
std::string_view mac_label(std::uint8_t value)
{
    switch (value) {
    case 0: return "Permanent hardware address";
    case 1: return "Random each connection";
    case 2: return "Stable per network";
    default: return {};
    }
}

// Writes the form's text for a list in the shape split_list reads back: "a" and "b" become "a, b",
// and an empty list becomes an empty text.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += ", ";
        out += part;
    }
    return out;
}

// Comma-separated pieces, each trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // After a trailing comma start equals the size, where substr is still valid and yields an
    // empty piece. The text "a,,b," is read from 0, 2, 3 and 5, and gives "a" and "b".
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        auto length = comma == std::string_view::npos ? text.size() - start : comma - start;
        auto piece = vesk::trimmed(text.substr(start, length));
        if (!piece.empty())
            out.push_back(std::move(piece));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Treats an empty text like an absent one, so a choice still blank is filled once the settings are
// known, while a choice already made is kept. An empty value is not written.
void put_text_if_empty(collab_doc::Document& form, std::string_view key, std::string_view value)
{
    if (value.empty() || fields::read_text(form, key).value_or("").size() > 0)
        return;
    (void)form.put(collab_doc::ObjId{}, key, collab_doc::ScalarValue{std::string(value)});
}

// Fills the field only when it is absent. A text the user has emptied on purpose counts as present
// and stays empty, which is how a proxy or gateway can be cleared without the old value coming
// back.
void seed_field(collab_doc::Document& form, std::string_view key, std::string_view value)
{
    if (!fields::read_text(form, key))
        fields::replace_text(form, key, value);
}

} // namespace

// Copies what was read into the form ahead of the apply methods. The autoconnect switch follows
// the profile, press flags go back to false, and editable fields are filled without overwriting
// what the user has typed.
void NetworkModel::seed_profile(collab_doc::Document& form, const net::SavedProfile& profile)
{
    const auto& uuid = profile.uuid;
    // A switch whose change is out keeps the request until the answer.
    if (!in_flight(keys::profile("autoconnect", uuid)))
        fields::put_bool(form, keys::profile("autoconnect", uuid), profile.autoconnect);
    fields::put_bool(form, keys::profile("forget", uuid), false);
    fields::put_bool(form, keys::profile("keep", uuid), false);
    fields::put_bool(form, keys::profile("share", uuid), false);
    fields::put_bool(form, keys::profile("policy", uuid), false);
    // Settings are held apart from the profile list, so a profile may have none here. Its editable
    // fields are then left alone instead of being filled with made-up defaults.
    auto found = settings_.find(uuid);
    if (found == settings_.end())
        return;
    const auto& settings = found->second;
    put_text_if_empty(form, keys::profile("metered", uuid), metered_label(settings.metered));
    put_text_if_empty(form, keys::profile("mac", uuid), mac_label(settings.mac_policy));
    seed_field(form, keys::profile("proxy", uuid), settings.proxy_url.value_or(""));
    if (!settings.ipv4)
        return;
    // Written only when absent: putting the read value each time would undo a switch the user has
    // moved but not yet applied.
    if (!fields::read_bool(form, keys::ipv4("automatic", uuid)))
        fields::put_bool(form, keys::ipv4("automatic", uuid), settings.ipv4->automatic);
    seed_field(form, keys::ipv4("address", uuid), joined(settings.ipv4->addresses));
    seed_field(form, keys::ipv4("gateway", uuid), settings.ipv4->gateway.value_or(""));
    seed_field(form, keys::ipv4("dns", uuid), joined(settings.ipv4->dns));
    fields::put_bool(form, keys::ipv4("apply", uuid), false);
}

// Runs the row controls in separate passes: autoconnect, keep, forget, then share. Keep comes
// before forget, so a withdrawn question is settled before a forget press is looked at.
void NetworkModel::apply_profile_rows(collab_doc::Document& form)
{
    for (const auto& profile : profiles_) {
        const auto key = keys::profile("autoconnect", profile.uuid);
        auto wanted = fields::read_bool(form, key);
        // The switch is compared with the profile instead of being taken as a press: with the
        // profile on and the form off, a request for off goes out. Equal values need nothing, and
        // a key in flight must wait for its answer.
        if (!wanted || *wanted == profile.autoconnect || in_flight(key))
            continue;
        // Marked before the request goes out, so that a later pass, which still sees the form and
        // the profile differ, does not send the same change again.
        mark_in_flight(key);
        request(
            [uuid = profile.uuid, on = *wanted](const NetworkServices& services) {
                // This part runs on the worker, so it uses its own copies of the uuid and the
                // value and does not touch the model.
                return services.network->set_network_autoconnect(uuid, on);
            },
            [this, key, uuid = profile.uuid, name = profile.name, on = *wanted](
                collab_doc::Document& form, const FrameCells&, const vesk::Status& done) {
                clear_in_flight(key);
                // Looked up again by uuid because the list may have changed while the request was
                // out; the profile may be gone.
                auto saved = std::ranges::find_if(profiles_, [&](const auto& p) { return p.uuid == uuid; });
                if (done) {
                    if (saved != profiles_.end())
                        saved->autoconnect = on;
                } else {
                    status_line_ = widgets::Message::error("Could not update " + name + ": " + done.error().text);
                }
                // After a failure this puts the switch back to the saved value. Left as it was, it
                // would still differ from the profile, and with the key cleared the next pass
                // would send the request again.
                if (saved != profiles_.end())
                    fields::put_bool(form, key, saved->autoconnect);
            });
    }
    for (const auto& profile : profiles_) {
        // The flag is taken first, so a press is used up even when the question is about another
        // profile or is no longer open.
        if (!fields::take_flag(form, keys::profile("keep", profile.uuid)) || forget_pending_ != profile.uuid)
            continue;
        forget_pending_.reset();
        status_line_.reset();
        rebuild_ = true;
    }
    for (const auto& profile : profiles_) {
        const auto key = keys::profile("forget", profile.uuid);
        // Taking the flag ahead of the in-flight test uses up a press made while the profile is
        // already being forgotten, so it does not start a second request later.
        if (!fields::take_flag(form, key) || in_flight(key))
            continue;
        rebuild_ = true;
        // Forgetting drops the saved password with the profile: the first
        // click asks, the second (on the same profile) forgets.
        if (forget_pending_ != profile.uuid) {
            // Only one profile can be waiting. Pressing forget on A and then on B moves the
            // question to B, and A needs two presses again.
            forget_pending_ = profile.uuid;
            status_line_ = widgets::Message::progress("Forget " + profile.name +
                                                      "? Its saved password is removed from this device.");
            continue;
        }
        // Cleared before the request, so if forgetting fails the next press asks again instead of
        // forgetting at once.
        forget_pending_.reset();
        mark_in_flight(key);
        status_line_ = widgets::Message::progress("Forgetting " + profile.name + "\u2026");
        request(
            [uuid = profile.uuid](const NetworkServices& services) {
                return services.network->forget_network_profile(uuid);
            },
            [this, key, uuid = profile.uuid, name = profile.name](collab_doc::Document&, const FrameCells&,
                                                                  const vesk::Status& done) {
                clear_in_flight(key);
                if (!done) {
                    status_line_ = widgets::Message::error("Could not forget " + name + ": " + done.error().text);
                    return;
                }
                // The row goes only after the service has agreed. The selections are then worked
                // out again, since one of them may have named the profile just removed.
                std::erase_if(profiles_, [&](const auto& p) { return p.uuid == uuid; });
                reselect_profiles();
                status_line_ = widgets::Message::info("Forgot " + name + ".");
            });
    }
    for (const auto& profile : profiles_) {
        // The type is tested first, so the share flag is taken only for wireless profiles.
        if (profile.type != net::wireless_type || !fields::take_flag(form, keys::profile("share", profile.uuid)))
            continue;
        status_line_ = widgets::Message::progress("Sealing " + profile.name + " for your devices\u2026");
        rebuild_ = true;
        // This job starts through network_jobs and not through request(), so it is counted here.
        ++jobs_running_;
        network_jobs::start_profile_share(jobs_, profile.uuid, services_.continuity);
    }
}

// Turns the label chosen in each of the two pickers into the uuid the model keeps. A text that
// matches no profile's label leaves that selection as it was.
void NetworkModel::apply_selections(collab_doc::Document& form)
{
    for (auto* pick : {&policy_selection_, &ipv4_selection_}) {
        auto key = pick == &policy_selection_ ? keys::policy_profile : keys::ipv4_profile;
        auto text = fields::read_text(form, key);
        if (!text)
            continue;
        for (const auto& profile : profiles_)
            if (profile_label(profile) == *text && *pick != profile.uuid) {
                *pick = profile.uuid;
                rebuild_ = true;
                break;
            }
    }
}

// Sends the four IPv4 fields of a wired profile as one change when its apply flag is set. The
// fields are read at the press, so edits before it cost no request.
void NetworkModel::apply_ipv4(collab_doc::Document& form)
{
    for (const auto& profile : profiles_) {
        const auto key = keys::ipv4("apply", profile.uuid);
        if (profile.type != net::ethernet_type || !fields::take_flag(form, key) || in_flight(key))
            continue;
        rebuild_ = true;
        auto found = settings_.find(profile.uuid);
        // Without IPv4 settings read earlier, the fields were never seeded from the profile, and
        // sending them could replace real settings with blanks.
        if (found == settings_.end() || !found->second.ipv4) {
            status_line_ =
                widgets::Message::error("IP settings were not applied because the profile could not be read safely.");
            continue;
        }
        bool automatic = fields::read_flag(form, keys::ipv4("automatic", profile.uuid));
        auto addresses = split_list(fields::read_text(form, keys::ipv4("address", profile.uuid)).value_or(""));
        auto gateway_text = vesk::trimmed(fields::read_text(form, keys::ipv4("gateway", profile.uuid)).value_or(""));
        std::optional<std::string> gateway;
        // A blank gateway is sent as no value, not as an empty string.
        if (!gateway_text.empty())
            gateway = std::move(gateway_text);
        auto dns = split_list(fields::read_text(form, keys::ipv4("dns", profile.uuid)).value_or(""));
        mark_in_flight(key);
        status_line_ = widgets::Message::progress("Applying IP settings to " + profile.name + "\u2026");
        request(
            [uuid = profile.uuid, automatic, addresses = std::move(addresses), gateway = std::move(gateway),
             dns = std::move(dns)](const NetworkServices& services) {
                return services.network->configure_ipv4(uuid, automatic, addresses, gateway, dns);
            },
            [this, key, name = profile.name](collab_doc::Document&, const FrameCells&, const vesk::Status& done) {
                clear_in_flight(key);
                status_line_ = done ? widgets::Message::info("Applied IP settings to " + name + ".")
                                    : widgets::Message::error("IP settings were not applied: " + done.error().text);
            });
    }
}

// Opens or closes the editor on each press. On opening, wireless profiles with known settings get
// their proxy text if the field is absent; text typed earlier is kept.
void NetworkModel::apply_policy_editor(collab_doc::Document& form)
{
    if (!fields::take_flag(form, keys::policy_editor))
        return;
    policy_editor_ = !policy_editor_;
    if (policy_editor_)
        for (const auto& profile : profiles_) {
            auto found = settings_.find(profile.uuid);
            if (profile.type == net::wireless_type && found != settings_.end())
                seed_field(form, keys::profile("proxy", profile.uuid), found->second.proxy_url.value_or(""));
        }
    rebuild_ = true;
}

// Compares the form with the values last read and sends a patch holding the differences, along
// with the policy it was based on.
void NetworkModel::apply_policy(collab_doc::Document& form)
{
    for (const auto& profile : profiles_) {
        const auto key = keys::profile("policy", profile.uuid);
        if (!fields::take_flag(form, key) || in_flight(key))
            continue;
        rebuild_ = true;
        auto found = settings_.find(profile.uuid);
        // The policy as read is required because it travels in the patch as opaque and is
        // dereferenced there.
        if (found == settings_.end() || !found->second.current_policy) {
            status_line_ = widgets::Message::error(
                "Policy was not applied because NetworkManager's current values could not be read.");
            continue;
        }
        const auto& current = found->second;
        auto metered_text = fields::read_text(form, keys::profile("metered", profile.uuid)).value_or("");
        // The text decides if it is one of the three labels. Otherwise the current value stands,
        // except that 255 becomes 0. With 1 read and "Unmetered" chosen the result is 2, which
        // goes into the patch; with 1 read and "Metered" chosen nothing is set.
        std::uint8_t metered = metered_text == "Metered"     ? 1
                               : metered_text == "Unmetered" ? 2
                               : metered_text == "Automatic" ? 0
                               : current.metered == 255      ? 0
                                                             : current.metered;
        auto mac_text = fields::read_text(form, keys::profile("mac", profile.uuid)).value_or("");
        // Here an unrecognised text keeps the current value even when it is 255, which the test
        // further down relies on.
        std::uint8_t mac = mac_text == "Random each connection"       ? 1
                           : mac_text == "Permanent hardware address" ? 0
                           : mac_text == "Stable per network"         ? 2
                                                                      : current.mac_policy;
        auto proxy = vesk::trimmed(fields::read_text(form, keys::profile("proxy", profile.uuid)).value_or(""));

        net::PolicyPatch patch;
        if (current.metered == 255 || current.metered != metered)
            patch.metered = metered;
        // An unknown policy with no choice made stays as it is: 255 is no
        // policy the service could apply.
        if (mac != 255 && (current.mac_policy == 255 || current.mac_policy != mac))
            patch.mac_policy = mac;
        // An absent proxy counts as an empty text. A proxy read earlier and now blank is cleared,
        // a different text is set, and an unchanged one leaves the patch's proxy fields untouched.
        if (proxy != current.proxy_url.value_or("")) {
            patch.proxy = proxy.empty() ? net::PolicyPatch::ProxyChange::Clear : net::PolicyPatch::ProxyChange::Set;
            patch.proxy_url = proxy;
        }
        patch.opaque = *current.current_policy;
        mark_in_flight(key);
        status_line_ = widgets::Message::progress("Applying connection policy to " + profile.name + "\u2026");
        request(
            [uuid = profile.uuid, patch = std::move(patch)](const NetworkServices& services) {
                return services.network->configure_connection_policy_patch(uuid, patch);
            },
            [this, key, name = profile.name](collab_doc::Document&, const FrameCells&, const vesk::Status& done) {
                clear_in_flight(key);
                status_line_ = done ? widgets::Message::info("Applied advanced policy to " + name + ".")
                                    : widgets::Message::error("Policy was not applied: " + done.error().text);
            });
    }
}

} // namespace settings::panes
