#pragma once

// A configuration root with a few accounts, their statuses and credentials,
// and the helpers the journal and import tests share.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "accounts/account_journal.hpp"
#include "accounts/account_records.hpp"
#include "accounts/paths.hpp"
#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"

namespace accounts::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view mail_password = "mail-password-Zq81";
inline constexpr std::string_view dav_password = "dav-password-Kp27";

inline Account mail_account(std::string id)
{
    auto a = Account::new_account(std::move(id), "email");
    a.display_name = "Work";
    a.config = to_ordered_json(AccountConfig{"Work", "ann@example.org", "imap.example.org", 993, true,
                                             "smtp.example.org", 465, true, "ann"});
    return a;
}

inline Account dav_account(std::string id)
{
    auto a = Account::new_account(std::move(id), "webdav");
    a.display_name = "Files";
    a.config = to_ordered_json(DavAccount{"ignored", "ignored", "https://dav.example.org", "ann", true, 0});
    return a;
}

inline VaultEntry secret(std::string_view text)
{
    VaultEntry e;
    e.secret = vesk::SecretString(text);
    return e;
}

// Files that could not be read: missing is none.
inline std::optional<std::string> bytes_of(const fs::path& file)
{
    if (!fs::exists(file))
        return std::nullopt;
    auto bytes = vesk::read_file(file);
    return bytes ? *bytes : std::string("<unreadable>");
}

inline mode_t mode_of(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// Makes every later read and write of `file` fail, also for root: a folder
// that is not empty cannot be replaced by a file. The file waits aside.
inline void block(const fs::path& file)
{
    if (fs::exists(file))
        fs::rename(file, fs::path(file) += ".aside");
    fs::create_directories(file / "blocked");
}

// Puts a blocked file back as it was when it was blocked.
inline void unblock(const fs::path& file)
{
    fs::remove_all(file);
    if (auto aside = fs::path(file) += ".aside"; fs::exists(aside))
        fs::rename(aside, file);
}

// While it lives, every file write past its first byte fails (EFBIG), also
// for root: a full disk or quota, without touching the files themselves.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny{1, old_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

class AccountRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        previous_logger = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    void TearDown() override { spdlog::set_default_logger(previous_logger); }

    const fs::path& root() const { return dir.path(); }
    fs::path store_file() const { return accounts_dir_in(root()) / "accounts.json"; }
    fs::path status_file() const { return accounts_dir_in(root()) / "sync-status.json"; }
    fs::path vault_file() const { return vault_dir_in(root()) / "vault.enc"; }
    fs::path journal() const { return journal_path_in(root()); }

    // Two accounts ("m1" mail, "d1" WebDAV), each with a status and a credential.
    void seed()
    {
        AccountStore store;
        store.upsert(mail_account("m1"));
        store.upsert(dav_account("d1"));
        store.active["email"] = "m1";
        ASSERT_TRUE(store.save_in(root()));
        AccountSyncStatusStore statuses;
        statuses.statuses["m1"] = {AccountSyncHealth::Healthy, 100, 100, std::nullopt};
        statuses.statuses["d1"] = {AccountSyncHealth::Offline, 90, 80, "unreachable"};
        ASSERT_TRUE(statuses.save_in(root()));
        auto vault = SecretVault::open_in(vault_dir_in(root()));
        vault.put("m1", secret(mail_password));
        vault.put("d1", secret(dav_password));
        ASSERT_TRUE(vault.try_save());
    }

    struct Snapshot {
        std::optional<std::string> store, statuses, vault;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot snapshot() const { return {bytes_of(store_file()), bytes_of(status_file()), bytes_of(vault_file())}; }

    std::optional<VaultEntry> credential(std::string_view id) const
    {
        return SecretVault::open_in(vault_dir_in(root())).get(id);
    }

    vesk::testing::TempDir dir;
    std::ostringstream log;
    std::shared_ptr<spdlog::logger> previous_logger;
};

} // namespace accounts::testing
