/*
 * Decides whether a requested operation may go ahead, and answers either an empty status or the
 * sentence of the refusal. Each validator visits the variant inside its operation, so one handler
 * per request holds the rule for it. Fixed choices are compared with tables and numbers with a
 * range, while requests that name a device, queue, stream, output or account are compared with
 * what LiveState reports at that moment. A service that fails to answer is reported with its own
 * error, kept apart from the answer that the thing is gone. Audio and display checks are templates
 * over a callable, so the same rules serve a reading already in hand and one fetched only when a
 * rule asks for it. Nothing here changes the device.
 */
#include "executor/validation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/overloaded.hpp"
#include "base/service_failure.hpp"
#include "areas/sound/sound_texts.hpp"
#include "areas/users/local_users.hpp"

namespace settings::executor {

namespace {

using vesk::Overloaded;

// The match is exact, byte for byte: a label that differs in case or spacing from its table entry
// is refused.
template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view label)
{
    return std::find(table.begin(), table.end(), label) != table.end();
}

// Turns a test into a status. The condition is an ordinary argument, so whatever it reads from the
// device has been read before this call, whether the test passes or not.
vesk::Status check(bool condition, std::string_view refusal)
{
    // An empty status is the success value that the validators pass on.
    if (condition)
        return {};
    return vesk::fail(std::string(refusal));
}

// Works for any node type with an `id` member, which lets playback streams, recording streams and
// sources share it. An empty list holds no id, so the request is then refused.
template <typename Node>
bool has_id(const std::vector<Node>& nodes, std::uint32_t id)
{
    return std::any_of(nodes.begin(), nodes.end(), [id](const Node& node) { return node.id == id; });
}

// The form of the Displays section's colour-profile choices: the display
// text, " · " and the profile's name.
bool names_colour_profile(const settings_store::hardware::OutputDescriptor& output, std::string_view label)
{
    // The system choice belongs to no particular output, so it is accepted before the output's own
    // names are looked at, even when that output lists none.
    if (label == system_colour_profile)
        return true;
    // The label is rebuilt from each entry and compared whole. With the profile "office.icc" shown
    // as "Office", only "Office · office.icc" matches; neither half is enough alone.
    for (const auto& [profile, display_text] : output.color_profile_names)
        if (label == display_text + " \u00b7 " + profile)
            return true;
    return false;
}

// Plain identifiers only: they are handed on as arguments of a command, so
// nothing may read as an option or carry a separator of the shell.
bool is_safe_identifier(std::string_view text)
{
    // The length is counted in bytes, and exactly 200 still passes. A leading '-' could be read as
    // an option and a leading '/' as an absolute path. The empty test comes first because front()
    // needs at least one character.
    if (text.empty() || text.size() > 200 || text.front() == '-' || text.front() == '/')
        return false;
    // Ids such as "org/model" may name a folder: no step may leave it.
    for (std::size_t start = 0; start <= text.size();) {
        // A missing '/' gives npos, which min turns into the end of the text. For "org/model" the
        // first round takes 0 to 3, "org", and the second 4 to 9, "model"; start then becomes 10,
        // past the size of 9, and the loop ends.
        const auto end = std::min(text.find('/', start), text.size());
        const auto segment = text.substr(start, end - start);
        // An empty segment means a doubled or a trailing '/'. For "org/" the second round starts
        // at 4, equal to the size, and finds nothing there; the loop runs while start <= size just
        // so that this case is seen.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    // An allow list: a character not named here is refused, which covers spaces, quotes, '$', ';'
    // and control characters. The ranges are written out, so the locale plays no part, and bytes
    // of non-ASCII letters fall outside them.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '.' ||
               c == '_' || c == '-' || c == ':' || c == '/' || c == '@' || c == '+';
    });
}

} // namespace

// The shared rule for volumes, balance and brightness, given as a fraction of the full range. Both
// ends are allowed: 0.0 and 1.0 pass, 1.01 and -0.1 do not, and neither does NaN or an infinity.
bool is_level(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

// Answers the descriptor by value, so the caller may keep it after the snapshot is gone. No
// snapshot at all and a snapshot without the connector are refused with different sentences, since
// only the second says anything about the output.
vesk::Result<settings_store::hardware::OutputDescriptor> find_live_output(
    const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot, std::string_view connector)
{
    if (!snapshot)
        return vesk::fail("live display capabilities are unavailable");
    for (auto& output : snapshot->outputs())
        if (output.connector == connector)
            return output;
    return vesk::fail("display output is no longer available");
}

// Needs no live state: a schedule is compared with the fixed table, and the other update requests
// pass unchecked here.
vesk::Status validate_update_operation(const actions::UpdateOperation& operation)
{
    if (const auto* schedule = std::get_if<actions::UpdateOperation::SetSchedule>(&operation.value))
        return check(in_table(update_schedules, schedule->schedule), "unsupported update schedule");
    return {};
}

// Only the charge limit asks the device; the other requests are settled by their tables, so they
// can be checked while the battery service does not answer.
vesk::Status validate_power_operation(const actions::PowerOperation& operation, LiveState& live)
{
    using O = actions::PowerOperation;
    return std::visit(
        Overloaded{
            [&](const O::SetChargeLimit& op) -> vesk::Status {
                // A battery service that could not say is said as such:
                // nothing is known of the hardware's charge control.
                auto capability = VESK_TRY(live.charge_capability());
                // Two things must hold: the device reports a charge control, and the exact
                // percentage is among those it supports. If it supports 60 and 80, a request for
                // 70 is refused and not rounded to a neighbour.
                const bool offered = capability && std::find(capability->supported.begin(),
                                                             capability->supported.end(),
                                                             op.percent) != capability->supported.end();
                return check(offered, "battery charge-cap control is unavailable on this device");
            },
            [](const O::SetProfile& op) { return check(in_table(power_profiles, op.profile), "unsupported power profile"); },
            [](const O::SetAutoSuspend&) -> vesk::Status { return {}; },
            [](const O::SetBlankTimeout& op) {
                // Blanking and locking draw on one table, so a label added for one of them is
                // accepted for the other as well.
                return check(in_table(blank_and_lock_timeouts, op.label), "unsupported screen blank timeout");
            },
            [](const O::SetLockTimeout& op) {
                return check(in_table(blank_and_lock_timeouts, op.label), "unsupported automatic lock timeout");
            },
            [](const O::SetSuspendTimeout& op) -> vesk::Status {
                // The timeout label is tested first, so when both the label and the profile are
                // unknown, the refusal speaks of the timeout. The profile is looked up in the
                // suspend targets, not in the power profiles that SetProfile uses.
                VESK_TRY_VOID(check(in_table(suspend_timeouts, op.label), "unsupported suspend timeout"));
                return check(in_table(suspend_targets, op.profile), "unsupported power profile timeout");
            },
            [](const O::SetLidAction& op) { return check(in_table(power_actions, op.action), "unsupported power action"); },
            [](const O::SetPowerKeyAction& op) {
                // The lid, the power key and the critical battery share one table of actions; an
                // entry added to it becomes valid for all three.
                return check(in_table(power_actions, op.action), "unsupported power action");
            },
            [](const O::SetCriticalAction& op) {
                return check(in_table(power_actions, op.action), "unsupported power action");
            },
        },
        operation.value);
}

vesk::Status validate_network_operation(const actions::NetworkOperation& operation, LiveState& live)
{
    // Leaves before the network service is asked, so the other network requests do not fail or
    // wait because of a reading they do not need.
    if (!std::holds_alternative<actions::NetworkOperation::SetWiredEnabled>(operation.value))
        return {};
    // Two outcomes are kept apart: a failed reading returns with its own error, while a reading
    // that succeeds but holds nothing means there is no wired networking to switch.
    auto wired = VESK_TRY(live.wired());
    return check(wired.has_value(), "wired networking is unavailable on this device");
}

vesk::Status validate_bluetooth_operation(const actions::BluetoothOperation& operation, LiveState& live)
{
    using O = actions::BluetoothOperation;
    // Discovery, pairing and connecting need the adapter on; stopping a
    // discovery does not, and an adapter that is off has none running.
    const bool needs_adapter = std::holds_alternative<O::Connect>(operation.value) ||
                               std::holds_alternative<O::Pair>(operation.value) ||
                               std::holds_alternative<O::StartScan>(operation.value);
    // The adapter is asked only when the request needs it, since && stops at a false left side.
    // Disconnecting or forgetting a device therefore does not depend on this reading.
    if (needs_adapter && !VESK_TRY(live.bluetooth_powered()))
        return vesk::fail("Bluetooth is off; turn it on first.");
    // What the device must be for the request to make sense, by request.
    auto wanted = std::visit(
        Overloaded{
            [](const O::Pair& op) -> std::optional<std::pair<std::string, int>> { return {{op.path, 0}}; },
            [](const O::Connect& op) -> std::optional<std::pair<std::string, int>> { return {{op.path, 1}}; },
            [](const O::Disconnect& op) -> std::optional<std::pair<std::string, int>> { return {{op.path, 2}}; },
            [](const O::Forget& op) -> std::optional<std::pair<std::string, int>> { return {{op.path, 3}}; },
            [](const auto&) -> std::optional<std::pair<std::string, int>> { return std::nullopt; },
        },
        operation.value);
    // Requests that name no device end here, and the device list is not read for them.
    if (!wanted)
        return {};
    // Read afresh for this check and not taken from what a page last showed: the device may have
    // been paired, connected or removed since.
    auto devices = VESK_TRY(live.bluetooth_devices());
    auto device = std::find_if(devices.begin(), devices.end(),
                               [&](const os_actions::bluez::BluetoothDevice& d) { return d.path == wanted->first; });
    if (device == devices.end())
        return vesk::fail("Bluetooth device is no longer available");
    bool fits = false;
    // The numbers are those paired with the path above: 0 pair, 1 connect, 2 disconnect, 3 forget.
    // Connecting (1) needs a device that is paired and not yet connected, so an unpaired one is
    // refused, and so is one already connected. A new request needs both a number there and a case
    // here, or it falls to the rule for forgetting.
    switch (wanted->second) {
    case 0: fits = !device->paired; break;
    case 1: fits = device->paired && !device->connected; break;
    case 2: fits = device->connected; break;
    default: fits = device->paired; break;
    }
    // The device exists but is in another state than the request assumes, hence a sentence that
    // asks for a refresh and not one that says it is gone.
    return check(fits, "Bluetooth device state changed; refresh and try again");
}

vesk::Status validate_printer_operation(const actions::PrinterOperation& operation, LiveState& live)
{
    using O = actions::PrinterOperation;
    // A printing system that could not tell its queues or jobs says why; it
    // is not taken to have none.
    std::optional<vesk::Error> unread;
    // Answers a copy of the queue, because the list it was found in ends with this call. None can
    // mean either "no such queue" or "not readable"; `unread` tells the two apart afterwards.
    auto queue_named = [&](const std::string& name) -> std::optional<os_actions::printing::PrintQueue> {
        auto queues = live.print_queues();
        if (!queues) {
            unread = queues.error();
            return std::nullopt;
        }
        for (auto& queue : *queues)
            if (queue.name == name)
                return queue;
        return std::nullopt;
    };
    // Follows the same scheme as the queue lookup: false also stands for a failed reading, and
    // `unread` then holds the reason.
    auto job_exists = [&](const std::string& id) {
        auto jobs = live.print_jobs();
        if (!jobs) {
            unread = jobs.error();
            return false;
        }
        return std::any_of(jobs->begin(), jobs->end(), [&](const auto& job) { return job.id == id; });
    };
    // The verdict is held back, not returned, because a failed reading makes it say that a queue
    // or job is gone when nothing is known about it.
    auto checked = std::visit(
        Overloaded{
            [&](const O::SetDefault& op) {
                return check(queue_named(op.name).has_value(), "printer queue is no longer available");
            },
            [&](const O::Remove& op) {
                return check(queue_named(op.name).has_value(), "printer queue is no longer available");
            },
            [&](const O::SetEnabled& op) -> vesk::Status {
                auto queue = queue_named(op.name);
                if (!queue)
                    return vesk::fail("printer queue is no longer available");
                // Only a paused queue can be resumed and only a running one paused.
                const bool paused = queue->state == os_actions::printing::QueueState::Paused;
                // Resuming (enabled true) fits a paused queue, true == true; pausing (enabled
                // false) fits one that is not paused, false == false. Asking to resume a queue
                // that already runs gives false == true and is refused.
                return check(paused == op.enabled, "printer queue state changed; refresh and try again");
            },
            [&](const O::CancelJob& op) { return check(job_exists(op.id), "print job is no longer available"); },
            [&](const O::RetryJob& op) { return check(job_exists(op.id), "print job is no longer available"); },
            [](const auto&) -> vesk::Status { return {}; },
        },
        operation.value);
    // Must come before `checked` is returned: the service's own error replaces the refusal that
    // the empty lookup produced.
    if (unread)
        return std::unexpected(std::move(*unread));
    return checked;
}

namespace {

// `graph` answers the audio graph; it is asked only by requests that name a
// device or a stream, so a level is checked without reading the graph.
template <typename Graph>
vesk::Status check_audio(const actions::AudioOperation& operation, Graph&& graph)
{
    using O = actions::AudioOperation;
    // Each test calls `graph` anew and only when it is run. One request may run several of them,
    // so a `graph` that reads the device has to remember its answer.
    const auto is_playback = [&](std::uint32_t id) { return has_id(graph().playback_streams, id); };
    const auto is_recording = [&](std::uint32_t id) { return has_id(graph().recording_streams, id); };
    const auto is_sink = [&](std::uint32_t id) { return graph().sink_by_id(id) != nullptr; };
    const auto is_source = [&](std::uint32_t id) { return has_id(graph().sources, id); };
    return std::visit(
        Overloaded{
            [](const O::SetOutputVolume& op) { return check(is_level(op.value), "output volume must be between 0 and 1"); },
            [](const O::SetInputVolume& op) { return check(is_level(op.value), "input volume must be between 0 and 1"); },
            [](const O::SetBalance& op) { return check(is_level(op.value), "output balance must be between 0 and 1"); },
            [&](const O::SetDeviceProfile& op) -> vesk::Status {
                // A reference into the graph, not a copy. The caller's callable must hand out a
                // graph that outlives this visit.
                const auto& devices = graph().devices;
                auto card = std::find_if(devices.begin(), devices.end(),
                                         [&](const auto& d) { return d.id == op.device_id; });
                if (card == devices.end())
                    return vesk::fail("audio hardware is no longer available");
                // A profile is matched by its index on this card, and it must also be marked
                // available: one that is listed but not available at present is refused.
                const bool offered = std::any_of(card->profiles.begin(), card->profiles.end(), [&](const auto& p) {
                    return p.index == op.profile_index && p.available;
                });
                return check(offered, "audio profile is no longer available");
            },
            [&](const O::RouteStream& op) -> vesk::Status {
                // The direction picks the list: a playback stream is sought among the playback
                // streams only, so a recording stream's id with `playback` set is refused.
                VESK_TRY_VOID(check(op.playback ? is_playback(op.stream_id) : is_recording(op.stream_id),
                                    "audio stream is no longer available"));
                // A route without a device is valid and needs only the stream to exist.
                if (!op.device_id)
                    return {};
                // The target has to match the direction too: sinks for playback, sources for
                // recording.
                return check(op.playback ? is_sink(*op.device_id) : is_source(*op.device_id),
                             "audio route is no longer available");
            },
            [&](const O::SetStreamVolume& op) -> vesk::Status {
                // The level is tested before the stream, so a value out of range is refused
                // without the graph being read.
                VESK_TRY_VOID(check(is_level(op.value), "stream volume must be between 0 and 1"));
                return check(is_playback(op.stream_id) || is_recording(op.stream_id),
                             "audio stream is no longer available");
            },
            [&](const O::SetStreamMuted& op) {
                return check(is_playback(op.stream_id) || is_recording(op.stream_id),
                             "audio stream is no longer available");
            },
            [&](const O::SelectOutput& op) {
                return check(is_sink(op.device_id), "audio output device is no longer available");
            },
            [&](const O::SelectInput& op) {
                return check(is_source(op.device_id), "audio input device is no longer available");
            },
            [&](const O::RoutePlayback& op) -> vesk::Status {
                // The stream is checked before the device, so when both are gone the refusal names
                // the stream.
                VESK_TRY_VOID(check(is_playback(op.stream_id), "playback stream is no longer available"));
                return check(is_sink(op.device_id), "audio output device is no longer available");
            },
            [&](const O::RouteRecording& op) -> vesk::Status {
                VESK_TRY_VOID(check(is_recording(op.stream_id), "recording stream is no longer available"));
                return check(is_source(op.device_id), "audio input device is no longer available");
            },
            [](const auto&) -> vesk::Status { return {}; },
        },
        operation.value);
}

} // namespace

vesk::Status validate_audio_operation(const actions::AudioOperation& operation, const media::audio::AudioGraph& graph)
{
    // The return type is spelled out as a reference; a lambda left to deduce it would copy the
    // whole graph at each call.
    return check_audio(operation, [&]() -> const media::audio::AudioGraph& { return graph; });
}

vesk::Status validate_audio_operation(const actions::AudioOperation& operation, LiveState& live)
{
    // Stands in for a graph that could not be read, so the tests have something to look at. It is
    // static because a reference to it leaves the lambda.
    static const media::audio::AudioGraph none;
    std::optional<vesk::Result<media::audio::AudioGraph>> read;
    auto checked = check_audio(operation, [&]() -> const media::audio::AudioGraph& {
        // Reads at most once per request, and a failure is remembered too. Routing a stream asks
        // first for the stream and then for the device; both are judged on the same reading, and a
        // service that fails is not asked twice.
        if (!read)
            read = live.audio_graph();
        return *read ? **read : none;
    });
    // A graph that could not be read says why, instead of that what the
    // request names is gone: an absent audio system as the Sound page says
    // it, a stuck one in its own words, any other failure with its reason.
    if (read && !*read) {
        const auto& error = read->error();
        if (error.kind == vesk::ErrorKind::Absent)
            return vesk::fail(error.kind, std::string(areas::sound::sound_unavailable) + ".");
        return vesk::fail(error.kind, vesk::failure_sentence("The audio devices could not be read", error));
    }
    return checked;
}

namespace {

// `snapshot` answers the display hardware snapshot; only requests for one
// output ask for it.
template <typename Snapshot>
vesk::Status check_display(const actions::DisplayOperation& operation, Snapshot&& snapshot)
{
    using O = actions::DisplayOperation;
    using Output = settings_store::hardware::OutputDescriptor;
    // Per-output requests look the output up first; its refusal wins.
    const auto on_output = [&](const std::string& connector, auto&& test) -> vesk::Status {
        // VESK_TRY leaves only this lambda, whose status the handler then returns. `test`
        // therefore runs only with an output that was found.
        auto output = VESK_TRY(find_live_output(snapshot(), connector));
        return test(output);
    };
    return std::visit(
        Overloaded{
            [](const O::SetBrightness& op) {
                return check(is_level(op.value), "display brightness must be between 0 and 1");
            },
            [](const O::SetNightLightTemperature& op) {
                return check(in_table(night_light_warmths, op.label), "unsupported Night Light warmth");
            },
            [](const O::SetScale& op) { return check(in_table(display_scales, op.label), "unsupported display scale"); },
            [&](const O::SetPrimary& op) { return on_output(op.connector, [](const Output&) -> vesk::Status { return {}; }); },
            [&](const O::SetEnabled& op) { return on_output(op.connector, [](const Output&) -> vesk::Status { return {}; }); },
            [&](const O::SetTransform& op) {
                return on_output(op.connector, [](const Output&) -> vesk::Status { return {}; });
            },
            [&](const O::SetOutputScale& op) {
                // Uses the same table as the scale that names no output, but here the output has
                // to exist first: with an unknown connector, the label is never looked at.
                return on_output(op.connector, [&](const Output&) {
                    return check(in_table(display_scales, op.label), "unsupported output scale");
                });
            },
            [&](const O::SetPosition& op) {
                // Position and mirror labels are free text at this point: only their size in bytes
                // is bounded, and whether they name a real arrangement is not decided here.
                return on_output(op.connector, [&](const Output&) {
                    return check(op.label.size() <= max_display_label_bytes, "display position label is too long");
                });
            },
            [&](const O::SetMirror& op) {
                return on_output(op.connector, [&](const Output&) {
                    return check(op.label.size() <= max_display_label_bytes, "display mirror label is too long");
                });
            },
            [&](const O::SetModeLabel& op) {
                // The modes come from the output as read now, so a label remembered from another
                // monitor on the same connector is refused unless this one has a mode with that
                // label.
                return on_output(op.connector, [&](const Output& output) {
                    const bool known = std::any_of(output.modes.begin(), output.modes.end(),
                                                   [&](const auto& mode) { return mode.label() == op.label; });
                    return check(known, "display mode is no longer supported by that output");
                });
            },
            [&](const O::SetMode& op) {
                return on_output(op.connector, [&](const Output& output) {
                    const bool known =
                        std::find(output.modes.begin(), output.modes.end(), op.mode) != output.modes.end();
                    return check(known, "display mode is no longer supported by that output");
                });
            },
            [&](const O::SetTransformLabel& op) {
                return on_output(op.connector, [&](const Output&) {
                    return check(in_table(display_orientations, op.label), "unsupported display orientation");
                });
            },
            [&](const O::SetColorProfileLabel& op) {
                return on_output(op.connector, [&](const Output& output) {
                    return check(names_colour_profile(output, op.label),
                                 "colour profile is no longer available for that output");
                });
            },
            [&](const O::SetColorProfile& op) {
                return on_output(op.connector, [&](const Output& output) {
                    // A profile the output lists but does not name is not
                    // offered either, and the pane could not choose it.
                    const bool known = !op.profile || (std::find(output.color_profiles.begin(),
                                                                 output.color_profiles.end(),
                                                                 *op.profile) != output.color_profiles.end() &&
                                                       output.color_profile_names.contains(*op.profile));
                    return check(known, "colour profile is no longer available for that output");
                });
            },
            [&](const O::SetHdr& op) {
                // Only the output's capability decides, whatever else the request carries.
                return on_output(op.connector, [](const Output& output) {
                    return check(output.hdr_supported, "HDR is not available for that output");
                });
            },
            [&](const O::SetVrr& op) {
                return on_output(op.connector, [](const Output& output) {
                    return check(output.vrr_supported, "variable refresh rate is not available for that output");
                });
            },
            [](const auto&) -> vesk::Status { return {}; },
        },
        operation.value);
}

} // namespace

vesk::Status validate_display_operation(
    const actions::DisplayOperation& operation,
    const std::optional<settings_store::hardware::DisplayHardwareSnapshot>& snapshot)
{
    // Returns a reference to the caller's snapshot, which must stay alive for the length of the
    // call.
    return check_display(operation, [&]() -> const auto& { return snapshot; });
}

vesk::Status validate_display_operation(const actions::DisplayOperation& operation, LiveState& live)
{
    // The outer optional says whether the device was asked, the inner one whether a snapshot came
    // of it. One alone could not tell "not asked yet" from "asked, and there is none".
    std::optional<std::optional<settings_store::hardware::DisplayHardwareSnapshot>> read;
    return check_display(operation, [&]() -> const auto& {
        if (!read)
            read.emplace(live.display_snapshot());
        return *read;
    });
}

vesk::Status validate_user_operation(const actions::UserOperation& operation, LiveState& live)
{
    using O = actions::UserOperation;
    // The generic lambda requires a `username` in every kind of user request. The reference points
    // into `operation`, so nothing is copied.
    const std::string& name = std::visit([](const auto& op) -> const std::string& { return op.username; },
                                         operation.value);
    // Checked before anything is looked up: such a name is no account and
    // could change what a path or a tool's option means further down.
    VESK_TRY_VOID(check(areas::users::acceptable_username(name), "that is not a valid user name"));
    auto users = VESK_TRY(live.local_users());
    const bool exists = std::any_of(users.users.begin(), users.users.end(),
                                    [&](const LocalUser& user) { return user.name == name; });
    VESK_TRY_VOID(check(exists, "user account is no longer available"));
    // Compared with the session user from the same reading that proved the account exists. Other
    // changes to the signed-in user's own account are not refused by this.
    if (std::holds_alternative<O::Remove>(operation.value) && users.session_user == name)
        return vesk::fail("the signed-in user cannot be removed");
    // Only a change of automatic login needs the accounts service, and only
    // its answer for this account: a service that cannot give it cannot
    // make the change either, and the pane is not asked to wait on it.
    if (std::holds_alternative<O::SetAutologin>(operation.value))
        VESK_TRY_VOID(live.automatic_login(name));
    return {};
}

vesk::Status validate_agent_model_operation(const actions::AgentModelOperation& operation)
{
    using O = actions::AgentModelOperation;
    // Only the form of an identifier is checked; whether a model of that name exists is not asked,
    // which is why this validator takes no live state.
    const auto identifier = [](const std::string& id) {
        return check(is_safe_identifier(id), "agent model identifier is not valid");
    };
    // The id is tested before the revision, so its refusal is the one shown when both are
    // malformed. Both obey the same rule: "main" passes as a revision, "../main" does not.
    const auto with_revision = [&](const std::string& id, const std::string& revision) -> vesk::Status {
        VESK_TRY_VOID(identifier(id));
        return check(is_safe_identifier(revision), "agent model revision is not valid");
    };
    return std::visit(Overloaded{
                          [](const O::StageAccelerator&) -> vesk::Status { return {}; },
                          [&](const O::Install& op) { return with_revision(op.id, op.revision); },
                          [&](const O::Retry& op) { return with_revision(op.id, op.revision); },
                          [&](const O::Start& op) { return identifier(op.id); },
                          [&](const O::Stop& op) { return identifier(op.id); },
                          [&](const O::Remove& op) { return identifier(op.id); },
                      },
                      operation.value);
}

} // namespace settings::executor
