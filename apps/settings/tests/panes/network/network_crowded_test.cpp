// The Wi-Fi list with thousands of networks in range, as a person meets it
// in the window: the wheel reaches the last network, Tab walks the rows, and
// a network chosen far down is the one joined.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "network_fixture.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"

namespace {

constexpr std::size_t Crowd = 3000;

std::string neighbour(std::size_t index) { return fmt::format("Neighbour {:05}", index); }

// The fixture's machine with `Crowd` more networks, weakest last; every
// third is open.
std::string crowded_machine()
{
    auto state = nlohmann::ordered_json::parse(network_fixture::machine_text());
    auto& networks = state["network"]["wifi_networks"];
    for (std::size_t i = 0; i < Crowd; ++i) {
        nlohmann::ordered_json network{{"ssid", neighbour(i)},
                                       {"security", i % 3 == 0 ? "open" : "wpa2"},
                                       {"strength", 9 - static_cast<int>(i * 9 / Crowd)},
                                       {"connectivity", 4}};
        if (i % 3 != 0)
            network["password"] = "pass-" + std::to_string(i);
        networks.push_back(std::move(network));
    }
    return state.dump();
}

class CrowdedWifi : public ::testing::Test {
protected:
    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(crowded_machine());
    os_actions::Services view = sim_backend::services_over(machine);
    std::unique_ptr<vesk_ui::testing::Harness> h;

    void SetUp() override
    {
        h = std::make_unique<vesk_ui::testing::Harness>(
            [this]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_with(std::make_shared<os_actions::Services>(view));
                made->select_pane(settings::network_pane);
                return made;
            },
            network_fixture::NetworkApp::tall_options());
        ASSERT_TRUE(h->run_until([&] { return list() != nullptr && list()->count() > Crowd; }));
        h->run_until_settled();
    }

    vesk_ui::VirtualList* list()
    {
        return dynamic_cast<vesk_ui::VirtualList*>(h->find_by_id("settings.network.wifi-list"));
    }

    vesk_ui::Button* connect(const std::string& ssid)
    {
        return dynamic_cast<vesk_ui::Button*>(h->find_by_id("settings.network.connect." + ssid));
    }

    // The row's button lies inside the list's box and inside the window.
    bool shown(const std::string& ssid)
    {
        auto* button = connect(ssid);
        if (button == nullptr)
            return false;
        const auto r = button->get_rect();
        const auto box = list()->get_rect();
        return r.has_area() && r.top >= box.top && r.bottom <= box.bottom && r.top >= 0.0 &&
               r.bottom <= h->runtime().viewport().height;
    }

    // Turns the wheel over the list until `done`, a few lines at a time.
    bool wheel_until(const std::function<bool()>& done, double lines)
    {
        for (int turn = 0; turn < 1000 && !done(); ++turn) {
            h->send(vesk_ui::Event::wheel(list()->get_rect().center(), 0.0, lines));
            h->run_until_settled();
        }
        return done();
    }

    std::string in_use()
    {
        const auto networks = view.network->list_wifi_networks().value();
        for (const auto& network : networks)
            if (network.in_use)
                return network.ssid;
        return {};
    }
};

TEST_F(CrowdedWifi, TheWheelReachesTheLastNetworkAndAFarOneIsJoined)
{
    EXPECT_LT(list()->built_count(), 40u);
    const std::string last = neighbour(Crowd - 1);
    ASSERT_TRUE(wheel_until([&] { return list()->offset() >= list()->max_offset(); }, 25.0));
    ASSERT_TRUE(shown(last));
    EXPECT_LT(list()->built_count(), 40u);
    auto tree = h->accessibility_json();
    EXPECT_NE(tree.find("Connect \u00b7 " + last), std::string::npos);
    EXPECT_EQ(tree.find("Connect \u00b7 Harbour Lane"), std::string::npos);

    // An open network far down, back up a little, is the one joined.
    const std::string open = neighbour(Crowd - 3);
    ASSERT_TRUE(wheel_until([&] { return shown(open); }, -1.0));
    ASSERT_TRUE(h->click(*connect(open)));
    ASSERT_TRUE(h->run_until([&] { return in_use() == open; }));
    // The joined network stays under the pointer while it is on the list;
    // once it left, the network goes to the top of the list, and the list
    // stays where the person left it after the view is built again.
    EXPECT_TRUE(shown(open)) << "the joined network moved under the pointer";
    h->send(vesk_ui::Event::pointer_move(vesk_ui::Point{list()->get_rect().right + 10.0, list()->get_rect().top}));
    ASSERT_TRUE(h->run_until([&] { return connect(open) == nullptr && shown(last); }));

    // A secured one opens its password field in its own row; its Join
    // joins it.
    const std::string secured = neighbour(Crowd - 2);
    ASSERT_TRUE(shown(secured));
    ASSERT_TRUE(h->click(*connect(secured)));
    ASSERT_TRUE(h->run_until([&] { return h->find_by_id("settings.network.password." + secured) != nullptr; }));
    h->run_until_settled();
    auto* field = h->find_by_id("settings.network.password." + secured);
    ASSERT_TRUE(h->click(*field));
    h->type_text("pass-" + std::to_string(Crowd - 2));
    h->press_key(vesk_ui::Key::Enter);
    ASSERT_TRUE(h->run_until([&] { return in_use() == secured; }));
}

TEST_F(CrowdedWifi, TabWalksFromTheListIntoTheRowsAndOnPastTheListsEdge)
{
    auto* first = connect("Harbour Lane");
    ASSERT_NE(first, nullptr);
    h->runtime().focus(first);
    h->run_until_settled();
    // Twenty Tabs go row by row past the ten the list shows, each row
    // scrolled into view as it takes the keyboard.
    ASSERT_NE(list(), nullptr);
    for (int step = 0; step < 20; ++step) {
        h->press_key(vesk_ui::Key::Tab);
        h->run_until_settled();
        auto* focused = h->runtime().focused();
        ASSERT_NE(focused, nullptr);
        const auto id = focused->widget_id().value_or("");
        ASSERT_TRUE(id.starts_with("settings.network.connect.")) << id;
        EXPECT_TRUE(shown(id.substr(std::string("settings.network.connect.").size())))
            << id;
    }
    EXPECT_GT(list()->offset(), 0.0);
    // Enter on the focused row presses it: a secured network asks for its
    // password in its row.
    const auto id = h->runtime().focused()->widget_id().value_or("");
    const auto ssid = id.substr(std::string("settings.network.connect.").size());
    h->press_key(vesk_ui::Key::Enter);
    ASSERT_TRUE(h->run_until([&] { return h->find_by_id("settings.network.password." + ssid) != nullptr; }));
}

} // namespace
