#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "base/panic.hpp"
#include "vesk_ui/layout.hpp"

namespace settings::widgets {

// The few layout nodes a widget hands on at one level, kept where they are
// made: the widgets using it lay out with every frame that rebuilds the
// window, and a list per level would be allocated each time.
template <std::size_t N>
class FewNodes {
public:
    void push(vesk_ui::NodeId id)
    {
        if (count_ == ids_.size())
            vesk::panic("a widget has more layout nodes at one level than it makes");
        ids_[count_++] = id;
    }
    std::span<const vesk_ui::NodeId> all() const { return {ids_.data(), count_}; }

private:
    std::array<vesk_ui::NodeId, N> ids_;
    std::size_t count_ = 0;
};

} // namespace settings::widgets
