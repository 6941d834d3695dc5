// Starts arbitrary payloads on every operation action of a headless
// application root over the seed machine, with every file under a scratch
// folder. Nothing may crash or hang, and no device-local operation may stay
// running: after a cancelling poll a later valid start is always accepted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"
#include "executor/operation_executor.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/wake.hpp"

namespace {

using namespace settings;
using namespace settings::executor;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Drops its pane on every selection and rebuild, as the application does.
struct Root final : ExecutorHost {
    OperationExecutor* executor = nullptr;
    void select_pane(PaneId) override { rebuild(); }
    void rebuild() override
    {
        if (executor)
            executor->pane_dropped();
    }
    void reload_accounts() override {}
    void mark_structure_dirty() override {}
    bool pane_performs_commands(PaneId) const override { return true; }
};

struct World {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<os_actions::Services> services =
        std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
    media::Services media_services = sim_backend::media_services_over(machine);
    Root root;
    ExecutorCells cells;
    std::unique_ptr<OperationExecutor> executor;

    World()
    {
        ExecutorServices s;
        s.live = std::make_shared<ServicesLiveState>(LiveSources{
            .services = services,
            .audio = media_services.enumerator,
            .display_snapshot = [] { return std::optional<settings_store::hardware::DisplayHardwareSnapshot>(); },
            .local_users = [] { return local_login_accounts(); },
        });
        s.immediate.settings_file = dir.path() / "settings.json";
        s.immediate.time = services->time;
        s.accounts_root = dir.path() / "accounts";
        s.provider_config_file = dir.path() / "agent-providers.json";
        s.provider_vault_dir = dir.path() / "vault";
        executor = std::make_unique<OperationExecutor>(root, cells, std::move(s));
        executor->set_wake([wake = wake] { wake.wake(); });
        root.executor = executor.get();
    }

    // Lets the executor take its worker's answer, as the application's next
    // frames would.
    void settle()
    {
        while (executor->awaiting_device()) {
            const auto seen = wake.wake_count();
            if (!executor->collect())
                wake.wait(seen, std::nullopt);
        }
    }

    vesk_ui::WakeHandle wake;
};

World& world()
{
    static World instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    auto& w = world();
    const auto& ids = actions::operation_action_ids;
    const std::string_view action_id = ids[data[0] % ids.size()];
    const std::uint8_t kind = data[1] % 4;
    const bool pane_answers = (data[2] & 1) != 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 3), size - 3);

    static std::uint64_t counter = 0;
    const vesk_ui::OperationHandle handle{1, ++counter};
    auto outcome = w.executor->start(kind, action_id, payload, handle);
    if (outcome.is_not_handled())
        (void)w.executor->invoke(kind, action_id, payload);

    if (w.executor->operation_running() && (data[2] & 2) != 0)
        w.settle();
    if (w.executor->operation_running()) {
        // Sometimes the pane publishes its outcome, sometimes the host gives up.
        if (pane_answers && w.executor->pending_operation_key())
            (void)publish_outcome(w.cells.status, *w.executor->pending_operation_key(), true, "done");
        auto polled = w.executor->poll(handle, !pane_answers);
        if (pane_answers && polled.is_none())
            polled = w.executor->poll(handle, true);
        // A change under way on the worker is awaited to its end.
        if (polled.is_none() && w.executor->awaiting_device()) {
            w.settle();
            polled = w.executor->poll(handle, false);
        }
        check(!polled.is_none());
        check(!w.executor->operation_running());
    }
    if (w.executor->account_check_running())
        (void)w.executor->poll(handle, true);

    // The running mark never sticks.
    const vesk_ui::OperationHandle probe_handle{2, counter};
    auto later = w.executor->start(1, actions::storage_operation_id, R"("CleanupCaches")", probe_handle);
    check(std::holds_alternative<vesk_ui::StartOutcome::Started>(later.value));
    check(!w.executor->poll(probe_handle, true).is_none());
    check(!w.executor->operation_running());
    return 0;
}
