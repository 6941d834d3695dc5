// The Updates pane's model against a back end that answers as the test says:
// what a change reports when the machine does not keep it, how the pending
// request is read back, and how the installation's progress moves. These are
// answers the stand-in machine does not give on its own.

#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/updates/updates_model.hpp"

namespace {

namespace updates = settings::panes::updates;
using Op = settings::actions::UpdateOperation;
using updates::TriState;

class ScriptedBackend final : public updates::UpdateBackend {
public:
    TriState automatic_updates_state() override { return state_after_change; }
    vesk::Status set_automatic_updates(bool enabled) override
    {
        ++changes;
        if (change_error)
            return vesk::fail(*change_error);
        (void)enabled;
        return {};
    }
    std::optional<std::string> rollback_image_label() override { return std::nullopt; }
    vesk::Status roll_back() override { return vesk::fail("nothing to roll back to"); }
    std::string update_schedule() override { return "Weekly"; }
    vesk::Status set_update_schedule(std::string_view) override
    {
        ++changes;
        return {};
    }
    bool metered_downloads_allowed() override { return false; }
    vesk::Status set_metered_downloads(bool) override
    {
        ++changes;
        return {};
    }
    vesk::Status run_update_service() override { return {}; }
    vesk::Result<updates::FirmwareLists> refresh_firmware() override { return updates::FirmwareLists{}; }

    TriState state_after_change = TriState::On;
    std::optional<std::string> change_error;
    int changes = 0;
};

struct ModelFixture {
    // `timer` is the state the machine tells of the automatic-update timer.
    explicit ModelFixture(TriState timer = TriState::On)
    {
        backend->state_after_change = timer;
        cells.attach_command_cell(commands);
        cells.attach_status_cell(status);
        sources.backend = backend;
        sources.os_information = [] {
            updates::OsInformation info;
            info.name = "Vesk";
            return info;
        };
        sources.update_status = [](const std::optional<std::string>&) { return updates::UpdateStatus{}; };
        sources.clock = [] { return std::string("now"); };
        sources.load_prefs = [] { return settings::prefs::UpdatePrefs{}; };
        sources.write_prefs = [this](const settings::prefs::MemberChanges<settings::prefs::UpdatePrefs>& changes)
            -> vesk::Result<settings::prefs::Written<settings::prefs::UpdatePrefs>> {
            changes.put_into(saved);
            return settings::prefs::Written<settings::prefs::UpdatePrefs>{true, saved};
        };
        model.emplace(sources);
        settle();
    }
    // A preference write still queued runs after the model goes, into this
    // fixture's record: it is let finish first.
    ~ModelFixture()
    {
        if (model)
            (void)model->wait_for_workers(std::chrono::seconds(30));
    }

    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(model->wait_for_workers(std::chrono::seconds(30)));
            model->sync(form, cells, {});
            if (!model->busy())
                return;
        }
    }

    std::string key(const Op& op) { return settings::actions::operation_key(settings::actions::update_operation_id, op); }

    // Hands the request to the model as the application does and lets it run.
    settings::OperationStatus request(const Op& op)
    {
        (void)status.publish(settings::OperationStatus::pending(key(op)));
        (void)commands.publish(settings::DeviceLocalCommand{op});
        model->sync(form, cells, {});
        settle();
        return status.get();
    }

    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    updates::UpdateSources sources;
    settings::StatusCell status{settings::OperationStatus::idle()};
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    settings::panes::FrameCells cells;
    collab_doc::Document form;
    // Written on the model's preference worker only.
    settings::prefs::UpdatePrefs saved;
    std::optional<updates::UpdatesModel> model;
};

std::string failure_of(const settings::OperationStatus& status)
{
    const auto* failed = std::get_if<settings::OperationStatus::Failed>(&status.value);
    return failed != nullptr ? failed->message : "(not a failure)";
}

TEST(UpdatesModelAutomatic, ATimerTheSystemDidNotSwitchIsReportedAsSuch)
{
    ModelFixture f;
    f.backend->state_after_change = TriState::On;
    auto outcome = f.request(Op{Op::SetAutomatic{false}});
    EXPECT_EQ(failure_of(outcome), "the system did not accept the automatic-update timer change");
    ASSERT_TRUE(f.model->message());
    EXPECT_EQ(f.model->message()->text(), "Automatic updates are still on. The system did not accept the change.");
    EXPECT_EQ(settings::panes::fields::read_bool(f.form, updates::keys::automatic), true);
}

TEST(UpdatesModelAutomatic, AFailedChangeWithAnUnreadableStateKeepsThePreference)
{
    ModelFixture f;
    f.backend->change_error = "Access denied";
    f.backend->state_after_change = TriState::Undetermined;
    auto outcome = f.request(Op{Op::SetAutomatic{false}});
    EXPECT_EQ(failure_of(outcome), "Automatic updates could not be changed: Access denied");
    EXPECT_TRUE(f.model->prefs().auto_update);
    EXPECT_EQ(settings::panes::fields::read_bool(f.form, updates::keys::automatic), true);
    // The state in force is unknown: asking for the preference is not
    // "already" so, it is put to the system and ends with its answer.
    const int before = f.backend->changes;
    auto again = f.request(Op{Op::SetAutomatic{true}});
    EXPECT_EQ(failure_of(again), "Automatic updates could not be changed: Access denied");
    EXPECT_EQ(f.backend->changes, before + 1);
}

// With the timer's state unknown, only a request for it asks the machine:
// another update request (a firmware refresh, a check) leaves it alone.
TEST(UpdatesModelAutomatic, AnotherRequestNeverSwitchesATimerWhoseStateWasNotRead)
{
    ModelFixture f(TriState::Undetermined);
    ASSERT_EQ(f.model->reading().automatic, TriState::Undetermined);
    for (const Op& other : {Op{Op::RefreshFirmware{}}, Op{Op::Check{}}}) {
        SCOPED_TRACE(f.key(other));
        (void)f.request(other);
        EXPECT_EQ(f.backend->changes, 0);
    }
    f.backend->change_error = "Access denied";
    EXPECT_EQ(failure_of(f.request(Op{Op::SetAutomatic{true}})), "Automatic updates could not be changed: Access denied");
    EXPECT_EQ(f.backend->changes, 1);
}

TEST(UpdatesModelReadBack, AnotherAreasPendingKeyWritesTheLiveValuesBack)
{
    ModelFixture f;
    settings::panes::fields::put_bool(f.form, updates::keys::automatic, false);
    (void)f.status.publish(settings::OperationStatus::pending("settings.power-operation:\"Refresh\""));
    f.model->sync(f.form, f.cells, {});
    EXPECT_EQ(settings::panes::fields::read_bool(f.form, updates::keys::automatic), true);
    EXPECT_EQ(f.backend->changes, 0);
    EXPECT_FALSE(f.model->change_running());
}

TEST(UpdatesModelInstall, ProgressNeverMovesBack)
{
    updates::InstallProgress progress = updates::InstallIdle{};
    struct Step {
        std::uint8_t reported;
        std::uint8_t shown;
    };
    const Step steps[] = {{40, 40}, {0, 40}, {30, 40}, {70, 70}, {250, 100}};
    for (const auto& step : steps) {
        progress = updates::progress_after(progress, "Writing\x1b", step.reported);
        const auto& running = std::get<updates::InstallRunning>(progress);
        EXPECT_EQ(running.percent, step.shown) << int(step.reported);
        EXPECT_EQ(running.message, "Writing");
    }
}

} // namespace
