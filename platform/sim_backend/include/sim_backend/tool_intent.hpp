#pragma once

#include <memory>

#include "os_actions/tool_intent.hpp"

namespace sim {
class Machine;
}

namespace os_actions::tool_intent {

// Checks that the tool is installed and records what was opened in the
// machine state, where tests read it back.
class SimToolOpener final : public ToolOpener {
public:
    explicit SimToolOpener(std::shared_ptr<sim::Machine> machine);
    vesk::Status open_tool(const ToolIntent& intent) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::tool_intent
