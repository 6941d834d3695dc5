/*
 * Times how long the personal and system settings sections take to build, first all of them in one
 * pass, then Printers alone, then default applications for a growing number of candidates. The
 * applications, providers, users and accounts are synthetic and made before the timed loop, while
 * printers come from a service over a simulated machine and are asked for again in each iteration.
 * The item counts are added up only so that the built sections count as used.
 */
#include <benchmark/benchmark.h>

#include "accounts/account_store.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/services.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "sim/machine.hpp"
#include "sim_backend/services.hpp"

namespace {

using namespace settings::section_actions::personal;

// Spreads six kinds unevenly over the applications, so that kinds have different numbers of
// candidates. The index i also makes id and name unique.
std::vector<desktop_policy::AppCandidate> candidates(int count)
{
    const char* kinds[] = {"ext:pdf", "ext:png", "mime:text:plain", "mime:image:png", "scheme:mailto", "scheme:https"};
    std::vector<desktop_policy::AppCandidate> list;
    for (int i = 0; i < count; ++i) {
        desktop_policy::AppCandidate c;
        c.id = "org.example.App" + std::to_string(i);
        c.name = "App " + std::to_string(i);
        // Starts at i % 3 and takes every second kind: App 0 gets entries 0, 2 and 4, App 1 gets
        // 1, 3 and 5, App 2 gets only 2 and 4. The bound 6 is the length of kinds and must change
        // with it. The parse result is dereferenced directly, so each string there has to be one
        // that parse accepts.
        for (int k = i % 3; k < 6; k += 2)
            c.kinds.insert(*desktop_policy::ResourceKind::parse(kinds[k]));
        list.push_back(std::move(c));
    }
    return list;
}

// Gives each profile its own id and label but the same default model; a count of 0 leaves the
// profile list empty.
agent_provider_config::ProviderConfig providers(int count)
{
    agent_provider_config::ProviderConfig config;
    for (int i = 0; i < count; ++i) {
        agent_provider_config::ProviderProfile p;
        p.id = "provider-" + std::to_string(i);
        p.label = "Provider " + std::to_string(i);
        p.default_model = "model";
        config.profiles.push_back(std::move(p));
    }
    return config;
}

// Every personal and system section once, with the seed machine's printers
// and a realistic number of applications, providers, users and accounts.
void BM_AllPersonalSections(benchmark::State& state)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    auto services = sim_backend::services_over(machine);
    const collab_doc::Document form;
    const settings::prefs::SettingsPrefs preferences;
    const auto apps = candidates(40);
    const auto config = providers(4);
    LocalModelSnapshot snapshot;
    snapshot.recommended = ModelPackage{"pkg", "Package", "r1"};
    // One model is ready and one has failed, so the section is built for both phases. The
    // recommended package is neither of them, as its id differs from m1 and m2.
    snapshot.installed = {{{"m1", "Model 1", "r1"}, ModelPhase::Ready, true}, {{"m2", "Model 2", "r1"}, ModelPhase::Error, false}};
    // The section takes a result rather than a bare snapshot; this one holds a value, so the case
    // of a failed model read is not timed.
    const vesk::Result<LocalModelSnapshot> model_snapshot = snapshot;
    std::vector<NotificationApp> notification_apps;
    // Repeats the ids and names that candidates(40) gives, so both lists describe the same 40
    // applications.
    for (int i = 0; i < 40; ++i)
        notification_apps.push_back({"org.example.App" + std::to_string(i), "App " + std::to_string(i)});
    const std::vector<MeshWorkspace> workspaces = {{1, "Home"}, {2, "Studio"}, {3, "Lab"}};
    const std::vector<LocalUser> users = {{"ada", "Ada", true, true, false}, {"sam", "Sam", true, false, false},
                                          {"milo", "Milo", false, false, false}};
    std::vector<accounts::Account> account_list;
    for (int i = 0; i < 4; ++i)
        account_list.push_back(accounts::Account::new_account("acct-" + std::to_string(i), "email"));
    for (auto _ : state) {
        // Starts from zero in each iteration, and adds actions or children depending on which list
        // the section fills at its top level.
        std::size_t items = 0;
        items += device_mesh_section(workspaces).actions.size();
        items += agent_models_section(config, model_snapshot).children.size();
        items += appearance_section(form, preferences).actions.size();
        items += accessibility_section(preferences, {true, true}).actions.size();
        items += notifications_section(form, preferences, notification_apps).children.size();
        items += region_section(preferences.locale).actions.size();
        items += shortcuts_section(false).actions.size();
        items += default_apps_section(apps, {}).children.size();
        items += permissions_section().actions.size() + about_section().actions.size();
        items += storage_section().actions.size();
        items += printers_section(*services.printing).children.size();
        items += users_section(users).children.size();
        items += external_accounts_section(account_list).children.size();
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_AllPersonalSections)->Unit(benchmark::kMicrosecond);

// Printers alone over the seed machine: two service-layer queries per
// request.
void BM_PrintersSection(benchmark::State& state)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    auto services = sim_backend::services_over(machine);
    // The section is built anew each time, so the queries to the printing service are inside the
    // measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(printers_section(*services.printing).children.size());
}
BENCHMARK(BM_PrintersSection)->Unit(benchmark::kMicrosecond);

// Apps & Files alone as installed applications grow: every kind scans every
// candidate.
void BM_DefaultAppsSection(benchmark::State& state)
{
    const collab_doc::Document form;
    const auto apps = candidates(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(default_apps_section(apps, {}).children.size());
}
// The candidates carry 27, 267 and 2667 kind entries in total at these sizes, so with a fixed set
// of kinds the scan should grow about tenfold per step.
BENCHMARK(BM_DefaultAppsSection)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
