#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stand_in.hpp"

namespace sim::stand_in {

namespace {

struct Program {
    std::string_view name;
    Answer (*run)(const Args&, Machine&);
};

constexpr Program programs[] = {
    {"wpctl", &wpctl},
    {"systemctl", &systemctl},
    {"bootc", &bootc},
    {"journalctl", &journalctl},
    {"findmnt", &findmnt},
    {"lsblk", &lsblk},
    {"firewall-cmd", &firewall_cmd},
    {"nft", &nft},
    {"pkexec", &pkexec},
    {"vesk-home-peer-control", &home_peer_control},
    {"vesk-enroll", &enroll},
    {"vesk-relay-admin", &relay_admin},
    {"vesk-model-manager", &model_manager},
    {"speech-dispatcher", &speech_dispatcher},
};

} // namespace

Answer run(std::string_view program, const Args& args, Machine& machine)
{
    // Only the last path component counts, so "/usr/libexec/vesk-home-peer-control" and the bare
    // name reach the same entry.
    auto name = std::filesystem::path(program).filename().string();
    for (const auto& known : programs)
        if (known.name == name)
            return known.run(args, machine);
    return refused(127, fmt::format("vesk-sim-tool: no stand-in for \"{}\"\n", name));
}

Answer failed(std::string_view program, const vesk::Error& error, int status)
{
    return refused(status, fmt::format("{}: {}\n", program, error.text));
}

const Json& section_of(const Json& state, std::string_view key)
{
    // Static, because a reference to it is returned when the section is missing or not an object.
    static const Json empty = Json::object();
    auto it = state.find(key);
    return it != state.end() && it->is_object() ? *it : empty;
}

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace sim::stand_in
