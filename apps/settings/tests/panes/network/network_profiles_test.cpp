// Saved profiles (sharing, policy, forgetting), enterprise Wi-Fi with its
// certificate chooser, diagnostics, and the opt-in the local continuity
// service checks.

#include <algorithm>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/testing/scoped_env.hpp"
#include "network_fixture.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/tooltip.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace {

using network_fixture::NetworkApp;

// The UUID of the saved profile that the status lines call Harbour Lane. The pane builds each
// row's control ids by appending it, so a press here finds one profile's button by id rather than
// by its shown name.
const std::string harbour = "5b0c4d2e-8f0a-4c55-9e1b-2a7d1f3c6e01";

// GoogleTest builds a new fixture object for each test, so each starts with its own NetworkApp.
// The tests lean on that: one of them forgets the very profile the others press.
class NetworkProfiles : public ::testing::Test {
protected:
    NetworkApp net;

    // With no status line this gives an empty string, so a missing message fails the comparison
    // instead of dereferencing an empty optional.
    std::string status() { return net.pane().model().status_line().value_or(""); }
};

TEST_F(NetworkProfiles, SharingAProfileGoesThroughTheContinuityService)
{
    ASSERT_TRUE(net.press("settings.network.profile.share." + harbour));
    net.finish_jobs();
    // Read only after finish_jobs: sharing runs as a job, and the press alone does not mean the
    // request has arrived. The size is asserted before seen[0] is touched.
    auto seen = net.continuity.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "share");
    EXPECT_EQ(seen[0].subject, harbour);
    EXPECT_EQ(status(), "Harbour Lane is sealed for your certified devices. Device-specific profile settings were "
                        "not shared.");
}

TEST_F(NetworkProfiles, APolicyPatchCarriesOnlyWhatChanged)
{
    ASSERT_TRUE(net.press("settings.network.advanced"));
    ASSERT_TRUE(net.shows("Connection policy for Harbour Lane. NetworkManager remains the source of truth."));
    ASSERT_TRUE(net.type_into("network.profile.proxy", "http://wpad.harbour.example/proxy.pac"));
    ASSERT_TRUE(net.press("settings.network.profile.policy." + harbour));
    EXPECT_EQ(status(), "Applied advanced policy to Harbour Lane.");
    // Read back from the network service, not from the form, so the check covers what was stored.
    // Typing adds to a field's existing text, so the exact match also needs the proxy field to
    // start empty.
    auto settings = net.view.network->connection_profile_settings(harbour).value();
    EXPECT_EQ(settings.proxy_url, "http://wpad.harbour.example/proxy.pac");
    // Neither of these was edited, so both must still hold the profile's own values after the
    // patch.
    EXPECT_EQ(settings.metered, 0);
    EXPECT_EQ(settings.mac_policy, 2);
}

TEST_F(NetworkProfiles, ForgettingAProfileAsksFirstThenRemovesItsRow)
{
    // Lists the profiles afresh on each call, so it answers for the service's present state and
    // not for the row on screen.
    auto saved = [&] {
        auto profiles = net.view.network->list_saved_network_profiles().value();
        return std::ranges::any_of(profiles, [&](const auto& p) { return p.uuid == harbour; });
    };
    // The first press only asks. The button keeps its id but is now named as the confirming step,
    // and the profile must still be stored.
    ASSERT_TRUE(net.press("settings.network.profile.forget." + harbour));
    EXPECT_EQ(status(), "Forget Harbour Lane? Its saved password is removed from this device.");
    EXPECT_TRUE(saved());
    EXPECT_NE(net.harness.accessibility_json().find("Confirm forget Harbour Lane"), std::string::npos);

    // The confirming step takes no press within a double-click of the first.
    net.harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(net.press("settings.network.profile.forget." + harbour));
    EXPECT_EQ(status(), "Forgot Harbour Lane.");
    EXPECT_EQ(net.harness.find_by_id("settings.network.profile.forget." + harbour), nullptr);
    // Held in a named variable because looping directly over value() of a temporary result could
    // leave the range dangling.
    const auto left = net.view.network->list_saved_network_profiles().value();
    for (const auto& profile : left)
        EXPECT_NE(profile.uuid, harbour);
    // Harbour Lane was the only saved profile, so the list falls back to its empty text.
    EXPECT_TRUE(net.shows("No saved Wi-Fi networks."));
}

// A profile's row is titled with its name alone: its switch says what it
// turns on for which profile, to a screen reader and under the pointer.
TEST_F(NetworkProfiles, TheAutoConnectSwitchSaysWhatItSwitchesForWhichProfile)
{
    auto* toggle = net.harness.find_by_id("settings.network.profile.autoconnect." + harbour);
    ASSERT_NE(toggle, nullptr);
    const std::string says = "Connect automatically to Harbour Lane";
    ASSERT_TRUE(toggle->accessibility().has_value());
    EXPECT_EQ(toggle->accessibility()->label, says);
    EXPECT_EQ(toggle->tooltip(), says);

    // The checks above read the switch's own tooltip text; this part shows that hovering really
    // brings it up. The pointer must rest for the tooltip delay first.
    net.harness.move_to(toggle->get_rect().center());
    net.harness.advance(vesk_ui::tooltip_delay);
    ASSERT_TRUE(net.harness.run_until([&] { return net.harness.runtime().tooltip().has_value(); }));
    EXPECT_EQ(net.harness.runtime().tooltip()->text, says);
}

TEST_F(NetworkProfiles, DiagnosticsShowTheMachinesReport)
{
    ASSERT_TRUE(net.press("settings.network.diagnostics"));
    EXPECT_TRUE(net.pane().model().diagnostics().has_value());
    EXPECT_NE(net.harness.find_by_label("NetworkManager"), nullptr);
    EXPECT_NE(net.harness.find_by_label("DNS"), nullptr);
}

TEST_F(NetworkProfiles, EnterpriseWifiConnectsWithAChosenCertificate)
{
    sim::testing::TempDir dir;
    const auto ca = dir.path() / "uni-ca.pem";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // chooser hands out its path.
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    // Names the file the chooser answers with. It has to be set before the choose button is
    // pressed, and it lasts until the test ends.
    vesk::testing::ScopedEnv chooser("VESK_PORTAL_CHOOSE", ca.string());

    ASSERT_TRUE(net.press("settings.network.enterprise.editor"));
    ASSERT_TRUE(net.type_into("network.enterprise.profile", "University"));
    ASSERT_TRUE(net.type_into("network.enterprise.ssid", "eduroam"));
    ASSERT_TRUE(net.type_into("network.enterprise.identity", "ada@uni.example"));
    ASSERT_TRUE(net.press("settings.network.enterprise.ca.choose"));
    // The chooser runs on its own thread; its answer may already be in.
    while (net.pane().model().wait_for_chooser(std::chrono::seconds(20)))
        net.harness.run_until_settled(20);
    EXPECT_EQ(status(), "CA certificate selected.");
    EXPECT_EQ(dynamic_cast<vesk_ui::TextInput*>(net.harness.find_by_id("network.enterprise.ca"))->text(), ca.string());

    ASSERT_TRUE(net.type_into("network.enterprise.password", "ada-pass"));
    ASSERT_TRUE(net.press("settings.network.enterprise.connect"));
    net.finish_jobs();
    EXPECT_EQ(status(), "Enterprise Wi-Fi connected.");
    EXPECT_EQ(net.in_use(), "eduroam");
    // After a successful join the password must be gone from the model and from the visible field;
    // checking one alone would miss a copy left in the other.
    EXPECT_TRUE(net.pane().model().enterprise_password()->empty());
    EXPECT_TRUE(dynamic_cast<vesk_ui::TextInput*>(net.harness.find_by_id("network.enterprise.password"))->text().empty());
}

// The application's own pane, over the seeded machine, with the local
// continuity service: without the user's opt-in nothing is shared.
TEST(NetworkContinuity, NothingIsSharedWithoutTheUsersOptIn)
{
    settings::testing::AppHarness app({}, NetworkApp::tall_options());
    app.harness.run_until_settled(20);
    auto panes = app.harness.find_by_type("NetworkPane");
    ASSERT_EQ(panes.size(), 1u);
    auto& pane = *dynamic_cast<settings::panes::NetworkPane*>(panes[0]);
    // The profiles are listed once the pane's first read is in.
    for (int i = 0; i < 100 && pane.model().service_busy(); ++i) {
        (void)pane.model().wait_for_service(std::chrono::seconds(20));
        // Settling lets the finished read reach the page, which may start another, hence the loop.
        // The cap of 100 rounds turns a read that never ends into a failed click below.
        app.harness.run_until_settled(20);
    }
    ASSERT_TRUE(app.harness.click_id("settings.network.profile.share." + harbour));
    // Settled before the loop so that a job started by the click is counted by jobs_running().
    app.harness.run_until_settled(8);
    for (int i = 0; i < 100 && pane.model().jobs_running() > 0; ++i) {
        (void)pane.wait_for_job(std::chrono::seconds(10));
        app.harness.run_until_settled(4);
    }
    // The optional is compared directly: an absent status line is unequal to the text and fails.
    // The service's reason follows the pane's own prefix.
    EXPECT_EQ(pane.model().status_line(),
              "Could not configure saved Wi-Fi profile: Wi-Fi sharing is off in Continuity settings");
}

} // namespace
