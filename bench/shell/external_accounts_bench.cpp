// The External Accounts section: the switch to it (build, layout, paint;
// the account store, sync statuses and vault are read as the pane is
// built) and one synchronisation with nothing changed, over three stored
// accounts in a private configuration root.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "accounts/account_store.hpp"
#include "accounts/secret_vault.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

namespace sections = settings::sections;

struct AccountsHome {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());

    AccountsHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        auto store = accounts::AccountStore::load();
        auto vault = accounts::SecretVault::open();
        for (int i = 0; i < 3; ++i) {
            const std::string id = "webdav-" + std::to_string(i);
            auto account = accounts::Account::new_account(id, "webdav");
            account.display_name = "Files " + std::to_string(i);
            account.config = {{"id", id}, {"label", account.display_name},
                              {"base_url", "https://files.example.net/dav/" + id}, {"username", "ada"}};
            store.upsert(account);
            vault.put(id, accounts::VaultEntry{vesk::SecretString("pw"), {}});
        }
        (void)store.save();
        (void)vault.try_save();
    }
};

struct AccountsWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    explicit AccountsWindow(const AccountsHome& home)
    {
        auto made = settings::SettingsApp::create_over(home.machine);
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }
    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }
};

void BM_ExternalAccountsSwitchPainted(benchmark::State& state)
{
    AccountsHome home;
    AccountsWindow window(home);
    settings::bench::switch_painted(state, window, sections::external_accounts);
}
BENCHMARK(BM_ExternalAccountsSwitchPainted)->Unit(benchmark::kMillisecond);

// A frame on the page when nothing changed: no command, no flag, no check,
// and no file is read.
void BM_ExternalAccountsSyncWithoutChange(benchmark::State& state)
{
    AccountsHome home;
    AccountsWindow window(home);
    window.app->selection_cell().publish(sections::external_accounts.value());
    window.settle();
    for (auto _ : state)
        window.frame();
}
BENCHMARK(BM_ExternalAccountsSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
