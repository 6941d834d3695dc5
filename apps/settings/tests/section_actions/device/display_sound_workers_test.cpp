/*
 * Exercises the display workers and the small list and text helpers behind the display, sound and
 * input panes. The worker tests build a channel, give one end to the worker and read or drop the
 * other; the probe runs on the test's own thread, while the apply worker gets a std::thread that
 * has to be joined. Fakes replace the display and the dispatcher, so no real backlight is read or
 * changed. The later tests pass literal input to plain functions and compare whole results.
 */
#include "section_actions/device/display_sound_workers.hpp"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forwarding_services.hpp"

namespace {

using namespace settings::section_actions::device;
using testing::ElementsAre;

class FakeDisplay final : public os_actions::display::Display {
public:
    // Public results rather than fixed answers, so a test can turn a reading into a failure
    // between two probe runs.
    vesk::Result<float> brightness = 0.8f;
    vesk::Result<bool> sensor = true;
    vesk::Result<float> get_brightness() override { return brightness; }
    vesk::Result<bool> has_ambient_light_sensor() override { return sensor; }
    vesk::Status set_brightness(float) override { return {}; }
};

TEST(ProbeWorker, SendsOneMessageAndEnds)
{
    FakeDisplay display;
    auto [sender, receiver] = make_channel<ProbeMessage>();
    // The call returns before anything is received, so the channel has to hold the message until
    // recv() below.
    probe_worker(std::move(sender), display);
    EXPECT_EQ(receiver.recv(), (ProbeMessage{0.8f, true}));
    // The worker dropped its sender: nothing more arrives.
    EXPECT_FALSE(receiver.recv().has_value());

    // Only the level fails; the sensor answer must still arrive in the same message.
    display.brightness = vesk::fail("no backlight");
    display.sensor = false;
    auto [failing_sender, failing_receiver] = make_channel<ProbeMessage>();
    probe_worker(std::move(failing_sender), display);
    // No level is made up for a backlight that cannot be read.
    EXPECT_EQ(failing_receiver.recv(), (ProbeMessage{std::nullopt, false}));
}

TEST(ProbeWorker, APaneThatIsGoneIsNoFailure)
{
    FakeDisplay display;
    auto [sender, receiver] = make_channel<ProbeMessage>();
    { auto gone = std::move(receiver); }
    // The receiver was destroyed at the end of the block above, so the send has nobody to reach.
    // There is no expectation: the test passes when the call simply returns.
    probe_worker(std::move(sender), display);
}

class RecordingDispatcher final : public settings::testing::AcceptingDispatcher {
public:
    std::mutex mutex;
    std::vector<float> applied;
    // Percentage to turn down. The default of -1 equals none of the levels sent in these tests, so
    // a dispatcher left as it is accepts them all.
    float refuse = -1.0f;

    vesk::Status set_brightness(float percent) override
    {
        // This runs on the worker's thread while the test thread goes on, hence the lock around
        // the shared list.
        std::lock_guard lock(mutex);
        if (percent == refuse)
            return vesk::fail("backlight refused");
        applied.push_back(percent);
        return {};
    }
};

TEST(BrightnessApplyWorker, AppliesInOrderAndEndsWhenThePaneLetsGo)
{
    auto dispatcher = std::make_shared<RecordingDispatcher>();
    dispatcher->refuse = 55.0f;
    auto [request_sender, request_receiver] = make_channel<BrightnessRequest>();
    auto [reply_sender, reply_receiver] = make_channel<BrightnessReply>();
    // The display pointer is empty, so the levels have to reach the recorder through the
    // dispatcher.
    std::thread worker(brightness_apply_worker, std::move(request_receiver), std::move(reply_sender), dispatcher,
                       std::shared_ptr<os_actions::display::Display>());

    // Held by pointer so that reset() can end the sender's life at a chosen point, before the
    // join.
    auto pane_sender = std::make_unique<Sender<BrightnessRequest>>(std::move(request_sender));
    pane_sender->send({30.0f});
    pane_sender->send({70.0f});
    pane_sender->send({55.0f});
    // Taking all three replies first makes sure that each request was handled before the sender is
    // dropped.
    auto first = reply_receiver.recv();
    auto second = reply_receiver.recv();
    auto third = reply_receiver.recv();
    ASSERT_TRUE(first && second && third);
    // Requests carry percent and replies a fraction: 30 comes back as 0.3 and 70 as 0.7.
    EXPECT_FLOAT_EQ(first->level.value(), 0.3f);
    EXPECT_FLOAT_EQ(second->level.value(), 0.7f);
    // A refusal travels back as the reply's error with the dispatcher's own text, and the worker
    // keeps running.
    ASSERT_FALSE(third->level.has_value());
    EXPECT_EQ(third->level.error().text, "backlight refused");

    // Dropping the pane's sender ends the worker at its next wait.
    pane_sender.reset();
    worker.join();
    // Read without the mutex, which is fine only after the join. 55 is absent because the refusal
    // returns before push_back.
    EXPECT_THAT(dispatcher->applied, ElementsAre(30.0f, 70.0f));
    EXPECT_FALSE(reply_receiver.recv().has_value());
}

TEST(BrightnessApplyWorker, RepliesToAGonePaneAreDropped)
{
    auto dispatcher = std::make_shared<RecordingDispatcher>();
    auto [request_sender, request_receiver] = make_channel<BrightnessRequest>();
    auto [reply_sender, reply_receiver] = make_channel<BrightnessReply>();
    { auto gone = std::move(reply_receiver); }
    std::thread worker(brightness_apply_worker, std::move(request_receiver), std::move(reply_sender), dispatcher,
                       std::shared_ptr<os_actions::display::Display>());
    {
        // Moved into this block so the sender dies at its closing brace. If it lived on, the
        // worker would keep waiting for requests and join() would never return.
        auto pane_sender = std::move(request_sender);
        pane_sender.send({10.0f});
        pane_sender.send({20.0f});
    }
    worker.join();
    // Both levels are applied although no reply could be delivered, and requests still queued when
    // the sender went away are not lost.
    EXPECT_THAT(dispatcher->applied, ElementsAre(10.0f, 20.0f));
}

TEST(DefaultOutputConfig, NewOutputsSideBySideAndStoredOnesKept)
{
    std::map<std::string, settings_store::hardware::OutputConfig> outputs;
    settings_store::hardware::OutputConfig stored;
    stored.x = -1280;
    stored.y = 200;
    stored.scale = 1.5;
    outputs["HDMI-A-1"] = stored;

    // The last argument is the output's position: 0 gives x = 0 and makes the output primary.
    const auto& first = default_output_config(outputs, "eDP-1", 0);
    EXPECT_EQ(first.x, 0);
    EXPECT_TRUE(first.primary);
    EXPECT_TRUE(first.enabled);
    EXPECT_DOUBLE_EQ(first.scale, 1.0);
    EXPECT_FALSE(first.mode.has_value() || first.mirror_target.has_value() || first.hdr || first.vrr);

    const auto& third = default_output_config(outputs, "DP-2", 2);
    // Position 2 lands at 3840, which is two steps of 1920.
    EXPECT_EQ(third.x, 3840);
    EXPECT_EQ(third.y, 0);
    EXPECT_FALSE(third.primary);

    // The stored entry wins over the position, so x stays -1280.
    const auto& kept = default_output_config(outputs, "HDMI-A-1", 1);
    EXPECT_EQ(kept, stored);
    EXPECT_EQ(outputs.size(), 3u);
}

TEST(TreeGlyphs, StatusListingLines)
{
    struct Case {
        std::string line;
        bool starts;
        std::string trimmed;
    };
    // Trimming stops at the first character that is neither a tree glyph nor white space, so "*"
    // and "┤" protect the rest of their lines. No-break and ideographic spaces count as white
    // space, a line of blanks trims to nothing, and an invalid UTF-8 byte is left in place.
    const Case cases[] = {
        {"│  ├─ 48. Speakers", true, "48. Speakers"},
        {"*  48. Speakers", false, "*  48. Speakers"},
        {"└─┬┴┼┌┐┘ x", true, "x"},
        {"┤ 12", false, "┤ 12"},
        {"\t\u00a0\u3000Sinks:", true, "Sinks:"},
        {"", false, ""},
        {"   ", true, ""},
        {"\xff bad", false, "\xff bad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(starts_with_tree_glyph(c.line), c.starts) << c.line;
        EXPECT_EQ(trim_tree_glyphs(c.line), c.trimmed) << c.line;
    }
}

TEST(ChordLabels, LaterChordOfAnActionReplacesTheEarlier)
{
    using settings_store::hardware::KeyChord;
    std::map<std::uint8_t, std::string> labels{{4, "old"}};
    const KeyChord search{KeyChord::Super, "Space"};
    const KeyChord help{KeyChord::Ctrl, "H"};
    const KeyChord help_again{KeyChord::Super | KeyChord::Shift, "/"};
    // Entries are applied in order onto the existing map: key 4 goes from "old" to the Ctrl chord
    // and then to the Super+Shift one, while key 0 is new.
    chord_labels({{0, search}, {4, help}, {4, help_again}}, labels);
    // Checked before the lookups below, since operator[] would itself insert a missing key.
    EXPECT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], search.display());
    EXPECT_EQ(labels[4], help_again.display());
}

TEST(ListConversions, KeepOrderAndLength)
{
    media::audio::AudioNode a;
    a.id = 4;
    a.name = "Speakers";
    a.is_default = true;
    media::audio::AudioNode b;
    b.id = 9;
    b.name = "Headphones";
    const std::vector<media::audio::AudioNode> nodes{a, b};
    // The last field is the default flag as a number: 1 for the node marked is_default, 0 for the
    // other.
    EXPECT_THAT(audio_device_entries(nodes),
                ElementsAre(AudioDeviceEntry{"Speakers", 4, 1}, AudioDeviceEntry{"Headphones", 9, 0}));
    const auto pairs = name_id_pairs(nodes);
    EXPECT_THAT(pairs, ElementsAre(std::pair<std::string, std::uint32_t>{"Speakers", 4},
                                   std::pair<std::string, std::uint32_t>{"Headphones", 9}));
    EXPECT_THAT(entry_names(pairs), ElementsAre("Speakers", "Headphones"));
    // The callback decides the wording; the helper hands it each layout and variant, including an
    // empty variant.
    EXPECT_THAT(layout_labels({{"de", ""}, {"de", "nodeadkeys"}},
                              [](const std::string& layout, const std::string& variant) {
                                  return variant.empty() ? layout : layout + " (" + variant + ")";
                              }),
                ElementsAre("de", "de (nodeadkeys)"));
    EXPECT_THAT(owned_texts({"100%", "125%"}), ElementsAre("100%", "125%"));
}

} // namespace
