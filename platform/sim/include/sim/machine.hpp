#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace settings_store {
class DocumentLock;
}

// The simulated machine: one document of machine state (outputs, audio graph,
// radios, Bluetooth, printers, battery, users, firmware, ...) that every
// default service implementation reads and changes. A change is kept in the
// state file at once, so it survives a restart like on a real machine.
namespace sim {

using Json = nlohmann::ordered_json;

// Whether the system root's files that follow the clock ("/proc/uptime")
// are written again, or kept as an earlier write left them when they are
// there.
enum class ClockFiles { Refresh, KeepWritten };

// How long the slow calls of a real machine take. Tests use `none()` so no
// test waits for real seconds.
struct Delays {
    std::chrono::milliseconds pairing{4000};
    std::chrono::milliseconds wifi_join{2500};
    std::chrono::milliseconds enterprise_connect{4000};
    std::chrono::milliseconds sim_unlock{1500};
    std::chrono::milliseconds mobile_profile{1000};
    std::chrono::milliseconds firmware_step{700};
    std::chrono::milliseconds metadata_refresh{1500};
    std::chrono::milliseconds printer_discovery{1200};
    // One phase of long system work done by the stand-in programs (an
    // image update or rollback, a model download or install step).
    std::chrono::milliseconds system_step{1500};
    // How long a stand-in listens for a nearby device before it says none
    // answered; never longer than its caller's own time limit.
    std::chrono::milliseconds nearby_listen{15000};

    static Delays none();
};

// A slow call in progress that another thread may cancel by its key
// (pairing is cancelled by device path).
class LongCall {
public:
    bool cancelled() const { return cancel_requested.load(); }

private:
    friend class Machine;
    std::string key;
    std::atomic<bool> cancel_requested{false};
};

namespace detail {
// What a state file was when a machine last read or wrote it: another
// process (a stand-in program) that replaces the file is seen at the next
// call, so both always work on one machine.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
class StateFileLocks;
} // namespace detail

class Machine {
public:
    // The machine described by `state_text`. With a state file, every change
    // is written there; without one, the machine lives only in memory.
    static vesk::Result<std::shared_ptr<Machine>> from_text(std::string_view state_text,
                                                            std::optional<std::filesystem::path> state_file = {},
                                                            Delays delays = {});

    // The machine kept in `state_file`; a missing file is created from the
    // built-in seed (platform/sim/machine.json).
    static vesk::Result<std::shared_ptr<Machine>> open(const std::filesystem::path& state_file, Delays delays = {});

    // What the application uses: the file named by VESK_SIM_STATE, else
    // $XDG_STATE_HOME/vesk/sim-machine.json (~/.local/state when unset).
    // `open_default` writes what the machine keeps beside its state (the
    // first seed, or what a newer seed added; the display snapshot; the
    // applied display layout taken; the simulated system root).
    // `prepare_default` does that alone: a start runs it before its thread
    // becomes the interface thread, and the window then opens the machine
    // there with `open_prepared`, which only reads; it fails when the files
    // were not prepared.
    static vesk::Result<std::shared_ptr<Machine>> open_default();
    static vesk::Status prepare_default();
    static vesk::Result<std::shared_ptr<Machine>> open_prepared();
    static vesk::Result<std::filesystem::path> default_state_file();

    // The seed state compiled into the program.
    static std::string_view seed_text();

    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    // Reads the state file again, replacing the state held in memory.
    vesk::Status reload();
    // Writes the state held in memory to the state file (nothing without one).
    vesk::Status save();
    const std::optional<std::filesystem::path>& state_file() const { return state_file_; }

    // Keeps the display hardware snapshot (what Settings reads for its
    // Displays section and checks display changes against) in `file`:
    // written now, and again whenever a change or reload alters the outputs.
    // `open_default` does this for the snapshot in the user's state folder.
    vesk::Status publish_display_snapshot(std::filesystem::path file);

    // Follows the applied display layout in `file` (the settings store's
    // "display-config.json"): when it changes, the outputs take its modes
    // and positions, as a compositor applying it would, and the display
    // hardware snapshot shows them. `open_default` does this for the
    // user's layout.
    void follow_display_config(std::filesystem::path file);

    // Keeps the machine's system root (passwd, group, os-release, /proc
    // entries, EFI variables, update policy, relay configuration, ...) in
    // `root`: written now (under the state file's lock, as a change is), and
    // again whenever a change or reload alters the state. `open_default` does this for the simulated machine's root.
    // `open_default` keeps the uptime an earlier start wrote (see
    // ClockFiles): its write waits for the disk.
    vesk::Status publish_system_root(std::filesystem::path root, ClockFiles clock = ClockFiles::Refresh);
    // Writes the clock's files of the published root (its uptime) now. It
    // waits for the disk: callers run it off the interface thread.
    vesk::Status refresh_clock_files();
    // The size of the state file as this machine last read or wrote it
    // (how large its reading and its changes are).
    std::size_t state_file_size() const;

    Delays delays() const;
    void set_delays(Delays delays);

    // Fault injection. The named call (e.g. "bluez.pair") fails with `text`,
    // `times` times or, when unset, until the faults are cleared.
    void fail_call(std::string call, std::string text, std::optional<unsigned> times = {});
    // After the named call next succeeds, the entry `id` of `kind` vanishes
    // from the machine (see `remove_entry`), as a device that goes away
    // between two calls.
    void remove_after_call(std::string call, std::string kind, std::string id);
    void clear_faults();
    // Every write of the state file first runs `hook` (empty: none), as a
    // slow disk would hold it, so a test can show who waits for a write.
    void before_each_write(std::function<void()> hook);

    // Removes one entry at once. Kinds: "bluetooth" (path), "wifi" (ssid),
    // "profile" (uuid), "vpn" (name), "sim" (id), "printer" (queue name),
    // "job" (id), "user" (name), "firmware" (the update offered for a device
    // name), "sink", "source",
    // "stream", "card" (id as text), "output" (connector), "power_device"
    // (name).
    vesk::Status remove_entry(std::string_view kind, std::string_view id);

    // For service implementations. The call name is checked against the
    // injected faults first. `read` sees the state under the lock; `change`
    // works on the state under the lock and keeps (and saves) what it did
    // only when the function succeeds: a refused change, or one whose save
    // fails, is undone, so it leaves nothing half done. A change that alters
    // nothing writes nothing.
    vesk::Status read(std::string_view call, const std::function<vesk::Status(const Json&)>& fn);
    vesk::Status change(std::string_view call, const std::function<vesk::Status(Json&)>& fn);

    // A number that changes whenever the state does (a kept change, a
    // reload, another process's write followed), so a service that turns a
    // large part of the state into records can keep them until it changes.
    // Asked inside a `read` or `query` function, it names the state that
    // function sees.
    std::uint64_t revision() const { return revision_.load(std::memory_order_relaxed); }

    // A change another program made to the state file, noticed by a reader
    // on the interface thread, is read and parsed by the machine's worker;
    // `wake` is called there once the new reading is in, so the window draws
    // it without further input.
    void on_new_reading(std::function<void()> wake);

    template <typename T>
    vesk::Result<T> query(std::string_view call, const std::function<vesk::Result<T>(const Json&)>& fn)
    {
        std::optional<T> out;
        auto status = read(call, [&](const Json& state) -> vesk::Status {
            auto value = fn(state);
            if (!value)
                return std::unexpected(value.error());
            out.emplace(std::move(*value));
            return {};
        });
        if (!status)
            return std::unexpected(status.error());
        return std::move(*out);
    }

    // Slow calls. `begin_long_call` registers a cancellable call under a key
    // (refused when one with the same key runs); `wait` sleeps for the
    // duration or until the call is cancelled and answers whether it was
    // cancelled; `cancel_long_call` answers whether such a call was running.
    vesk::Result<std::shared_ptr<LongCall>> begin_long_call(std::string key);
    void end_long_call(const std::shared_ptr<LongCall>& call);
    bool wait(const std::shared_ptr<LongCall>& call, std::chrono::milliseconds duration);
    // Ends every slow call's wait now and lets later ones through at once (not
    // as cancelled), so a test can hold a call open for as long as it needs
    // and then let it finish on its own event instead of on a timer.
    void finish_long_calls();
    bool cancel_long_call(std::string_view key);
    // Whether a slow call with this key runs now, so a test can cancel it
    // once it has begun instead of after a guessed time.
    bool long_call_running(std::string_view key) const;
    // A plain slow step that nobody cancels.
    void pause(std::chrono::milliseconds duration) const;

private:
    struct Fault {
        std::string text;
        std::optional<unsigned> remaining;
    };
    struct Removal {
        std::string kind;
        std::string id;
    };

    Machine(std::unique_ptr<Json> state, std::optional<std::filesystem::path> state_file, Delays delays);
    vesk::Status check_fault(std::string_view call);
    std::vector<Removal> take_removals_locked(std::string_view call);

    // The names below end in `_locked` when they run under `mutex_`, and in
    // `_writing` when they run under `write_mutex_` (and, to change the
    // state file, its file lock), which makes the state stand still.
    void run_removals_writing(std::string_view call, const std::vector<Removal>& due);
    // Writes `state` to the state file; `mutex_` is not held meanwhile.
    vesk::Status save_writing(const Json& state);
    // Refused in words while the state file as last read does not read.
    vesk::Status state_file_reads_writing() const;
    vesk::Status write_state_text(const std::filesystem::path& file, std::string_view text);
    // Applies `fn` to the draft and, when it succeeds and alters something,
    // writes it and makes it the state (passed on to the display snapshot
    // and system root); otherwise the draft is put back as it was.
    vesk::Status apply_writing(std::string_view call, const std::function<vesk::Status(Json&)>& fn);
    void take_draft_writing();
    // Where the files that follow the state (display snapshot, system root)
    // are brought up to date after it changed: here, under the file's lock
    // the caller holds, or beside, by the worker, which takes the lock.
    enum class Publish : std::uint8_t { Here, Beside };
    // The state was replaced as a whole (a reload, another process's write),
    // read from the file as `stamp` shows it: noted with the swap.
    void replace_state_writing(std::unique_ptr<Json> state, std::optional<detail::FileStamp> stamp,
                               Publish publish = Publish::Here);
    vesk::Status write_display_snapshot_writing();
    void display_changed_writing(const Json& before);
    void state_changed_writing(const Json& before, Publish publish = Publish::Here);
    // `always`: read the file even when its stamp looks unchanged. A parse
    // gives up when `stop` is asked.
    void follow_state_file_writing(bool always, Publish publish = Publish::Here, const std::stop_token& stop = {});
    void follow_display_config_writing();
    // Before a read: beside the interface thread the moved files are
    // followed there; on it, the worker is asked to.
    void follow_stored_files();
    void follow_beside_if_moved();
    void note_file_locked();
    // The size of the state file as last written or read here (its stamp).
    std::size_t state_text_size_locked() const;
    // The default machine's files as they stand: prepared (written) or
    // only read.
    enum class DefaultFiles { Prepare, Read };
    static vesk::Result<std::shared_ptr<Machine>> open_default_with(DefaultFiles files);
    static vesk::Result<std::shared_ptr<Machine>> open_reading(const std::filesystem::path& state_file);
    // The worker beside the interface thread: follows another program's
    // change that a reader there noticed, and brings the display snapshot
    // and the system root up to date after a state taken without the file's
    // lock.
    void publish_beside_locked();
    void wake_worker_locked();
    void work_beside(std::stop_token stop);
    void publish_under_file_lock();

    // Held briefly: by readers while they read, and by writers to swap a new
    // state in. Never while the state is parsed, serialised or written.
    mutable std::mutex mutex_;
    // Serialises this machine's writers (changes, following another
    // program's write, reloads). Taken after the file lock and before
    // `mutex_`; the interface thread never waits for it (it takes it only
    // while it opens a machine nobody else holds yet).
    std::mutex write_mutex_;
    // Replaced only under both; read under either.
    std::unique_ptr<Json> state_;
    // Under `write_mutex_`: the copy a change works on, so a refused change
    // is undone by copying back only what it touched, and readers see the
    // state before it until it is written. Made at the first change; between
    // changes it equals the state.
    std::unique_ptr<Json> draft_;
    // Under `write_mutex_`: the state file's text as this machine last wrote
    // or read it, so only another process's write is parsed.
    std::optional<std::string> file_text_;
    std::function<void()> before_each_write_;
    // Every take of the state file's lock by this machine's callers.
    std::unique_ptr<detail::StateFileLocks> file_locks_;
    // Under `write_mutex_`: the state file's lock while a call holds it
    // (Holding); the state is saved only then.
    const settings_store::DocumentLock* file_lock_ = nullptr;
    class Holding;
    // Under `write_mutex_`: why the state file as last looked at does not
    // read: every change is refused meanwhile, and the file left as another
    // program wrote it.
    std::optional<std::string> file_unreadable_;
    // Changed only under `mutex_`.
    std::atomic<std::uint64_t> revision_{0};
    std::optional<std::filesystem::path> state_file_;
    // These three are set under both locks.
    std::optional<std::filesystem::path> display_snapshot_file_;
    std::optional<std::filesystem::path> system_root_;
    std::optional<std::filesystem::path> display_config_file_;
    // Under `mutex_`.
    std::optional<detail::FileStamp> file_stamp_;
    std::optional<detail::FileStamp> display_config_stamp_;
    Delays delays_;
    std::map<std::string, Fault, std::less<>> faults_;
    std::multimap<std::string, Removal, std::less<>> removals_;
    std::function<void()> new_reading_;

    mutable std::mutex calls_mutex_;
    std::condition_variable calls_changed_;
    std::vector<std::shared_ptr<LongCall>> long_calls_;
    bool long_calls_finished_ = false;

    // Under `mutex_`. Started at the first time it is wanted; last, so it
    // ends before anything it uses.
    bool follow_due_ = false;
    bool following_ = false;
    bool publish_due_ = false;
    std::condition_variable_any work_wanted_;
    std::jthread worker_;
};

} // namespace sim
