#pragma once

#include <string>
#include <string_view>

#include "vesk_ui/action_host.hpp"
#include "vesk_ui/action_socket.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/records.hpp"
#include "vesk_ui/wake.hpp"

namespace vesk_ui {
class Widget;
}

namespace vesk_ui::launch {

// Answers the lines of the action host socket (protocol in
// vesk_ui/action_protocol.hpp) with the in-process action host on the root
// widget. Runs on the user-interface thread between frames; nothing here
// waits. A request whose answer needs readings of the moment that are not
// in yet (resource_query.hpp) is answered later: the socket hands it over
// again once the loop is woken or the query's bound has passed.
class ActionService {
public:
    ActionService(const app::App& app, Widget& root, ActionHost& host, WakeHandle wake)
        : app_(app), root_(root), host_(host), wake_(std::move(wake))
    {
    }

    // `arrived`: when the line was first handed over.
    LineAnswer answer(std::string_view line, Clock::time_point arrived);

private:
    const app::App& app_;
    Widget& root_;
    ActionHost& host_;
    WakeHandle wake_;
};

} // namespace vesk_ui::launch
