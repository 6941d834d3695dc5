// Joining Wi-Fi networks from the pane's rows, sharing passwords with the
// user's devices, and the limits of a network name.

#include <gtest/gtest.h>

#include <string>

#include "network_fixture.hpp"
#include "vesk_ui/widgets/text_input.hpp"

namespace {

using network_fixture::NetworkApp;

// Every key and every text the form document holds, one after another.
std::string form_contents(const collab_doc::Document& form)
{
    std::string out;
    const auto keys = form.keys(collab_doc::ObjId{}).value();
    for (const auto& key : keys) {
        out += key + "\n";
        auto value = form.get(collab_doc::ObjId{}, key).value();
        if (!value)
            continue;
        if (const auto* text = std::get_if<std::string>(&*value))
            out += *text + "\n";
        else if (const auto* object = std::get_if<collab_doc::ObjectRef>(&*value))
            out += form.text(object->id).value_or("") + "\n";
    }
    return out;
}

class NetworkWifi : public ::testing::Test {
protected:
    NetworkApp net;

    std::string status() { return net.pane().model().status_line().value_or(""); }
};

TEST_F(NetworkWifi, AJoinRunsOnAWorkerAndAWrongPasswordKeepsTheOldConnection)
{
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    // The user's devices hold nothing for it: the row asks for the password.
    EXPECT_EQ(status(), "Enter the password for Studio 4B.");
    ASSERT_EQ(net.pane().model().expanded_network(), "Studio 4B");

    net.gate->close_gate();
    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "not-the-password"));
    ASSERT_TRUE(net.press("settings.network.join.Studio 4B"));
    ASSERT_TRUE(net.gate->wait_for_waiter());
    // While the worker is held inside the join, the window keeps answering.
    EXPECT_TRUE(net.shows("Connecting to Studio 4B\u2026"));
    ASSERT_TRUE(net.type_into("network.hotspot.ssid", "Travel"));
    auto* name = dynamic_cast<vesk_ui::TextInput*>(net.harness.find_by_id("network.hotspot.ssid"));
    EXPECT_EQ(name->text(), "Vesk HotspotTravel");
    net.gate->open_gate();
    net.finish_jobs();

    EXPECT_EQ(status(), "Could not configure Studio 4B: The password for Studio 4B was not accepted");
    EXPECT_EQ(net.in_use(), "Harbour Lane");
    // Nothing is sealed for a join that failed.
    for (const auto& seen : net.continuity.seen())
        EXPECT_NE(seen.kind, "seal");

    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "studio-pass"));
    ASSERT_TRUE(net.press("settings.network.join.Studio 4B"));
    net.finish_jobs();
    EXPECT_EQ(status(), "Connected to Studio 4B. Password sealed for your certified devices.");
    EXPECT_EQ(net.in_use(), "Studio 4B");
    EXPECT_FALSE(net.pane().model().expanded_network().has_value());
    auto seen = net.continuity.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, "seal");
    EXPECT_EQ(seen.back().subject, "Studio 4B");
    EXPECT_EQ(seen.back().mode, 1);  // WPA3 personal
    EXPECT_EQ(seen.back().password_size, std::string("studio-pass").size());
}

// Joined, but the password could not be shared: the join succeeded, and
// says so with the note, as an outcome rather than an error.
TEST_F(NetworkWifi, AJoinWhosePasswordCouldNotBeSharedIsASuccessWithANote)
{
    net.continuity.seal_refusal = "Wi-Fi sharing is off in Continuity settings";
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "studio-pass"));
    ASSERT_TRUE(net.press("settings.network.join.Studio 4B"));
    net.finish_jobs();
    EXPECT_EQ(status(),
              "Connected to Studio 4B. Password could not be shared: Wi-Fi sharing is off in Continuity settings.");
    const auto& said = net.pane().model().message();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->kind(), settings::widgets::MessageKind::Info);
    EXPECT_EQ(net.in_use(), "Studio 4B");
}

// The row that asks for a password closes on its Cancel and on Escape from
// its field, and the line that asked goes with it.
TEST_F(NetworkWifi, ThePasswordRowClosesOnCancelAndOnEscapeAndItsLineGoes)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // A person's pause: a press right after the Cancel that relabelled
        // the button would be taken as the second half of a double-click.
        net.harness.advance(std::chrono::seconds(1));
        ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
        net.finish_jobs();
        ASSERT_EQ(status(), "Enter the password for Studio 4B.");
        ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "half"));
        if (escape)
            net.harness.press_key(vesk_ui::Key::Escape);
        else
            ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
        net.harness.run_until_settled(20);
        EXPECT_FALSE(net.pane().model().expanded_network().has_value());
        EXPECT_EQ(status(), "");
        EXPECT_EQ(net.harness.find_by_id("settings.network.password.Studio 4B"), nullptr);
    }
}

TEST_F(NetworkWifi, EnterInThePasswordFieldJoinsOnce)
{
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "studio-pass"));
    net.harness.press_key(vesk_ui::Key::Enter);
    net.finish_jobs();
    EXPECT_EQ(net.gate->joins(), 1);
    EXPECT_EQ(status(), "Connected to Studio 4B. Password sealed for your certified devices.");
    EXPECT_EQ(net.in_use(), "Studio 4B");
    // One password sealed: a second join would have sealed it again.
    int seals = 0;
    for (const auto& seen : net.continuity.seen())
        seals += seen.kind == "seal" ? 1 : 0;
    EXPECT_EQ(seals, 1);
}

TEST_F(NetworkWifi, ASealedPasswordFromTheUsersDevicesJoinsWithoutAPrompt)
{
    net.continuity.sealed_password = "studio-pass";
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    EXPECT_EQ(status(), "Connected to Studio 4B. Used the sealed password from your certified devices.");
    EXPECT_EQ(net.in_use(), "Studio 4B");
    EXPECT_EQ(net.harness.find_by_id("settings.network.password.Studio 4B"), nullptr);
}

TEST_F(NetworkWifi, ALongNameWithQuotesAndAccentsIsListedJoinedAndShared)
{
    const std::string& ssid = network_fixture::long_ssid;
    ASSERT_EQ(ssid.size(), 32u);
    ASSERT_NE(net.harness.find_by_id("settings.network.connect." + ssid), nullptr);
    ASSERT_TRUE(net.press("settings.network.connect." + ssid));
    net.finish_jobs();
    ASSERT_TRUE(net.type_into("settings.network.password." + ssid, "lounge-pass"));
    ASSERT_TRUE(net.press("settings.network.join." + ssid));
    net.finish_jobs();
    EXPECT_EQ(status(), "Connected to " + ssid + ". Password sealed for your certified devices.");
    EXPECT_EQ(net.in_use(), ssid);
    auto seen = net.continuity.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, "seal");
    EXPECT_EQ(seen.back().subject, ssid);
}

TEST_F(NetworkWifi, ANameTheRadioCannotCarryIsRefused)
{
    struct Case {
        std::string ssid;
        std::string refusal;
    };
    const Case cases[] = {
        {network_fixture::too_long_ssid, "A Wi-Fi network name must be at most 32 bytes"},
        {network_fixture::nul_ssid, "A Wi-Fi network name cannot contain a NUL byte"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(net.press("settings.network.connect." + c.ssid)) << c.refusal;
        net.finish_jobs();
        EXPECT_EQ(status(), "Could not configure " + c.ssid + ": " + c.refusal);
        EXPECT_TRUE(net.continuity.seen().empty()) << c.refusal;
        EXPECT_EQ(net.in_use(), "Harbour Lane");
        // The service layer refuses it on its own too.
        EXPECT_EQ(net.view.network->connect_wifi(c.ssid, vesk::SecretString("guest-pass")).error().text, c.refusal);
    }
}

TEST_F(NetworkWifi, SecretsOfOtherKindsNeverReachANetworkNamedAfterTheirBuffer)
{
    // The SIM PIN and the enterprise password are typed first.
    ASSERT_TRUE(net.press("settings.network.enterprise.editor"));
    ASSERT_TRUE(net.type_into("network.enterprise.password", "ent-secret"));
    ASSERT_TRUE(net.type_into("network.mobile.pin", "9999"));
    for (std::string ssid : {"__mobile_pin", "__enterprise_password"}) {
        ASSERT_TRUE(net.press("settings.network.connect." + ssid)) << ssid;
        net.finish_jobs();
        ASSERT_EQ(net.pane().model().expanded_network(), ssid);
        // The row's own field is empty: no other secret shows in it.
        auto* field = dynamic_cast<vesk_ui::TextInput*>(net.harness.find_by_id("settings.network.password." + ssid));
        ASSERT_NE(field, nullptr) << ssid;
        EXPECT_TRUE(field->text().empty()) << ssid;
        // Join with the empty field: no password is sent, none is sealed.
        ASSERT_TRUE(net.press("settings.network.join." + ssid));
        net.finish_jobs();
        EXPECT_EQ(status(), "Could not configure " + ssid + ": A password is required to join " + ssid);
        for (const auto& seen : net.continuity.seen())
            EXPECT_NE(seen.kind, "seal") << ssid;
    }
    EXPECT_EQ(net.pane().model().mobile_pin()->expose(), "9999");
    EXPECT_EQ(net.pane().model().enterprise_password()->expose(), "ent-secret");
}

TEST_F(NetworkWifi, PasswordsStayOutOfTheFormAndTheAccessibilityTree)
{
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "zz-wifi-secret"));
    ASSERT_TRUE(net.type_into("network.hotspot.password", "zz-hotspot-secret"));
    ASSERT_TRUE(net.type_into("network.mobile.pin", "zz-pin-secret"));
    ASSERT_TRUE(net.press("settings.network.enterprise.editor"));
    ASSERT_TRUE(net.type_into("network.enterprise.password", "zz-ent-secret"));
    const std::string tree = net.harness.accessibility_json();
    const std::string form = form_contents(net.pane().form());
    for (std::string secret : {"zz-wifi-secret", "zz-hotspot-secret", "zz-pin-secret", "zz-ent-secret"}) {
        EXPECT_EQ(tree.find(secret), std::string::npos) << secret;
        EXPECT_EQ(form.find(secret), std::string::npos) << secret;
    }
    // Each field still names itself.
    for (std::string_view label : {"Password", "Password \u00b7 at least 8 characters", "SIM PIN"})
        EXPECT_NE(tree.find(std::string(label)), std::string::npos) << label;
}

} // namespace

namespace {

// The service goes away during a join: the join fails, and what the page
// showed is read again, so the connection and the list it can no longer
// read are not left standing as current.
TEST_F(NetworkWifi, StateThatCanNoLongerBeReadAfterAFailedJoinIsNotShownAsCurrent)
{
    ASSERT_TRUE(net.press("settings.network.connect.Studio 4B"));
    net.finish_jobs();
    net.gate->close_gate();
    ASSERT_TRUE(net.type_into("settings.network.password.Studio 4B", "studio-pass"));
    ASSERT_TRUE(net.press("settings.network.join.Studio 4B"));
    ASSERT_TRUE(net.gate->wait_for_waiter());
    for (const char* call : {"network.connect_wifi", "network.get_wifi", "network.list_wifi_networks",
                             "network.get_connectivity"})
        net.machine->fail_call(call, "The Networking service is unavailable on this device");
    net.gate->open_gate();
    net.finish_jobs();
    net.settle();

    EXPECT_FALSE(net.pane().model().known());
    EXPECT_EQ(net.pane().model().unavailable(),
              std::optional<std::string>("The Networking service is unavailable on this device"));
    EXPECT_FALSE(net.shows("Connected to the internet"));
    EXPECT_TRUE(net.shows("The Networking service is unavailable on this device"));
}

} // namespace
