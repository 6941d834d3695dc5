// The About page's facts, read from a fixture tree of system files.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "panes/about/device_facts.hpp"
#include "sim/testing.hpp"
#include "pictures.hpp"
#include "test_support.hpp"

namespace {

using namespace settings::panes::about;
namespace fs = std::filesystem;

TEST(DeviceFacts, UptimeReadsAsDaysHoursAndMinutes)
{
    // An empty value for shown means that the text must be refused, not shown as zero.
    struct Case {
        std::string_view text;
        std::optional<std::string> shown;
    };
    // Part minutes are dropped, so 59.99 seconds is 0m. 90061.5 seconds is 86400 + 3600 + 60 +
    // 1.5, which gives 1d 1h 1m. Units below the largest one stay even when zero, as in 1h 0m.
    // Number parsers commonly accept nan, inf and the 12 of 12abc, so these need refusing on
    // purpose.
    const Case cases[] = {
        {"59.99 100.0", "0m"},      {"3600.00 1.0", "1h 0m"}, {"90061.5 3.0", "1d 1h 1m"},
        {"86399 0", "23h 59m"},     {"-1 0", std::nullopt},   {"nan 0", std::nullopt},
        {"inf 0", std::nullopt},    {"", std::nullopt},       {"12abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uptime_from(c.text), c.shown) << c.text;
}

TEST(DeviceFacts, FilesReadTheirOwnWay)
{
    // The sizes are divided by 1024: 524288 kB is 512 MB, and 1048576 kB is 1024 MB, shown as 1.0
    // GB. 32562180 / 1048576 is about 31.054, so the 31.1 below shows that the single decimal is
    // rounded, not cut.
    EXPECT_EQ(memory_from("MemTotal:       524288 kB\n"), std::optional<std::string>("512 MB"));
    EXPECT_EQ(memory_from("MemFree: 1 kB\nMemTotal: 1048576 kB\n"), std::optional<std::string>("1.0 GB"));
    EXPECT_EQ(memory_from("MemTotal: 32562180 kB\n"), std::optional<std::string>("31.1 GB"));
    EXPECT_EQ(memory_from("MemFree: 1 kB\n"), std::nullopt);

    // The first model name wins over a later one, and the spaces after it are trimmed. A text with
    // no such line gives no value.
    EXPECT_EQ(processor_from("processor\t: 0\nmodel name\t: Example CPU  \nmodel name: Later\n"),
              std::optional<std::string>("Example CPU"));
    EXPECT_EQ(processor_from("processor : 0\nCPU implementer : 0x41\n"), std::nullopt);

    // An empty PRETTY_NAME does not end the search, so the later one is used. Single and double
    // quotes are both removed, and NAME alone does not stand in for it.
    EXPECT_EQ(os_name_from("NAME=Vesk\nPRETTY_NAME=\"\"\nPRETTY_NAME='Vesk 1.4'\n"),
              std::optional<std::string>("Vesk 1.4"));
    EXPECT_EQ(os_name_from("  PRETTY_NAME=\"Vesk 1.4 (Fedora bootc)\"  \n"),
              std::optional<std::string>("Vesk 1.4 (Fedora bootc)"));
    EXPECT_EQ(os_name_from("NAME=Vesk\n"), std::nullopt);
}

TEST(DeviceFacts, FingerprintFromKeyOrHostName)
{
    DeviceFacts facts;
    facts.host_name = "this-device";
    // With no key set, the fingerprint is the 64-bit FNV-1a hash of the host name, worked out
    // again here. Each byte is mixed in by xor before the multiplication; the other order gives a
    // different hash. Overflow wraps, as it does for unsigned integers.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : std::string("this-device")) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the closing zero byte. The format pads with leading zeros, without
    // which a small hash would be shorter and the groups of four below would shift.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string text(hex);
    EXPECT_EQ(identity_fingerprint(facts), text.substr(0, 4) + "\u00b7" + text.substr(4, 4) + "\u00b7" +
                                               text.substr(8, 4) + "\u00b7" + text.substr(12, 4));

    // The key bytes run from 01 to 20 in hex. The host name is still set, so the result shows that
    // the key takes precedence and that its first eight bytes make up the text.
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i + 1);
    facts.identity_key = key;
    EXPECT_EQ(identity_fingerprint(facts), "0102\u00b70304\u00b70506\u00b70708");
}

TEST(DeviceFacts, CollectedFromTheSystemRootWithFallbacks)
{
    settings::testing::IsolatedHome home;
    // This folder is never created, which is why no identity name is expected below.
    vesk::testing::ScopedEnv identity("VESK_IDENTITY_ROOT", (home.path() / "no-identity").string());
    sim::testing::TempDir root;
    auto write = [&](std::string_view file, std::string_view text) {
        // The leading slash has to go: joining a path with an absolute one discards the left side,
        // and the write would then aim at the real system file instead of the fixture.
        const auto path = root.path() / file.substr(1);
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the facts are read.
        std::ofstream(path) << text;
    };
    write("/etc/os-release", "PRETTY_NAME=\"Vesk 1.4\"\n");
    write("/proc/sys/kernel/osrelease", "6.11.4\n");
    // A blank host name counts as none and leads to the fallback "this-device". No processor file
    // is written at all, so that fact falls back to "unknown".
    write("/proc/sys/kernel/hostname", "\n");
    write("/proc/uptime", "3600.5 10\n");
    write("/proc/meminfo", "MemTotal: 524288 kB\n");
    auto facts = collect_device_facts(vesk::SystemPaths(root.path()));
    EXPECT_EQ(facts.os_name, "Vesk 1.4");
    EXPECT_EQ(facts.kernel, "6.11.4");
    EXPECT_EQ(facts.host_name, "this-device");
    EXPECT_EQ(facts.uptime, "1h 0m");
    EXPECT_EQ(facts.processor, "unknown");
    EXPECT_EQ(facts.memory, "512 MB");
    EXPECT_FALSE(facts.identity_name);
    // The fixture does not set the architecture, so the test can ask only that there is one.
    EXPECT_FALSE(facts.architecture.empty());
}

TEST(AboutPage, ShowsTheSeedMachine)
{
    settings::testing::AppHarness app([](settings::SettingsApp& a) { a.select_pane(settings::sections::about); });
    app.harness.run_until_settled(20);
    for (std::string_view label : {"Workspace identity", "Create encrypted backup\u2026", "Kernel", "Memory"})
        EXPECT_NE(app.harness.find_by_label(label), nullptr) << label;
}

} // namespace

namespace {

// docs/panes/about.png from the seed machine's system root.
TEST(AboutPicture, Page)
{
    // Outside a run that writes pictures the test ends here, before it sets up anything.
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::IsolatedHome home;
    sim::testing::TempDir root;
    // Both variables are set before the application is created. As locals declared ahead of the
    // harness, they and the folders also outlast it.
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    vesk::testing::ScopedEnv identity("VESK_IDENTITY_ROOT", (home.path() / "identity").string());
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    ASSERT_TRUE(machine->publish_system_root(root.path()));
    // The light set is asked for, and its first picture is the one written.
    const auto picture = settings::testing::pane_pictures("about", settings::testing::PictureSet::Light).front();
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            auto made = settings::SettingsApp::create_over(machine);
            made->select_pane(settings::sections::about);
            return made;
        },
        picture.options());
    harness.run_until_settled(20);
    picture.write(harness);
}

} // namespace
