// Joining Wi-Fi networks from the rows of the list: the expanded row with
// its password field, the network and Join buttons, and starting the join
// worker.

#include <algorithm>

#include "panes/shared/form_fields.hpp"
#include "panes/network/network_keys.hpp"
#include "panes/network/network_model.hpp"

namespace settings::panes {

namespace keys = network_keys;
namespace net = os_actions::network;

void NetworkModel::expand(collab_doc::Document& form, std::optional<std::string> ssid)
{
    if (ssid == expanded_)
        return;
    (void)form.put(collab_doc::ObjId{}, keys::expanded, collab_doc::ScalarValue{ssid.value_or("")});
    if (ssid && !wifi_passwords_.contains(*ssid))
        wifi_passwords_.emplace(*ssid, std::make_shared<vesk::SecretString>());
    if (expanded_) {
        // The line that asked for its password goes with the row, unless
        // something else was said since.
        if (password_prompt_ && password_prompt_->ssid == *expanded_) {
            if (status_line_ && status_line_->text() == password_prompt_->line)
                status_line_.reset();
            password_prompt_.reset();
        }
        // The typed password of the row that closes goes with it.
        if (auto found = wifi_passwords_.find(*expanded_); found != wifi_passwords_.end()) {
            found->second->clear();
            wifi_passwords_.erase(found);
        }
    }
    expanded_ = std::move(ssid);
    rebuild_ = true;
}

void NetworkModel::start_join(const net::WifiNetwork& network, std::optional<vesk::SecretString> password,
                              bool look_up_first)
{
    if (std::ranges::find(joins_, network.ssid) != joins_.end())
        return;
    rebuild_ = true;
    // A name the radio cannot carry is refused here, before anything (the
    // continuity service included) is asked about it.
    if (auto valid = net::validate_ssid(network.ssid); !valid) {
        status_line_ = widgets::Message::error("Could not configure " + network.ssid + ": " + valid.error().text);
        return;
    }
    joins_.push_back(network.ssid);
    status_line_ = widgets::Message::progress("Connecting to " + network.ssid + "\u2026");
    network_jobs::JoinJob job{network.ssid, std::move(password), look_up_first, network.security_kind};
    ++jobs_running_;
    network_jobs::start_join(jobs_, std::move(job), services_.continuity, services_.dispatcher);
}

void NetworkModel::apply_wifi_rows(collab_doc::Document& form, const std::vector<std::string>& control_keys)
{
    auto wanted = fields::read_text(form, keys::expanded).value_or("");
    std::optional<std::string> wanted_ssid;
    if (!wanted.empty())
        wanted_ssid = std::move(wanted);
    if (wanted_ssid != expanded_)
        expand(form, std::move(wanted_ssid));

    // The networks whose row button was pressed, connects before joins.
    const std::string connect_prefix = keys::wifi("connect", "");
    const std::string join_prefix = keys::wifi("join", "");
    std::vector<std::string> connects;
    std::vector<std::string> joins;
    for (const auto& key : control_keys) {
        if (key.starts_with(connect_prefix))
            connects.push_back(key.substr(connect_prefix.size()));
        else if (key.starts_with(join_prefix))
            joins.push_back(key.substr(join_prefix.size()));
    }
    if (connects.empty() && joins.empty())
        return;
    // Copies: a join's result may change the list while it is walked.
    auto pressed = [&](const std::string& ssid, std::string_view action) -> std::optional<net::WifiNetwork> {
        if (!fields::take_flag(form, keys::wifi(action, ssid)))
            return std::nullopt;
        auto found = std::ranges::find(wifi_, ssid, &net::WifiNetwork::ssid);
        if (found == wifi_.end())
            return std::nullopt;
        return *found;
    };
    for (const auto& ssid : connects) {
        auto network = pressed(ssid, "connect");
        if (!network)
            continue;
        if (network->secured && expanded_ == network->ssid) {
            expand(form, std::nullopt);
        } else if (network->secured) {
            start_join(*network, std::nullopt, true);
        } else {
            // A password row open under another network stays open: closing
            // it would slide the rows under it, the pressed one among them.
            start_join(*network, std::nullopt, false);
        }
    }
    for (const auto& ssid : joins) {
        auto network = pressed(ssid, "join");
        if (!network)
            continue;
        std::optional<vesk::SecretString> password;
        if (auto found = wifi_passwords_.find(network->ssid); found != wifi_passwords_.end()) {
            if (!found->second->empty())
                password.emplace(*found->second);
            found->second->clear();
        }
        start_join(*network, std::move(password), false);
    }
}

} // namespace settings::panes
