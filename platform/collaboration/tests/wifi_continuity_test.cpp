/*
 * Exercises the Wi-Fi continuity command from the caller's side, with its store and settings
 * document in a temporary directory and a stub that knows one profile. Tests write a settings
 * document, send requests and look at the reply, and some also inspect the files left in the
 * store. Those that expect a reply go through ask(); those that expect an error call the command
 * directly.
 */
#include "collaboration/wifi_continuity.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vesk_ui::collaboration;

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class WifiContinuityTest : public ::testing::Test {
protected:
    void write_settings(std::string_view text)
    {
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before the next request reads it. Any earlier document is overwritten.
        std::ofstream(settings_) << text;
    }
    void opt_in() { write_settings(R"({"continuity":{"enabled":true,"wifi_settings":true}})"); }

    Reply ask(const Request& request)
    {
        auto reply = command(request);
        // This check does not stop the test, so an error is turned into a Refused with a reason of
        // its own. It cannot be mistaken for the opt-in refusal where the reason is compared.
        EXPECT_TRUE(reply) << reply.error().text;
        return reply ? *reply : Reply{Refused{"(error)"}};
    }

    // Members are initialised in this order: the paths need the directory, and the command takes
    // both paths.
    vesk::testing::TempDir temp_;
    fs::path store_ = temp_.path() / "continuity";
    fs::path settings_ = temp_.path() / "settings.json";
    WifiContinuityCommand command = wifi_continuity_command(
        store_,
        [](std::string_view uuid) -> std::optional<std::string> {
            if (uuid == "6f1c0c8e-0000-4000-8000-000000000001")
                return "Harbour Lane";
            return std::nullopt;
        },
        settings_);
};

TEST_F(WifiContinuityTest, NothingIsSharedOrSealedWithoutTheOptIn)
{
    const std::string_view documents[] = {
        "",  // no document at all
        R"({"continuity":{"enabled":false,"wifi_settings":true}})",
        R"({"continuity":{"enabled":true,"wifi_settings":false}})",
        R"({"continuity":{"enabled":"yes","wifi_settings":true}})",
        R"({"appearance":{"theme":"Nord"}})",
    };
    const Request requests[] = {
        LookUp{"Harbour Lane", 0},
        Seal{"Harbour Lane", vesk::SecretString("correct horse"), 0},
        ShareProfile{"6f1c0c8e-0000-4000-8000-000000000001"},
    };
    for (auto document : documents) {
        // The previous round's document has to go, or the empty case would run with it still in
        // place.
        fs::remove(settings_);
        if (!document.empty())
            write_settings(document);
        for (const auto& request : requests) {
            auto reply = ask(request);
            ASSERT_TRUE(std::holds_alternative<Refused>(reply)) << document;
            EXPECT_EQ(std::get<Refused>(reply).reason, opt_in_refusal);
        }
        // Nothing in this test creates the store directory, so finding it would mean that a
        // refused request had got as far as the store.
        EXPECT_FALSE(fs::exists(store_)) << "something was sealed under: " << document;
    }
}

TEST_F(WifiContinuityTest, ASealedPasswordIsHandedBackForTheSameNetworkAndModeOnly)
{
    opt_in();
    // 32 bytes with spaces, quotes and non-ASCII.
    const std::string ssid = "Caf\xc3\xa9 \"Quay\" 'Seven' Floor 2 ok!";
    // The length is in bytes: the é takes two, which brings the name to exactly the 32-byte limit
    // for an SSID.
    ASSERT_EQ(ssid.size(), 32u);
    EXPECT_TRUE(std::holds_alternative<NoSealedPassword>(ask(LookUp{ssid, 1})));

    auto sealed = ask(Seal{ssid, vesk::SecretString("correct horse battery"), 1});
    ASSERT_TRUE(std::holds_alternative<Sealed>(sealed));
    EXPECT_EQ(std::get<Sealed>(sealed).text, ssid);

    auto found = ask(LookUp{ssid, 1});
    ASSERT_TRUE(std::holds_alternative<SealedPassword>(found));
    EXPECT_EQ(std::get<SealedPassword>(found).password.expose(), "correct horse battery");
    EXPECT_TRUE(std::holds_alternative<NoSealedPassword>(ask(LookUp{ssid, 0})));
    // The name cut to 31 bytes must miss, which shows that keys are compared whole and not by
    // prefix.
    EXPECT_TRUE(std::holds_alternative<NoSealedPassword>(ask(LookUp{ssid.substr(0, 31), 1})));

    // Turning the opt-in off stops the hand-back at once.
    write_settings(R"({"continuity":{"enabled":false,"wifi_settings":true}})");
    // The password is still in the store; it is the settings document, read again for this
    // request, that stops it.
    EXPECT_TRUE(std::holds_alternative<Refused>(ask(LookUp{ssid, 1})));
}

TEST_F(WifiContinuityTest, SealedPasswordsAreEncipheredAndOwnerOnly)
{
    opt_in();
    ask(Seal{"Studio 4B", vesk::SecretString("plainly-visible-secret"), 1});
    // Every file in the directory is checked, whatever its name, so side files beside the vault
    // have to meet the same conditions.
    for (const auto& entry : fs::directory_iterator(store_)) {
        EXPECT_EQ(read_file(entry.path()).find("plainly-visible-secret"), std::string::npos) << entry.path();
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        // The mask removes the file type bits that st_mode also carries and leaves the
        // permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
}

TEST_F(WifiContinuityTest, ASavedProfileIsSealedByItsIdentifier)
{
    opt_in();
    auto shared = ask(ShareProfile{"6f1c0c8e-0000-4000-8000-000000000001"});
    ASSERT_TRUE(std::holds_alternative<Sealed>(shared));
    EXPECT_EQ(std::get<Sealed>(shared).text, "Harbour Lane");

    auto unknown = ask(ShareProfile{"not-a-profile"});
    ASSERT_TRUE(std::holds_alternative<Refused>(unknown));
    EXPECT_EQ(std::get<Refused>(unknown).reason, "there is no saved Wi-Fi profile with that identifier");
}

TEST_F(WifiContinuityTest, UnreadableChoicesOrStoreFailWithTheirReason)
{
    // Malformed settings differ from missing ones: they give an error with a reason, not a Refused
    // reply.
    write_settings("{not json");
    auto unreadable = command(LookUp{"Studio 4B", 1});
    ASSERT_FALSE(unreadable);
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix and leaves the detail after it open.
    EXPECT_EQ(unreadable.error().text.rfind("could not read the Continuity choices: ", 0), 0u) << unreadable.error().text;

    opt_in();
    fs::create_directories(store_);
    std::ofstream(store_ / "vault.enc") << "garbage";
    auto broken = command(Seal{"Studio 4B", vesk::SecretString("pw123456"), 1});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text.rfind("the sealed Wi-Fi store cannot be read: ", 0), 0u) << broken.error().text;
    // The failed seal must leave the unreadable vault byte for byte as it was and not replace it
    // with a new one.
    EXPECT_EQ(read_file(store_ / "vault.enc"), "garbage");
}

} // namespace
