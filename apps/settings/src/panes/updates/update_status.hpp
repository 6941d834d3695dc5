#pragma once

// What the Updates pane shows about the running system: the OS name and the
// update staged for the next boot, the recent history of the automatic
// update service, a release-notes link the image publishes, and whether
// rollback protection is on. Both loaders only read and never fail: every
// problem becomes a fallback value. They run programs, so the pane calls
// them off the user-interface thread.

#include <optional>
#include <string>
#include <vector>

#include "base/system_paths.hpp"


namespace settings::panes::updates {

struct OsInformation {
    std::string name;
    std::optional<std::string> staged_label;
    // Why the image-update tool could not tell what is staged (it is not
    // installed, or failed): then nothing is known of the system's updates.
    std::optional<std::string> updates_unreadable;

    friend bool operator==(const OsInformation&, const OsInformation&) = default;
};

struct UpdateStatus {
    std::vector<std::string> journal;
    std::optional<std::string> release_notes;
    std::string protection;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

inline constexpr std::string_view fallback_os_name = "Vesk (Fedora bootc)";

OsInformation load_os_information(const vesk::SystemPaths& paths);
UpdateStatus load_update_status(const std::optional<std::string>& rollback_label);

// The PRETTY_NAME of an os-release text, quotes stripped; the fallback when
// no line gives one.
std::string os_name_of(std::string_view os_release);
// The staged label of a "bootc status" document's text; none when nothing
// is staged or the text does not read.
std::optional<std::string> staged_label_of(std::string_view status_json);
// The first https link of at most 512 bytes under the documentation labels,
// searched in document order.
std::optional<std::string> release_notes_link_of(std::string_view status_json);
// The journal's lines as shown: control characters dropped, at most 220
// characters, empty lines and "-- No entries --" left out.
std::vector<std::string> journal_lines_of(std::string_view journal_output);
std::string protection_text(bool active, const std::optional<std::string>& rollback_label);

} // namespace settings::panes::updates
