#include "settings_store/hardware/display_transaction.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "warn.hpp"
#include "base/read_file.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/stored_file.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store::hardware {

namespace fs = std::filesystem;
using json::Value;
namespace st = transaction_state;

namespace {

constexpr std::string_view transaction_keys[] = {"id", "state", "deadline", "message", "previous", "requested"};

constexpr const char* expired_message = "display change was not confirmed in time; the previous configuration was restored";
constexpr const char* interrupted_message = "display change was interrupted; the previous configuration was restored";
constexpr const char* reverted_message = "display change was reverted";

Value to_ordered_json(const DisplayTransaction& t)
{
    Value out = Value::object();
    out["id"] = t.id;
    out["state"] = t.state;
    out["deadline"] = t.deadline ? Value(*t.deadline) : Value();
    out["message"] = t.message ? Value(*t.message) : Value();
    out["previous"] = hardware::to_ordered_json(t.previous);
    out["requested"] = hardware::to_ordered_json(t.requested);
    return out;
}

vesk::Result<DisplayTransaction> transaction_from_json(const Value& v)
{
    auto f = VESK_TRY(json::Fields::of(v, "DisplayTransaction", transaction_keys));
    DisplayTransaction t;
    VESK_TRY_VOID(f.read("id", t.id));
    VESK_TRY_VOID(f.read("state", t.state));
    VESK_TRY_VOID(f.read("deadline", t.deadline));
    VESK_TRY_VOID(f.read("message", t.message));
    if (const Value* p = f.get("previous"))
        t.previous = VESK_TRY(display_config_from_json(*p));
    if (const Value* r = f.get("requested"))
        t.requested = VESK_TRY(display_config_from_json(*r));
    return t;
}

} // namespace

std::uint64_t unix_ms()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Holds the store's lock for one operation: the in-process mutex and an
// advisory lock on a file beside the records, so two processes never
// interleave the steps of a change. Another holder is waited for at most
// `document_lock_wait`, then the operation is refused in words; it runs on a
// worker or the store's timer, never on the interface thread.
class TransactionStore::Locked {
public:
    static vesk::Result<std::unique_ptr<Locked>> acquire(TransactionStore& store)
    {
        auto locked = std::unique_ptr<Locked>(new Locked(store));
        // The lock file keeps its name, ".display-transaction.lock", so every
        // copy of the application and every other writer takes the same one.
        const fs::path named = store.dir() / ".display-transaction";
        auto lock = lock_document(named);
        if (!lock) {
            std::string text = lock.error().text;
            const std::string name = named.filename().string();
            if (auto at = text.find(name); at != std::string::npos)
                text.replace(at, name.size(), "the display configuration");
            return vesk::fail(std::move(text));
        }
        locked->lock_.emplace(std::move(*lock));
        return locked;
    }

    // The transaction file; none when missing. A file that cannot be read is
    // an error: the previous layout in it must not be forgotten silently.
    vesk::Result<std::optional<DisplayTransaction>> read_transaction()
    {
        std::error_code ec;
        if (!fs::exists(store_.transaction_path(), ec))
            return std::optional<DisplayTransaction>();
        auto text = VESK_TRY(vesk::read_file(store_.transaction_path()));
        auto value = VESK_TRY(json::parse_strict(text));
        auto transaction = VESK_TRY(transaction_from_json(value));
        stored_ = std::move(value);
        return std::optional<DisplayTransaction>(std::move(transaction));
    }

    // Members another program keeps in the record stay where they are; ours
    // are written over.
    vesk::Status write_transaction(const DisplayTransaction& t)
    {
        const Value ours = to_ordered_json(t);
        Value written;
        auto changed = change_json_file(store_.transaction_path(), [&](Value& document) -> vesk::Status {
            for (const auto& [key, value] : ours.items())
                document[key] = value;
            written = document;
            return {};
        });
        if (!changed)
            return std::unexpected(changed.error());
        stored_ = std::move(written);
        return {};
    }

    // The layout in force; a missing file is the empty layout. A file that
    // does not read is an error: taken as empty, a later revert would
    // "restore" the empty layout over the one it held.
    vesk::Result<DisplayConfig> read_layout()
    {
        std::error_code ec;
        if (!fs::exists(store_.layout_path(), ec))
            return DisplayConfig{};
        auto layout = DisplayConfig::load_at(store_.layout_path());
        if (!layout)
            return vesk::fail(fmt::format("the stored display layout could not be read: {}; it was left as it is",
                                          layout.error().text));
        return layout;
    }

    vesk::Status change_layout(const std::function<vesk::Status(DisplayConfig& stored)>& decide)
    {
        return DisplayConfig::change_at(store_.layout_path(), decide);
    }

    // Puts the previous layout back and ends the transaction as reverted.
    vesk::Status restore(DisplayTransaction& t, const char* message)
    {
        t.state = st::Restoring;
        t.deadline.reset();
        VESK_TRY_VOID(write_transaction(t));
        // Only what the change set is undone: what another program changed
        // meanwhile elsewhere in the layout stays.
        VESK_TRY_VOID(change_layout([&](DisplayConfig& stored) -> vesk::Status {
            stored = DisplayConfig::with_changes(stored, t.requested, t.previous);
            return {};
        }));
        t.state = st::Reverted;
        t.message = message;
        return write_transaction(t);
    }

    // Ends what nobody can finish any more: a transaction left mid-step by a
    // process that died (steps only happen under this lock), or one whose
    // confirmation window has passed.
    vesk::Result<std::optional<DisplayTransaction>> settle()
    {
        auto current = VESK_TRY(read_transaction());
        if (!current)
            return current;
        auto& t = *current;
        if (t.state == st::Requested || t.state == st::Applying || t.state == st::Restoring) {
            VESK_TRY_VOID(restore(t, interrupted_message));
        } else if (t.state == st::AwaitingConfirmation) {
            if (!t.deadline || store_.options_.now_ms() >= *t.deadline)
                VESK_TRY_VOID(restore(t, expired_message));
            else
                store_.arm(*t.deadline);
        }
        return current;
    }

private:
    explicit Locked(TransactionStore& store) : store_(store), guard_(store.mutex_) {}

    TransactionStore& store_;
    std::lock_guard<std::mutex> guard_;
    std::optional<DocumentLock> lock_; // let go before the mutex
    // The record as last read or written under this lock.
    Value stored_;
};

TransactionStore::TransactionStore(Options options) : options_(std::move(options)) {}

TransactionStore::~TransactionStore()
{
    {
        std::lock_guard lock(timer_mutex_);
        stopping_ = true;
    }
    timer_wake_.notify_all();
    if (timer_.joinable())
        timer_.join();
}

std::shared_ptr<TransactionStore> TransactionStore::shared()
{
    // The one process-wide store: its timer must outlive any pane, since the
    // window keeps running when the user leaves the Displays section.
    static std::mutex guard;
    static std::shared_ptr<TransactionStore> store;
    auto root = config_root();
    std::lock_guard lock(guard);
    if (!root)
        return nullptr;
    if (!store || store->dir() != *root)
        store = std::make_shared<TransactionStore>(Options{.dir = *root});
    return store;
}

void TransactionStore::arm(std::uint64_t deadline)
{
    std::lock_guard lock(timer_mutex_);
    if (stopping_)
        return;
    if (!armed_deadline_ || deadline < *armed_deadline_)
        armed_deadline_ = deadline;
    if (!timer_.joinable())
        timer_ = std::thread([this] { timer_loop(); });
    timer_wake_.notify_all();
}

void TransactionStore::timer_loop()
{
    std::unique_lock lock(timer_mutex_);
    while (!stopping_) {
        if (!armed_deadline_) {
            timer_wake_.wait(lock);
            continue;
        }
        auto now = options_.now_ms();
        if (now >= *armed_deadline_) {
            armed_deadline_.reset();
            lock.unlock();
            expire_due();
            lock.lock();
            continue;
        }
        timer_wake_.wait_for(lock, std::chrono::milliseconds(*armed_deadline_ - now));
    }
}

void TransactionStore::expire_due()
{
    auto locked = Locked::acquire(*this);
    if (!locked) {
        detail::warn("could not revert an unconfirmed display change", locked.error().text, "display_transaction_expire");
        return;
    }
    if (auto settled = (*locked)->settle(); !settled)
        detail::warn("could not revert an unconfirmed display change", settled.error().text, "display_transaction_expire");
}

vesk::Result<DisplayTransaction> TransactionStore::request(DisplayConfig layout, std::optional<DisplayConfig> staged_from)
{
    auto locked = VESK_TRY(Locked::acquire(*this));
    auto current = VESK_TRY(locked->settle());

    DisplayTransaction t;
    t.id = current ? current->id + 1 : 1;
    const bool replaces_unconfirmed = current && current->state == st::AwaitingConfirmation;
    // Decided on the layout as stored now, under its own lock, so a change
    // another program made since the page staged its own is kept.
    auto changed = locked->change_layout([&](DisplayConfig& stored) -> vesk::Status {
        // A change still awaiting confirmation was never accepted: the
        // layout to fall back to stays the one from before it.
        t.previous = replaces_unconfirmed ? current->previous : stored;
        t.requested = staged_from ? DisplayConfig::with_changes(stored, *staged_from, layout) : std::move(layout);
        if (auto snapshot = options_.hardware ? options_.hardware() : std::nullopt) {
            auto outputs = snapshot->outputs();
            if (auto valid = t.requested.validate_for(outputs); !valid) {
                t.state = st::Rejected;
                t.message = "display configuration is not valid for the connected outputs: " + valid.error().display();
                // An unconfirmed change this one replaced is not kept either.
                if (replaces_unconfirmed)
                    stored = DisplayConfig::with_changes(stored, current->requested, current->previous);
                return {};
            }
        }
        t.state = st::Requested;
        // Should the layout not be written, the record stays in the
        // requested step, and the next settle puts the previous layout back.
        VESK_TRY_VOID(locked->write_transaction(t));
        stored = t.requested;
        return {};
    });
    VESK_TRY_VOID(std::move(changed));
    if (t.state == st::Rejected) {
        VESK_TRY_VOID(locked->write_transaction(t));
        return t;
    }
    t.state = st::AwaitingConfirmation;
    t.deadline = options_.now_ms() + static_cast<std::uint64_t>(options_.window.count());
    VESK_TRY_VOID(locked->write_transaction(t));
    arm(*t.deadline);
    return t;
}

std::optional<DisplayTransaction> TransactionStore::load()
{
    auto locked = Locked::acquire(*this);
    if (!locked)
        return std::nullopt;
    auto settled = (*locked)->settle();
    if (!settled) {
        detail::warn("display transaction is unreadable", settled.error().text, "display_transaction_load");
        return std::nullopt;
    }
    return *settled;
}

vesk::Status TransactionStore::request_confirmation(const DisplayTransaction& transaction)
{
    auto locked = VESK_TRY(Locked::acquire(*this));
    auto current = VESK_TRY(locked->settle());
    if (!current || current->id != transaction.id)
        return vesk::fail("display transaction is no longer current");
    switch (current->state) {
    case st::Kept:
        return {};
    case st::AwaitingConfirmation:
        current->state = st::Kept;
        current->deadline.reset();
        current->message.reset();
        return locked->write_transaction(*current);
    case st::Reverted:
        return vesk::fail(current->message ? *current->message : std::string(reverted_message));
    default:
        return vesk::fail("display transaction is not awaiting confirmation");
    }
}

vesk::Status TransactionStore::request_revert(const DisplayTransaction& transaction)
{
    auto locked = VESK_TRY(Locked::acquire(*this));
    auto current = VESK_TRY(locked->settle());
    if (!current || current->id != transaction.id)
        return vesk::fail("display transaction is no longer current");
    switch (current->state) {
    case st::Reverted:
        return {};
    case st::AwaitingConfirmation:
        return locked->restore(*current, reverted_message);
    case st::Kept:
        return vesk::fail("display change was already kept");
    default:
        return vesk::fail("display transaction is not awaiting confirmation");
    }
}

DisplayConfig TransactionStore::current_layout()
{
    auto locked = Locked::acquire(*this);
    if (!locked)
        return {};
    if (auto settled = (*locked)->settle(); !settled)
        detail::warn("display transaction is unreadable", settled.error().text, "display_transaction_load");
    return (*locked)->read_layout().value_or(DisplayConfig{});
}

vesk::Result<TransactionStore::State> TransactionStore::state()
{
    auto locked = VESK_TRY(Locked::acquire(*this));
    State state;
    state.transaction = VESK_TRY(locked->settle());
    state.layout = VESK_TRY(locked->read_layout());
    return state;
}

vesk::Result<DisplayTransaction> DisplayTransaction::request(DisplayConfig layout)
{
    auto store = TransactionStore::shared();
    if (!store)
        return vesk::fail("no config dir");
    return store->request(std::move(layout));
}

std::optional<DisplayTransaction> DisplayTransaction::load()
{
    auto store = TransactionStore::shared();
    return store ? store->load() : std::nullopt;
}

vesk::Status DisplayTransaction::request_confirmation(const DisplayTransaction& transaction)
{
    auto store = TransactionStore::shared();
    if (!store)
        return vesk::fail("no config dir");
    return store->request_confirmation(transaction);
}

vesk::Status DisplayTransaction::request_revert(const DisplayTransaction& transaction)
{
    auto store = TransactionStore::shared();
    if (!store)
        return vesk::fail("no config dir");
    return store->request_revert(transaction);
}

} // namespace settings_store::hardware
