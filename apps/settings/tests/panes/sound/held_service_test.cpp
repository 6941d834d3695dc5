// The Sound pane in the application while the audio service holds every
// call until the test lets it go: the window goes on meanwhile, the pane
// says it is reading or what is on its way, and the operation started
// through the action host ends with the service's answer.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "held_audio.hpp"
#include "os_actions/services.hpp"
#include "pane_id.hpp"
#include "panes/sound/audio_pane.hpp"
#include "media/services.hpp"
#include "section_actions/device/sound_actions.hpp"
#include "sim_backend/services.hpp"
#include "settings_app.hpp"
#include "sound_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"

// Named, as the pane's tests build in one unit.
namespace sound_held {

using settings::testing::CallGate;
using vesk_ui::PollOutcome;

constexpr std::uint8_t effect = 1;

using settings::testing::said;

// Made before the application, which is given the held service.
struct HeldService {
    std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sound_fixture::machine_text);
    std::shared_ptr<sound_fixture::HeldAudio> audio =
        std::make_shared<sound_fixture::HeldAudio>(sim_backend::services_over(machine).audio, gate);
};

class SoundHeldService : protected HeldService, public ::testing::Test {
protected:
    SoundHeldService()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
                  given->audio = audio;
                  auto made = settings::SettingsApp::create_with(std::move(given));
                  made->select_pane(settings::sections::sound);
                  return made;
              },
              settings::testing::AppHarness::default_options())
    {
    }
    ~SoundHeldService() override
    {
        // A call still held is let go, so no worker outlives the test held.
        gate->open();
    }

    settings::panes::AudioPane& pane()
    {
        auto found = harness.find_by_type("AudioPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<settings::panes::AudioPane*>(found.at(0));
    }
    void settle_after_release()
    {
        gate->open();
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(pane().wait_for_worker(CallGate::limit));
            harness.run_until_settled(20);
        }
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    template <typename W>
    W& widget(std::string_view id)
    {
        auto* found = dynamic_cast<W*>(harness.find_by_id(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    settings::testing::IsolatedHome home;
    sound_fixture::FakeWpctl wpctl;
    vesk_ui::testing::Harness harness;
};

TEST_F(SoundHeldService, ThePaneReadsAndChangesTheLevelsWhileTheWindowGoesOn)
{
    // Opening: the first reading is held, and the pane says so.
    harness.run_until_settled(20);
    ASSERT_TRUE(gate->wait_for_caller()) << "the pane read the volume on the interface thread";
    harness.run_until_settled(20);
    EXPECT_TRUE(shows("Reading sound devices\u2026"));
    EXPECT_FALSE(shows("Sound is unavailable on this device"));
    // Not read yet: no level is drawn.
    EXPECT_EQ(harness.find_by_id("audio.volume"), nullptr);
    EXPECT_NE(harness.find_by_id("audio.volume.unknown"), nullptr);
    settle_after_release();
    EXPECT_FALSE(shows("Reading sound devices\u2026"));
    EXPECT_TRUE(widget<vesk_ui::Slider>("audio.volume").is_enabled());
    EXPECT_NEAR(widget<vesk_ui::Slider>("audio.volume").value(), 0.62, 1e-6);

    struct Case {
        const char* name;
        const char* payload;
        std::optional<std::string> pending_text;
        bool switch_held;
        const char* outcome;
    };
    const Case cases[] = {
        {"mute", R"({"SetOutputMuted":{"muted":true}})", "Muting the output\u2026", true, "ok: Output muted."},
        {"volume", R"({"SetOutputVolume":{"value":0.3}})", std::nullopt, false, "ok: Output volume set to 30%."},
        {"unmute", R"({"SetOutputMuted":{"muted":false}})", "Unmuting the output\u2026", true, "ok: Output unmuted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate->close();
        const int calls_before = gate->calls();
        auto started = harness.start_operation(effect, settings::actions::audio_operation_id, c.payload);
        ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value));
        // The frames came back while the service holds the call.
        ASSERT_TRUE(settings::testing::frames_until_held(harness, *gate, calls_before))
            << "no change was held off the interface thread";
        harness.run_until_settled(20);
        EXPECT_TRUE(harness.poll(started.handle).is_none());
        if (c.pending_text) {
            EXPECT_TRUE(shows(*c.pending_text));
        }
        EXPECT_EQ(widget<vesk_ui::Toggle>("audio.mute").is_enabled(), !c.switch_held);

        settle_after_release();
        EXPECT_EQ(said(harness.poll_until_done(started.handle)), c.outcome);
        harness.run_until_settled(20);
        if (c.pending_text) {
            EXPECT_FALSE(shows(*c.pending_text));
        }
        EXPECT_TRUE(widget<vesk_ui::Toggle>("audio.mute").is_enabled());
    }
    auto state = sim_backend::services_over(machine).audio->get_volume_state_of(48);
    ASSERT_TRUE(state);
    EXPECT_NEAR(state->volume, 0.3f, 1e-6);
    EXPECT_FALSE(state->muted);
    EXPECT_NEAR(widget<vesk_ui::Slider>("audio.volume").value(), 0.3, 1e-6);
    EXPECT_FALSE(widget<vesk_ui::Toggle>("audio.mute").value());
    EXPECT_EQ(gate->on_interface_thread(), 0);
}

// The catalogue is rebuilt on the interface thread at every change of the
// page; on the real machine it takes the graph the pane's worker last read
// instead of running the audio tools itself, and lists the same devices.
TEST(SoundCatalogue, ListsTheGraphThePaneReadWithoutReadingItOnTheInterfaceThread)
{
    settings::testing::IsolatedHome home;
    sound_fixture::FakeWpctl wpctl;
    HeldService held;
    held.gate->open();
    auto media = std::make_shared<media::Services>(sim_backend::media_services_over(held.machine));
    media->enumerator = std::make_shared<sound_fixture::HeldEnumerator>(media->enumerator, held.gate);
    auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(held.machine));
    given->audio = held.audio;
    given->media = media;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            auto made = settings::SettingsApp::create_with(std::move(given));
            app = made.get();
            made->select_pane(settings::sections::sound);
            return made;
        },
        settings::testing::AppHarness::default_options());
    harness.run_until_settled(20);
    auto* pane = dynamic_cast<settings::panes::AudioPane*>(harness.find_by_type("AudioPane").at(0));
    ASSERT_TRUE(pane->wait_for_worker(CallGate::limit));
    harness.run_until_settled(20);

    auto device_ids = [](const vesk_actions::Resource& section) {
        std::vector<std::string> ids;
        for (const auto& child : section.children)
            ids.push_back(child.id);
        return ids;
    };
    std::optional<vesk_actions::Resource> listed;
    for (const auto& resource : app->resources())
        if (const auto* section = resource.find("settings.section:sound"))
            listed = *section;
    ASSERT_TRUE(listed.has_value());
    const auto expected = settings::section_actions::device::sound_section_from(
        sim_backend::media_services_over(held.machine).enumerator->enumerate());
    EXPECT_FALSE(device_ids(expected).empty());
    EXPECT_EQ(device_ids(*listed), device_ids(expected));
    EXPECT_EQ(held.gate->on_interface_thread(), 0) << "the audio graph was read on the interface thread";
}

} // namespace sound_held
