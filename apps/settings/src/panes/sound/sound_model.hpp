#pragma once

// The state of the Sound pane and what it does in a synchronisation: the
// worker's answers, the speaker test and microphone meter, the topology
// poll, the seed, the command intake and the handlers for levels, balance,
// mono, devices, streams and profiles. Widgets live in the view; this part
// reads and writes only the form document, the back ends and the cells.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/audio_operation.hpp"
#include "collab_doc/document.hpp"
#include "media/audio.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "areas/sound/sound_texts.hpp"
#include "panes/sound/sound_worker.hpp"
#include "panes/sound/wpctl.hpp"
#include "panes/shared/service_worker.hpp"
#include "prefs/prefs.hpp"

namespace os_actions::audio {
class Audio;
}

namespace settings::panes::sound {

namespace keys {
inline constexpr std::string_view volume = "audio.volume";
inline constexpr std::string_view muted = "audio.muted";
inline constexpr std::string_view balance = "audio.balance";
inline constexpr std::string_view mono = "audio.mono";
inline constexpr std::string_view input_volume = "audio.input_volume";
inline constexpr std::string_view output_device = "audio.output_device";
inline constexpr std::string_view input_device = "audio.input_device";
inline constexpr std::string_view advanced = "audio.advanced";
inline constexpr std::string_view test_left = "audio.test.left";
inline constexpr std::string_view test_right = "audio.test.right";
inline constexpr std::string_view mic_test = "audio.mic_test";
std::string stream_sink(std::uint32_t stream_id);
std::string stream_volume(std::uint32_t stream_id);
std::string stream_muted(std::uint32_t stream_id);
std::string device_profile(std::uint32_t device_id);
} // namespace keys

// What the pane talks to. Every member may be missing: a request that needs
// a missing one fails with a sentence saying so.
struct SoundBackends {
    std::shared_ptr<os_actions::audio::Audio> volume;
    std::shared_ptr<media::audio::AudioEnumerator> enumerator;
    std::shared_ptr<media::audio::GraphControl> graph;
    std::shared_ptr<media::audio::AudioRuntimeControl> runtime;
    Wpctl wpctl;
};

// An output or input device as the pane lists it.
struct DeviceEntry {
    std::string name;
    std::uint32_t id = 0;
    bool is_default = false;
};

// What a device is called in a choice: its name, or with its number after it
// when another device of the list has the same name, so each choice names
// exactly one device.
std::string device_label(const std::vector<DeviceEntry>& list, const DeviceEntry& entry);

inline constexpr std::chrono::milliseconds topology_poll_period{1500};
inline constexpr float meter_redraw_step = 0.02f;

// Why a request cannot be carried out, said before anything is asked of the
// audio system. A page's check holds no success: "already" and "done" come
// only from the worker that reads and changes the machine.
struct Refusal {
    std::string text;
};

class FormWrites;

class SoundModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Sound;

    // Reads the saved preferences and hands the back ends to the worker,
    // whose first job reads the volume, the audio graph, the runtime's
    // capabilities, the input level and the fallback device lists. The
    // model keeps none of them: every call of the audio system is a request
    // to the worker, so none is made on the interface thread. Opening the
    // pane changes nothing on the machine.
    explicit SoundModel(SoundBackends backends);
    ~SoundModel();
    SoundModel(const SoundModel&) = delete;
    SoundModel& operator=(const SoundModel&) = delete;

    // One synchronisation at `now`. Answers the form keys it wrote, so the
    // controls showing them can follow.
    std::set<std::string> sync(collab_doc::Document& form, const FrameCells& cells,
                               std::chrono::steady_clock::time_point now);

    // When the pane next needs a synchronisation without input: soon while a
    // test or meter runs, else never (the topology is looked at again in
    // synchronisations that come for other reasons).
    std::optional<std::chrono::steady_clock::time_point> next_wake() const;
    // The pane goes away: an operation that waits for the worker ends with
    // a sentence, since its answer can no longer arrive.
    void abandon(const FrameCells& cells);
    void set_wake(std::function<void()> wake);
    // For tests: waits up to `limit` until the worker has answered every
    // request so far.
    bool wait_for_worker(std::chrono::milliseconds limit) const;

    // Read by the view.
    const media::audio::AudioGraph& graph() const { return graph_; }
    const std::vector<DeviceEntry>& outputs() const { return outputs_; }
    const std::vector<DeviceEntry>& inputs() const { return inputs_; }
    const media::audio::RuntimeCapabilities& capabilities() const { return capabilities_; }
    std::optional<std::string> current_output_label() const;
    std::optional<std::string> current_input_label() const;
    bool diagnostics_shown() const { return diagnostics_shown_; }
    bool speaker_test_running() const { return speaker_test_ != nullptr; }
    bool meter_running() const { return meter_ != nullptr; }
    float meter_level_shown() const { return meter_level_shown_; }
    // What the last press came to, of the kind that says how to show it.
    const std::optional<widgets::Message>& message() const { return message_; }
    std::optional<std::string> status_line() const { return widgets::text_of(message_); }
    // The route a stream shows: the label of its target, or "Default".
    std::string route_text(const media::audio::AudioStream& stream) const;
    const std::vector<DeviceEntry>& devices_of(bool playback) const { return playback ? outputs_ : inputs_; }

    // Until the worker's first answer the pane shows it is reading.
    bool reading() const { return reading_; }
    // Whether the levels in force are known now: read, and the audio
    // system has answered since.
    bool output_known() const { return output_known_ && !timed_out_; }
    // Why balance and mono are only stored, not applied; none when the audio
    // system offers them (`offered`) and answers.
    std::optional<areas::sound::StoredOnly> stored_only(bool offered) const;
    // What a request for this balance or mono is answered, applied or stored.
    std::string balance_outcome(double balance) const;
    std::string mono_outcome(bool mono) const;
    // What the pane says while a mute change is with the audio system, or
    // a balance or mono change on its way to the preference document.
    std::optional<std::string> pending_line() const;
    bool mute_pending() const { return mute_.busy(); }
    bool volume_pending() const { return volume_.busy(); }
    bool input_known() const { return input_known_ && !timed_out_; }
    // The sentence the pane shows while the audio system did not answer in
    // time, or while the output's level could not be read ("Sound is
    // unavailable on this device").
    std::optional<std::string> unavailable_line() const;
    float applied_output_volume() const { return output_volume_; }
    float applied_input_level() const { return input_level_; }
    float applied_balance() const { return balance_; }
    bool muted() const { return muted_; }
    bool mono() const { return mono_; }
    // A balance or mono change is on its way to the preference document.
    bool saving_preferences() const { return !saving_keys_.empty(); }

    // Reads and clears the rebuild flag.
    bool take_rebuild() { return std::exchange(rebuild_, false); }
    // The "audio" section as the window last read it from the document:
    // balance and mono are shown from it at the next synchronisation, each
    // unless its own change is on its way.
    void follow_stored(const prefs::AudioPrefs& stored)
    {
        if (stored != saved_)
            read_ = stored;
    }

private:

    void receive_answers(FormWrites& form, const FrameCells& cells);
    void poll_diagnostics();
    void poll_topology(std::chrono::steady_clock::time_point now);
    void replace_graph(media::audio::AudioGraph graph);
    void seed(FormWrites& form);
    void seed_streams(FormWrites& form);
    void take_command(FormWrites& form, const FrameCells& cells, const actions::AudioOperation& operation);
    void run_handlers(FormWrites& form, const FrameCells& cells);

    // Handlers (sound_levels.cpp, sound_streams.cpp, sound_diagnostics.cpp).
    void apply_output_volume(FormWrites& form, const FrameCells& cells);
    void apply_input_level(FormWrites& form, const FrameCells& cells);
    void apply_mute(FormWrites& form, const FrameCells& cells);
    void apply_balance(FormWrites& form, const FrameCells& cells);
    void apply_mono(FormWrites& form, const FrameCells& cells);
    void apply_device(FormWrites& form, const FrameCells& cells, DeviceDirection direction);
    void apply_diagnostics(FormWrites& form, const FrameCells& cells);
    void apply_streams(FormWrites& form, const FrameCells& cells);
    bool apply_stream_route(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream);
    bool apply_stream_volume(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream);
    void apply_stream_mute(FormWrites& form, const FrameCells& cells, const media::audio::AudioStream& stream);
    void apply_profiles(FormWrites& form, const FrameCells& cells);
    void receive_route_answer(FormWrites& form, const FrameCells& cells, const RouteStreamTo& request,
                              const vesk::Status& result, const JobScope& job);
    void receive_stream_volume_answer(FormWrites& form, const FrameCells& cells, const SetStreamVolume& request,
                                      const vesk::Status& result, const JobScope& job);
    void receive_stream_mute_answer(FormWrites& form, const FrameCells& cells, const SetStreamMute& request,
                                    const vesk::Status& result, const JobScope& job);
    void receive_profile_answer(FormWrites& form, const FrameCells& cells, const SetCardProfile& request,
                                const vesk::Status& result, const JobScope& job);
    void receive_channel_test(const FrameCells& cells, ChannelTestStarted& started, const vesk::Status& result, const JobScope& job);
    void receive_meter(const FrameCells& cells, MeterStarted& started, const vesk::Status& result,
                       const JobScope& job);
    // Notes that the audio system did not answer in time, when `result`
    // says so; answers whether it did.
    bool note_timed_out(const vesk::Status& result);
    void note_timed_out();
    // A reading answered: the audio system is no longer taken as stuck.
    void note_answered();
    void receive_device_answer(FormWrites& form, const FrameCells& cells, const SetDefaultDevice& request,
                               const vesk::Status& result, const JobScope& job);
    void receive_input_level_answer(FormWrites& form, const FrameCells& cells, const SetInputLevel& request,
                                    const vesk::Status& result, const JobScope& job);
    void receive_levels(FormWrites& form, const LevelReading& levels);
    void receive_initial(FormWrites& form, const InitialReading& reading);
    void receive_graph(const GraphReading& reading);
    // `said`: the worker's answer, from the level it found in force.
    void receive_volume_answer(FormWrites& form, const FrameCells& cells, const vesk::Status& result,
                               const std::string& said, const JobScope& job);
    // Writes the members into the "audio" section as it is stored, off the
    // interface thread; `taken` gets the answer at a later synchronisation.
    using WrittenAudio = vesk::Result<prefs::Written<prefs::AudioPrefs>>;
    void save_audio(std::string_view key, prefs::MemberChanges<prefs::AudioPrefs> changes,
                    std::function<void(const JobScope&, FormWrites&, const FrameCells&, const WrittenAudio&)> taken);
    // The stored section the document answered with: balance and mono as
    // stored, whoever stored them.
    void adopt_stored(const prefs::AudioPrefs& stored);
    bool saving(std::string_view key) const;
    void receive_mute_answer(FormWrites& form, const FrameCells& cells, const vesk::Status& result,
                             const std::string& said, const JobScope& job);
    void send_volume();
    void send_mute();
    // Asks the worker for the graph; at most one reading is out at a time.
    void read_graph();
    // The levels follow the device in force: asked again after the default
    // changed here or elsewhere, and at each look at the graph.
    void read_levels_again();

    // Requests that cannot be carried out end here, refused. Whether one
    // changes anything, and that it was done, is only the worker's to say.
    std::optional<Refusal> refuse_at_once(const actions::AudioOperation& operation);
    // The command taken in this synchronisation asks for exactly this change
    // (`same_request`: asks it in other words). It then goes to the worker
    // even when the form shows the value the page read, as the machine may
    // have moved on since; the worker answers on what it reads then.
    bool asked_now(const actions::AudioOperation& operation, bool same_request = false) const;
    // Whether a change, a save or a start for the operation is on its way.
    bool carrying(const actions::AudioOperation& operation) const;
    // Whether a request names something the pane has not seen yet (it may
    // have appeared since the last poll): the graph is read again first.
    bool names_unseen(const actions::AudioOperation& operation) const;

    void report(const FrameCells& cells, const actions::AudioOperation& operation, const Outcome& outcome,
                bool same_request = false) const;
    // Answers the operation of a change and the command that asked the same
    // in other words, if any.
    void report_both(const FrameCells& cells, const actions::AudioOperation& operation,
                     const std::optional<actions::AudioOperation>& also, const Outcome& outcome) const;
    // The gate, for the operation or for the command taken that asks the
    // same in other words (`same_request`).
    bool gate(const FrameCells& cells, const actions::AudioOperation& operation, bool same_request = false) const;
    void choose_current_devices();
    // What a press did; what is under way (a tone playing); a change that
    // could not be made.
    void set_status(std::string text) { say(widgets::Message::info(std::move(text))); }
    void set_progress(std::string text) { say(widgets::Message::progress(std::move(text))); }
    void set_failure(std::string text) { say(widgets::Message::error(std::move(text))); }
    void say(widgets::Message message);
    const DeviceEntry* find_by_label(DeviceDirection direction, std::string_view label) const;
    const DeviceEntry* find_by_id(DeviceDirection direction, std::uint32_t id) const;
    const media::audio::AudioNode* node_by_id(bool playback, std::uint32_t id) const;
    const media::audio::AudioStream* stream_by_id(std::uint32_t id) const;
    std::optional<std::string> node_label(bool playback, std::uint32_t id) const;
    void rebuild_device_lists();

    // Whether there is a graph to read again at all.
    bool has_enumerator_ = false;
    // The audio system did not answer its last call in time: the pane says
    // so, shows no level as the one in force and fails every request for
    // it at once, until a reading answers again.
    bool timed_out_ = false;
    // The first reading ran out of time: the next looks at the machine take
    // all of it again (the runtime's abilities and the fallback lists too),
    // and the form is seeded from the first that is answered.
    bool read_all_again_ = false;
    media::audio::AudioGraph graph_;
    std::vector<DeviceEntry> outputs_;
    std::vector<DeviceEntry> inputs_;
    prefs::AudioPrefs saved_;
    std::optional<prefs::AudioPrefs> read_;
    media::audio::RuntimeCapabilities capabilities_;
    std::optional<std::uint32_t> current_output_;
    std::optional<std::uint32_t> current_input_;
    std::optional<widgets::Message> message_;

    // Shown as empty until read; never a made-up middle value.
    float output_volume_ = 0.0f;
    float input_level_ = 0.0f;
    // Whether the levels could be read; an unread level is neither shown
    // nor taken as the one in force.
    bool output_known_ = false;
    bool input_known_ = false;
    // Bumped by each change of the levels or of the device in force here,
    // so a reading taken before it does not undo it.
    std::uint64_t level_generation_ = 0;
    // Level readings asked of the worker and not answered yet.
    int level_reads_out_ = 0;
    bool muted_ = false;
    float balance_ = 0.5f;
    bool mono_ = false;

    std::set<std::uint32_t> seeded_streams_;
    std::map<std::uint32_t, std::string> stream_routes_;
    std::map<std::uint32_t, float> stream_volumes_;
    std::map<std::uint32_t, bool> stream_mutes_;
    std::map<std::uint32_t, std::string> device_profiles_;

    bool diagnostics_shown_ = false;
    // Handles the worker's runtime gave back; polling them never waits.
    std::shared_ptr<media::audio::RunningHandle> speaker_test_;
    std::shared_ptr<media::audio::MeterHandle> meter_;
    // A test or meter the worker is starting, with the operation it answers.
    std::optional<actions::AudioOperation> speaker_test_request_;
    std::optional<actions::AudioOperation> meter_request_;
    // Showing the diagnostics or stopping the meter, while its job is out.
    std::optional<actions::AudioOperation> own_change_request_;
    float meter_level_shown_ = 0.0f;

    // Requests on the worker, with the operation each answers when it comes
    // back. Until then the pane shows the value in force.
    struct LevelRequest {
        actions::AudioOperation operation;
        float value = 0.0f;
    };
    struct DeviceRequest {
        actions::AudioOperation operation;
        std::uint32_t id = 0;
        std::string name;
    };
    std::optional<LevelRequest> input_level_request_;
    // A change of one stream or card with the worker: the operation it
    // answers (and the command taken that asked the same in other words),
    // and the value the form shows once it is in force.
    template <typename T>
    struct ItemRequest {
        actions::AudioOperation operation;
        std::optional<actions::AudioOperation> also;
        T value{};
    };
    std::map<std::uint32_t, ItemRequest<std::string>> route_requests_;
    std::map<std::uint32_t, ItemRequest<float>> stream_volume_requests_;
    std::map<std::uint32_t, ItemRequest<bool>> stream_mute_requests_;
    std::map<std::uint32_t, ItemRequest<std::string>> profile_requests_;
    // A change of the output's volume or mute: the one with the audio
    // system, and the latest asked for meanwhile (a slider's drag sends
    // many; only the last waits). Each ends every operation it carries.
    template <typename T>
    struct Change {
        std::vector<actions::AudioOperation> operations;
        T value{};
    };
    template <typename T>
    struct ChangeLine {
        std::optional<Change<T>> out;
        std::optional<Change<T>> next;
        bool busy() const { return out.has_value() || next.has_value(); }
        // The value that will be in force once the line has run.
        T target(T in_force) const { return next ? next->value : out ? out->value : in_force; }
        void add(const actions::AudioOperation& operation, T value)
        {
            auto& slot = out ? next : out;
            if (!slot)
                slot.emplace();
            slot->operations.push_back(operation);
            slot->value = value;
        }
    };
    ChangeLine<float> volume_;
    ChangeLine<bool> mute_;
    // Whether the worker holds the first reading, a graph reading, and a
    // command that waits for the graph read after it came.
    bool reading_ = true;
    bool graph_read_out_ = false;
    bool graph_read_again_ = false;
    std::optional<actions::AudioOperation> held_command_;
    std::optional<DeviceRequest> output_device_request_;
    std::optional<DeviceRequest> input_device_request_;
    std::optional<std::string> failed_output_label_;
    std::optional<std::string> failed_input_label_;
    std::unique_ptr<WpctlWorker> worker_;
    WpctlDevices fallback_devices_;
    // The form keys whose change is on its way to the preference document,
    // and the worker that writes it: the document's lock may be held by
    // another program, and the window never waits for it.
    std::vector<std::string> saving_keys_;
    ServiceWorker<FormWrites&, const FrameCells&> prefs_worker_{
        std::chrono::milliseconds(0), ServiceWorker<FormWrites&, const FrameCells&>::Queued::Run};

    // The command taken in this synchronisation. A handler that finds its
    // change answers under this command's key too, so a request in other
    // words (RoutePlayback for a stream route) or naming one of two
    // same-named profiles is still answered.
    std::optional<actions::AudioOperation> taken_;
    std::optional<std::chrono::steady_clock::time_point> last_sync_;

    std::optional<std::chrono::steady_clock::time_point> last_poll_;
    bool seed_pending_ = true;
    // The default device changed elsewhere: the choices show the new one.
    bool relabel_devices_ = false;
    bool rebuild_ = false;
};

} // namespace settings::panes::sound
