#pragma once

// The reading of settings.json the shown page was built on, and what a later
// reading does to the page. A page that takes readings itself
// (FollowsStoredPreferences) is handed each one and stays as it is, so its
// service readings and messages go on; any other page is built again when a
// reading differs in what it shows. A page built before the reading that
// was on its way is built again once that reading is in, if it differs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/prefs.hpp"

namespace settings {

// Whether the shown page takes new readings itself.
enum class PageFollows : std::uint8_t { Itself, ByRebuild };

// Whether a change of this window's own is on its way to settings.json.
enum class OwnChange : std::uint8_t { None, OnItsWay };

class PageReading {
public:
    // Taken as the page is built, over the window's cache (null: no
    // configuration folder is known).
    void built(const prefs::CachedPrefs* cache, std::optional<std::string> unread);
    // Whether the page was built before the reading on its way came in.
    bool awaits() const { return awaits_; }

    enum class Step : std::uint8_t { Keep, Rebuild };
    // At each synchronisation, after the cache looked at the file: whether
    // the page must be built again for the reading now in. `unread` is why
    // the page's sections do not read now.
    Step follow(const prefs::CachedPrefs& cache, std::span<const std::string_view> stored_sections,
                const std::optional<std::string>& unread, PageFollows follows, OwnChange own);

private:
    enum class Members : std::uint8_t { Compare, Skip };
    bool shows_same(const prefs::CachedPrefs& cache, std::span<const std::string_view> stored_sections,
                    const std::optional<std::string>& unread, Members members) const;

    std::uint64_t readings_ = 0;
    bool awaits_ = false;
    prefs::SettingsPrefs record_;
    std::vector<std::optional<std::string>> members_;
    std::optional<std::string> unread_;
    // A change of this window's own was on its way: the next reading is
    // most likely its own write, which the page shows already.
    bool own_write_ = false;
};

} // namespace settings
