#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

// Window-state persistence: the size a person last gave the window comes back
// at the next start. The state is a small JSON file in the user's state folder,
// rewritten whole and atomically when the window closes.
namespace vesk_ui::persist {

struct WindowState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

class Store {
public:
    explicit Store(std::filesystem::path file) : file_(std::move(file)) {}

    // The stored state; none when there is no file yet. A file that does not
    // read as a window state is logged and treated as absent, so a damaged
    // file never keeps the window from opening.
    std::optional<WindowState> load() const;

    // Writes the state atomically, creating the folder when needed.
    vesk::Status save(const WindowState& state) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// Opens the store of one application:
// $XDG_STATE_HOME/vesk/<application id>/window-state.json, with XDG_STATE_HOME
// defaulting to $HOME/.local/state. Fails when neither variable names an
// absolute folder or the identifier is not a plain application identifier.
vesk::Result<Store> open(std::string_view application_id);

} // namespace vesk_ui::persist
