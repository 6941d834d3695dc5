#pragma once

// The state of the Agent Models pane and what it does in a synchronisation:
// reading the model manager's snapshot, taking agent-model commands, the
// local-model and accelerator buttons, and the provider card's pane-side
// actions. Every call into the model manager, and every write of the
// provider file or the key vault, runs on a worker thread; the window keeps
// drawing while it runs and shows its progress.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/agent_operations.hpp"
#include "collab_doc/document.hpp"
#include "areas/agent_models/background_call.hpp"
#include "widgets/message.hpp"
#include "panes/agent_models/model_labels.hpp"
#include "areas/agent_models/model_service.hpp"
#include "file_reading.hpp"
#include "panes/agent_models/providers.hpp"
#include "areas/agent_models/snapshot_board.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/wake_slot.hpp"
#include "vesk_ui/records.hpp"
#include "vesk_ui/resource_operation.hpp"

namespace settings::panes::agent_models {

// How long the pane waits between snapshot reads while the manager works.
inline constexpr std::chrono::milliseconds poll_interval{750};

enum class ServiceState : std::uint8_t { Reading, Available, Unavailable };

// A request to the manager that has not answered yet.
struct RunningRequest {
    actions::AgentModelOperation operation; // its outcome is published under this key
    std::string progress_label;             // "Starting Phi-3.5 Mini"
    std::string success;                    // the outcome sentence on success
    std::string failure_prefix;             // put before the error text
};

class AgentModelsModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::AgentModels;

    // Starts the first snapshot read on a worker; nothing blocks. Every
    // answer is also posted to `board` when there is one.
    explicit AgentModelsModel(areas::agent_models::SharedModelService service, std::shared_ptr<areas::agent_models::SnapshotBoard> board = nullptr);
    AgentModelsModel(const AgentModelsModel&) = delete;
    AgentModelsModel& operator=(const AgentModelsModel&) = delete;

    void sync(collab_doc::Document& form, const FrameCells& cells, vesk_ui::Clock::time_point now);

    // The next time the pane wants a frame: the next poll while the manager
    // is at work.
    vesk_ui::Deadline next_poll() const;

    // True while a model downloads or installs or the accelerator is queued
    // or staging.
    bool has_pending_work() const;

    // The pane goes away: an operation still waiting for the manager's
    // answer ends now, since the answer can no longer be shown.
    void abandon(const FrameCells& cells) const;

    // A button pressed through the action host, by its form key: does what
    // a click does at the next synchronisation, at once, and answers what
    // the pane then says (or what the press started). Its own cells: no
    // operation of the host is pending for a press.
    vesk_ui::InvokeOutcome press(std::string_view key);

    void set_wake(std::function<void()> wake) { wake_->set(std::move(wake)); }
    // For tests: waits up to `limit` for the running calls to answer.
    bool wait_for_calls(std::chrono::milliseconds limit) const;
    // No call is running, and no answer is left for a synchronisation to
    // take: what the pane shows follows from every answer it was given.
    bool at_rest() const
    {
        return !snapshot_call_ && !request_call_ && !provider_call_ && !provider_reading_.reading() &&
               provider_reading_.readings() == provider_readings_shown_;
    }

    ServiceState service_state() const { return service_state_; }
    const std::string& service_error() const { return service_error_; }
    const areas::agent_models::LocalModelSnapshot& snapshot() const { return snapshot_; }
    const std::optional<std::string>& pending_install() const { return pending_install_; }
    const std::optional<std::string>& pending_remove() const { return pending_remove_; }
    // What the last press came to, of the kind that says how to show it.
    const std::optional<widgets::Message>& message() const { return status_line_; }
    std::optional<std::string> status_line() const { return widgets::text_of(status_line_); }
    bool status_is_error() const { return status_line_ && status_line_->is_error(); }
    const std::optional<RunningRequest>& running_request() const { return running_; }
    bool request_cancelling() const { return request_call_ && request_call_->stop_requested(); }
    ProviderBufferMap& provider_buffers() { return providers_; }
    // The providers as last read beside the interface thread; none before
    // the first reading is in. A file changed since starts a new reading.
    std::optional<ProviderReading> provider_reading() const;

    bool take_rebuild() { return std::exchange(rebuild_, false); }
    bool rebuild_pending() const { return rebuild_; }
    // Only the figures of work under way changed since the page was built.
    bool take_progress() { return std::exchange(progress_, false); }

private:
    using SnapshotCall = areas::agent_models::BackgroundCall<vesk::Result<areas::agent_models::LocalModelSnapshot>>;
    // A request's job answers the sentence that says it found the request
    // already in force, or none when it asked the manager to do it.
    using RequestAnswer = vesk::Result<std::optional<std::string>>;
    using RequestCall = areas::agent_models::BackgroundCall<RequestAnswer>;
    // A step of the provider card: it answers the sentence to show.
    using ProviderCall = areas::agent_models::BackgroundCall<std::string>;
    struct ProviderStep {
        std::string provider_id;
        std::string_view done; // the sentence of a step that was done
        // The key handed to the vault: its field is emptied once it is
        // stored, unless something else was typed meanwhile.
        std::optional<vesk::SecretString> key;
    };

    void start_snapshot_read();
    void receive_snapshot(const FrameCells& cells, vesk_ui::Clock::time_point now);
    void receive_request(const FrameCells& cells);
    void seed(collab_doc::Document& form);
    void take_command(const FrameCells& cells, const actions::AgentModelOperation& operation);
    void apply_accelerator(collab_doc::Document& form, const FrameCells& cells);
    void apply_install_flags(collab_doc::Document& form, const FrameCells& cells);
    void apply_model_flags(collab_doc::Document& form, const FrameCells& cells);
    void apply_provider_flags(collab_doc::Document& form);
    void begin_provider_step(ProviderStep step, std::string progress, std::function<std::string()> work);
    void receive_provider_step();
    void watch_provider_files();

    // Starts a call; refuses (publishing the failure) while another runs.
    void begin(const FrameCells& cells, RunningRequest request, std::function<vesk::Status(std::stop_token)> work);
    void begin_judged(const FrameCells& cells, RunningRequest request,
                      std::function<RequestAnswer(std::stop_token)> work);
    void finish(const FrameCells& cells, const actions::AgentModelOperation& operation, const Outcome& outcome);
    void say(std::string line, bool error);
    // A question the page asks until it is answered.
    void ask(std::string question);

    const areas::agent_models::InstalledLocalModel* installed(std::string_view id) const;

    areas::agent_models::SharedModelService service_;
    std::shared_ptr<areas::agent_models::SnapshotBoard> board_;
    areas::agent_models::LocalModelSnapshot snapshot_;
    ServiceState service_state_ = ServiceState::Reading;
    std::optional<std::string> pending_install_;
    std::optional<std::string> pending_remove_;
    std::optional<widgets::Message> status_line_;
    vesk_ui::Clock::time_point last_poll_{};
    std::string service_error_;
    std::optional<SnapshotCall> snapshot_call_;
    bool reread_ = false;
    std::optional<RequestCall> request_call_;
    std::optional<RunningRequest> running_;
    std::optional<ProviderCall> provider_call_;
    std::optional<ProviderStep> provider_step_;
    // A command that arrived before the first snapshot: it is judged against
    // the device once the snapshot is in.
    std::optional<actions::AgentModelOperation> deferred_;
    ProviderBufferMap providers_;
    FileReading<ProviderReading> provider_reading_;
    // The readings the page was built from.
    std::uint64_t provider_readings_shown_ = 0;
    // Shared with the workers, which may finish before the pane is given
    // its wake handle.
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();
    // Raised by every sentence the pane says, so a press can tell whether
    // it said one.
    std::uint64_t said_ = 0;
    bool seed_pending_ = true;
    bool rebuild_ = true;
    bool progress_ = false;
};

} // namespace settings::panes::agent_models
