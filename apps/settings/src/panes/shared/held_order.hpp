#pragma once

// The one rule of a live list whose order the machine changes (networks by
// strength with the one in use first, devices and printers as they are
// found, accounts as the system lists them): while the pointer is on the
// list its rows keep the order they have, and what is new comes after them,
// so the row just pressed stays under the pointer and no row slides under
// it; once the pointer leaves, the list takes the machine's order. A row
// that is gone leaves at once either way: it cannot be pressed.
//
//     wifi_ = held_.arrange(std::move(networks), [](const auto& n) { return n.ssid; });
//     ...
//     if (held_.released()) { wifi_ = held_.arrange(machine_order, key); rebuild_ = true; }

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_ui/local_state.hpp"

namespace settings::panes {

class HeldOrder {
public:
    // Where the list's widget says whether the pointer is on it
    // (widgets::pointer_watch).
    const vesk_ui::LocalState<bool>& pointer_on() const { return pointer_on_; }

    // `incoming`, in the machine's order, arranged by the rule; the order
    // is remembered as the one shown.
    template <typename T, typename KeyOf>
    std::vector<T> arrange(std::vector<T> incoming, KeyOf key_of)
    {
        held_ = pointer_on_.get();
        if (held_) {
            std::unordered_map<std::string, std::size_t> place;
            for (std::size_t i = 0; i < shown_.size(); ++i)
                place.emplace(shown_[i], i);
            // Rows shown before keep their places among themselves; new
            // ones follow in the machine's order.
            std::stable_sort(incoming.begin(), incoming.end(), [&](const T& a, const T& b) {
                const auto at = place.find(std::string(key_of(a)));
                const auto bt = place.find(std::string(key_of(b)));
                const std::size_t ai = at == place.end() ? shown_.size() : at->second;
                const std::size_t bi = bt == place.end() ? shown_.size() : bt->second;
                return ai < bi;
            });
        }
        shown_.clear();
        for (const auto& item : incoming)
            shown_.emplace_back(key_of(item));
        return incoming;
    }

    // Whether the pointer left the list since it was last arranged while
    // held: the list is to be arranged again, in the machine's order.
    bool released()
    {
        if (!held_ || pointer_on_.get())
            return false;
        held_ = false;
        return true;
    }

private:
    vesk_ui::LocalState<bool> pointer_on_{false};
    std::vector<std::string> shown_;
    bool held_ = false;
};

} // namespace settings::panes
