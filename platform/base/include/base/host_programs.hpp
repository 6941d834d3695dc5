#pragma once

// Every program of the machine the product starts or looks for by name, in
// one list. The test suite derives two things from it: every test program
// refuses a program not named here (so a new one cannot slip past the
// list), and scripts/test puts first on PATH a folder holding a program of
// each of these names that fails loudly when run, so a test that reaches
// the machine's own program fails whatever the machine has installed.

#include <string_view>

namespace vesk {

inline constexpr std::string_view host_programs[] = {
    // The audio graph.
    "wpctl",
    "pw-dump",
    "pw-metadata",
    "pw-play",
    // Printing's scanner search.
    "scanimage",
    // Opening a link in the desktop's browser.
    "xdg-open",
    // Firmware downloads.
    "curl",
    // Accounts, where no AccountsService answers.
    "useradd",
    "userdel",
    "chpasswd",
    "gpasswd",
    // Updates.
    "systemctl",
    "bootc",
    "journalctl",
    // Device security.
    "findmnt",
    "lsblk",
    "firewall-cmd",
    "nft",
    // Devices & Sync and its administrator's rights.
    "pkexec",
    "vesk-enroll",
    "vesk-relay-admin",
    "vesk-home-peer-control",
    // Agent models.
    "vesk-model-manager",
    // Speech, looked for on PATH.
    "speech-dispatcher",
    "espeak-ng",
};

// Whether `name` (a file name, no folder) is one of `host_programs`.
constexpr bool is_host_program(std::string_view name)
{
    for (auto program : host_programs)
        if (program == name)
            return true;
    return false;
}

} // namespace vesk
