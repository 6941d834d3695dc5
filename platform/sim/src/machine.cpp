#include "sim/machine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/large_work.hpp"
#include "base/log.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "display_follow.hpp"
#include "display_snapshot.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "sim/state_json.hpp"
#include "sim/machine_mode.hpp"
#include "sim/system_root.hpp"
#include "state_file_lock.hpp"
#include "state_shape.hpp"
#include "state_sync.hpp"

namespace sim {

namespace {

// A state file edited by hand (or by an older program) is kept as it is,
// but a field of the wrong type is not read by the services: the log says
// which, so the file can be mended.
// The seed, read once for the process: a start compares the state file
// with it and may add what a newer seed brought.
const Json& seed_json()
{
    static const Json seed = Json::parse(Machine::seed_text());
    return seed;
}

void log_unread_fields(const Json& state, const std::filesystem::path& file)
{
    auto unread = unread_fields(state, seed_json());
    if (unread.empty())
        return;
    constexpr std::size_t shown = 12;
    std::string list;
    for (std::size_t i = 0; i < unread.size() && i < shown; ++i)
        list += (i == 0 ? "" : "; ") + unread[i];
    if (unread.size() > shown)
        list += fmt::format("; and {} more", unread.size() - shown);
    vesk::log::warn({.message = fmt::format("{} field(s) of the machine state in {} are not read, as they are not "
                                            "of the type the machine uses",
                                            unread.size(), file.string()),
                     .error = std::move(list),
                     .op = "sim.read_state"});
}

std::optional<detail::FileStamp> stamp_of(const std::filesystem::path& file);

struct ParseStopped {};

// A large state takes long to parse: a parse made by the machine's own
// worker gives up as soon as the machine is going, so quitting never waits
// for it.
vesk::Result<std::unique_ptr<Json>> parse_state(std::string_view text, std::string_view origin,
                                                 const std::stop_token& stop = {})
{
    if (auto nesting = vesk::check_json_nesting(text); !nesting)
        return vesk::fail(fmt::format("machine state in {} does not read: {}", origin, nesting.error().text));
    try {
        std::unique_ptr<Json> state;
        if (stop.stop_possible())
            state = std::make_unique<Json>(Json::parse(text, [&](int, Json::parse_event_t, Json&) {
                if (stop.stop_requested())
                    throw ParseStopped{};
                return true;
            }));
        else
            state = std::make_unique<Json>(Json::parse(text));
        if (!state->is_object())
            return vesk::fail(fmt::format("machine state in {} is not a JSON object", origin));
        return state;
    } catch (const nlohmann::json::exception& e) {
        return vesk::fail(fmt::format("machine state in {} does not read: {}", origin, e.what()));
    } catch (const ParseStopped&) {
        return vesk::fail(fmt::format("machine state in {} was not read: the machine is closing", origin));
    }
}

// Where each kind of removable entry lives, and the field naming it.
struct EntryPlace {
    std::string_view kind;
    std::string_view section;
    std::string_view list;
    std::string_view field;
    bool numeric;
};

constexpr EntryPlace entry_places[] = {
    {"bluetooth", "bluetooth", "devices", "path", false},
    {"wifi", "network", "wifi_networks", "ssid", false},
    {"profile", "network", "profiles", "uuid", false},
    {"vpn", "network", "vpns", "name", false},
    {"sim", "modem", "sims", "id", false},
    {"printer", "printing", "queues", "name", false},
    {"job", "printing", "jobs", "id", false},
    {"user", "users", "accounts", "name", false},
    {"firmware", "firmware", "updates", "device_name", false},
    {"sink", "audio", "sinks", "id", true},
    {"source", "audio", "sources", "id", true},
    {"stream", "audio", "streams", "id", true},
    {"card", "audio", "cards", "id", true},
    {"output", "display", "outputs", "connector", false},
    {"power_device", "power", "devices", "name", false},
};

// A state file edited by hand can hold a value of the wrong type where a
// service expects another; the call fails instead of the program.
vesk::Status damaged(std::string_view call, std::string_view what)
{
    return vesk::fail(fmt::format("machine state does not fit {}: {}", call, what));
}

} // namespace

Delays Delays::none()
{
    using std::chrono::milliseconds;
    Delays delays;
    delays.pairing = delays.wifi_join = delays.enterprise_connect = delays.sim_unlock = milliseconds(0);
    delays.mobile_profile = delays.firmware_step = delays.metadata_refresh = delays.printer_discovery = milliseconds(0);
    delays.system_step = delays.nearby_listen = milliseconds(0);
    return delays;
}

Machine::Machine(std::unique_ptr<Json> state, std::optional<std::filesystem::path> state_file, Delays delays)
    : state_(std::move(state)), file_locks_(std::make_unique<detail::StateFileLocks>(state_file)),
      state_file_(std::move(state_file)), delays_(delays)
{
}

Machine::~Machine() = default;

namespace {

// A state file may set its own delays ("sim_delays_ms": {"pairing": 0, ...}),
// so a test run of the whole program over a fixture file does not wait.
Delays delays_from(const Json& state, Delays delays)
{
    auto it = state.find("sim_delays_ms");
    if (it == state.end() || !it->is_object())
        return delays;
    const std::pair<std::string_view, std::chrono::milliseconds Delays::*> fields[] = {
        {"pairing", &Delays::pairing},
        {"wifi_join", &Delays::wifi_join},
        {"enterprise_connect", &Delays::enterprise_connect},
        {"sim_unlock", &Delays::sim_unlock},
        {"mobile_profile", &Delays::mobile_profile},
        {"firmware_step", &Delays::firmware_step},
        {"metadata_refresh", &Delays::metadata_refresh},
        {"printer_discovery", &Delays::printer_discovery},
        {"system_step", &Delays::system_step},
        {"nearby_listen", &Delays::nearby_listen},
    };
    for (auto [name, field] : fields)
        if (auto ms = optional_int(*it, name); ms && *ms >= 0 && *ms <= 600000)
            delays.*field = std::chrono::milliseconds(*ms);
    return delays;
}

// A file that was made from an older seed gains the sections a newer seed
// added; files written by hand (tests' fixtures) carry no seed version and
// are left as they are.
bool add_new_seed_sections(Json& state)
{
    auto version = state.find("machine");
    if (version == state.end() || !optional_int(*version, "seed_version"))
        return false;
    bool added = false;
    for (const auto& [key, value] : seed_json().items())
        if (!state.contains(key)) {
            state[key] = value;
            added = true;
        }
    return added;
}

} // namespace

// While a call holds the state file's lock, the state may be saved: the
// machine knows the lock for as long as the holder keeps it.
class Machine::Holding {
public:
    Holding(Machine& machine, const detail::StateFileLock& lock)
        : machine_(machine),
          before_(std::exchange(machine.file_lock_, lock ? &*lock.document_lock() : nullptr))
    {
    }
    ~Holding() { machine_.file_lock_ = before_; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    Machine& machine_;
    const settings_store::DocumentLock* before_;
};

vesk::Result<std::shared_ptr<Machine>> Machine::from_text(std::string_view state_text,
                                                          std::optional<std::filesystem::path> state_file,
                                                          Delays delays)
{
    auto state = VESK_TRY(parse_state(state_text, state_file ? state_file->string() : "the given text"));
    bool upgraded = state_file && add_new_seed_sections(*state);
    delays = delays_from(*state, delays);
    auto machine = std::shared_ptr<Machine>(new Machine(std::move(state), std::move(state_file), delays));
    if (upgraded)
        VESK_TRY_VOID(machine->save());
    std::lock_guard lock(machine->mutex_);
    machine->note_file_locked();
    return machine;
}

vesk::Result<std::shared_ptr<Machine>> Machine::open(const std::filesystem::path& state_file, Delays delays)
{
    std::error_code ec;
    if (!std::filesystem::exists(state_file, ec)) {
        auto machine = VESK_TRY(from_text(seed_text(), state_file, delays));
        VESK_TRY_VOID(machine->save());
        return machine;
    }
    // The stamp is taken before the read: a write in between makes the next
    // look read the file again, instead of keeping the older contents under
    // the newer file's stamp.
    auto stamp = stamp_of(state_file);
    vesk::LargeWork work;
    auto text = VESK_TRY(vesk::read_file(state_file));
    work.grew_by(text.size());
    auto machine = VESK_TRY(from_text(text, state_file, delays));
    std::lock_guard writing(machine->write_mutex_);
    std::lock_guard lock(machine->mutex_);
    machine->file_stamp_ = stamp;
    // What was read is what the machine holds, unless a newer seed was
    // written over it: the next look finds the file unchanged instead of
    // parsing all of it again.
    if (!machine->file_text_)
        machine->file_text_ = std::move(text);
    log_unread_fields(*machine->state_, state_file);
    return machine;
}

vesk::Result<std::shared_ptr<Machine>> Machine::open_reading(const std::filesystem::path& state_file)
{
    // As `open`, but the file is taken as it stands: the seed and what a
    // newer seed adds are written by `open` as the application starts.
    auto stamp = stamp_of(state_file);
    vesk::LargeWork work;
    auto text = VESK_TRY(vesk::read_file(state_file));
    work.grew_by(text.size());
    auto state = VESK_TRY(parse_state(text, state_file.string()));
    auto delays = delays_from(*state, Delays{});
    auto machine = std::shared_ptr<Machine>(new Machine(std::move(state), state_file, delays));
    std::lock_guard writing(machine->write_mutex_);
    std::lock_guard lock(machine->mutex_);
    machine->file_stamp_ = stamp;
    machine->file_text_ = std::move(text);
    return machine;
}

vesk::Result<std::filesystem::path> Machine::default_state_file()
{
    if (const char* named = std::getenv("VESK_SIM_STATE"); named != nullptr && *named != '\0')
        return std::filesystem::path(named);
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::filesystem::path(state) / "vesk" / "sim-machine.json";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::filesystem::path(home) / ".local" / "state" / "vesk" / "sim-machine.json";
    return vesk::fail("no state directory: neither VESK_SIM_STATE, XDG_STATE_HOME nor HOME is set");
}

vesk::Status Machine::prepare_default()
{
    // The machine prepared here is dropped at once, state and all: the
    // window opens its own by reading the files written here.
    vesk::LargeWork work;
    if (auto file = default_state_file()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(*file, ec);
        work.grew_by(ec ? 0 : static_cast<std::size_t>(size));
    }
    VESK_TRY_VOID(open_default_with(DefaultFiles::Prepare));
    return {};
}

vesk::Result<std::shared_ptr<Machine>> Machine::open_default() { return open_default_with(DefaultFiles::Prepare); }

vesk::Result<std::shared_ptr<Machine>> Machine::open_prepared() { return open_default_with(DefaultFiles::Read); }

vesk::Result<std::shared_ptr<Machine>> Machine::open_default_with(DefaultFiles files)
{
    if (simulated_machine_fenced())
        return vesk::fail("the simulated machine is unavailable: its system root or its stand-in programs could not "
                          "be prepared");
    auto file = VESK_TRY(default_state_file());
    auto machine = VESK_TRY(files == DefaultFiles::Prepare ? open(file) : open_reading(file));
    // Without the snapshot the Displays section shows no outputs, but every
    // other service still works: the application opens all the same.
    if (auto snapshot = settings_store::hardware::display_snapshot_path()) {
        if (files == DefaultFiles::Read) {
            std::lock_guard writing(machine->write_mutex_);
            std::lock_guard lock(machine->mutex_);
            machine->display_snapshot_file_ = *snapshot;
        } else if (auto written = machine->publish_display_snapshot(*snapshot); !written) {
            vesk::log::warn({.message = "display hardware snapshot not written",
                             .error = written.error().text,
                             .op = "sim.publish_display_snapshot"});
        }
    }
    if (auto layout = settings_store::hardware::DisplayConfig::path()) {
        if (files == DefaultFiles::Read) {
            // Taken at the first call beside the interface thread: a layout
            // applied since the preparation took it changes the state file.
            std::lock_guard writing(machine->write_mutex_);
            std::lock_guard lock(machine->mutex_);
            machine->display_config_file_ = *layout;
            machine->display_config_stamp_.reset();
        } else {
            machine->follow_display_config(*layout);
        }
    }
    // The simulated machine's system files; the real machine has its own.
    if (auto kind = machine_kind_from_environment(); kind && *kind == MachineKind::Simulated) {
        auto root = default_system_root();
        vesk::Status ready = root ? vesk::Status() : vesk::Status(std::unexpected(root.error()));
        if (root && files == DefaultFiles::Prepare) {
            ready = machine->publish_system_root(*root, ClockFiles::KeepWritten);
        } else if (root) {
            std::error_code ec;
            if (!std::filesystem::exists(*root / "etc" / "os-release", ec))
                ready = vesk::fail(fmt::format("{} was not prepared", root->string()));
            std::lock_guard writing(machine->write_mutex_);
            std::lock_guard lock(machine->mutex_);
            machine->system_root_ = *root;
        }
        // Panes would read whatever stands in the root's place: without
        // it there is no simulated machine to offer.
        if (!ready)
            return vesk::fail(fmt::format("the simulated machine is unavailable: its system root could not be "
                                          "written: {}",
                                          ready.error().text));
    }
    return machine;
}

vesk::Status Machine::publish_display_snapshot(std::filesystem::path file)
{
    std::lock_guard writing(write_mutex_);
    {
        std::lock_guard lock(mutex_);
        display_snapshot_file_ = std::move(file);
    }
    return write_display_snapshot_writing();
}

vesk::Status Machine::write_display_snapshot_writing()
{
    if (!display_snapshot_file_)
        return {};
    auto written = display_snapshot_of(*state_).save_at(*display_snapshot_file_);
    if (!written)
        return vesk::fail(fmt::format("display hardware snapshot could not be saved: {}", written.error().text));
    return {};
}

void Machine::display_changed_writing(const Json& before)
{
    if (!display_snapshot_file_)
        return;
    auto old_display = before.find("display");
    auto new_display = state_->find("display");
    bool old_has = old_display != before.end();
    bool new_has = new_display != state_->end();
    if (old_has == new_has && (!old_has || *old_display == *new_display))
        return;
    if (display_snapshot_of(before) == display_snapshot_of(*state_))
        return;
    // The change itself is made and kept; only the report of it lags.
    if (auto written = write_display_snapshot_writing(); !written)
        vesk::log::warn({.message = "display hardware snapshot not updated",
                         .error = written.error().text,
                         .op = "sim.publish_display_snapshot"});
}

vesk::Status Machine::reload()
{
    if (!state_file_)
        return vesk::fail("this machine has no state file to reload");
    std::lock_guard writing(write_mutex_);
    // Stamp first, as in `open`.
    auto stamp = stamp_of(*state_file_);
    vesk::LargeWork work;
    auto text = VESK_TRY(vesk::read_file(*state_file_));
    work.grew_by(text.size());
    auto state = VESK_TRY(parse_state(text, state_file_->string()));
    log_unread_fields(*state, *state_file_);
    file_text_ = std::move(text);
    file_unreadable_.reset();
    replace_state_writing(std::move(state), stamp);
    return {};
}

vesk::Status Machine::save()
{
    auto file_lock = VESK_TRY(file_locks_->lock(settings_store::document_lock_wait));
    std::lock_guard writing(write_mutex_);
    Holding holding(*this, file_lock);
    VESK_TRY_VOID(save_writing(*state_));
    std::lock_guard lock(mutex_);
    note_file_locked();
    return {};
}

Delays Machine::delays() const
{
    std::lock_guard lock(mutex_);
    return delays_;
}

void Machine::set_delays(Delays delays)
{
    std::lock_guard lock(mutex_);
    delays_ = delays;
}

void Machine::fail_call(std::string call, std::string text, std::optional<unsigned> times)
{
    std::lock_guard lock(mutex_);
    faults_.insert_or_assign(std::move(call), Fault{std::move(text), times});
}

void Machine::remove_after_call(std::string call, std::string kind, std::string id)
{
    std::lock_guard lock(mutex_);
    removals_.emplace(std::move(call), Removal{std::move(kind), std::move(id)});
}

void Machine::clear_faults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    removals_.clear();
}

vesk::Status Machine::check_fault(std::string_view call)
{
    auto found = faults_.find(call);
    if (found == faults_.end())
        return {};
    auto text = found->second.text;
    if (found->second.remaining) {
        if (--*found->second.remaining == 0)
            faults_.erase(found);
    }
    return vesk::fail(std::move(text));
}

namespace {

vesk::Status remove_from(Json& state, std::string_view kind, std::string_view id)
{
    auto place = std::find_if(std::begin(entry_places), std::end(entry_places),
                              [&](const EntryPlace& p) { return p.kind == kind; });
    if (place == std::end(entry_places))
        return vesk::fail(fmt::format("unknown kind of machine entry: {}", kind));
    auto section = state.find(std::string(place->section));
    if (section == state.end() || !section->is_object())
        return vesk::fail(fmt::format("the machine has no {} entry {}", kind, id));
    auto list = section->find(std::string(place->list));
    if (list == section->end() || !list->is_array())
        return vesk::fail(fmt::format("the machine has no {} entry {}", kind, id));
    for (auto it = list->begin(); it != list->end(); ++it) {
        const auto& key = (*it)[std::string(place->field)];
        bool same = place->numeric ? (key.is_number_unsigned() && std::to_string(key.get<std::uint64_t>()) == id)
                                   : (key.is_string() && key.get<std::string>() == id);
        if (same) {
            list->erase(it);
            return {};
        }
    }
    return vesk::fail(fmt::format("the machine has no {} entry {}", kind, id));
}

} // namespace

std::vector<Machine::Removal> Machine::take_removals_locked(std::string_view call)
{
    std::vector<Removal> due;
    auto [first, last] = removals_.equal_range(call);
    // Kept for a later call while the state file's lock is not held.
    if (first == last || (state_file_ && file_lock_ == nullptr))
        return due;
    for (auto it = first; it != last; ++it)
        due.push_back(it->second);
    removals_.erase(first, last);
    return due;
}

void Machine::run_removals_writing(std::string_view call, const std::vector<Removal>& due)
{
    if (due.empty())
        return;
    (void)apply_writing(call, [&](Json& state) -> vesk::Status {
        for (const auto& removal : due)
            (void)remove_from(state, removal.kind, removal.id);
        return {};
    });
}

vesk::Status Machine::remove_entry(std::string_view kind, std::string_view id)
{
    // A change like any other: decided on the file as stored, under its lock.
    return change("remove_entry", [&](Json& state) { return remove_from(state, kind, id); });
}

vesk::Status Machine::read(std::string_view call, const std::function<vesk::Status(const Json&)>& fn)
{
    // Another program's change is read and parsed beside the interface
    // thread, once: there the reading in memory is answered, and the
    // machine's worker swaps the new one in when it is parsed. A reader
    // beside it follows the file itself first, so a job deciding from what
    // it reads never decides on an older state than another program left.
    const bool beside = !vesk::on_interface_thread();
    if (beside)
        follow_stored_files();
    else
        follow_beside_if_moved();
    bool removals_due = false;
    {
        std::lock_guard lock(mutex_);
        VESK_TRY_VOID(check_fault(call));
        vesk::Status status;
        try {
            status = fn(*state_);
        } catch (const nlohmann::json::exception& e) {
            return damaged(call, e.what());
        }
        if (!status)
            return status;
        removals_due = removals_.contains(call);
    }
    // Removing entries due after this call writes the state file: beside the
    // interface thread, and only under the file lock, on the state as
    // stored, so it never lays an older state over another program's
    // change. Otherwise they are kept for a later call.
    if (removals_due && (beside || !state_file_)) {
        auto file_lock = file_locks_->try_lock();
        std::lock_guard writing(write_mutex_);
        Holding holding(*this, file_lock);
        if (file_lock)
            follow_state_file_writing(true);
        std::vector<Removal> due;
        {
            std::lock_guard lock(mutex_);
            due = take_removals_locked(call);
        }
        run_removals_writing(call, due);
    }
    return {};
}

void Machine::follow_beside_if_moved()
{
    std::lock_guard lock(mutex_);
    if (!state_file_ || follow_due_ || following_ || stamp_of(*state_file_) == file_stamp_)
        return;
    follow_due_ = true;
    wake_worker_locked();
}

void Machine::follow_stored_files()
{
    bool file_moved = false;
    bool layout_moved = false;
    {
        std::lock_guard lock(mutex_);
        // A change the worker was asked to take in, or anyone is taking in,
        // is waited for: its stamp is noted only once it is in.
        file_moved = state_file_ && (follow_due_ || following_ || stamp_of(*state_file_) != file_stamp_);
        layout_moved = display_config_file_ && stamp_of(*display_config_file_) != display_config_stamp_;
    }
    if (!file_moved && !layout_moved)
        return;
    // Following a change another process made rewrites the system root:
    // under the file lock, so an older state read here can never land on the
    // root after the newer one that process wrote. A reader never waits for
    // another program's lock: one that finds it held reads the file as
    // stored all the same (an atomic write shows it whole), and the worker
    // brings the files that follow the state up to date beside it, under
    // the lock.
    // Taking a changed display layout writes the state file: only under the
    // file lock, on the state as stored, so it never lays an older state
    // over another program's change. This machine's own holder (a change,
    // the worker bringing those files up to date) lets go once its write is
    // done, so it is waited for, before the writers' lock it may still need.
    auto file_lock = layout_moved ? file_locks_->lock_unless_another_holds(settings_store::document_lock_wait)
                                  : file_locks_->try_lock();
    std::lock_guard writing(write_mutex_);
    Holding holding(*this, file_lock);
    const bool layout_taken = layout_moved && (!state_file_ || file_lock);
    if (file_moved || (layout_taken && state_file_))
        follow_state_file_writing(layout_taken, file_lock ? Publish::Here : Publish::Beside);
    if (layout_taken)
        follow_display_config_writing();
}

vesk::Status Machine::change(std::string_view call, const std::function<vesk::Status(Json&)>& fn)
{
    // Another process may change the same file; the lock makes its change
    // and ours follow each other instead of one overwriting the other. It is
    // waited for before the machine's own locks, so while another program
    // holds it this machine's other callers are answered; a holder that
    // does not let go refuses the change in words. Changes are made beside
    // the interface thread, which never waits for the lock. The file lock
    // and `write_mutex_` are held until the state is written, so writes land
    // in the order the changes were made; readers wait for neither.
    vesk::LargeWork work;
    auto file_lock = file_locks_->lock(settings_store::document_lock_wait);
    std::lock_guard writing(write_mutex_);
    {
        std::lock_guard lock(mutex_);
        // A change of a large state copies, compares and writes all of it,
        // and its system files with it.
        work.grew_by(state_text_size_locked());
        VESK_TRY_VOID(check_fault(call));
    }
    if (!file_lock)
        return std::unexpected(file_lock.error());
    Holding holding(*this, *file_lock);
    // Under the lock the file is read whatever its stamp says: a stamp can
    // look unchanged across writes (a reused inode, the same size, a clock
    // tick coarser than the writes), and a change made on older contents
    // would undo the other process's.
    follow_state_file_writing(true);
    // Refused before anything is decided, a change to what is already so
    // included: nothing was read to decide it on.
    VESK_TRY_VOID(state_file_reads_writing());
    follow_display_config_writing();
    VESK_TRY_VOID(apply_writing(call, fn));
    std::vector<Removal> due;
    {
        std::lock_guard lock(mutex_);
        due = take_removals_locked(call);
    }
    run_removals_writing(call, due);
    return {};
}

vesk::Status Machine::apply_writing(std::string_view call, const std::function<vesk::Status(Json&)>& fn)
{
    // Only holders of `write_mutex_` replace the state, so it stands still
    // while the draft is made, compared and written; readers keep reading
    // it meanwhile.
    if (!draft_)
        draft_ = std::make_unique<Json>(*state_);
    auto undo = [&] { make_equal(*draft_, *state_); };
    vesk::Status status;
    try {
        status = fn(*draft_);
    } catch (const nlohmann::json::exception& e) {
        status = damaged(call, e.what());
    } catch (...) {
        undo();
        throw;
    }
    if (!status) {
        undo();
        return status;
    }
    if (*draft_ == *state_)
        return {};
    if (auto saved = save_writing(*draft_); !saved) {
        undo();
        return saved;
    }
    take_draft_writing();
    return {};
}

void Machine::take_draft_writing()
{
    {
        std::lock_guard lock(mutex_);
        std::swap(state_, draft_);
        note_file_locked();
        revision_.fetch_add(1, std::memory_order_relaxed);
    }
    // The draft is now the state before: it tells what the files that follow
    // the state must show anew, and then is brought level again.
    state_changed_writing(*draft_);
    make_equal(*draft_, *state_);
}

void Machine::replace_state_writing(std::unique_ptr<Json> state, std::optional<detail::FileStamp> stamp,
                                    Publish publish)
{
    {
        std::lock_guard lock(mutex_);
        std::swap(state_, state);
        file_stamp_ = stamp;
        revision_.fetch_add(1, std::memory_order_relaxed);
    }
    state_changed_writing(*state, publish);
    // What the state was makes the next draft when none was made yet.
    if (draft_)
        make_equal(*draft_, *state_);
}

vesk::Status Machine::state_file_reads_writing() const
{
    if (!state_file_ || !file_unreadable_)
        return {};
    return vesk::fail(fmt::format("{} does not read, so nothing was changed and it was left as it is ({})",
                                  state_file_->filename().string(), *file_unreadable_));
}

vesk::Status Machine::save_writing(const Json& state)
{
    if (!state_file_)
        return {};
    VESK_TRY_VOID(state_file_reads_writing());
    if (file_lock_ == nullptr)
        return vesk::fail(fmt::format("{} is not locked for this change; nothing was changed",
                                      state_file_->filename().string()));
    std::string text;
    try {
        text = state.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return vesk::fail(fmt::format("machine state could not be written: {}", e.what()));
    }
    text.push_back('\n');
    // The state holds the digests of passwords and PINs: owner-only.
    auto written = write_state_text(*state_file_, text);
    if (!written)
        return vesk::fail(fmt::format("machine state could not be saved: {}", written.error().text));
    file_text_ = std::move(text);
    return {};
}

vesk::Status Machine::write_state_text(const std::filesystem::path& file, std::string_view text)
{
    if (before_each_write_)
        before_each_write_();
    return settings_store::StoreWrite::write(*file_lock_, file, text, 0600);
}

namespace {

std::optional<detail::FileStamp> stamp_of(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    detail::FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.size = info.st_size;
    return stamp;
}

} // namespace

std::size_t Machine::state_text_size_locked() const
{
    // From the stamp: the text itself is kept under `write_mutex_`, which a
    // caller on the interface thread does not wait for.
    return file_stamp_ ? static_cast<std::size_t>(file_stamp_->size) : 0;
}

std::size_t Machine::state_file_size() const
{
    std::lock_guard lock(mutex_);
    return state_text_size_locked();
}

void Machine::note_file_locked()
{
    if (state_file_)
        file_stamp_ = stamp_of(*state_file_);
}

void Machine::follow_display_config(std::filesystem::path file)
{
    // Taking the layout writes the state file: under its lock, as a change.
    auto file_lock = file_locks_->lock(settings_store::document_lock_wait);
    std::lock_guard writing(write_mutex_);
    detail::StateFileLock none;
    Holding holding(*this, file_lock ? *file_lock : none);
    {
        std::lock_guard lock(mutex_);
        display_config_file_ = std::move(file);
        display_config_stamp_.reset();
    }
    follow_display_config_writing();
}

void Machine::follow_display_config_writing()
{
    if (!display_config_file_)
        return;
    auto now = stamp_of(*display_config_file_);
    {
        std::lock_guard lock(mutex_);
        if (now == display_config_stamp_)
            return;
        display_config_stamp_ = now;
    }
    if (!now)
        return;
    auto config = settings_store::hardware::DisplayConfig::load_at(*display_config_file_);
    if (!config)
        return;
    // A layout that cannot be saved is not taken.
    (void)apply_writing("display.follow_config", [&](Json& state) -> vesk::Status {
        apply_display_config(state, *config);
        return {};
    });
}

void Machine::follow_state_file_writing(bool always, Publish publish, const std::stop_token& stop)
{
    if (!state_file_)
        return;
    auto now = stamp_of(*state_file_);
    if (!now) {
        // Gone: the next change writes it anew.
        file_unreadable_.reset();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (now == file_stamp_ && !always)
            return;
    }
    // The stamp is noted only once what it stands for is in: until then a
    // reader beside the interface thread finds the file moved and waits for
    // this take-in, instead of answering the state before it.
    auto noted = [&] {
        std::lock_guard lock(mutex_);
        file_stamp_ = now;
    };
    vesk::LargeWork work;
    auto text = vesk::read_file(*state_file_);
    if (!text) {
        file_unreadable_ = text.error().text;
        noted();
        return;
    }
    work.grew_by(text->size());
    // What this machine wrote or read last is what it holds: only another
    // process's write is parsed.
    if (file_text_ && *text == *file_text_) {
        file_unreadable_.reset();
        noted();
        return;
    }
    // A damaged file written by someone else leaves the state in memory
    // as it was, and refuses every change until it reads again: written
    // over, it would lose whatever the other program meant to keep.
    auto state = parse_state(*text, state_file_->string(), stop);
    if (!state) {
        // A parse given up as the machine closes says nothing of the file,
        // and leaves it to be read again.
        if (stop.stop_requested())
            return;
        file_unreadable_ = state.error().text;
        noted();
        return;
    }
    file_unreadable_.reset();
    file_text_ = std::move(*text);
    if (**state == *state_) {
        noted();
        return;
    }
    log_unread_fields(**state, *state_file_);
    replace_state_writing(std::move(*state), now, publish);
}

void Machine::state_changed_writing(const Json& before, Publish publish)
{
    if (publish == Publish::Beside) {
        std::lock_guard lock(mutex_);
        publish_beside_locked();
        return;
    }
    display_changed_writing(before);
    if (system_root_ && before != *state_)
        if (auto written = write_system_root(*state_, *system_root_); !written)
            vesk::log::warn({.message = "system root not brought up to date",
                             .error = written.error().text,
                             .op = "sim.publish_system_root"});
}

void Machine::publish_beside_locked()
{
    if (!display_snapshot_file_ && !system_root_)
        return;
    publish_due_ = true;
    wake_worker_locked();
}

void Machine::wake_worker_locked()
{
    if (!worker_.joinable())
        worker_ = std::jthread([this](std::stop_token stop) { work_beside(std::move(stop)); });
    work_wanted_.notify_one();
}

void Machine::work_beside(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (work_wanted_.wait(lock, stop, [&] { return follow_due_ || publish_due_; })) {
        bool follow = std::exchange(follow_due_, false);
        bool publish = std::exchange(publish_due_, false);
        following_ = follow;
        lock.unlock();
        if (follow) {
            // Another program's change, seen by a reader on the interface
            // thread: read and parsed here, once, and swapped in. The files
            // that follow the state are then brought up to date under the
            // file's lock, on the next round.
            {
                std::lock_guard writing(write_mutex_);
                follow_state_file_writing(false, Publish::Beside, stop);
                std::lock_guard taken(mutex_);
                following_ = false;
            }
            // Woken even when a reader beside took the change in first: the
            // window's pages then read what it took.
            std::function<void()> wake;
            {
                std::lock_guard taken(mutex_);
                wake = new_reading_;
            }
            if (wake)
                wake();
        }
        if (publish)
            publish_under_file_lock();
        lock.lock();
    }
}

void Machine::publish_under_file_lock()
{
    // As for a change: under the file's lock, the file is followed first,
    // so an older state never lands after the one another program wrote.
    auto file_lock = file_locks_->lock(settings_store::document_lock_wait);
    if (!file_lock) {
        // The holder's own change is followed at a later call.
        vesk::log::warn({.message = "system root not brought up to date",
                         .error = file_lock.error().text,
                         .op = "sim.publish_system_root"});
        return;
    }
    std::lock_guard writing(write_mutex_);
    Holding holding(*this, *file_lock);
    follow_state_file_writing(false);
    if (auto written = write_display_snapshot_writing(); !written)
        vesk::log::warn({.message = "display hardware snapshot not updated",
                         .error = written.error().text,
                         .op = "sim.publish_display_snapshot"});
    if (system_root_)
        if (auto written = write_system_root(*state_, *system_root_); !written)
            vesk::log::warn({.message = "system root not brought up to date",
                             .error = written.error().text,
                             .op = "sim.publish_system_root"});
}

vesk::Status Machine::publish_system_root(std::filesystem::path root, ClockFiles clock)
{
    // As for a change: the state is followed and written under the file's
    // lock, waited for as long as a change waits. A write made after the
    // lock is let go could land the state read here on the root after a
    // newer one another program wrote meanwhile (a tool started while
    // another's change is being kept). A holder that does not let go within
    // that wait leaves the state as last read written, and its change
    // followed at a later call.
    vesk::LargeWork work;
    auto file_lock = file_locks_->lock(settings_store::document_lock_wait);
    std::lock_guard writing(write_mutex_);
    detail::StateFileLock none;
    Holding holding(*this, file_lock ? *file_lock : none);
    {
        std::lock_guard lock(mutex_);
        work.grew_by(state_text_size_locked());
    }
    if (file_lock) {
        follow_state_file_writing(true);
        follow_display_config_writing();
    }
    {
        std::lock_guard lock(mutex_);
        system_root_ = std::move(root);
    }
    return write_system_root(*state_, *system_root_, clock);
}

void Machine::on_new_reading(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    new_reading_ = std::move(wake);
}

void Machine::before_each_write(std::function<void()> hook)
{
    std::lock_guard writing(write_mutex_);
    before_each_write_ = std::move(hook);
}

vesk::Status Machine::refresh_clock_files()
{
    // The write waits for the disk; the machine's calls do not wait for it.
    std::optional<std::filesystem::path> root;
    Json os;
    {
        std::lock_guard lock(mutex_);
        root = system_root_;
        if (auto found = state_->find("os"); found != state_->end())
            os = *found;
    }
    if (!root)
        return {};
    return write_clock_files(Json{{"os", std::move(os)}}, *root);
}

vesk::Result<std::shared_ptr<LongCall>> Machine::begin_long_call(std::string key)
{
    std::lock_guard lock(calls_mutex_);
    for (const auto& running : long_calls_)
        if (running->key == key)
            return vesk::fail("Operation already in progress");
    auto call = std::make_shared<LongCall>();
    call->key = std::move(key);
    long_calls_.push_back(call);
    return call;
}

void Machine::end_long_call(const std::shared_ptr<LongCall>& call)
{
    std::lock_guard lock(calls_mutex_);
    std::erase(long_calls_, call);
}

bool Machine::wait(const std::shared_ptr<LongCall>& call, std::chrono::milliseconds duration)
{
    std::unique_lock lock(calls_mutex_);
    calls_changed_.wait_for(lock, duration, [&] { return call->cancelled() || long_calls_finished_; });
    return call->cancelled();
}

void Machine::finish_long_calls()
{
    {
        std::lock_guard lock(calls_mutex_);
        long_calls_finished_ = true;
    }
    calls_changed_.notify_all();
}

bool Machine::cancel_long_call(std::string_view key)
{
    bool found = false;
    {
        std::lock_guard lock(calls_mutex_);
        for (const auto& running : long_calls_) {
            if (running->key == key) {
                running->cancel_requested = true;
                found = true;
            }
        }
    }
    calls_changed_.notify_all();
    return found;
}

bool Machine::long_call_running(std::string_view key) const
{
    std::lock_guard lock(calls_mutex_);
    return std::any_of(long_calls_.begin(), long_calls_.end(),
                       [&](const std::shared_ptr<LongCall>& call) { return call->key == key; });
}

void Machine::pause(std::chrono::milliseconds duration) const
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

} // namespace sim
