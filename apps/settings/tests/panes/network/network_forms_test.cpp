// The Network pane's forms: the hotspot and its join code, VPN
// connections, the SIM PIN, a wired profile's IPv4 settings and the
// captive portal's sign-in page.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/host_tools.hpp"
#include "base/testing/scoped_env.hpp"
#include "bounded_command/bounded_command.hpp"
#include "network_fixture.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using network_fixture::NetworkApp;

class NetworkForms : public ::testing::Test {
protected:
    NetworkApp net;

    std::string status() { return net.pane().model().status_line().value_or(""); }

    // Off the cable, on the café's network, which asks for sign-in.
    bool on_the_cafe_network()
    {
        if (!net.press("network.wired"))
            return false;
        net.harness.run_until_settled(30);
        if (!net.press("settings.network.connect.Corner Cafe Guest"))
            return false;
        net.finish_jobs();
        return net.press("settings.network.refresh");
    }

    // What a phone's camera reads from the window's picture.
    std::string scanned_code()
    {
        sim::testing::TempDir dir;
        auto picture = dir.path() / "pane.png";
        EXPECT_TRUE(net.harness.render_png(picture));
        // The test's own reader of the picture, as a phone's camera.
        vesk::testing::ScopedEnv reader(vesk::testing::test_host_programs_variable, "zbarimg");
        auto scanned = bounded_command::run(vesk::testing::host_tool_or_name("zbarimg"), {"--raw", "-q", picture.string()}, std::nullopt,
                                            bounded_command::default_output_cap, std::chrono::seconds(60));
        if (!scanned)
            return "zbarimg failed: " + scanned.error().text;
        std::string out = scanned->stdout_bytes;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

TEST_F(NetworkForms, TheHotspotCodeIsOneAPhoneReads)
{
    struct Case {
        std::string password;
        std::string payload;
    };
    const Case cases[] = {
        {"harbour-hotspot", "WIFI:T:WPA;S:Vesk Hotspot;P:harbour-hotspot;;"},
        // The join code's reserved characters are escaped.
        {"pa;ss\"wo:rd", "WIFI:T:WPA;S:Vesk Hotspot;P:pa\\;ss\\\"wo\\:rd;;"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(net.type_into("network.hotspot.password", c.password));
        ASSERT_TRUE(net.press("settings.network.hotspot.qr"));
        ASSERT_NE(net.harness.find_by_id("network.hotspot.qr_code"), nullptr) << c.password;
        EXPECT_TRUE(net.shows("Scan to join. The QR code contains the hotspot password."));
        EXPECT_EQ(scanned_code(), c.payload);
        // Hide it a moment later (the button turned in place; a second click
        // that soon would be the rest of a double-click), and clear the
        // field for the next case.
        net.harness.advance(vesk_ui::double_click_time);
        ASSERT_TRUE(net.press("settings.network.hotspot.qr"));
        EXPECT_EQ(net.harness.find_by_id("network.hotspot.qr_code"), nullptr);
        net.pane().model().hotspot_password()->clear();
        net.harness.run_until_settled(8);
    }
}

TEST_F(NetworkForms, AnInvalidHotspotShowsNoCodeAndSaysWhy)
{
    ASSERT_TRUE(net.type_into("network.hotspot.password", "short"));
    ASSERT_TRUE(net.press("settings.network.hotspot.qr"));
    EXPECT_EQ(net.harness.find_by_id("network.hotspot.qr_code"), nullptr);
    EXPECT_EQ(status(), "Hotspot password must be at least 8 characters");
    ASSERT_TRUE(net.press("settings.network.hotspot.apply"));
    EXPECT_EQ(status(), "Hotspot password must be at least 8 characters");
    EXPECT_FALSE(net.view.network->get_radio_state().value().hotspot_active);
}

TEST_F(NetworkForms, ApplyAndStartRunsTheHotspot)
{
    ASSERT_TRUE(net.type_into("network.hotspot.password", "harbour-hotspot"));
    ASSERT_TRUE(net.press("settings.network.hotspot.apply"));
    EXPECT_EQ(status(), "Hotspot is active.");
    EXPECT_TRUE(net.view.network->get_radio_state().value().hotspot_active);
    EXPECT_TRUE(dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id("settings.network.hotspot"))->value());
    EXPECT_TRUE(net.shows("Active"));
    // Switched off from the pane, it stops on the machine.
    ASSERT_TRUE(net.press("settings.network.hotspot"));
    net.harness.run_until_settled(30);
    EXPECT_FALSE(net.view.network->get_radio_state().value().hotspot_active);
}

TEST_F(NetworkForms, VpnNamesNeverReachAnotherConnectionsControls)
{
    // "x"'s tool button, "open"'s tool button: each opens only its own.
    ASSERT_TRUE(net.press("settings.network.vpn.kelvo.\"x\""));
    ASSERT_TRUE(net.press("settings.network.vpn.kelvo.\"open\""));
    EXPECT_EQ(net.vpn_tool_openings(), (std::vector<std::string>{"x", "open"}));
    // With connections listed, there is no button without a connection.
    EXPECT_EQ(net.harness.find_by_id("settings.network.vpn.kelvo.open"), nullptr);

    // "kelvo.x"'s switch turns on "kelvo.x" alone.
    ASSERT_TRUE(net.press("settings.network.vpn.\"kelvo.x\""));
    std::vector<std::string> active;
    const auto vpns = net.view.network->list_vpn_connections().value();
    for (const auto& vpn : vpns)
        if (vpn.active)
            active.push_back(vpn.name);
    EXPECT_EQ(active, std::vector<std::string>{"kelvo.x"});
    EXPECT_EQ(net.vpn_tool_openings().size(), 2u);
}

TEST_F(NetworkForms, AFailingVpnSwitchPutsItselfBack)
{
    net.machine->fail_call("network.set_vpn_connection", "the VPN gateway did not answer");
    ASSERT_TRUE(net.press("settings.network.vpn.\"x\""));
    EXPECT_FALSE(dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id("settings.network.vpn.\"x\""))->value());
    EXPECT_EQ(status(), "");
}

TEST_F(NetworkForms, UnlockingTheSimTakesThePinAndEmptiesTheField)
{
    struct Case {
        std::string pin;
        std::string status;
    };
    const Case cases[] = {
        {"0000", "Could not configure SIM: "},
        {"1234", "SIM unlocked."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(net.type_into("network.mobile.pin", c.pin));
        ASSERT_TRUE(net.press("settings.network.mobile.unlock"));
        net.finish_jobs();
        EXPECT_TRUE(status().starts_with(c.status)) << c.pin << " gave " << status();
        auto* field = dynamic_cast<vesk_ui::TextInput*>(net.harness.find_by_id("network.mobile.pin"));
        EXPECT_TRUE(field->text().empty()) << c.pin;
        EXPECT_TRUE(net.pane().model().mobile_pin()->empty()) << c.pin;
    }
    EXPECT_EQ(net.view.modem->list_mobile_sims().value().front().state, "ready");
}

TEST_F(NetworkForms, Ipv4AddressesAreTrimmedAndEmptyPiecesDropped)
{
    const std::string uuid = "c1d2e3f4-0a1b-4c2d-8e3f-4a5b6c7d8e23";
    ASSERT_TRUE(net.press("settings.network.ipv4.automatic"));
    ASSERT_TRUE(net.type_into("network.ipv4.address", " 192.0.2.10/24 , ,192.0.2.11/24 "));
    ASSERT_TRUE(net.type_into("network.ipv4.gateway", "192.0.2.1"));
    ASSERT_TRUE(net.press("settings.network.ipv4.apply"));
    EXPECT_EQ(status(), "Applied IP settings to Wired connection 1.");
    auto settings = net.view.network->connection_profile_settings(uuid).value();
    ASSERT_TRUE(settings.ipv4);
    EXPECT_FALSE(settings.ipv4->automatic);
    EXPECT_EQ(settings.ipv4->addresses, (std::vector<std::string>{"192.0.2.10/24", "192.0.2.11/24"}));
    EXPECT_EQ(settings.ipv4->gateway, "192.0.2.1");
}

TEST_F(NetworkForms, ASignInPageOpensForACaptivePortal)
{
    // Off the cable, the café's network is the only way out.
    ASSERT_TRUE(net.press("network.wired"));
    net.harness.run_until_settled(30);
    ASSERT_FALSE(net.view.network->get_wired().value()->enabled);
    ASSERT_TRUE(net.press("settings.network.connect.Corner Cafe Guest"));
    net.finish_jobs();
    ASSERT_TRUE(net.press("settings.network.refresh"));
    EXPECT_TRUE(net.shows("Sign-in required"));
    ASSERT_TRUE(net.press("settings.network.captive-portal"));
    EXPECT_EQ(net.opened_uris, std::vector<std::string>{"http://portal.cornercafe.example/login"});
    // Opening it is never silent.
    EXPECT_TRUE(net.shows("Opened the sign-in page in your browser."));
}

// A sign-in page that no browser opens is a failure, drawn as one, in words
// a person knows, with the address to open by hand.
TEST_F(NetworkForms, ASignInPageNoBrowserOpensIsAnErrorThatGivesTheAddress)
{
    ASSERT_TRUE(on_the_cafe_network());
    net.open_refusal = "no web browser could be started";
    ASSERT_TRUE(net.press("settings.network.captive-portal"));
    const std::string said = "Could not open the sign-in page: no web browser could be started. Open "
                             "http://portal.cornercafe.example/login in a web browser to sign in.";
    auto* line = dynamic_cast<vesk_ui::Text*>(net.harness.find_by_label(said));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->treatment, vesk_ui::TextTreatment::Error);
}

// The address comes from the network: only a web page is opened.
TEST_F(NetworkForms, OnlyAWebAddressIsOpenedForSignIn)
{
    ASSERT_TRUE(on_the_cafe_network());
    struct Case {
        std::string portal;
        bool opened;
    };
    const Case cases[] = {
        {"HTTPS://portal.cornercafe.example/login", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"x-scheme-handler://run", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portal);
        ASSERT_TRUE(net.machine->change("test.portal", [&](sim::Json& state) -> vesk::Status {
            for (auto& network : state["network"]["wifi_networks"])
                if (network.contains("portal"))
                    network["portal"] = c.portal;
            return {};
        }));
        net.opened_uris.clear();
        ASSERT_TRUE(net.press("settings.network.captive-portal"));
        EXPECT_EQ(net.opened_uris.size(), c.opened ? 1u : 0u);
        if (!c.opened) {
            EXPECT_TRUE(net.shows(
                "Could not open network sign-in: the network gave an address that is not a web page."));
        }
    }
}

// The wired card tells a cable with a link from one without.
TEST_F(NetworkForms, AWiredLinkWithoutCarrierIsNotConnected)
{
    EXPECT_TRUE(net.shows("Connected \u00b7 Wired connection 1"));
    ASSERT_TRUE(net.machine->change("test.unplug", [](sim::Json& state) -> vesk::Status {
        state["network"]["wired"]["carrier"] = false;
        return {};
    }));
    ASSERT_TRUE(net.press("settings.network.refresh"));
    EXPECT_TRUE(net.shows("Not connected"));
    EXPECT_TRUE(net.shows("Plug in an Ethernet cable to use a wired connection."));
    EXPECT_FALSE(net.shows("Connected \u00b7 Wired connection 1"));
    ASSERT_TRUE(net.press("network.wired"));
    net.harness.run_until_settled(30);
    EXPECT_TRUE(net.shows("Off"));
}

} // namespace
