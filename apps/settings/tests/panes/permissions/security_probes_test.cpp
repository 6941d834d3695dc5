// The security probes of the Device Privacy & Security page against fake
// findmnt, lsblk and nft programs and a fixture tree of EFI variables.

#include <fstream>

#include <gtest/gtest.h>

#include "fake_programs.hpp"
#include "panes/permissions/security_probes.hpp"

namespace {

using namespace settings::panes::permissions;
using privacy_fixture::FakePrograms;

// lsblk answers only for a device given after "--", as the real one reads
// anything before it as options.
constexpr std::string_view fake_lsblk = R"(
[ "$1 $2 $3 $4 $5" = "-s -n -o TYPE --" ] || { echo "lsblk: bad usage" >&2; exit 1; }
case "$6" in
  /dev/mapper/luks-root) printf 'crypt\npart\ndisk\n' ;;
  /dev/nvme0n1p3) printf 'part\ndisk\n' ;;
  *) echo "lsblk: $6: not a block device" >&2; exit 32 ;;
esac)";

// disk_encryption_state() asks findmnt for the mount source, passing the mount point as its third
// argument, then hands the device to lsblk. The fake lsblk prints a "crypt" line only for the
// mapper device, which is what "Encrypted" rests on.
TEST(DiskEncryption, FollowsTheRootSourceToItsDevice)
{
    struct Case {
        const char* name;
        std::string_view findmnt; // body of the fake findmnt
        std::string_view state;
    };
    // An overlay source names no device, so /sysroot is asked next: in "overlay root" it yields
    // /dev/mapper/luks-root[/ostree/deploy], the bracket is dropped and lsblk reports crypt. In
    // the stacked row the fake lsblk knows only the second device, so taking the first line would
    // give "Unavailable" instead of "Not encrypted".
    const Case cases[] = {
        {"mapper device", R"([ "$3" = / ] && echo /dev/mapper/luks-root)", "Encrypted"},
        {"plain partition", R"([ "$3" = / ] && echo /dev/nvme0n1p3)", "Not encrypted"},
        {"btrfs subvolume", R"([ "$3" = / ] && echo '/dev/nvme0n1p3[/root]')", "Not encrypted"},
        {"overlay root",
         R"(case "$3" in /) echo overlay ;; /sysroot) echo '/dev/mapper/luks-root[/ostree/deploy]' ;; esac)",
         "Encrypted"},
        {"overlay without a physical root", R"([ "$3" = / ] && echo overlay; [ "$3" = / ])", overlay_root_unavailable},
        {"overlay on an overlay", R"(case "$3" in /) echo overlay ;; /sysroot) echo composefs ;; esac)",
         overlay_root_unavailable},
        {"stacked mounts, last in force", R"([ "$3" = / ] && printf '/dev/sda1\n/dev/nvme0n1p3\n')", "Not encrypted"},
        {"unknown device", R"([ "$3" = / ] && echo /dev/sdz)", "Unavailable"},
        {"findmnt fails", "exit 1", "Unavailable"},
    };
    FakePrograms fakes;
    fakes.add("lsblk", fake_lsblk);
    for (const auto& c : cases) {
        // Writing the same file again replaces the previous row's script, while the lsblk fake
        // stays for the whole loop.
        fakes.add("findmnt", c.findmnt);
        EXPECT_EQ(disk_encryption_state(), c.state) << c.name;
    }
    // PATH holds only the fakes' folder, so findmnt now cannot be started at all, unlike the last
    // row, where it runs and exits with 1.
    fakes.remove("findmnt");
    EXPECT_EQ(disk_encryption_state(), "Unavailable") << "findmnt missing";
}

// findmnt appends the subvolume in brackets to the source, and lsblk would not accept that as a
// device. A source without brackets, device or not, comes back unchanged.
TEST(DiskEncryption, MountDeviceDropsTheSubvolume)
{
    EXPECT_EQ(mount_device("/dev/sda2[/@home]"), "/dev/sda2");
    EXPECT_EQ(mount_device("/dev/sda2"), "/dev/sda2");
    EXPECT_EQ(mount_device("overlay"), "overlay");
}

TEST(Firewall, StateFromBothPrograms)
{
    using Text = std::optional<std::string>;
    // nullopt means the program gave no answer; an empty string means it answered with nothing.
    // For nft that is the difference between "Unavailable" and "Not active".
    struct Case {
        Text firewalld;
        Text nft;
        std::string_view state;
    };
    const Case cases[] = {
        {"running", std::nullopt, "Active \u00b7 firewalld"},
        {std::nullopt, "table inet filter {\n}", "Active \u00b7 nftables"},
        {"not running", "table inet filter {\n}", "Active \u00b7 nftables"},
        {std::nullopt, "", "Not active"},
        {std::nullopt, " \n\t", "Not active"},
        // nft could not be read (no privileges): the state is unknown.
        {std::nullopt, std::nullopt, "Unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firewall_state(c.firewalld, c.nft), c.state) << c.firewalld.value_or("-") << "/" << c.nft.value_or("-");
}

// A failing exit status makes run_probe() return nullopt, so an nft that was refused is not
// mistaken for an empty ruleset. On success the output loses its surrounding blanks and newlines.
TEST(Firewall, NftWithoutPrivilegesIsNoAnswer)
{
    FakePrograms fakes;
    fakes.add("nft", R"(echo "netlink: Error: cache initialization failed: Operation not permitted" >&2; exit 1)");
    auto nft = run_probe("nft", {"list", "ruleset"});
    EXPECT_FALSE(nft);
    EXPECT_EQ(firewall_state(std::nullopt, nft), "Unavailable");
    fakes.add("nft", R"(printf '  table inet filter {}\n\n')");
    EXPECT_EQ(run_probe("nft", {"list", "ruleset"}), std::optional<std::string>("table inet filter {}"));
}

// The variable's file starts with four attribute bytes, so the state is the fifth: 06 00 00 00 01
// reads as enabled. The explicit lengths keep the zero bytes, at which a plain literal would end.
TEST(SecureBoot, ReadsTheVariableAfterItsAttributes)
{
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no SecureBoot variable
        // False leaves out the whole efivars folder. A folder without the variable reads
        // "Disabled", no folder at all "Unavailable".
        bool efi = true;
        std::string_view state;
    };
    const Case cases[] = {
        {"enabled", std::string("\x06\x00\x00\x00\x01", 5), true, "Enabled"},
        {"disabled", std::string("\x06\x00\x00\x00\x00", 5), true, "Disabled"},
        {"four bytes", std::string("\x06\x00\x00\x00", 4), true, "Unavailable"},
        {"no variable", std::nullopt, true, "Disabled"},
        {"no EFI", std::nullopt, false, "Unavailable"},
    };
    for (const auto& c : cases) {
        // A new tree per row, so that a variable written for one row cannot answer for the next.
        sim::testing::TempDir root;
        const auto efivars = root.path() / "sys" / "firmware" / "efi" / "efivars";
        if (c.efi) {
            std::filesystem::create_directories(efivars);
            std::ofstream(efivars / "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c") << "xxxxxx";
            if (c.content)
                std::ofstream(efivars / "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c", std::ios::binary)
                    << *c.content;
        }
        EXPECT_EQ(secure_boot_state(vesk::SystemPaths(root.path())), c.state) << c.name;
    }
}

} // namespace
