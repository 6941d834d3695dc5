#pragma once

// A printing system (simulated or a real CUPS) whose changes wait at a gate
// until the test opens it, and may then be refused with a text of the
// test's choosing instead of reaching the system. Reads pass straight on;
// the scanner probe finds none.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os_actions/printing.hpp"
#include "panes/shared/call_gate.hpp"

namespace printers_fixture {

class HeldPrinting final : public os_actions::printing::Printing {
public:
    explicit HeldPrinting(std::shared_ptr<os_actions::printing::Printing> inner) : inner_(std::move(inner)) {}

    settings::testing::CallGate& gate() { return gate_; }
    void refuse_with(std::optional<std::string> text)
    {
        std::lock_guard guard(mutex_);
        refusal_ = std::move(text);
    }

    vesk::Status add_driverless(const os_actions::printing::DriverlessPrinter& p) override
    {
        return held([&] { return inner_->add_driverless(p); });
    }
    vesk::Status set_default(const std::string& name) override
    {
        return held([&] { return inner_->set_default(name); });
    }
    vesk::Status set_enabled(const std::string& name, bool on) override
    {
        return held([&] { return inner_->set_enabled(name, on); });
    }
    vesk::Status remove_queue(const std::string& name) override
    {
        return held([&] { return inner_->remove_queue(name); });
    }
    vesk::Status cancel_job(const std::string& id) override
    {
        return held([&] { return inner_->cancel_job(id); });
    }
    vesk::Status retry_job(const std::string& id) override
    {
        return held([&] { return inner_->retry_job(id); });
    }

    vesk::Result<std::vector<os_actions::printing::PrintQueue>> queues() override { return inner_->queues(); }
    vesk::Result<std::vector<os_actions::printing::PrintJob>> jobs() override { return inner_->jobs(); }
    vesk::Result<std::vector<os_actions::printing::DriverlessPrinter>> discover_driverless() override
    {
        return inner_->discover_driverless();
    }
    // The scanner probe would ask the host's own scanner drivers; these
    // tests are about printers.
    vesk::Result<std::vector<os_actions::printing::Scanner>> scanners() override
    {
        return std::vector<os_actions::printing::Scanner>{};
    }

private:
    template <typename Call>
    vesk::Status held(Call call)
    {
        gate_.pass();
        std::optional<std::string> refusal;
        {
            std::lock_guard guard(mutex_);
            refusal = refusal_;
        }
        if (refusal)
            return vesk::fail(*refusal);
        return call();
    }

    std::shared_ptr<os_actions::printing::Printing> inner_;
    settings::testing::CallGate gate_;
    std::mutex mutex_;
    std::optional<std::string> refusal_;
};

} // namespace printers_fixture
