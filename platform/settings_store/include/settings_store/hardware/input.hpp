#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Keyboard input sources and the pointer settings the compositor applies.
namespace settings_store::hardware {

// An XKB layout with an optional variant; its identifier is "layout" or
// "layout:variant" ("us", "de:nodeadkeys").
struct KeyboardInputSource {
    std::string layout;
    std::optional<std::string> variant;

    // Layout: 1 to 32 of a-z, 0-9, '_' and '-'; variant: 1 to 64 of ASCII
    // letters, digits, '_' and '-'.
    static vesk::Result<KeyboardInputSource> parse(std::string_view id);
    std::string identifier() const;

    friend bool operator==(const KeyboardInputSource&, const KeyboardInputSource&) = default;
};

// How many input sources a session holds.
inline constexpr std::size_t max_input_sources = 4;

struct RichInputConfig {
    bool adaptive_acceleration = true;
    std::string keyboard_layout = "us";                // the active source
    std::vector<std::string> keyboard_layouts = {"us"}; // configured sources, in order

    // Brings the pair into a consistent state: sources that do not parse and
    // repeats are dropped, the active source is among the sources (added
    // first when it is valid but missing, else the first source becomes
    // active), at most max_input_sources are kept (the active one always),
    // and an empty list becomes "us".
    void normalise_sources();

    friend bool operator==(const RichInputConfig&, const RichInputConfig&) = default;
};

} // namespace settings_store::hardware
