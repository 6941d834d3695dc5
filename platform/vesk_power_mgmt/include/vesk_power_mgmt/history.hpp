#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The stored battery history: charge samples, oldest first.
namespace vesk_power_mgmt::history {

// Samples are taken at most every 15 minutes and kept for 30 days. Only the
// time and the charge are stored: no device name or serial number.
struct BatterySample {
    std::int64_t time = 0;  // seconds since the Unix epoch
    std::uint8_t percent = 0;

    friend bool operator==(const BatterySample&, const BatterySample&) = default;
};

inline constexpr std::int64_t kept_seconds = 30LL * 24 * 60 * 60;

class BatteryHistory {
public:
    virtual ~BatteryHistory() = default;
    // Never fails: unreadable history is empty.
    virtual std::vector<BatterySample> load_battery_history() = 0;
};

} // namespace vesk_power_mgmt::history
