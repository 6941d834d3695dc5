/*
 * Keeps a window's width and height in a small JSON file, one for each application identifier.
 * `open` works out the file's path from the identifier and the environment, and the Store it
 * returns reads or writes that file. Loading gives no state when the file is absent, and no state
 * plus a logged warning when its content is unusable; saving hands its failure back to the caller.
 */
#include "vesk_ui/persist.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "base/log.hpp"
#include "base/read_file.hpp"
#include "vesk_ui/application_id.hpp"

namespace vesk_ui::persist {
namespace {

// Bounds a stored size so a hand-edited file cannot ask for a window larger
// than any display.
constexpr std::uint32_t largest_side = 16384;

// A relative value counts as unset, so the path never depends on the working directory.
std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

void warn_unread(std::string error)
{
    vesk::log::Event event;
    event.message = "window state not read";
    event.error = std::move(error);
    event.op = "persist.load";
    vesk::log::warn(event);
}

std::optional<WindowState> decode(const std::string& text)
{
    try {
        auto json = nlohmann::json::parse(text);
        if (!json.is_object())
            return std::nullopt;
        const auto& w = json.at("width");
        const auto& h = json.at("height");
        // The parser marks only whole numbers without a minus sign as unsigned, so -5, 800.0 and
        // "800" are all refused.
        if (!w.is_number_unsigned() || !h.is_number_unsigned())
            return std::nullopt;
        // Read at 64 bits so the range check sees the full value: cut to 32 bits, 4294967297 would
        // become 1 and pass.
        auto width = w.get<std::uint64_t>();
        auto height = h.get<std::uint64_t>();
        if (width == 0 || height == 0 || width > largest_side || height > largest_side)
            return std::nullopt;
        return WindowState{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    } catch (const nlohmann::json::exception&) {
        // Covers malformed text as well as a missing key, which `at` reports by throwing.
        return std::nullopt;
    }
}

} // namespace

std::optional<WindowState> Store::load() const
{
    // With an error code `exists` does not throw; a path it cannot examine counts as absent,
    // without a warning.
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return std::nullopt;
    auto text = vesk::read_file(file_, 4096);
    if (!text) {
        warn_unread(text.error().text);
        return std::nullopt;
    }
    auto state = decode(*text);
    if (!state)
        warn_unread(fmt::format("{} is not a window state", file_.string()));
    return state;
}

vesk::Status Store::save(const WindowState& state) const
{
    nlohmann::json json = {{"width", state.width}, {"height", state.height}};
    // `held` lives until the return, so it outlasts the write.
    auto held = VESK_TRY(settings_store::lock_document(file_));
    return settings_store::StoreWrite::write(held, file_, json.dump() + "\n", 0600);
}

vesk::Result<Store> open(std::string_view application_id)
{
    // The identifier becomes a folder name below, so it is checked before a path is built from it.
    if (!launch::is_valid_application_id(application_id))
        return vesk::fail(fmt::format("{:?} is not a valid application identifier", application_id));
    std::filesystem::path root;
    if (auto state_home = absolute_env("XDG_STATE_HOME"))
        root = *state_home;
    else if (auto home = absolute_env("HOME"))
        root = *home / ".local" / "state";
    else
        return vesk::fail("no state folder: neither XDG_STATE_HOME nor HOME names an absolute folder");
    return Store(root / "vesk" / std::string(application_id) / "window-state.json");
}

} // namespace vesk_ui::persist
