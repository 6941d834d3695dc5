// vesk-ui-demo: a column of coloured boxes and a caption, run by the
// launcher like any application: in a window, headless, or as a picture.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "demo_widgets.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/launch.hpp"
#include "vesk_ui/persist.hpp"

namespace {

std::unique_ptr<vesk_ui::Widget> make_app()
{
    // For the launcher's tests: a factory that reads a pipe no one writes
    // to, as an application stuck on a file would.
    if (const char* stuck = std::getenv("VESK_UI_DEMO_READ_AT_START"); stuck != nullptr && *stuck != '\0') {
        int fd = ::open(stuck, O_RDONLY | O_CLOEXEC);
        char byte = 0;
        while (fd >= 0 && ::read(fd, &byte, 1) > 0) {
        }
    }
    return vesk_ui::demo::make_demo_root();
}

void register_actions(vesk_ui::app::App& app)
{
    // The demo registers no typed actions; it offers its boxes to the socket.
    app.serves_resources = true;
    app.serves_operations = true;
}

vesk_ui::launch::WindowSize default_window_size() { return {640, 480}; }

} // namespace

int main()
{
    vesk_ui::launch::run_or_exit({
        .application_id = "so.vesk.ui-demo",
        .factory = make_app,
        .action_hook = register_actions,
        .default_window_size = default_window_size,
        .persistence_opener = vesk_ui::persist::open,
        .start_maximized = false,
        .resizable = true,
        .serve_actions = true,
    });
    return 0;
}
