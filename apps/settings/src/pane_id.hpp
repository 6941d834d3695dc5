#pragma once

// The sections of the application, as the registry list (section_list.hpp)
// names them: each one's number, its constant and what the sidebar, the
// search, the catalogue and the executor read about it (its row,
// panes/<name>/section_row.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "section_list.hpp"

namespace settings {

namespace registry {
// The sections' places in the registry list, counted by the compiler.
enum class SectionIndex : std::uint8_t {
#define VESK_SETTINGS_SECTION_INDEX(name) name,
    VESK_SETTINGS_SECTIONS(VESK_SETTINGS_SECTION_INDEX)
#undef VESK_SETTINGS_SECTION_INDEX
        end
};
} // namespace registry

// A section of the application, one byte from 0 to `count - 1`, its place in
// the registry list. The selection cell uses 255 for "no request"; that
// value never names a section.
class PaneId {
public:
    static constexpr std::uint8_t count = static_cast<std::uint8_t>(registry::SectionIndex::end);
    static_assert(count > 0 && count < 255, "the registry names one to 254 sections");
    static constexpr std::uint8_t no_request = 255;

    constexpr explicit PaneId(std::uint8_t value) : value_(value) {}

    // None for a byte outside the registry, so a stray value never indexes the tables.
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
    // The labels of the pane's controls and rows, lower case.
    std::span<const std::string_view> labels() const;
    // The kind of the section's full resource in the action catalogue.
    std::string_view catalogue_kind() const;
    // The operation actions whose operations this section carries out.
    std::span<const std::string_view> operations() const;
    // The prefixes of the item resources this section owns in the catalogue.
    std::span<const std::string_view> item_prefixes() const;

    // The settings search rule: the trimmed query, ASCII-lower-cased, is found
    // in the title or subtitle (lower-cased the same way), or a keyword or a
    // label of the pane contains it or stands in it as whole words ("wi-fi"
    // in "wi-fi settings", never "paper" in "wallpaper"). An empty query
    // matches everything.
    bool matches(std::string_view query) const;

    // How closely a query names the section, best first: its title, words
    // in its title, a label or setting of its page that holds the whole
    // query ("ui scale" names Appearance's UI scale), and a mention in its
    // subtitle or keywords (Displays' "scale" in "ui scale"). Results are
    // listed in this order.
    enum class Rank : std::uint8_t { TitleIs, TitleHolds, NamesSetting, Mentions, None };
    Rank rank(std::string_view query) const;

    friend constexpr bool operator==(PaneId, PaneId) = default;

private:
    std::uint8_t value_;
};

// Each section's constant, numbered by its line in the registry list.
namespace sections {
#define VESK_SETTINGS_SECTION_CONSTANT(name) \
    inline constexpr PaneId name{static_cast<std::uint8_t>(registry::SectionIndex::name)};
VESK_SETTINGS_SECTIONS(VESK_SETTINGS_SECTION_CONSTANT)
#undef VESK_SETTINGS_SECTION_CONSTANT
} // namespace sections

// The section shown when the application opens.
inline constexpr PaneId network_pane = sections::network;

// The section numbers in the order the sidebar lists them: the registry's
// order, which is also the order of their numbers.
extern const std::array<std::uint8_t, PaneId::count> sidebar_order;

// The section that carries out operations of that action, if any.
std::optional<PaneId> section_performing(std::string_view operation_action_id);

inline constexpr std::uint8_t group_count = 5;
std::string_view group_name(std::uint8_t group);

} // namespace settings
