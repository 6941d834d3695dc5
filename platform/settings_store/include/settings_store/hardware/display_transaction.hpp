#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "settings_store/hardware/display_config.hpp"

// A display change that only stays when the user confirms it. The store
// applies the requested layout, keeps the previous one, and restores it by
// itself when no confirmation arrives within the window: from its own timer
// thread while a process with the store runs, and at the next load when the
// process that requested it died, so a crashed or frozen application never
// leaves the user with a layout they cannot see.
namespace settings_store::hardware {

// Now, in milliseconds since the Unix epoch (0 for a clock before 1970).
std::uint64_t unix_ms();

// States of a transaction; 0, 2 and 3 are the store's own steps.
namespace transaction_state {
inline constexpr std::uint8_t Requested = 0;
inline constexpr std::uint8_t AwaitingConfirmation = 1;
inline constexpr std::uint8_t Applying = 2;
inline constexpr std::uint8_t Restoring = 3;
inline constexpr std::uint8_t Kept = 4;
inline constexpr std::uint8_t Reverted = 5;
inline constexpr std::uint8_t Rejected = 6;
} // namespace transaction_state

inline constexpr std::chrono::milliseconds confirmation_window{15'000};

struct DisplayTransaction {
    std::uint64_t id = 0;
    std::uint8_t state = transaction_state::Requested;
    std::optional<std::uint64_t> deadline; // Unix ms, while awaiting confirmation
    std::optional<std::string> message;
    DisplayConfig previous;  // restored on revert
    DisplayConfig requested; // applied while the transaction lives

    // Through the process's shared store (TransactionStore::shared); each
    // fails with "no config dir" when there is no configuration root.
    static vesk::Result<DisplayTransaction> request(DisplayConfig layout);
    static std::optional<DisplayTransaction> load();
    static vesk::Status request_confirmation(const DisplayTransaction& transaction);
    static vesk::Status request_revert(const DisplayTransaction& transaction);

    friend bool operator==(const DisplayTransaction&, const DisplayTransaction&) = default;
};

class TransactionStore {
public:
    struct Options {
        std::filesystem::path dir; // holds the layout and the transaction
        std::function<std::uint64_t()> now_ms = unix_ms;
        std::chrono::milliseconds window = confirmation_window;
        // The outputs a request is checked against; none: not checked.
        std::function<std::optional<DisplayHardwareSnapshot>()> hardware = [] { return DisplayHardwareSnapshot::load(); };
    };

    explicit TransactionStore(Options options);
    ~TransactionStore();
    TransactionStore(const TransactionStore&) = delete;
    TransactionStore& operator=(const TransactionStore&) = delete;

    // The store of this process over the configuration root; none without
    // one. It lives (with its timer) until the process ends.
    static std::shared_ptr<TransactionStore> shared();

    // Applies `layout` and starts the window. With `staged_from`, the layout
    // `layout` was staged from, only the changes leading from it to
    // `layout` are made, to the layout as stored when the request is
    // carried out, so another program's change made meanwhile is kept. A
    // layout the connected outputs cannot drive ends at once as rejected,
    // with the reason as message.
    vesk::Result<DisplayTransaction> request(DisplayConfig layout, std::optional<DisplayConfig> staged_from = {});

    // The current transaction; one past its deadline is reverted first.
    std::optional<DisplayTransaction> load();

    vesk::Status request_confirmation(const DisplayTransaction& transaction);
    vesk::Status request_revert(const DisplayTransaction& transaction);

    // The layout in force, after reverting an expired transaction.
    DisplayConfig current_layout();

    // Both under one lock, or why they could not be read (the lock held by
    // another program past the wait, a record that does not read).
    struct State {
        std::optional<DisplayTransaction> transaction;
        DisplayConfig layout;
    };
    vesk::Result<State> state();

    const std::filesystem::path& dir() const { return options_.dir; }
    std::filesystem::path layout_path() const { return options_.dir / "display-config.json"; }
    std::filesystem::path transaction_path() const { return options_.dir / "display-transaction.json"; }

private:
    class Locked;

    void arm(std::uint64_t deadline);
    void timer_loop();
    void expire_due();

    Options options_;
    std::mutex mutex_; // one store operation at a time within the process

    std::mutex timer_mutex_;
    std::condition_variable timer_wake_;
    std::optional<std::uint64_t> armed_deadline_;
    bool stopping_ = false;
    std::thread timer_;
};

} // namespace settings_store::hardware
