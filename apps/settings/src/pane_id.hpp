#pragma once

// The sections of the application. Each section has one named constant here
// and one row in the section table (pane_id.cpp) holding everything the
// sidebar, the search, the catalogue and the executor read about it; its
// pane and section actions are bound in section_table.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace settings {

// A section of the application, one byte from 0 to 21. The selection cell uses
// 255 for "no request"; that value never names a section.
class PaneId {
public:
    static constexpr std::uint8_t count = 22;
    static constexpr std::uint8_t no_request = 255;

    constexpr explicit PaneId(std::uint8_t value) : value_(value) {}

    // None for a byte outside 0..21, so a stray value never indexes the tables.
    static constexpr std::optional<PaneId> from_byte(std::uint8_t value)
    {
        if (value < count)
            return PaneId(value);
        return std::nullopt;
    }
    static std::optional<PaneId> from_slug(std::string_view slug);

    constexpr std::uint8_t value() const { return value_; }

    std::string_view slug() const;
    std::string_view title() const;
    std::string_view subtitle() const;
    std::uint8_t icon() const;
    std::uint8_t group() const;
    std::span<const std::string_view> keywords() const;
    // The kind of the section's full resource in the action catalogue.
    std::string_view catalogue_kind() const;
    // The operation actions whose operations this section carries out.
    std::span<const std::string_view> operations() const;
    // The prefixes of the item resources this section owns in the catalogue.
    std::span<const std::string_view> item_prefixes() const;

    // The settings search rule: the trimmed query, ASCII-lower-cased, is found
    // in the title or subtitle (lower-cased the same way), or a keyword
    // contains it or is contained in it. An empty query matches everything.
    bool matches(std::string_view query) const;

    friend constexpr bool operator==(PaneId, PaneId) = default;

private:
    std::uint8_t value_;
};

// The one place a section's number is written.
namespace sections {
inline constexpr PaneId network{0};
inline constexpr PaneId bluetooth{1};
inline constexpr PaneId devices_sync{2};
inline constexpr PaneId sound{3};
inline constexpr PaneId displays{4};
inline constexpr PaneId mouse_keyboard{5};
inline constexpr PaneId keyboard_shortcuts{6};
inline constexpr PaneId time_date{7};
inline constexpr PaneId users{8};
inline constexpr PaneId printers{9};
inline constexpr PaneId power{10};
inline constexpr PaneId appearance{11};
inline constexpr PaneId accessibility{12};
inline constexpr PaneId notifications{13};
inline constexpr PaneId default_apps{14};
inline constexpr PaneId storage{15};
inline constexpr PaneId external_accounts{16};
inline constexpr PaneId agent_models{17};
inline constexpr PaneId region_formats{18};
inline constexpr PaneId permissions{19};
inline constexpr PaneId updates{20};
inline constexpr PaneId about{21};
} // namespace sections

// The section shown when the application opens.
inline constexpr PaneId network_pane = sections::network;

// The section numbers in the order the sidebar lists them (the order of the
// section table); not the order of their numbers.
extern const std::array<std::uint8_t, PaneId::count> sidebar_order;

// The section that carries out operations of that action, if any.
std::optional<PaneId> section_performing(std::string_view operation_action_id);

inline constexpr std::uint8_t group_count = 5;
std::string_view group_name(std::uint8_t group);

} // namespace settings
