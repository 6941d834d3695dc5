#include "sim/testing.hpp"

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
    if (!(*machine)->save())
        vesk::panic("test fixture machine cannot be saved");
    return *machine;
}

} // namespace sim::testing
