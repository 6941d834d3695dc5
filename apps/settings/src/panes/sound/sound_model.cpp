/*
 * Holds the sound pane's state from frame to frame and keeps it in step with the form, the audio
 * worker and the stored preferences. Each sync takes in the worker's answers and finished
 * preference writes, polls for outside changes, seeds form keys that are still missing, and after
 * that admits at most one command. A command is checked against the latest graph, written into the
 * form as if it had been entered there, and then given to the apply handlers. Requests stay in
 * their slots until an answer arrives, and a command that ends up in no slot or save is reported
 * as failed. Stream and device ids tie the graph, the form keys and the waiting requests together,
 * so replacing the graph also prunes what is kept by stream id.
 */
#include "panes/sound/sound_model.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <variant>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "base/overloaded.hpp"
#include "os_actions/audio.hpp"
#include "panes/sound/sound_form.hpp"
#include "areas/sound/sound_texts.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes::sound {

using areas::sound::card_gone;
using areas::sound::default_route;
using areas::sound::input_device_gone;
using areas::sound::mono_unavailable;
using areas::sound::not_carried_out;
using areas::sound::output_device_gone;
using areas::sound::page_closed;
using areas::sound::route_device_gone;
using areas::sound::sound_unavailable;
using areas::sound::stream_ended;

namespace {

using Op = actions::AudioOperation;

using vesk::Overloaded;

// The order of the nodes is kept, because pick_current and the label lookups take the first entry
// that fits.
std::vector<DeviceEntry> entries_of(const std::vector<media::audio::AudioNode>& nodes)
{
    std::vector<DeviceEntry> entries;
    entries.reserve(nodes.size());
    for (const auto& node : nodes)
        entries.push_back({node.name, node.id, node.is_default});
    return entries;
}

// The tool's devices get the same shape as the library's nodes, so later code need not know which
// of the two filled a list.
std::vector<DeviceEntry> entries_of(const std::vector<WpctlDevice>& devices)
{
    std::vector<DeviceEntry> entries;
    entries.reserve(devices.size());
    for (const auto& device : devices)
        entries.push_back({device.name, device.id, device.is_default});
    return entries;
}

// The system's default beats the saved name. With A (id 41) and B (id 52, default) and "A" saved,
// the result is 52; were B not the default, it would be 41. Where two devices share the saved name
// the first one wins, and an empty list or an unmatched name gives nothing.
std::optional<std::uint32_t> pick_current(const std::vector<DeviceEntry>& list,
                                          const std::optional<std::string>& saved_name)
{
    for (const auto& entry : list)
        if (entry.is_default)
            return entry.id;
    // Only where nothing is the default does the saved choice name one.
    if (saved_name)
        for (const auto& entry : list)
            if (entry.name == *saved_name)
                return entry.id;
    return std::nullopt;
}

} // namespace

namespace keys {
// The id is part of the key, so each stream and card has form entries of its own: stream 57 keeps
// its volume under audio.stream.57.volume. An id that leaves the graph and returns meets the same
// keys again, which is why seed_streams then writes them afresh.
std::string stream_sink(std::uint32_t stream_id) { return fmt::format("audio.stream.{}.sink", stream_id); }
std::string stream_volume(std::uint32_t stream_id) { return fmt::format("audio.stream.{}.volume", stream_id); }
std::string stream_muted(std::uint32_t stream_id) { return fmt::format("audio.stream.{}.muted", stream_id); }
std::string device_profile(std::uint32_t device_id) { return fmt::format("audio.device.{}.profile", device_id); }
} // namespace keys

// The id is added only where the name alone would be ambiguous: two devices called Headset with
// ids 40 and 41 become "Headset (40)" and "Headset (41)". The count includes the entry itself, so
// a name used once gives 1. A label therefore depends on the whole list and can change when
// another device comes or goes.
std::string device_label(const std::vector<DeviceEntry>& list, const DeviceEntry& entry)
{
    auto same_name = std::ranges::count_if(list, [&](const DeviceEntry& other) { return other.name == entry.name; });
    if (same_name < 2)
        return entry.name;
    return fmt::format("{} ({})", entry.name, entry.id);
}

// Whether there is an enumerator is noted in the initialiser, before the body moves the backend
// into the worker; asked afterwards, the pointer would be empty and polling would never start.
SoundModel::SoundModel(SoundBackends backends) : has_enumerator_(backends.enumerator != nullptr)
{
    saved_ = prefs::in_force().audio;
    // The finite test comes first because clamp passes a NaN through unchanged. A stored 1.7
    // becomes 1.0, while NaN or an infinity falls back to 0.5, the middle of the range.
    balance_ = std::isfinite(saved_.balance) ? std::clamp(saved_.balance, 0.0f, 1.0f) : 0.5f;
    mono_ = saved_.mono_output;
    worker_ = std::make_unique<WpctlWorker>(std::move(backends.wpctl), std::move(backends.volume),
                                            std::move(backends.enumerator), std::move(backends.graph),
                                            std::move(backends.runtime), nullptr);
}

SoundModel::~SoundModel() = default;

// Both lists are taken from one source, even if that leaves one of them empty: a graph with two
// sinks and no sources gives two outputs and no inputs, and the tool's inputs are not mixed in. It
// reads graph_ and fallback_devices_, so it has to run after either of them is replaced.
void SoundModel::rebuild_device_lists()
{
    // The graph library's view wins; the tool's list stands in when the
    // library sees no devices at all.
    if (!graph_.sinks.empty() || !graph_.sources.empty()) {
        outputs_ = entries_of(graph_.sinks);
        inputs_ = entries_of(graph_.sources);
    } else {
        outputs_ = entries_of(fallback_devices_.sinks);
        inputs_ = entries_of(fallback_devices_.sources);
    }
}

// Fills only an empty choice, so a later reading does not undo the device already in force. A
// default that moves elsewhere is followed in replace_graph instead.
void SoundModel::choose_current_devices()
{
    if (!current_output_)
        current_output_ = pick_current(outputs_, saved_.output_device);
    if (!current_input_)
        current_input_ = pick_current(inputs_, saved_.input_device);
}

// The order of the steps matters: answers come in before the poll and before any command, so a
// command is judged on the newest state, and seeding comes before the handlers, so they find the
// form filled. The return value is the set of keys written during this call.
std::set<std::string> SoundModel::sync(collab_doc::Document& document, const FrameCells& cells,
                                       std::chrono::steady_clock::time_point now)
{
    FormWrites form(document);
    if (!last_poll_)
        last_poll_ = now;  // opening the pane counts as the first poll
    last_sync_ = now;
    // The running test and meter are polled first, as they stood before
    // this synchronisation's answers.
    poll_diagnostics();
    // This may replace the graph, end the first reading or free a held command, all of which the
    // steps below depend on.
    receive_answers(form, cells);
    prefs_worker_.finish(form, cells);
    if (auto read = std::exchange(read_, std::nullopt)) {
        // adopt_stored overwrites both values, so the ones now shown are put aside in case a save
        // of their key is still out. While the seed is pending nothing is written to the form
        // here, because seed puts both keys itself further down.
        const float balance = balance_;
        const bool mono = mono_;
        adopt_stored(*read);
        // A change on its way keeps what it asked for until its answer.
        if (saving(keys::balance))
            balance_ = balance;
        else if (!seed_pending_)
            form.put_number(keys::balance, balance_);
        if (saving(keys::mono))
            mono_ = mono;
        else if (!seed_pending_)
            form.put_flag(keys::mono, mono_);
        rebuild_ = true;
    }
    poll_topology(now);
    // replace_graph has no form at hand, so it leaves this flag when the default device moved, and
    // the new labels are written here. A device that is no longer listed has no label and leaves
    // the form's text as it was.
    if (std::exchange(relabel_devices_, false)) {
        if (auto label = current_output_label())
            form.put_text(keys::output_device, *label);
        if (auto label = current_input_label())
            form.put_text(keys::input_device, *label);
    }
    // The form is seeded from the first reading.
    if (seed_pending_ && !reading_) {
        seed(form);
        seed_pending_ = false;
    }
    // Runs on every sync, not just the first, so that streams which appeared with a later graph
    // get their keys too.
    seed_streams(form);

    // A command waits for the first reading, and one naming what the pane
    // has not seen yet for the graph read after it came: each is judged
    // against the state that reading gives.
    std::optional<Op> operation;
    // A held command is let go as soon as no graph reading is out, whether or not the reading
    // brought what it names. For a stream with id 70 that is still missing, refuse_at_once then
    // answers that the stream has ended, so a command is not held for ever.
    if (held_command_ && !graph_read_out_) {
        operation = std::exchange(held_command_, std::nullopt);
    } else if (!reading_ && !held_command_) {
        // No further command is taken while the first reading is out or another command is held,
        // so commands are carried out one after the other.
        if (auto command = cells.take_command(tag))
            if (const auto* taken = command->get_if<Op>()) {
                // After a timeout nothing is held, since refuse_at_once turns away whatever needs
                // the audio system anyway.
                if (has_enumerator_ && !timed_out_ && names_unseen(*taken)) {
                    held_command_ = *taken;
                    // The reading already out may have been made before the command came and so
                    // may miss what it names. The flag makes receive_graph ask for another one,
                    // which keeps the command held for that round as well.
                    if (graph_read_out_)
                        graph_read_again_ = true;
                    else
                        read_graph();
                } else {
                    operation = *taken;
                }
            }
    }
    const bool commanded = operation.has_value();
    if (operation)
        take_command(form, cells, *operation);
    // With a status attached, the handlers rest on frames that bring neither a command nor a
    // pending request under the audio operation's prefix.
    if (commanded || !cells.status_attached() || cells.pending_with_prefix(actions::audio_operation_id))
        run_handlers(form, cells);
    // Every command taken ends: one that no handler made into a change, a
    // save or a start would otherwise wait for ever and hold up every other
    // device-local request.
    if (operation && !carrying(*operation) &&
        cells.report_outcome(actions::operation_key(actions::audio_operation_id, *operation),
                             Outcome::failure(std::string(not_carried_out))))
        vesk::log::warn({.message = "audio request matched no change", .op = "audio_command"});
    // taken_ stands for the command of this one call. If it stayed set, gate and report could tie
    // a change made on a later frame to a command that has already ended.
    taken_.reset();
    return form.take_written();
}

// All handlers get a turn whatever the command was, because take_command leaves behind only form
// values and taken_, not a choice of handler.
void SoundModel::run_handlers(FormWrites& form, const FrameCells& cells)
{
    apply_output_volume(form, cells);
    apply_input_level(form, cells);
    apply_mute(form, cells);
    apply_balance(form, cells);
    apply_mono(form, cells);
    apply_diagnostics(form, cells);
    apply_device(form, cells, DeviceDirection::Output);
    apply_device(form, cells, DeviceDirection::Input);
    apply_streams(form, cells);
    apply_profiles(form, cells);
}

// Levels that could not be read are left out of the form, so an unknown volume does not appear as
// a real one. Unlike the streams, these keys are written in one go, when the first usable reading
// has come in or a repeated one succeeds after a timeout.
void SoundModel::seed(FormWrites& form)
{
    if (output_known_) {
        form.put_number(keys::volume, output_volume_);
        form.put_flag(keys::muted, muted_);
    }
    form.put_number(keys::balance, balance_);
    form.put_flag(keys::mono, mono_);
    // These four start as off, and a command asks for its action by setting one of them to true.
    for (auto key : {keys::advanced, keys::test_left, keys::test_right, keys::mic_test})
        form.put_flag(key, false);
    if (input_known_)
        form.put_number(keys::input_volume, input_level_);
    if (auto label = current_output_label())
        form.put_text(keys::output_device, *label);
    if (auto label = current_input_label())
        form.put_text(keys::input_device, *label);
    // A card with no active profile, or one whose active index matches none of its profiles, gets
    // no key. The name also goes into device_profiles_, which keeps the seeded value beside the
    // form's.
    for (const auto& card : graph_.devices) {
        if (!card.active_profile)
            continue;
        for (const auto& profile : card.profiles)
            if (profile.index == *card.active_profile) {
                form.put_text(keys::device_profile(card.id), profile.name);
                device_profiles_[card.id] = profile.name;
                break;
            }
    }
}

// Each stream id is written once, so a value changed in the form later is not overwritten by the
// next sync. replace_graph forgets ids that are gone, and so an id that comes back is seeded
// again. A stream that reports no volume is shown at 1.0.
void SoundModel::seed_streams(FormWrites& form)
{
    for (const auto* streams : {&graph_.playback_streams, &graph_.recording_streams})
        for (const auto& stream : *streams) {
            if (seeded_streams_.contains(stream.id))
                continue;
            std::string route = route_text(stream);
            float volume = stream.volume.value_or(1.0f);
            form.put_text(keys::stream_sink(stream.id), route);
            form.put_number(keys::stream_volume(stream.id), volume);
            form.put_flag(keys::stream_muted(stream.id), stream.muted);
            // The three maps record what the form was given for this stream. The route is moved
            // away here, so it has to be put into the form before this line.
            stream_routes_[stream.id] = std::move(route);
            stream_volumes_[stream.id] = volume;
            stream_mutes_[stream.id] = stream.muted;
            seeded_streams_.insert(stream.id);
        }
}

// Empties the worker's queue in one call, in the order the answers arrive. Each answer carries its
// request back, and the type of that request selects the receiver; the scope is passed on for
// changes and starts, while plain readings do without one.
void SoundModel::receive_answers(FormWrites& form, const FrameCells& cells)
{
    if (!worker_)
        return;
    while (auto answer = worker_->try_receive()) {
        std::visit(Overloaded{
                       [&](const RouteStreamTo& request) {
                           receive_route_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](const SetStreamVolume& request) {
                           receive_stream_volume_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](const SetStreamMute& request) {
                           receive_stream_mute_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](const SetCardProfile& request) {
                           receive_profile_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](ChannelTestStarted& started) {
                           receive_channel_test(cells, started, answer->result, *answer->scope);
                       },
                       [&](MeterStarted& started) { receive_meter(cells, started, answer->result, *answer->scope); },
                       [&](const InitialReading& reading) { receive_initial(form, reading); },
                       [&](const GraphReading& reading) { receive_graph(reading); },
                       [&](const SetOutputLevel& request) {
                           receive_volume_answer(form, cells, answer->result, request.words.said, *answer->scope);
                       },
                       [&](const SetOutputMute& request) {
                           receive_mute_answer(form, cells, answer->result, request.words.said, *answer->scope);
                       },
                       [&](const SetInputLevel& request) {
                           receive_input_level_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](const SetDefaultDevice& request) {
                           receive_device_answer(form, cells, request, answer->result, *answer->scope);
                       },
                       [&](const LevelReading& levels) { receive_levels(form, levels); },
                   },
                   answer->request);
    }
}

// Takes the full reading, both the first one and any repeat after a timeout. Parts that are
// missing from the reading leave the earlier values standing. The lists are rebuilt only after
// graph_ and fallback_devices_ are set, and the current devices are chosen from the rebuilt lists.
void SoundModel::receive_initial(FormWrites& form, const InitialReading& reading)
{
    if (!reading_) {
        // Asked again after the first ran out of time.
        graph_read_out_ = false;
        // A repeat that succeeded seeds the form anew with the values now known; one that timed
        // out again has nothing new to show and leaves the form alone.
        seed_pending_ = !reading.timed_out;
    }
    reading_ = false;
    rebuild_ = true;
    timed_out_ = reading.timed_out;
    // As long as this is set, poll_topology asks for the full reading instead of the graph alone.
    read_all_again_ = reading.timed_out;
    if (reading.output) {
        output_volume_ = std::isfinite(reading.output->volume) ? std::clamp(reading.output->volume, 0.0f, 1.0f) : 0.0f;
        muted_ = reading.output->muted;
        output_known_ = true;
    }
    if (reading.graph)
        graph_ = *reading.graph;
    if (reading.capabilities)
        capabilities_ = *reading.capabilities;
    // With an input change still out, the level asked for stays on show and the reading's older
    // one is dropped.
    if (!input_level_request_ && reading.input_level) {
        input_level_ = *reading.input_level;
        input_known_ = true;
        form.put_number(keys::input_volume, input_level_);
    }
    fallback_devices_ = reading.devices;
    rebuild_device_lists();
    choose_current_devices();
}

// At most one graph reading is out at a time. The flag falls again in receive_graph, or in
// receive_initial when a full reading was asked for in its place.
void SoundModel::read_graph()
{
    if (!worker_ || graph_read_out_)
        return;
    worker_->send(ReadGraph{});
    graph_read_out_ = true;
}

void SoundModel::receive_graph(const GraphReading& reading)
{
    graph_read_out_ = false;
    if (reading.timed_out)
        note_timed_out();
    else
        note_answered();
    // A graph with the same signature is dropped on purpose: replacing it would stop the speaker
    // test and the meter and rebuild the page at every poll, although nothing had come or gone.
    if (reading.graph && reading.graph->topology_signature() != graph_.topology_signature())
        replace_graph(*reading.graph);
    // A command came while an older reading was out: it waits for one of
    // its own.
    if (held_command_ && std::exchange(graph_read_again_, false))
        read_graph();
}

// Does nothing until the first reading is in and a full period has passed since the last poll.
// Without an enumerator there is no polling at all.
void SoundModel::poll_topology(std::chrono::steady_clock::time_point now)
{
    if (reading_ || !has_enumerator_ || !last_poll_ || now - *last_poll_ < topology_poll_period)
        return;
    // The time is noted before anything is sent, so a poll that finds a reading still out also
    // waits a whole period before the next try.
    last_poll_ = now;
    // After a timeout the full reading is asked for again, and it brings the levels with it, so no
    // separate level reading is sent. It shares graph_read_out_ with the graph reading, which
    // keeps the two from being out together.
    if (read_all_again_) {
        if (!graph_read_out_ && worker_) {
            worker_->send(std::monostate{});
            graph_read_out_ = true;
        }
        return;
    }
    read_graph();
    // Another program may have moved the levels of the device in force,
    // which the graph's shape does not show: they are read again too, one
    // reading at a time.
    if (level_reads_out_ == 0)
        read_levels_again();
}

// The request carries the generation and the devices of this moment, so its answer can be matched
// later. The count rises even when a reading is already out, because replace_graph asks without
// waiting for the old one.
void SoundModel::read_levels_again()
{
    if (!worker_)
        return;
    worker_->send(ReadLevels{level_generation_, current_output_, current_input_});
    ++level_reads_out_;
}

void SoundModel::receive_levels(FormWrites& form, const LevelReading& levels)
{
    // The count goes down for late and timed-out answers too; otherwise poll_topology would take a
    // reading to be out for ever and stop asking for levels.
    if (level_reads_out_ > 0)
        --level_reads_out_;
    if (levels.timed_out) {
        note_timed_out();
        return;
    }
    note_answered();
    // A change made here since the reading was asked for is newer, and a
    // reading asked for before the device in force changed is another's.
    if (levels.generation != level_generation_)
        return;
    const bool was_known = output_known_ && input_known_;
    // While a change of the output is with the audio system, the control
    // shows what was asked for; the answer brings the level in force.
    const bool output_changing = volume_.busy() || mute_.busy();
    if (!output_changing)
        output_known_ = levels.output.has_value();
    if (levels.output && !output_changing) {
        output_volume_ = std::isfinite(levels.output->volume) ? std::clamp(levels.output->volume, 0.0f, 1.0f) : 0.0f;
        muted_ = levels.output->muted;
        form.put_number(keys::volume, output_volume_);
        form.put_flag(keys::muted, muted_);
    }
    // The input follows the same rule as the output above: an outstanding request keeps both its
    // level and its known state.
    if (!input_level_request_) {
        input_known_ = levels.input.has_value();
        if (levels.input) {
            input_level_ = *levels.input;
            form.put_number(keys::input_volume, input_level_);
        }
    }
    // New values reach the page through the form, so a rebuild is needed only when the two levels
    // together change between known and not fully known.
    if (was_known != (output_known_ && input_known_))
        rebuild_ = true;
}

// The first case that fits decides: nothing is said while the first reading is out, and a timeout
// outranks a missing output. An input that could not be read gives no line here.
std::optional<std::string> SoundModel::unavailable_line() const
{
    if (reading_)
        return std::nullopt;
    if (timed_out_)
        return media::audio::timed_out().text;
    if (output_known_)
        return std::nullopt;
    return std::string(sound_unavailable);
}

// Tells the caller whether the result was a timeout, and in that case marks the audio system as
// stuck. Other failures return false and leave the mark as it is.
bool SoundModel::note_timed_out(const vesk::Status& result)
{
    if (!timed_out(result))
        return false;
    note_timed_out();
    return true;
}

// The exchange gives the old value, so a row of timeouts rebuilds the page once and not at each of
// them. note_answered does the same the other way round.
void SoundModel::note_timed_out()
{
    if (!std::exchange(timed_out_, true))
        rebuild_ = true;
}

void SoundModel::note_answered()
{
    if (std::exchange(timed_out_, false))
        rebuild_ = true;
}

// Swaps in a graph of another shape and brings everything derived from the old one into line. The
// saved per-stream values are pruned first, against the ids of playback and recording streams
// together, because one set of maps serves both.
void SoundModel::replace_graph(media::audio::AudioGraph fresh)
{
    std::set<std::uint32_t> live;
    for (const auto* streams : {&fresh.playback_streams, &fresh.recording_streams})
        for (const auto& stream : *streams)
            live.insert(stream.id);
    std::erase_if(seeded_streams_, [&](std::uint32_t id) { return !live.contains(id); });
    std::erase_if(stream_routes_, [&](const auto& entry) { return !live.contains(entry.first); });
    std::erase_if(stream_volumes_, [&](const auto& entry) { return !live.contains(entry.first); });
    std::erase_if(stream_mutes_, [&](const auto& entry) { return !live.contains(entry.first); });
    // Any change of the graph's shape lets go of a running speaker test and meter, even one that
    // concerns another device.
    speaker_test_.reset();
    meter_.reset();
    // The default nodes are kept as ids and not as pointers, because the pointers refer to the old
    // graph, which is overwritten a few lines below.
    auto id_of = [](const media::audio::AudioNode* node) { return node ? std::optional(node->id) : std::nullopt; };
    const auto old_sink = id_of(graph_.default_sink());
    const auto old_source = id_of(graph_.default_source());
    graph_ = std::move(fresh);
    rebuild_device_lists();
    rebuild_ = true;
    // Another program chose another default device since the last reading:
    // it is the one in force, and its levels are others.
    bool moved = false;
    // With the default sink going from 41 to 52 and 41 in force, 52 takes over. If 52 is already
    // in force nothing moves, and a default that stayed the same since the last graph does not
    // override a different device in force. A graph without a default leaves the current device
    // alone.
    for (auto [now, before, current] : {std::tuple{id_of(graph_.default_sink()), old_sink, &current_output_},
                                        std::tuple{id_of(graph_.default_source()), old_source, &current_input_}})
        if (now && now != before && *current != now) {
            *current = now;
            moved = true;
        }
    if (moved) {
        relabel_devices_ = true;
        // The generation is raised before the new request is sent, so that readings out for the
        // old device no longer match while the new one does.
        ++level_generation_;
        read_levels_again();
    }
}

// Asks only whether the ids in the command are known, not whether the command is allowed: a stream
// on the wrong side or an unavailable profile passes here and is refused later. Routing without a
// device needs just the stream, and operations that name nothing are taken as known.
bool SoundModel::names_unseen(const Op& operation) const
{
    const bool known = std::visit(
        Overloaded{
            [&](const Op::SetDeviceProfile& op) {
                return std::ranges::any_of(graph_.devices, [&](const auto& card) { return card.id == op.device_id; });
            },
            [&](const Op::RouteStream& op) {
                return stream_by_id(op.stream_id) != nullptr &&
                       (!op.device_id || node_by_id(op.playback, *op.device_id) != nullptr);
            },
            [&](const Op::RoutePlayback& op) {
                return stream_by_id(op.stream_id) != nullptr && node_by_id(true, op.device_id) != nullptr;
            },
            [&](const Op::RouteRecording& op) {
                return stream_by_id(op.stream_id) != nullptr && node_by_id(false, op.device_id) != nullptr;
            },
            [&](const Op::SetStreamVolume& op) { return stream_by_id(op.stream_id) != nullptr; },
            [&](const Op::SetStreamMuted& op) { return stream_by_id(op.stream_id) != nullptr; },
            [&](const Op::SelectOutput& op) { return find_by_id(DeviceDirection::Output, op.device_id) != nullptr; },
            [&](const Op::SelectInput& op) { return find_by_id(DeviceDirection::Input, op.device_id) != nullptr; },
            [](const auto&) { return true; },
        },
        operation.value);
    return !known;
}

// Turns a command into the form value the matching control would hold and remembers it in taken_
// for the handlers. A refused command is reported at once and touches neither its own form key nor
// taken_.
void SoundModel::take_command(FormWrites& form, const FrameCells& cells, const Op& operation)
{
    // Streams that appeared with the fresh reading get their keys first.
    seed_streams(form);
    if (auto refusal = refuse_at_once(operation)) {
        report(cells, operation, Outcome::failure(std::move(refusal->text)));
        return;
    }
    taken_ = operation;
    // The form stores a route as text, so the id has to become the same label route_text would
    // give. No device means the default route.
    auto route_label = [&](bool playback, std::optional<std::uint32_t> device) -> std::string {
        if (!device)
            return std::string(default_route);
        return node_label(playback, *device).value_or(std::string(default_route));
    };
    std::visit(Overloaded{
                   [&](const Op::SetOutputVolume& op) { form.put_number(keys::volume, op.value); },
                   [&](const Op::SetOutputMuted& op) { form.put_flag(keys::muted, op.muted); },
                   [&](const Op::SetInputVolume& op) { form.put_number(keys::input_volume, op.value); },
                   [&](const Op::SetBalance& op) { form.put_number(keys::balance, op.value); },
                   [&](const Op::SetMono& op) { form.put_flag(keys::mono, op.enabled); },
                   [&](const Op::SetDeviceProfile& op) {
                       // Profiles are kept in the form by name while the command gives an index,
                       // so the name is looked up here. refuse_at_once has already found the card
                       // and an available profile with that index.
                       for (const auto& card : graph_.devices)
                           if (card.id == op.device_id)
                               for (const auto& profile : card.profiles)
                                   if (profile.index == op.profile_index)
                                       form.put_text(keys::device_profile(card.id), profile.name);
                   },
                   [&](const Op::RouteStream& op) {
                       form.put_text(keys::stream_sink(op.stream_id), route_label(op.playback, op.device_id));
                   },
                   [&](const Op::RoutePlayback& op) {
                       form.put_text(keys::stream_sink(op.stream_id), route_label(true, op.device_id));
                   },
                   [&](const Op::RouteRecording& op) {
                       form.put_text(keys::stream_sink(op.stream_id), route_label(false, op.device_id));
                   },
                   [&](const Op::SetStreamVolume& op) { form.put_number(keys::stream_volume(op.stream_id), op.value); },
                   [&](const Op::SetStreamMuted& op) { form.put_flag(keys::stream_muted(op.stream_id), op.muted); },
                   // A toggle is a request to flip, whichever way it stands.
                   [&](const Op::ToggleDiagnostics&) { form.put_flag(keys::advanced, true); },
                   [&](const Op::TestChannel& op) { form.put_flag(op.left ? keys::test_left : keys::test_right, true); },
                   [&](const Op::ToggleMicrophoneMeter&) { form.put_flag(keys::mic_test, true); },
                   [&](const Op::SelectOutput& op) {
                       // The text has to come from device_label over the current list, since that
                       // is what find_by_label compares with when it turns a label back into a
                       // device.
                       if (const auto* entry = find_by_id(DeviceDirection::Output, op.device_id))
                           form.put_text(keys::output_device, device_label(outputs_, *entry));
                   },
                   [&](const Op::SelectInput& op) {
                       if (const auto* entry = find_by_id(DeviceDirection::Input, op.device_id))
                           form.put_text(keys::input_device, device_label(inputs_, *entry));
                   },
               },
               operation.value);
}

// Returns the reason a command cannot be carried out, or nothing if it may go on. It works only
// from what the model already holds and sends nothing to the worker.
std::optional<Refusal> SoundModel::refuse_at_once(const Op& operation)
{
    const auto refused = [](std::string_view text) { return std::optional<Refusal>(Refusal{std::string(text)}); };
    const auto stream_gone = [&](std::uint32_t id) -> std::optional<Refusal> {
        if (stream_by_id(id) == nullptr)
            return refused(stream_ended);
        return std::nullopt;
    };
    const auto route_request = [&](std::uint32_t stream_id, bool playback,
                                   std::optional<std::uint32_t> device) -> std::optional<Refusal> {
        const auto* stream = stream_by_id(stream_id);
        // A playback stream named in a recording route, or the reverse, is treated like one that
        // has ended: the id exists, but not on the side the command means.
        if (stream == nullptr || stream->playback != playback)
            return refused(stream_ended);
        if (device && !node_label(playback, *device))
            return refused(route_device_gone);
        return std::nullopt;
    };
    const auto select = [&](DeviceDirection direction, std::uint32_t id) -> std::optional<Refusal> {
        if (find_by_id(direction, id) == nullptr)
            return refused(direction == DeviceDirection::Output ? output_device_gone : input_device_gone);
        return std::nullopt;
    };
    // A stuck audio system is not asked again; what only this pane keeps
    // (balance, mono, showing the speaker test) is still carried out.
    const bool asks_audio_system = !std::holds_alternative<Op::SetBalance>(operation.value) &&
                                   !std::holds_alternative<Op::SetMono>(operation.value) &&
                                   !std::holds_alternative<Op::ToggleDiagnostics>(operation.value);
    if (timed_out_ && asks_audio_system)
        return refused(media::audio::timed_out().text);
    // A refusal is a full sentence and gets its stop here; unavailable_line shows the same text
    // without one.
    const std::string unavailable = std::string(sound_unavailable) + ".";
    return std::visit(
        Overloaded{
            [&](const Op::SetOutputVolume&) -> std::optional<Refusal> {
                return output_known_ ? std::nullopt : refused(unavailable);
            },
            [&](const Op::SetInputVolume&) -> std::optional<Refusal> {
                // An input change already out is reason enough to accept another, even if the
                // level itself has not been read.
                return input_known_ || input_level_request_ ? std::nullopt : refused(unavailable);
            },
            [&](const Op::SetOutputMuted&) -> std::optional<Refusal> {
                return output_known_ ? std::nullopt : refused(unavailable);
            },
            // Balance and mono are written as asked: whether that changes
            // anything is decided on the document as it is stored.
            [&](const Op::SetMono& op) -> std::optional<Refusal> {
                // Only switching mono on needs the capability. Switching it off is accepted
                // without it, so a stored mono setting can still be cleared.
                if (op.enabled && !capabilities_.mono) {
                    set_failure(std::string(mono_unavailable));
                    return refused(mono_unavailable);
                }
                return std::nullopt;
            },
            [&](const Op::SetDeviceProfile& op) -> std::optional<Refusal> {
                // The card is looked up before the profile so that each case has its own reason:
                // an unknown card is gone, while an unknown or unavailable profile is refused with
                // the card's name.
                auto card = std::ranges::find_if(graph_.devices, [&](const auto& c) { return c.id == op.device_id; });
                if (card == graph_.devices.end())
                    return refused(card_gone);
                auto profile = std::ranges::find_if(card->profiles, [&](const auto& p) {
                    return p.index == op.profile_index && p.available;
                });
                if (profile == card->profiles.end())
                    return refused(fmt::format("That profile is not available on {}.", card->name));
                return std::nullopt;
            },
            [&](const Op::RouteStream& op) { return route_request(op.stream_id, op.playback, op.device_id); },
            [&](const Op::RoutePlayback& op) { return route_request(op.stream_id, true, op.device_id); },
            [&](const Op::RouteRecording& op) { return route_request(op.stream_id, false, op.device_id); },
            [&](const Op::SetStreamVolume& op) { return stream_gone(op.stream_id); },
            [&](const Op::SetStreamMuted& op) { return stream_gone(op.stream_id); },
            [&](const Op::SelectOutput& op) { return select(DeviceDirection::Output, op.device_id); },
            [&](const Op::SelectInput& op) { return select(DeviceDirection::Input, op.device_id); },
            [](const auto&) -> std::optional<Refusal> { return std::nullopt; },
        },
        operation.value);
}

// True if the command of this sync is behind the change at hand. With same_request the caller
// states that itself, for cases where the two operations differ in value; without a command it is
// false either way.
bool SoundModel::asked_now(const Op& operation, bool same_request) const
{
    return taken_ && (same_request || taken_->value == operation.value);
}

// Looks through each place where a request can wait for its end. sync relies on this to find
// commands nothing took up, so a new kind of request slot has to be added here, or its commands
// would be reported as failed while still under way.
bool SoundModel::carrying(const Op& operation) const
{
    // A change may be with the audio system or waiting behind the one that is, and each can answer
    // for several operations, so both lists are searched.
    const auto in_line = [&](const auto& line) {
        for (const auto* change : {&line.out, &line.next})
            if (*change && std::ranges::find((*change)->operations, operation) != (*change)->operations.end())
                return true;
        return false;
    };
    const auto in_items = [&](const auto& requests) {
        return std::ranges::any_of(requests, [&](const auto& entry) {
            return entry.second.operation == operation || entry.second.also == operation;
        });
    };
    const auto holds = [&](const auto& slot) { return slot && slot->operation == operation; };
    // Balance and mono have no request slot. Their save is tracked by key alone, so any save of
    // that key counts as carrying the command.
    if (std::holds_alternative<Op::SetBalance>(operation.value))
        return saving(keys::balance);
    if (std::holds_alternative<Op::SetMono>(operation.value))
        return saving(keys::mono);
    return in_line(volume_) || in_line(mute_) || holds(input_level_request_) || holds(output_device_request_) ||
           holds(input_device_request_) || in_items(route_requests_) || in_items(stream_volume_requests_) ||
           in_items(stream_mute_requests_) || in_items(profile_requests_) || speaker_test_request_ == operation ||
           meter_request_ == operation || own_change_request_ == operation;
}

// Outcomes are filed under a key made from the operation itself. When a command led to a change
// with a different operation, its own key has to be answered as well, or it would stay pending.
void SoundModel::report(const FrameCells& cells, const Op& operation, const Outcome& outcome, bool same_request) const
{
    (void)cells.report_outcome(actions::operation_key(actions::audio_operation_id, operation), outcome);
    if (same_request && taken_)
        (void)cells.report_outcome(actions::operation_key(actions::audio_operation_id, *taken_), outcome);
}

// Used for requests that outlive the sync in which they were made. taken_ is empty by the time
// they are answered, so the second operation is stored with the request and handed in as also.
void SoundModel::report_both(const FrameCells& cells, const Op& operation, const std::optional<Op>& also,
                             const Outcome& outcome) const
{
    (void)cells.report_outcome(actions::operation_key(actions::audio_operation_id, operation), outcome);
    if (also)
        (void)cells.report_outcome(actions::operation_key(actions::audio_operation_id, *also), outcome);
}

// Either key is enough: the change's own operation, or the command of this sync when the caller
// says both are the same request.
bool SoundModel::gate(const FrameCells& cells, const Op& operation, bool same_request) const
{
    if (cells.gate_allows(actions::operation_key(actions::audio_operation_id, operation)))
        return true;
    return same_request && taken_ && cells.gate_allows(actions::operation_key(actions::audio_operation_id, *taken_));
}

void SoundModel::say(widgets::Message message)
{
    message_ = std::move(message);
    rebuild_ = true;
}

// Undoes device_label by building the label of each entry in turn, so "Headset (41)" finds id 41
// while a bare "Headset" finds nothing as long as two devices share the name. The pointer leads
// into outputs_ or inputs_ and must not be kept across rebuild_device_lists.
const DeviceEntry* SoundModel::find_by_label(DeviceDirection direction, std::string_view label) const
{
    const auto& list = direction == DeviceDirection::Output ? outputs_ : inputs_;
    for (const auto& entry : list)
        if (device_label(list, entry) == label)
            return &entry;
    return nullptr;
}

const DeviceEntry* SoundModel::find_by_id(DeviceDirection direction, std::uint32_t id) const
{
    const auto& list = direction == DeviceDirection::Output ? outputs_ : inputs_;
    auto found = std::ranges::find_if(list, [id](const DeviceEntry& entry) { return entry.id == id; });
    return found == list.end() ? nullptr : &*found;
}

const media::audio::AudioNode* SoundModel::node_by_id(bool playback, std::uint32_t id) const
{
    return playback ? graph_.sink_by_id(id) : graph_.source_by_id(id);
}

// Searches playback streams first, then recording streams. The pointer leads into graph_ and is
// good only until the graph is replaced.
const media::audio::AudioStream* SoundModel::stream_by_id(std::uint32_t id) const
{
    for (const auto* streams : {&graph_.playback_streams, &graph_.recording_streams})
        for (const auto& stream : *streams)
            if (stream.id == id)
                return &stream;
    return nullptr;
}

// The device has to be both in the list and in the graph. When the lists come from the tool
// because the graph has no devices, this gives nothing, and so no stream can be routed to such an
// entry by id.
std::optional<std::string> SoundModel::node_label(bool playback, std::uint32_t id) const
{
    const auto* entry = find_by_id(playback ? DeviceDirection::Output : DeviceDirection::Input, id);
    if (entry == nullptr || node_by_id(playback, id) == nullptr)
        return std::nullopt;
    return device_label(devices_of(playback), *entry);
}

// A stream aimed at the default device reads as the default route, not by the device's name. With
// 41 as the default, a target of 41 or one that has vanished gives the default route, and a target
// of 52 gives the label of 52.
std::string SoundModel::route_text(const media::audio::AudioStream& stream) const
{
    if (!stream.target)
        return std::string(default_route);
    const auto* node = node_by_id(stream.playback, *stream.target);
    if (node == nullptr || node->is_default)
        return std::string(default_route);
    return node_label(stream.playback, node->id).value_or(std::string(default_route));
}

// The current id can outlast its device, so a missing entry gives nothing, and the callers then
// leave the form's text alone.
std::optional<std::string> SoundModel::current_output_label() const
{
    if (!current_output_)
        return std::nullopt;
    const auto* entry = find_by_id(DeviceDirection::Output, *current_output_);
    if (entry == nullptr)
        return std::nullopt;
    return device_label(outputs_, *entry);
}

std::optional<std::string> SoundModel::current_input_label() const
{
    if (!current_input_)
        return std::nullopt;
    const auto* entry = find_by_id(DeviceDirection::Input, *current_input_);
    if (entry == nullptr)
        return std::nullopt;
    return device_label(inputs_, *entry);
}

std::optional<std::chrono::steady_clock::time_point> SoundModel::next_wake() const
{
    if (!last_sync_ || !last_poll_)
        return std::nullopt;
    // The tone and the meter move on their own: come round often enough to
    // show it.
    if (speaker_test_ || meter_)
        return *last_sync_ + std::chrono::milliseconds(100);
    // Otherwise the page wakes nobody: the worker's answers wake the loop,
    // and the machine is looked at again when the window wakes for anything
    // else (at most once a period), so an idle page costs nothing.
    return std::nullopt;
}

void SoundModel::set_wake(std::function<void()> wake)
{
    // The first worker gets a copy and the second the original. The other way round, the
    // preferences worker would be handed an emptied function.
    prefs_worker_.set_wake(wake);
    if (worker_)
        worker_->set_wake(std::move(wake));
}

// Both workers share one limit. If the audio worker needs 200 of 500 milliseconds, the preferences
// worker gets the remaining 300, and a limit already used up counts as zero instead of going
// negative. If the first runs out of time the second is not asked.
bool SoundModel::wait_for_worker(std::chrono::milliseconds limit) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    if (worker_ && !worker_->wait_idle(limit))
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return prefs_worker_.wait_idle(std::max(left, std::chrono::milliseconds(0)));
}

// Works in two steps: the posted job writes the file, and the function it returns changes the
// model and calls taken when sync finishes the job. The job itself touches no member of the model.
// The key is copied into a string because the view may not last until then.
void SoundModel::save_audio(std::string_view key, prefs::MemberChanges<prefs::AudioPrefs> changes,
                            std::function<void(const JobScope&, FormWrites&, const FrameCells&, const WrittenAudio&)> taken)
{
    // The same key may be listed twice when two saves overlap. Each finish removes one entry, so
    // saving stays true until the last of them is done.
    saving_keys_.emplace_back(key);
    rebuild_ = true;
    prefs_worker_.post([model = this, key = std::string(key), changes = std::move(changes),
                        taken = std::move(taken)](const JobScope& scope) -> decltype(prefs_worker_)::Finish {
        auto path = prefs::settings_path();
        // Without a settings path the job still ends normally with a failed result, so the key is
        // released and taken hears of the failure.
        WrittenAudio written = path ? prefs::write_members(*path, changes)
                                    : WrittenAudio(vesk::fail("no configuration folder is known"));
        return [scope, model, key, written, taken](FormWrites& form, const FrameCells& cells) {
            // The entry goes before taken is called, so a check of saving inside it sees only
            // other saves of this key.
            if (auto at = std::ranges::find(model->saving_keys_, key); at != model->saving_keys_.end())
                model->saving_keys_.erase(at);
            model->rebuild_ = true;
            taken(scope, form, cells, written);
        };
    });
}

// Applies the same limits as the constructor but leaves the form alone; sync decides afterwards
// whether the adopted values are shown or a pending change keeps its own. saved_ also supplies the
// device names used when no default is known.
void SoundModel::adopt_stored(const prefs::AudioPrefs& stored)
{
    saved_ = stored;
    balance_ = std::isfinite(stored.balance) ? std::clamp(stored.balance, 0.0f, 1.0f) : 0.5f;
    mono_ = stored.mono_output;
}

bool SoundModel::saving(std::string_view key) const
{
    return std::ranges::find(saving_keys_, key) != saving_keys_.end();
}

// Gives the requests still waiting an outcome, so none stays pending once the page has closed. It
// only reports: the slots keep their contents, and nothing already sent to the worker is called
// back.
void SoundModel::abandon(const FrameCells& cells)
{
    for (const auto* request : {&output_device_request_, &input_device_request_})
        if (*request)
            report(cells, (*request)->operation, Outcome::failure(std::string(page_closed)));
    if (input_level_request_)
        report(cells, input_level_request_->operation, Outcome::failure(std::string(page_closed)));
    // Several operations may have been gathered into one change, and each has its own outcome key,
    // so they are answered one by one, for the change under way and for the one behind it.
    for (const auto& change : {volume_.out, volume_.next})
        if (change)
            for (const auto& operation : change->operations)
                report(cells, operation, Outcome::failure(std::string(page_closed)));
    for (const auto& change : {mute_.out, mute_.next})
        if (change)
            for (const auto& operation : change->operations)
                report(cells, operation, Outcome::failure(std::string(page_closed)));
    if (held_command_)
        report(cells, *held_command_, Outcome::failure(std::string(page_closed)));
    // These requests may answer for a second operation too, which report_both includes.
    const auto closed = [&](const auto& requests) {
        for (const auto& [id, request] : requests)
            report_both(cells, request.operation, request.also, Outcome::failure(std::string(page_closed)));
    };
    closed(route_requests_);
    closed(stream_volume_requests_);
    closed(stream_mute_requests_);
    closed(profile_requests_);
    for (const auto* request : {&speaker_test_request_, &meter_request_})
        if (*request)
            report(cells, **request, Outcome::failure(std::string(page_closed)));
}

} // namespace settings::panes::sound
