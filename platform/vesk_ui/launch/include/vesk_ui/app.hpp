#pragma once

#include <string>
#include <string_view>

#include "vesk_ui/action_registry.hpp"

namespace vesk_ui::app {

// The toolkit's application object, as the descriptor's action hook sees it:
// the registry of typed actions and what the application lets other programs
// do through its action host socket.
class App {
public:
    explicit App(std::string application_id) : application_id_(std::move(application_id)) {}

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    ActionRegistry& action_registry_mut() { return registry_; }
    const ActionRegistry& action_registry() const { return registry_; }

    const std::string& application_id() const { return application_id_; }

    // The two flags an action hook sets after registering its actions. An
    // application whose hook leaves them unset keeps its resources and
    // operations to itself: the socket refuses the requests they guard.
    //
    // The socket answers "list" and "resolve".
    bool serves_resources = false;
    // The socket answers "start", "poll" and "cancel".
    bool serves_operations = false;

private:
    std::string application_id_;
    ActionRegistry registry_;
};

} // namespace vesk_ui::app
