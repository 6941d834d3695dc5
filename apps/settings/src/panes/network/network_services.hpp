#pragma once

// What the Network pane reads and changes the machine through. Built over
// the application's services, or over a test's own.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/modem.hpp"
#include "os_actions/network.hpp"
#include "os_actions/tool_intent.hpp"
#include "panes/network/wifi_continuity.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

struct NetworkServices {
    // The chosen files, or the portal's error text.
    using ChooseFile = std::function<vesk::Result<std::vector<std::filesystem::path>>(std::string_view title)>;
    using OpenUri = std::function<vesk::Status(std::string_view uri)>;

    std::shared_ptr<os_actions::network::Network> network;
    std::shared_ptr<os_actions::modem::Modem> modem;
    std::shared_ptr<os_actions::Dispatcher> dispatcher;
    std::shared_ptr<os_actions::tool_intent::ToolOpener> tools;
    wifi_continuity::Command continuity;
    ChooseFile choose_file;
    OpenUri open_uri;

    // Over the application's services; without them every call fails with
    // a sentence saying the network service is unavailable. The portals
    // are the desktop's and so is the Wi-Fi continuity service.
    static NetworkServices over(const os_actions::Services* services);
};

} // namespace settings::panes
