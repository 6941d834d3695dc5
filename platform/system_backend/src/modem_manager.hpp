#pragma once

// SIM cards over ModemManager ("org.freedesktop.ModemManager1"), for
// systems without oFono. Private to this library.

#include <memory>

#include "bus.hpp"
#include "os_actions/modem.hpp"

namespace system_backend {

class ModemManagerSims {
public:
    explicit ModemManagerSims(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}

    vesk::Result<std::vector<os_actions::modem::MobileSim>> list();
    vesk::Status unlock(const std::string& id, const vesk::SecretString& pin);

    // Whether `id` names one of this service's SIMs.
    static bool owns(const std::string& id);

private:
    struct Card {
        os_actions::modem::MobileSim sim;
        std::string modem;
    };
    vesk::Result<std::vector<Card>> cards();

    std::shared_ptr<detail::Bus> bus_;
};

namespace detail {

// What both modem services refuse alike, and how a wrong PIN is told.
vesk::Status sim_pin_acceptable(std::string_view pin);
std::string wrong_pin_text(bool now_blocked, std::optional<unsigned> attempts_left);
inline constexpr const char* sim_blocked_text = "The SIM is blocked after too many wrong PINs; it needs its PUK";

} // namespace detail

} // namespace system_backend
