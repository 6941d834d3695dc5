// The Network pane's forms: hotspot, mobile broadband and SIM unlock,
// enterprise Wi-Fi with its certificate chooser, VPN connections and the
// captive-portal sign-in page. Their service calls go out on the model's
// worker or on one-shot job threads, never in the synchronisation.

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "base/log.hpp"
#include "base/trimmed.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/network/network_keys.hpp"
#include "panes/network/network_model.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;

namespace {

// Gives nullopt for a missing field and for one holding only blanks, so optional profile settings
// are left unset and not sent as empty text.
std::optional<std::string> trimmed_or_none(const collab_doc::Document& form, std::string_view key)
{
    auto text = vesk::trimmed(fields::read_text(form, key).value_or(""));
    if (text.empty())
        return std::nullopt;
    return text;
}

// Text other than the two exact labels gives 0, including the "Automatic" that read_hotspot_form
// falls back to.
std::uint8_t band_of(std::string_view text)
{
    if (text == "2.4 GHz")
        return 1;
    if (text == "5 GHz")
        return 2;
    return 0;
}

void warn_vpn(std::string message, std::optional<std::string> op, std::optional<std::string> profile,
              std::string error)
{
    vesk::log::Event event;
    event.message = std::move(message);
    event.op = std::move(op);
    event.profile = std::move(profile);
    event.error = std::move(error);
    vesk::log::warn(event);
}

} // namespace

// One chooser result at a time: a path, a portal error, or nothing chosen.
struct NetworkModel::ChooserChannel {
    // With both members empty the chooser was closed without a choice, which is different from a
    // result that has not arrived.
    struct Chosen {
        std::optional<std::string> path;
        std::optional<std::string> error;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Chosen> result;
};

// Waits up to the limit and tells whether a result is there, without taking it; receive_chooser
// does that. The local copy of the pointer keeps the mutex and condition variable alive for the
// whole wait.
bool NetworkModel::wait_for_chooser(std::chrono::milliseconds limit) const
{
    auto channel = chooser_;
    if (!channel)
        return false;
    std::unique_lock guard(channel->mutex);
    return channel->arrived.wait_for(guard, limit, [&] { return channel->result.has_value(); });
}

// Built from the members, not the form, so read_hotspot_form has to run first for the name and
// band to be current. The password comes from its own cell. A failed validation is returned as the
// error.
vesk::Result<net::HotspotConfiguration> NetworkModel::hotspot_configuration() const
{
    net::HotspotConfiguration config;
    config.ssid = hotspot_name_;
    config.password = *hotspot_password_;
    config.band = band_of(hotspot_band_);
    VESK_TRY_VOID(config.validate());
    return config;
}

// A missing or empty name becomes the default hotspot name; a name of blanks is kept as typed.
void NetworkModel::read_hotspot_form(const collab_doc::Document& form)
{
    auto name = fields::read_text(form, keys::hotspot_ssid).value_or("");
    hotspot_name_ = name.empty() ? std::string(default_hotspot_name) : std::move(name);
    hotspot_band_ = fields::read_text(form, keys::hotspot_band).value_or("Automatic");
}

// Handles the start button, then the QR button. Both read the form again first, so the start
// request and the check before the QR code is shown use the values now on screen.
void NetworkModel::apply_hotspot(collab_doc::Document& form)
{
    if (fields::take_flag(form, keys::hotspot_apply)) {
        read_hotspot_form(form);
        rebuild_ = true;
        auto config = hotspot_configuration();
        // The order of these checks decides what is shown: a start already out leaves the status
        // line alone, and an unavailable network is reported before a mistake in the form.
        if (in_flight(keys::hotspot_apply)) {
            // The button waits for the start already out.
        } else if (!known()) {
            status_line_ = widgets::Message::error("Hotspot failed: " + unavailable_sentence());
        } else if (!config) {
            status_line_ = widgets::Message::error(config.error().text);
        } else {
            // Marked before the request goes out, so a second press takes the first branch until
            // the completion clears the mark.
            mark_in_flight(keys::hotspot_apply);
            status_line_ = widgets::Message::progress("Starting hotspot\u2026");
            // The read after the call brings the hotspot's clients.
            request(
                [config = std::move(*config)](const NetworkServices& services) {
                    return services.network->configure_hotspot(config);
                },
                [this](collab_doc::Document& form, const FrameCells&, const vesk::Status& done) {
                    // Cleared before the outcome is looked at; leaving it set on failure would
                    // block every later start.
                    clear_in_flight(keys::hotspot_apply);
                    if (!done) {
                        status_line_ = widgets::Message::error("Hotspot failed: " + done.error().text);
                        return;
                    }
                    // The model's state and the form's switch are set together, so the switch
                    // agrees with what the model holds.
                    radios_.hotspot_active = true;
                    fields::put_bool(form, keys::hotspot, true);
                    status_line_ = widgets::Message::info("Hotspot is active.");
                });
        }
    }
    if (fields::take_flag(form, keys::hotspot_qr)) {
        read_hotspot_form(form);
        rebuild_ = true;
        if (auto config = hotspot_configuration())
            qr_shown_ = !qr_shown_;
        else
            status_line_ = widgets::Message::error(config.error().text);
    }
}

void NetworkModel::apply_mobile_profile(collab_doc::Document& form)
{
    if (!fields::take_flag(form, keys::mobile_create))
        return;
    auto name = fields::read_text(form, keys::mobile_profile).value_or("");
    auto apn = fields::read_text(form, keys::mobile_apn).value_or("");
    status_line_ = widgets::Message::progress("Creating mobile profile\u2026");
    rebuild_ = true;
    // Counted before the job starts, so even a job that ends at once has been counted. The SIM and
    // enterprise jobs do the same.
    ++jobs_running_;
    network_jobs::start_mobile_profile(jobs_, std::move(name), std::move(apn), services_.network);
}

void NetworkModel::apply_sim_unlock(collab_doc::Document& form)
{
    if (!fields::take_flag(form, keys::mobile_unlock))
        return;
    // The PIN is copied out and its cell cleared at each press, whatever the outcome, so another
    // try needs it typed again.
    vesk::SecretString pin = *mobile_pin_;
    mobile_pin_->clear();
    std::optional<std::string> sim_id;
    auto label = fields::read_text(form, keys::mobile_sim);
    // With no SIM chosen in the form the first known one is used. A label that matches no SIM
    // leaves sim_id empty and does not fall back to the first, so the PIN is not aimed at a
    // different card. If labels repeat, the first match wins.
    if (!label) {
        if (!sims_.empty())
            sim_id = sims_.front().id;
    } else {
        auto found = std::ranges::find_if(sims_, [&](const auto& sim) { return sim.label == *label; });
        if (found != sims_.end())
            sim_id = found->id;
    }
    status_line_ = widgets::Message::progress("Unlocking SIM\u2026");
    rebuild_ = true;
    ++jobs_running_;
    network_jobs::start_sim_unlock(jobs_, std::move(sim_id), std::move(pin), services_.modem);
}

// The connect button gathers the whole form into a profile for a one-shot job. The certificate
// button opens a file chooser whose answer receive_chooser picks up in a later call.
void NetworkModel::apply_enterprise(collab_doc::Document& form)
{
    if (fields::take_flag(form, keys::enterprise_connect)) {
        net::EnterpriseProfile profile;
        profile.profile_name = fields::read_text(form, keys::enterprise_profile).value_or("");
        profile.ssid = fields::read_text(form, keys::enterprise_ssid).value_or("");
        profile.identity = fields::read_text(form, keys::enterprise_identity).value_or("");
        profile.ca_path = fields::read_text(form, keys::enterprise_ca).value_or("");
        profile.anonymous_identity = trimmed_or_none(form, keys::enterprise_anonymous);
        profile.client_cert = trimmed_or_none(form, keys::enterprise_client_cert);
        profile.private_key = trimmed_or_none(form, keys::enterprise_private_key);
        auto method = fields::read_text(form, keys::enterprise_method).value_or("");
        // TTLS gives 1 and TLS gives 2; other text, a missing field included, gives 0.
        profile.method = method == "TTLS" ? 1 : method == "TLS" ? 2 : 0;
        if (auto phase2 = fields::read_text(form, keys::enterprise_phase2)) {
            std::string lower;
            // The unsigned char matters: std::tolower is undefined for negative values, which a
            // plain char can hold for non-ASCII bytes. "MSCHAPV2" becomes "mschapv2".
            for (unsigned char c : *phase2)
                lower += static_cast<char>(std::tolower(c));
            profile.phase2 = std::move(lower);
        }
        profile.password = *enterprise_password_;
        enterprise_password_->clear();
        status_line_ = widgets::Message::progress("Connecting to enterprise Wi-Fi\u2026");
        rebuild_ = true;
        ++jobs_running_;
        network_jobs::start_enterprise(jobs_, std::move(profile), services_.network);
    }
    // The flag is taken before chooser_ is tested, so a press while a chooser is open is used up
    // and starts no second one.
    if (fields::take_flag(form, keys::enterprise_ca_choose) && !chooser_) {
        chooser_ = std::make_shared<ChooserChannel>();
        // The thread holds its own copies of the channel, the chooser function and the jobs handle
        // and never touches the model, so the wait for the person blocks nothing else.
        network_jobs::spawn([channel = chooser_, choose = services_.choose_file, wake = jobs_] {
            ChooserChannel::Chosen chosen;
            auto paths = choose("Choose organization CA certificate");
            if (!paths)
                chosen.error = paths.error().text;
            else if (!paths->empty())
                chosen.path = paths->front().string();
            {
                // The lock covers only the store, not the chooser call, so receive_chooser is
                // never held up while the dialog is open.
                std::lock_guard guard(channel->mutex);
                channel->result = std::move(chosen);
            }
            // Both signals come after the result is stored, so whoever wakes can find it.
            channel->arrived.notify_all();
            wake->poke();
        });
    }
}

// Returns at once while the chooser is still open. An error goes to the status line and a path
// goes into the CA field; a chooser closed without a choice changes neither.
void NetworkModel::receive_chooser(collab_doc::Document& form)
{
    if (!chooser_)
        return;
    std::optional<ChooserChannel::Chosen> chosen;
    {
        std::lock_guard guard(chooser_->mutex);
        // The result is moved out and its slot emptied under the lock; the form is changed after
        // the lock is released.
        chosen = std::exchange(chooser_->result, std::nullopt);
    }
    if (!chosen)
        return;
    if (chosen->error) {
        status_line_ = widgets::Message::error("Could not choose certificate: " + *chosen->error);
    } else if (chosen->path) {
        fields::replace_text(form, keys::enterprise_ca, *chosen->path);
        status_line_ = widgets::Message::info("CA certificate selected.");
    }
    // Dropping the channel is what lets the certificate button open a chooser again.
    chooser_.reset();
    rebuild_ = true;
}

// Compares each switch in the form with the connection's known state and sends a request where
// they differ. A connection with active false and its switch on is asked to connect.
void NetworkModel::apply_vpn(collab_doc::Document& form)
{
    for (const auto& vpn : vpns_) {
        const auto key = keys::vpn_toggle(vpn.name);
        bool wanted = fields::read_flag(form, key);
        // While a request is out its switch still differs from the known state, so without the
        // in-flight test every call would send it again.
        if (wanted == vpn.active || in_flight(key))
            continue;
        mark_in_flight(key);
        request(
            [name = vpn.name, wanted](const NetworkServices& services) {
                return services.dispatcher->set_vpn_connection(name, wanted);
            },
            [this, key, name = vpn.name, wanted](collab_doc::Document& form, const FrameCells&,
                                                 const vesk::Status& done) {
                clear_in_flight(key);
                // Looked up again by name because vpns_ may have changed while the request was
                // out; a connection no longer listed is skipped.
                auto entry = std::ranges::find_if(vpns_, [&](const auto& v) { return v.name == name; });
                if (done) {
                    if (entry != vpns_.end())
                        entry->active = wanted;
                } else {
                    warn_vpn("VPN action failed", "set_vpn_connection", name, done.error().text);
                }
                // Success keeps the wanted state; failure puts the switch back to the known one.
                // Otherwise the difference would remain and the next call would repeat the failed
                // request.
                if (entry != vpns_.end())
                    fields::put_bool(form, key, entry->active);
            });
    }
}

void NetworkModel::open_vpn_tool(std::optional<std::string> connection)
{
    // The tool is opened on the worker from a copy of its handle. Success returns an empty Finish,
    // as there is nothing to report; a failure is only logged and leaves the status line as it
    // was.
    worker_.post([tools = services_.tools, connection = std::move(connection)]() -> Worker::Finish {
        auto opened = tools->open_tool(os_actions::tool_intent::VpnTool{connection, connection.has_value()});
        if (opened)
            return {};
        return [connection, error = opened.error().text](collab_doc::Document&, const FrameCells&) {
            warn_vpn("could not open VPN Kelvo", std::nullopt, connection, error);
        };
    });
}

namespace {

// The sign-in address comes from the network itself: only a web page is
// handed to the desktop, never a file, a script or another program's link.
bool is_web_address(std::string_view uri)
{
    const auto colon = uri.find("://");
    if (colon == std::string_view::npos || colon + 3 >= uri.size())
        return false;
    std::string scheme;
    // Schemes ignore case, so "HTTPS" has to match. Folding only A to Z by hand keeps the result
    // independent of the locale.
    for (char c : uri.substr(0, colon))
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https";
}

} // namespace

// Also serves the buttons that open the VPN tool. They come first because the function returns
// early when the sign-in button was not pressed.
void NetworkModel::apply_captive_portal(collab_doc::Document& form)
{
    for (const auto& vpn : vpns_)
        if (fields::take_flag(form, keys::vpn_tool(vpn.name)))
            open_vpn_tool(vpn.name);
    if (fields::take_flag(form, keys::vpn_tool_open))
        open_vpn_tool(std::nullopt);
    if (!fields::take_flag(form, keys::captive_portal_open) || in_flight(keys::captive_portal_open))
        return;
    rebuild_ = true;
    // Sign-in messages go to portal_line_, apart from the status line the other forms share. This
    // return comes before the in-flight mark is set, so the button can be pressed again.
    if (!known()) {
        portal_line_ = widgets::Message::error("Could not open network sign-in: " + unavailable_sentence());
        return;
    }
    mark_in_flight(keys::captive_portal_open);
    portal_line_ = widgets::Message::progress("Opening the sign-in page\u2026");
    // The address lookup and the browser launch run on the worker with copied handles. The model
    // is changed only in the returned Finish, and it must outlive the posted work because it is
    // held by plain pointer.
    worker_.post([model = this, network = services_.network, open_uri = services_.open_uri]() -> Worker::Finish {
        auto status = widgets::Message::info("Opened the sign-in page in your browser.");
        auto uri = network->captive_portal_uri();
        if (!uri)
            status = widgets::Message::error("Could not open network sign-in: " + uri.error().text);
        else if (!is_web_address(*uri))
            status = widgets::Message::error(
                "Could not open network sign-in: the network gave an address that is not a web page.");
        else if (auto opened = open_uri(*uri); !opened)
            // The address, so the person can open it in a browser themselves.
            status = widgets::Message::error("Could not open the sign-in page: " + opened.error().text + ". Open " +
                                        *uri + " in a web browser to sign in.");
        // Each outcome ends here, so the in-flight mark is cleared after a failure as well and the
        // button works again.
        return [model, status](collab_doc::Document&, const FrameCells&) {
            model->clear_in_flight(keys::captive_portal_open);
            model->portal_line_ = status;
            model->rebuild_ = true;
        };
    });
}

} // namespace settings::panes
