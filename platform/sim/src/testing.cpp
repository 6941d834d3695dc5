/*
 * Builds machines for tests, in memory or kept in a file, without delays; a fixture that cannot be
 * read or saved panics at once, so callers need not check.
 */
#include "sim/testing.hpp"

#include <nlohmann/json.hpp>

#include "base/panic.hpp"

namespace sim::testing {

std::shared_ptr<Machine> machine_from(std::string_view state_text)
{
    auto machine = Machine::from_text(state_text, std::nullopt, Delays::none());
    if (!machine)
        vesk::panic("test fixture machine does not read");
    return *machine;
}

std::shared_ptr<Machine> machine_in_file(std::string_view state_text, const std::filesystem::path& state_file)
{
    auto machine = Machine::from_text(state_text, state_file, Delays::none());
    if (!machine)
        vesk::panic("test fixture machine does not read");
    // Saved at once, so the file is there for a second machine to open.
    if (!(*machine)->save())
        vesk::panic("test fixture machine cannot be saved");
    return *machine;
}

std::string seed_text_without_delays(const std::function<void(Json&)>& edit)
{
    auto seed = Json::parse(Machine::seed_text());
    auto& delays = seed["sim_delays_ms"];
    for (auto name : {"pairing", "wifi_join", "enterprise_connect", "sim_unlock", "mobile_profile", "firmware_step",
                      "metadata_refresh", "printer_discovery", "system_step", "nearby_listen"})
        delays[name] = 0;
    // Runs after the delays are zeroed, so an edit can set one again. An empty function is
    // skipped, since calling it would throw.
    if (edit)
        edit(seed);
    return seed.dump();
}

} // namespace sim::testing
