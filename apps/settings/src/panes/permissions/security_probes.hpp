#pragma once

// What the Device Privacy & Security page asks of the system about disk
// encryption, Secure Boot and the firewall. Each call may block for a few
// seconds (it runs programs or reads firmware variables), so the page runs
// them on worker threads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_paths.hpp"

namespace settings::panes::permissions {

// Runs the program with a 5 s limit and 1 MiB of output: its standard
// output, decoded as UTF-8 (bad sequences replaced) and trimmed, or none
// when it did not start, failed, ran out of time or exited non-zero.
std::optional<std::string> run_probe(const std::string& program, const std::vector<std::string>& args);

// The block device a mount source names: "dev[/subvol]" is the device.
std::string mount_device(std::string_view source);

// What the disk encryption row reads when the root file system is an
// overlay with no disk under it to look at.
inline constexpr std::string_view overlay_root_unavailable =
    "Unavailable \u00b7 the root file system is an overlay with no disk of its own";

// "Encrypted", "Not encrypted" or "Unavailable" (for an overlay root, with
// the reason): the root file system's device (for an overlay, the device
// under "/sysroot") and whether any device it stands on is a crypt device.
std::string disk_encryption_state();

// "Enabled", "Disabled" or "Unavailable", from the SecureBoot EFI variable.
std::string secure_boot_state(const vesk::SystemPaths& paths);

// The firewall from what "firewall-cmd --state" and "nft list ruleset"
// printed (none: the program failed): "Active · firewalld",
// "Active · nftables", "Not active", or "Unavailable" when nftables could
// not be read (no privileges).
std::string firewall_state(const std::optional<std::string>& firewalld, const std::optional<std::string>& nft);

} // namespace settings::panes::permissions
