/*
 * Runs the real Network pane over a simulated machine, so tests can click through it and then ask
 * the machine what changed. The application's network calls go through a gate that can block one
 * named call on a worker thread, while the tests' own view reaches the machine directly and is
 * never blocked. Requests to the continuity service and opened web pages are recorded instead of
 * carried out. A test usually acts, lets the pane settle or its jobs finish, and then compares the
 * window with the machine; to look at a state in between, it holds a call, waits until one is
 * caught, and releases it.
 */
#pragma once

// A small machine for the Network pane's tests, the application over it,
// and a continuity service that records what it was asked.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os_actions/services.hpp"
#include "panes/network/network_pane.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace network_fixture {

// 32 bytes with spaces, quotes, a semicolon and non-ASCII letters.
inline const std::string long_ssid = "Caf\u00e9 \"Zo\u00eb's\" ; Wi-Fi 5G Lounge";
// 33 bytes, one more than the 32 an SSID may have.
inline const std::string too_long_ssid = "Harbour Lane Guest Network 5 GHz!";
// The explicit length keeps the part after the NUL; without it the string would end at "Bad".
inline const std::string nul_ssid = std::string("Bad\0Net", 7);

// Tests rely on these names, passwords, UUIDs and the PIN literally, and some parse the text to
// add networks, so a change here reaches beyond this header. The VPN names "x", "open" and
// "kelvo.x" are there to collide with pieces of widget ids, and the long, too long and NUL names
// must stay equal to the constants above.
inline std::string machine_text()
{
    return R"json({
  "network": {
    "wifi": {"interface": "wlan0", "enabled": true, "hardware_enabled": true},
    "wifi_networks": [
      {"ssid": "Harbour Lane", "security": "wpa2", "strength": 82, "password": "harbour-pass",
       "in_use": true, "address": "192.168.1.57/24", "gateway": "192.168.1.1", "dns": ["192.168.1.1"],
       "connectivity": 4},
      {"ssid": "Studio 4B", "security": "wpa3", "strength": 64, "password": "studio-pass",
       "address": "10.20.4.118/24", "gateway": "10.20.4.1", "dns": ["10.20.4.1"], "connectivity": 4},
      {"ssid": "Corner Cafe Guest", "security": "open", "strength": 41, "connectivity": 2,
       "portal": "http://portal.cornercafe.example/login"},
      {"ssid": "Caf\u00e9 \"Zo\u00eb's\" ; Wi-Fi 5G Lounge", "security": "wpa2", "strength": 50,
       "password": "lounge-pass"},
      {"ssid": "eduroam", "security": "enterprise", "strength": 58,
       "accounts": [{"identity": "ada@uni.example", "password": "ada-pass"}]},
      {"ssid": "__mobile_pin", "security": "wpa2", "strength": 30, "password": "pin-net-pass"},
      {"ssid": "__enterprise_password", "security": "wpa2", "strength": 30, "password": "ent-net-pass"},
      {"ssid": "Harbour Lane Guest Network 5 GHz!", "security": "wpa2", "strength": 20, "password": "guest-pass"},
      {"ssid": "Bad\u0000Net", "security": "wpa2", "strength": 10, "password": "bad-pass"}
    ],
    "wired": {"interface": "enp0s1", "enabled": true, "carrier": true, "connection": "Wired connection 1",
              "ipv4": "192.168.1.60/24", "gateway": "192.168.1.1", "dns": ["192.168.1.1"], "connectivity": 4},
    "airplane_mode": false,
    "hotspot": {"active": false, "clients": []},
    "profiles": [
      {"name": "Harbour Lane", "uuid": "5b0c4d2e-8f0a-4c55-9e1b-2a7d1f3c6e01", "type": "802-11-wireless",
       "autoconnect": true, "ssid": "Harbour Lane", "has_secret": true,
       "ipv4": {"automatic": true, "addresses": [], "gateway": null, "dns": []},
       "metered": 0, "mac_policy": 2, "proxy_url": null, "policy": 0},
      {"name": "Wired connection 1", "uuid": "c1d2e3f4-0a1b-4c2d-8e3f-4a5b6c7d8e23", "type": "802-3-ethernet",
       "autoconnect": true, "ipv4": {"automatic": true, "addresses": [], "gateway": null, "dns": []},
       "metered": 0, "mac_policy": 0, "proxy_url": null, "policy": 0}
    ],
    "vpns": [
      {"name": "kelvo.x", "active": false, "kind": "wireguard", "gateway": "a.example.org:51820"},
      {"name": "x", "active": false, "kind": "wireguard", "gateway": "b.example.org:51820"},
      {"name": "open", "active": false, "kind": "openvpn", "gateway": "c.example.org:1194"}
    ]
  },
  "tools": {"installed": ["vpn"], "opened": []},
  "modem": {
    "model": "LTE Modem M5",
    "enabled": false,
    "sims": [{"id": "/org/freedesktop/ModemManager1/SIM/0", "label": "Carrier (SIM 1)", "state": "locked",
              "pin": "1234", "attempts_left": 3}]
  }
})json";
}

// Records every request and answers from a script; the password of a seal
// is kept only as its length, so a test can tell whether one was sent.
class RecordingContinuity {
public:
    // One request as it arrived. The kind is "look-up", "seal" or "share"; fields that a kind does
    // not carry stay 0, such as the mode of a share.
    struct Seen {
        std::string kind;
        std::string subject;  // the SSID or the profile's UUID
        std::size_t password_size = 0;
        std::uint8_t mode = 0;
    };

    // The returned function keeps a plain pointer to this object, so the object must outlive
    // whatever holds the function.
    settings::panes::wifi_continuity::Command command()
    {
        return [self = this](const settings::panes::wifi_continuity::Request& request)
                   -> vesk::Result<settings::panes::wifi_continuity::Reply> { return self->answer(request); };
    }

    // Returns a copy taken under the lock, so a test can go through it while further requests
    // arrive.
    std::vector<Seen> seen() const
    {
        std::lock_guard guard(mutex_);
        return seen_;
    }

    // What a look-up answers; none: no sealed password.
    std::optional<std::string> sealed_password;
    // Why a seal is refused; none: it is sealed.
    std::optional<std::string> seal_refusal;

private:
    // Records the request first and then picks the reply, so a refused seal is still seen. The two
    // scripted answers are read here at the time of the request; a test sets them before the
    // action that makes the pane ask.
    vesk::Result<settings::panes::wifi_continuity::Reply> answer(const settings::panes::wifi_continuity::Request& request)
    {
        namespace wc = settings::panes::wifi_continuity;
        std::lock_guard guard(mutex_);
        if (const auto* look_up = std::get_if<wc::LookUp>(&request)) {
            seen_.push_back({"look-up", look_up->ssid, 0, look_up->mode});
            if (sealed_password)
                return wc::Reply{wc::SealedPassword{vesk::SecretString(*sealed_password)}};
            return wc::Reply{wc::NoSealedPassword{}};
        }
        if (const auto* seal = std::get_if<wc::Seal>(&request)) {
            // The size is enough to tell an empty password from a sent one: "harbour-pass" is
            // recorded as 12.
            seen_.push_back({"seal", seal->ssid, seal->password.size(), seal->mode});
            if (seal_refusal)
                return wc::Reply{wc::Refused{*seal_refusal}};
            return wc::Reply{wc::Sealed{seal->ssid}};
        }
        // Whatever is neither a look-up nor a seal is taken as a share; std::get throws if the
        // request holds something else, so a new kind of request needs its own branch above.
        const auto& share = std::get<wc::ShareProfile>(request);
        seen_.push_back({"share", share.uuid, 0, 0});
        // The reply names this network whatever UUID was shared; it is the SSID of the machine's
        // one Wi-Fi profile.
        return wc::Reply{wc::Sealed{"Harbour Lane"}};
    }

    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Passes every call to the machine, except that a test may hold one named
// call where it is made until it releases it. A call made on the thread
// that built this stand-in (the test's, which runs the window) is never
// held, only recorded: the window must never wait on the service.
class GatedNetwork final : public os_actions::network::Network {
public:
    // The thread is noted once, here, so the gate must be built on the thread that will run the
    // window. Built elsewhere, it could block the window's own calls.
    explicit GatedNetwork(std::shared_ptr<os_actions::network::Network> inner)
        : inner_(std::move(inner)), interface_thread_(std::this_thread::get_id())
    {
    }

    // From now on, `call` waits until `release`.
    void hold(std::string call)
    {
        // One name is held at a time, and a second hold replaces the first. The name must match
        // the string its method hands to pass(); a misspelt one holds nothing.
        std::lock_guard guard(mutex_);
        held_ = std::move(call);
    }
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            held_.reset();
        }
        // Wakes the waiters after the lock is dropped, so they can take the mutex at once. All are
        // notified because held calls and a waiting test share this condition variable.
        changed_.notify_all();
    }
    // A join waits in connect_wifi.
    void close_gate() { hold("connect_wifi"); }
    void open_gate() { release(); }
    // Waits until a call is held.
    bool wait_for_waiter()
    {
        // Checks the count and not just the signal, so a call caught before this wait began is
        // noticed too. Returns false if none is held within 20 seconds, instead of hanging the
        // test.
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return waiting_ > 0; });
    }
    // The calls made on the window's thread, in order.
    std::vector<std::string> interface_thread_calls()
    {
        std::lock_guard guard(mutex_);
        return on_interface_thread_;
    }

    // How many joins were asked for.
    int joins()
    {
        // Joins are counted on entry, before the gate, so a held join is already included.
        // Enterprise joins go through another method and are not counted.
        std::lock_guard guard(mutex_);
        return joins_;
    }

    vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) override
    {
        {
            // This lock must end before pass(), which takes the same non-recursive mutex.
            std::lock_guard guard(mutex_);
            ++joins_;
        }
        pass("connect_wifi");
        return inner_->connect_wifi(ssid, password);
    }

    using N = os_actions::network::Network;
    // The forwarding methods here share one pattern: name the call to pass(), then ask the inner
    // network. The mutex is free again by the time the inner call runs, and a held call has not
    // yet touched the machine. A new method has to pass its own name, or it can be neither held
    // nor recorded.
    vesk::Result<std::vector<os_actions::network::WifiNetwork>> list_wifi_networks() override { pass("list_wifi_networks"); return inner_->list_wifi_networks(); }
    vesk::Result<bool> get_wifi() override { pass("get_wifi"); return inner_->get_wifi(); }
    vesk::Result<std::optional<os_actions::network::WiredState>> get_wired() override { pass("get_wired"); return inner_->get_wired(); }
    vesk::Result<os_actions::network::RadioState> get_radio_state() override { pass("get_radio_state"); return inner_->get_radio_state(); }
    vesk::Result<std::uint8_t> get_connectivity() override { pass("get_connectivity"); return inner_->get_connectivity(); }
    vesk::Status set_wifi(bool e) override { pass("set_wifi"); return inner_->set_wifi(e); }
    vesk::Status set_wired(bool e) override { pass("set_wired"); return inner_->set_wired(e); }
    vesk::Status set_airplane_mode(bool e) override { pass("set_airplane_mode"); return inner_->set_airplane_mode(e); }
    vesk::Status set_hotspot(bool e) override { pass("set_hotspot"); return inner_->set_hotspot(e); }
    vesk::Status set_mobile_broadband(bool e) override { pass("set_mobile_broadband"); return inner_->set_mobile_broadband(e); }
    vesk::Result<std::vector<os_actions::network::SavedProfile>> list_saved_network_profiles() override { pass("list_saved_network_profiles"); return inner_->list_saved_network_profiles(); }
    vesk::Result<os_actions::network::ProfileSettings> connection_profile_settings(const std::string& u) override { pass("connection_profile_settings"); return inner_->connection_profile_settings(u); }
    vesk::Status set_network_autoconnect(const std::string& u, bool e) override { pass("set_network_autoconnect"); return inner_->set_network_autoconnect(u, e); }
    vesk::Status forget_network_profile(const std::string& u) override { pass("forget_network_profile"); return inner_->forget_network_profile(u); }
    vesk::Status configure_ipv4(const std::string& u, bool a, const std::vector<std::string>& ad,
                                const std::optional<std::string>& g, const std::vector<std::string>& d) override
    {
        pass("configure_ipv4");
        return inner_->configure_ipv4(u, a, ad, g, d);
    }
    vesk::Status configure_connection_policy_patch(const std::string& u, const os_actions::network::PolicyPatch& p) override { pass("configure_connection_policy_patch"); return inner_->configure_connection_policy_patch(u, p); }
    vesk::Result<std::vector<os_actions::network::VpnConnection>> list_vpn_connections() override { pass("list_vpn_connections"); return inner_->list_vpn_connections(); }
    vesk::Status set_vpn_connection(const std::string& n, bool a) override { pass("set_vpn_connection"); return inner_->set_vpn_connection(n, a); }
    vesk::Result<std::vector<os_actions::network::HotspotClient>> list_hotspot_clients() override { pass("list_hotspot_clients"); return inner_->list_hotspot_clients(); }
    vesk::Status configure_hotspot(const os_actions::network::HotspotConfiguration& c) override { pass("configure_hotspot"); return inner_->configure_hotspot(c); }
    vesk::Status create_mobile_profile(const std::string& n, const std::string& a) override { pass("create_mobile_profile"); return inner_->create_mobile_profile(n, a); }
    vesk::Status connect_enterprise_wifi(const os_actions::network::EnterpriseProfile& p) override { pass("connect_enterprise_wifi"); return inner_->connect_enterprise_wifi(p); }
    vesk::Result<os_actions::network::ConnectionDiagnostics> connection_diagnostics() override { pass("connection_diagnostics"); return inner_->connection_diagnostics(); }
    vesk::Result<std::string> captive_portal_uri() override { pass("captive_portal_uri"); return inner_->captive_portal_uri(); }

private:
    // Decides whether a call goes on, is only noted, or waits. With "connect_wifi" held, a
    // worker's get_wifi returns at once, a worker's connect_wifi blocks, and a connect_wifi from
    // the window's thread is recorded and goes on.
    void pass(std::string_view call)
    {
        std::unique_lock guard(mutex_);
        // Comes before the check of the held name, so the window's thread cannot reach the wait
        // below. Blocking it would also stop the test that has to call release().
        if (std::this_thread::get_id() == interface_thread_) {
            on_interface_thread_.emplace_back(call);
            return;
        }
        // An empty optional differs from any name, so with nothing held each call returns here.
        if (held_ != call)
            return;
        // Raised under the lock and before the notification, so a test woken by it finds the count
        // above zero.
        ++waiting_;
        changed_.notify_all();
        // The wait gives up the mutex, which lets release() and the recording methods work
        // meanwhile. It ends when the held name is cleared or replaced by another.
        changed_.wait(guard, [&] { return held_ != call; });
        --waiting_;
    }

    std::shared_ptr<os_actions::network::Network> inner_;
    const std::thread::id interface_thread_;
    // Guards the held name, the recorded calls and both counters.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> held_;
    std::vector<std::string> on_interface_thread_;
    // Calls blocked right now; it falls again as they are let go, unlike the count of joins, which
    // only grows.
    int waiting_ = 0;
    int joins_ = 0;
};

// The application over the fixture machine, with the Network section
// selected (the section it starts on). Its Network pane is the real one,
// except that it asks `continuity` and its joins pass `gate`.
struct NetworkApp {
    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The harness comes last because its factory uses the ones above, and so the
    // application is gone before the machine, the gate and the recorder it points to.
    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(machine_text());
    // A second view of the same machine, to see what the application did.
    os_actions::Services view = sim_backend::services_over(machine);
    // Wraps the view's network without replacing it in the view, so a test can still ask the
    // machine while the application's call is held.
    std::shared_ptr<GatedNetwork> gate = std::make_shared<GatedNetwork>(view.network);
    RecordingContinuity continuity;
    std::vector<std::string> opened_uris;
    // What opening a web page answers instead of opening it, when set.
    std::optional<std::string> open_refusal;
    // Not owned: the widget belongs to the harness. It has to stand before the harness, or this
    // initializer would run after the factory and reset the pointer to null.
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;

    NetworkApp()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  // The application gets its own copy of the services, so putting the gate into it
                  // leaves the tests' view direct.
                  auto services = std::make_shared<os_actions::Services>(view);
                  services->network = gate;
                  // The dispatcher holds its own reference to a network, so it is built over the
                  // gate too. With the copied one, actions sent through it would bypass the gate.
                  services->dispatcher =
                      std::make_shared<os_actions::RealDispatcher>(view.display, view.audio, gate, view.power);
                  auto made = settings::SettingsApp::create_with(services);
                  app = made.get();
                  // Must be set before the section is selected below, so that the pane is built by
                  // this factory. The captured shared pointer keeps the services alive for the
                  // pane, which is given just a raw pointer to them.
                  app->set_pane_factory_for_testing([this, services](settings::PaneId section) -> vesk_ui::WidgetBox {
                      if (section != settings::network_pane)
                          return vesk_ui::boxed(vesk_ui::Text("other section"));
                      auto own = settings::panes::NetworkServices::over(services.get());
                      own.continuity = continuity.command();
                      own.open_uri = [this](std::string_view uri) -> vesk::Status {
                          // A refused page is not added to the opened ones, so that list holds
                          // successes alone.
                          if (open_refusal)
                              return vesk::fail(*open_refusal);
                          opened_uris.emplace_back(uri);
                          return {};
                      };
                      return vesk_ui::boxed(settings::panes::NetworkPane::over(std::move(own))
                                                .with_command_cell(app->device_local_command_cell())
                                                .with_status_cell(app->status_cell()));
                  });
                  app->select_pane(settings::network_pane);
                  return made;
              },
              tall_options())
    {
        // The pane's first questions are answered here, so a test starts from a filled pane.
        settle();
    }

    // Frames until the pane's service calls have been answered and taken.
    void settle()
    {
        // A switch bound to its action reaches the pane only once the
        // executor's check against the device has answered.
        EXPECT_TRUE(settings::testing::settle_executor(harness, *app));
        // Taking one answer can start another call, hence the loop: wait for the service, then run
        // frames so the pane takes the answer. After 200 rounds it returns without failing the
        // test, even if the pane is still busy.
        for (int i = 0; i < 200 && pane().model().service_busy(); ++i) {
            (void)pane().model().wait_for_service(std::chrono::seconds(20));
            harness.run_until_settled(20);
        }
    }

    // Tall enough that every card of the pane is on screen to be clicked.
    static vesk_ui::testing::HarnessOptions tall_options()
    {
        // Static, because the options are needed to construct the harness, and so that other
        // fixtures can use them without this struct.
        auto options = settings::testing::AppHarness::default_options();
        options.viewport.height = 4200.0;
        return options;
    }

    // Clicks the field and types into it, as a person would.
    bool type_into(std::string_view id, std::string_view text)
    {
        // False when the field is missing or cannot be clicked. The field is not cleared first, so
        // a test that fills the same one again must see that it is empty.
        auto* field = harness.find_by_id(id);
        if (field == nullptr || !harness.click(*field))
            return false;
        harness.type_text(text);
        harness.run_until_settled(8);
        return true;
    }

    bool press(std::string_view id)
    {
        // False means that the click failed. After a true result the service calls have been given
        // time to settle, but a worker's job, such as a join, may still be running and needs
        // finish_jobs().
        if (!harness.click_id(id))
            return false;
        settle();
        return true;
    }

    settings::panes::NetworkPane& pane()
    {
        // Looked up afresh on each call instead of being kept, so it follows a view that was built
        // again. With no Network pane in the window, at() throws.
        auto found = harness.find_by_type("NetworkPane");
        return *dynamic_cast<settings::panes::NetworkPane*>(found.at(0));
    }

    bool shows(std::string_view text)
    {
        // Compares whole texts: "Active" is not found in "Hotspot is active.".
        auto texts = harness.find_by_type("Text");
        return std::any_of(texts.begin(), texts.end(),
                           [&](auto* widget) { return dynamic_cast<vesk_ui::Text*>(widget)->text == text; });
    }

    // Frames until the pane's workers have reported and the view settled.
    void finish_jobs()
    {
        // Jobs come first and service calls after, since a finished job can make the pane ask the
        // service again. Like settle(), it stops after 200 rounds without reporting a failure.
        for (int i = 0; i < 200 && pane().model().jobs_running() > 0; ++i) {
            (void)pane().wait_for_job(std::chrono::seconds(10));
            harness.run_until_settled(4);
        }
        settle();
    }

    // The arguments the VPN tool was opened with, in order ("" for none).
    std::vector<std::string> vpn_tool_openings()
    {
        // Read from the machine's state, not from the window, so it shows what really reached the
        // tool. The status of the read is ignored; if it fails, the list is empty.
        std::vector<std::string> out;
        (void)machine->read("test.tools", [&](const sim::Json& state) -> vesk::Status {
            // A tool opened without a connection has no string as its argument; it is kept as ""
            // so the number of openings stays right.
            for (const auto& entry : state["tools"]["opened"])
                out.push_back(entry["argument"].is_string() ? entry["argument"].get<std::string>() : "");
            return {};
        });
        return out;
    }

    std::string in_use()
    {
        // Goes through the direct view, so it answers even while a join is held at the gate.
        const auto networks = view.network->list_wifi_networks().value();
        for (const auto& network : networks)
            if (network.in_use)
                return network.ssid;
        // Empty when no network is in use, for example after Wi-Fi was left.
        return {};
    }
};

} // namespace network_fixture
