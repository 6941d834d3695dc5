/*
 * Offers each start and poll to the executor first and falls back to the widget base class when
 * the executor has no answer; an invoke goes to the executor alone. Each sync collects what the
 * worker has answered, after handing over the loop's wake the first time one is present. Calls
 * come back the other way through the host interface: selecting a different pane triggers a
 * rebuild, and the rebuild tells the executor that its pane is gone. Tests read the recorded
 * selections and the rebuild count.
 */
#pragma once

// A root widget that owns an executor and forwards the host's operations to
// it exactly as the application object does, so the executor can be driven
// through the toolkit's action host without the whole application.

#include <memory>
#include <vector>

#include "blank_widget.hpp"
#include "executor/operation_executor.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::executor::testing {

class ExecutorRoot final : public settings::testing::BlankWidget, public ExecutorHost {
public:
    ExecutorRoot(ExecutorCells cells, ExecutorServices services)
        : executor_(std::make_unique<OperationExecutor>(*this, std::move(cells), std::move(services)))
    {
    }

    OperationExecutor& executor() { return *executor_; }
    std::vector<PaneId> selected;
    int rebuilds = 0;

    // Forwarding, as in the application object.
    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo&) override
    {
        if (!wake_given_ && context.wake != nullptr) {
            // The wake is captured by copy because the worker may use it after this sync, and its
            // context, have ended.
            executor_->set_wake([wake = *context.wake] { wake.wake(); });
            wake_given_ = true;
        }
        executor_->collect();
    }
    vesk_ui::StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                                 std::string_view payload,
                                                                 vesk_ui::OperationHandle handle,
                                                                 const vesk_ui::OperationCall& call,
                                                                 collab_doc::Document* document) override
    {
        auto outcome = executor_->start(kind, action_id, payload, handle);
        // Only "not handled" passes on to the base class; a refusal by the executor is final and
        // is returned as it stands.
        if (!outcome.is_not_handled())
            return outcome;
        return Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
    }
    vesk_ui::InvokeResult invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                    std::string_view payload) override
    {
        return executor_->invoke(kind, action_id, payload);
    }
    vesk_ui::PollOutcome poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel) override
    {
        auto outcome = executor_->poll(handle, cancel);
        // An executor operation that is still running also answers none, so its poll goes on to
        // the base class too.
        if (!outcome.is_none())
            return outcome;
        return Widget::poll_resource_operation(handle, cancel);
    }

    // ExecutorHost
    void select_pane(PaneId section) override
    {
        // Selecting the pane already shown must not rebuild, since the rebuild would drop the pane
        // under a waiting operation. Selecting sound, sound, bluetooth records two entries and
        // rebuilds twice.
        if (!selected.empty() && selected.back() == section)
            return;
        selected.push_back(section);
        rebuild();
    }
    void rebuild() override
    {
        ++rebuilds;
        // The old pane goes with every rebuild.
        executor_->pane_dropped();
    }
    void reload_accounts() override {}
    void mark_structure_dirty() override {}
    bool pane_performs_commands(PaneId) const override { return true; }

    std::string_view type_name() const override { return "ExecutorRoot"; }

private:
    // Members are destroyed in reverse order, so the executor goes before selected and rebuilds,
    // which its calls to the host write.
    std::unique_ptr<OperationExecutor> executor_;
    bool wake_given_ = false;
};

} // namespace settings::executor::testing
