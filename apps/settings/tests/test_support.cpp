#include "test_support.hpp"

#include <cstdlib>

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "os_actions/services.hpp"

namespace settings::testing {

namespace {

// The text stack reads its font configuration on a thread of its own, which
// reads the environment; tests change the environment (IsolatedHome and
// friends), and a change during that read crashes. Waiting here, before any
// test runs, leaves nothing reading the environment behind the tests' back.
const bool font_setup_done = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map))
        (void)pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map));
    return true;
}();

std::optional<std::string> read_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

void restore_env(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

IsolatedHome::IsolatedHome() : saved_config_(read_env("XDG_CONFIG_HOME")), saved_state_(read_env("XDG_STATE_HOME"))
{
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_.path() / "state").c_str(), 1);
}

IsolatedHome::~IsolatedHome()
{
    restore_env("XDG_CONFIG_HOME", saved_config_);
    restore_env("XDG_STATE_HOME", saved_state_);
}

std::shared_ptr<const os_actions::Services> seed_services()
{
    return std::make_shared<const os_actions::Services>(
        os_actions::Services::over(sim::testing::machine_from(sim::Machine::seed_text())));
}

std::unique_ptr<SettingsApp> make_test_app()
{
    return SettingsApp::create_over(sim::testing::machine_from(sim::Machine::seed_text()));
}

vesk_ui::testing::HarnessOptions AppHarness::default_options()
{
    vesk_ui::testing::HarnessOptions options;
    options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f};
    return options;
}

AppHarness::AppHarness(std::function<void(SettingsApp&)> configure, vesk_ui::testing::HarnessOptions options)
    : harness(
          [this, &configure]() -> vesk_ui::WidgetBox {
              auto made = make_test_app();
              app = made.get();
              if (configure)
                  configure(*made);
              return made;
          },
          options)
{
}

} // namespace settings::testing
