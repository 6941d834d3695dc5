/*
 * Runs the backlight probe and the brightness applier, which talk to the pane through channels:
 * the probe sends one message, and the applier answers each request with one reply until the
 * request channel closes. The other functions keep no state of their own. They place outputs the
 * configuration lacks, strip tree drawing from status text one code point at a time, and reshape
 * lists for dropdowns and rows with their order kept.
 */
#include "section_actions/device/display_sound_workers.hpp"

#include <cmath>

namespace settings::section_actions::device {

void probe_worker(Sender<ProbeMessage> sender, os_actions::display::Display& display)
{
    ProbeMessage message;
    // No level when none can be read: most desktops have no backlight, and
    // the pane says brightness is unavailable rather than logging it.
    if (auto brightness = display.get_brightness())
        message.brightness = *brightness;
    // A failed sensor query travels inside the message as its error, so it does not hold back the
    // brightness read above.
    message.has_ambient_light_sensor = display.has_ambient_light_sensor();
    (void)sender.send(message);
}

// Each path through the loop sends one reply and then waits for the next request, so one failure
// does not end the thread. The dispatcher is needed for every change, while a null display skips
// the level check.
void brightness_apply_worker(Receiver<BrightnessRequest> requests, Sender<BrightnessReply> replies,
                             std::shared_ptr<os_actions::Dispatcher> dispatcher,
                             std::shared_ptr<os_actions::display::Display> display)
{
    while (auto request = requests.recv()) {
        const float* percent = &request->percent;
        // Whether the request changes anything is decided here, on the level
        // the backlight has now, never on the one the pane last read.
        if (display) {
            auto level = display->get_brightness();
            if (!level) {
                (void)replies.send(BrightnessReply{std::unexpected(std::move(level.error())), false});
                continue;
            }
            // The level is a fraction and the request a percentage. The tolerance absorbs float
            // rounding: a level of 0.5 and a request for 50.05 differ by 0.05, so the reply is
            // 0.5, unchanged.
            if (std::abs(*level * 100.0f - *percent) <= 0.1f) {
                (void)replies.send(BrightnessReply{*level, false});
                continue;
            }
        }
        // Tested outside the block above, so a refusal also counts without a display. When the
        // level cannot be read, that error is answered instead of the refusal.
        if (request->refused) {
            (void)replies.send(BrightnessReply{vesk::fail(*request->refused), false});
            continue;
        }
        // On success the reply is worked out from the request and not read back: 40 percent is
        // answered as 0.4.
        auto applied = dispatcher->set_brightness(*percent);
        if (applied)
            (void)replies.send(BrightnessReply{*percent / 100.0f, true});
        else
            (void)replies.send(BrightnessReply{std::unexpected(std::move(applied.error())), false});
    }
}

settings_store::hardware::OutputConfig& default_output_config(
    std::map<std::string, settings_store::hardware::OutputConfig>& outputs, const std::string& connector,
    std::size_t n)
{
    // A stored entry is returned untouched, so n matters for new connectors alone. The reference
    // stays valid while further outputs are added, because inserting into a std::map does not move
    // its elements.
    auto found = outputs.find(connector);
    if (found != outputs.end())
        return found->second;
    settings_store::hardware::OutputConfig entry;
    // A fixed step, not the width of a real mode: the third output, n = 2, lands at x = 3840.
    entry.x = static_cast<std::int32_t>(n * 1920);
    entry.y = 0;
    entry.scale = 1.0;
    entry.enabled = true;
    entry.primary = n == 0;
    return outputs.emplace(connector, entry).first->second;
}

namespace {

// The first code point of UTF-8 text and its length in bytes; a byte that
// does not start a valid sequence counts as one character of its own.
std::pair<char32_t, std::size_t> first_code_point(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty, as its first byte is read at once; both callers test that first.
    const unsigned char lead = byte(0);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else {
        return {lead, 1};
    }
    if (text.size() < length)
        return {0xFFFD, 1};
    // Each continuation byte adds six bits. For the bytes E2 94 9C the value goes from 0x2 to 0x94
    // and then to 0x251C, a tree branch.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return {value, length};
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_tree_glyph(char32_t c)
{
    switch (c) {
    case 0x2500: case 0x2502: case 0x250C: case 0x2510: case 0x2514:
    case 0x2518: case 0x251C: case 0x252C: case 0x2534: case 0x253C:
        return true;
    default:
        return is_white_space(c);
    }
}

} // namespace

bool starts_with_tree_glyph(std::string_view text)
{
    return !text.empty() && is_tree_glyph(first_code_point(text).first);
}

std::string_view trim_tree_glyphs(std::string_view text)
{
    // Whole sequences are cut, so the view never starts in the middle of a character. U+FFFD is
    // not a tree glyph, so a sequence decoded to it ends the trimming.
    while (!text.empty()) {
        const auto [c, length] = first_code_point(text);
        if (!is_tree_glyph(c))
            break;
        text.remove_prefix(length);
    }
    return text;
}

void chord_labels(const std::vector<std::pair<std::uint8_t, settings_store::hardware::KeyChord>>& chords,
                  std::map<std::uint8_t, std::string>& labels)
{
    // With two chords for one action the later one wins, and labels of actions not listed here
    // stay as they were.
    for (const auto& [action, chord] : chords)
        labels.insert_or_assign(action, chord.display());
}

std::vector<AudioDeviceEntry> audio_device_entries(const std::vector<media::audio::AudioNode>& nodes)
{
    std::vector<AudioDeviceEntry> entries;
    entries.reserve(nodes.size());
    for (const auto& node : nodes)
        entries.push_back({node.name, node.id, static_cast<std::uint8_t>(node.is_default ? 1 : 0)});
    return entries;
}

std::vector<std::pair<std::string, std::uint32_t>> name_id_pairs(const std::vector<media::audio::AudioNode>& nodes)
{
    std::vector<std::pair<std::string, std::uint32_t>> pairs;
    pairs.reserve(nodes.size());
    for (const auto& node : nodes)
        pairs.emplace_back(node.name, node.id);
    return pairs;
}

std::vector<std::string> entry_names(const std::vector<std::pair<std::string, std::uint32_t>>& entries)
{
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> layout_labels(const std::vector<std::pair<std::string, std::string>>& layouts,
                                       std::string (*label_of)(const std::string& layout, const std::string& variant))
{
    std::vector<std::string> labels;
    labels.reserve(layouts.size());
    for (const auto& [layout, variant] : layouts)
        labels.push_back(label_of(layout, variant));
    return labels;
}

std::vector<std::string> owned_texts(const std::vector<std::string_view>& texts)
{
    // Copies the characters, so the result may outlive the texts the views point into.
    return std::vector<std::string>(texts.begin(), texts.end());
}

} // namespace settings::section_actions::device
