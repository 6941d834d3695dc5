#pragma once

#include <string>
#include <string_view>

#include "vesk_ui/action_host.hpp"
#include "vesk_ui/app.hpp"

namespace vesk_ui {
class Widget;
}

namespace vesk_ui::launch {

// Answers the lines of the action host socket (protocol in
// vesk_ui/action_protocol.hpp) with the in-process action host on the root
// widget. Runs on the user-interface thread between frames; every answer is
// produced at once, nothing here waits.
class ActionService {
public:
    ActionService(const app::App& app, Widget& root, ActionHost& host) : app_(app), root_(root), host_(host) {}

    std::string answer(std::string_view line);

private:
    const app::App& app_;
    Widget& root_;
    ActionHost& host_;
};

} // namespace vesk_ui::launch
