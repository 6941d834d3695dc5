#pragma once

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

    // The settings search rule: the trimmed query, ASCII-lower-cased, is found
    // in the title or subtitle (lower-cased the same way), or a keyword
    // contains it or is contained in it. An empty query matches everything.
    bool matches(std::string_view query) const;

    friend constexpr bool operator==(PaneId, PaneId) = default;

private:
    std::uint8_t value_;
};

inline constexpr PaneId network_pane{0};

// The order in which sections stand in the sidebar; not the order of their numbers.
inline constexpr std::array<std::uint8_t, PaneId::count> sidebar_order{
    0, 1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 15, 10, 7, 8, 18, 16, 17, 19, 20, 21};

inline constexpr std::uint8_t group_count = 5;
std::string_view group_name(std::uint8_t group);

} // namespace settings
