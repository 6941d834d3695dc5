#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.hpp"

// The stand-in programs of the simulated machine: each answers the command
// lines the desktop runs, from and onto the machine, in the real program's
// output format. One program, `vesk-sim-tool`, is installed under each name.
namespace sim::stand_in {

using Args = std::vector<std::string>;

struct Answer {
    std::string out;
    std::string err;
    int status = 0;
};

inline Answer printed(std::string out) { return Answer{std::move(out), {}, 0}; }
inline Answer refused(int status, std::string err) { return Answer{{}, std::move(err), status}; }

// Runs the program named `program` (a bare name or a stand-in's system
// path) with `args` on `machine`.
Answer run(std::string_view program, const Args& args, Machine& machine);

Answer wpctl(const Args& args, Machine& machine);
Answer systemctl(const Args& args, Machine& machine);
Answer bootc(const Args& args, Machine& machine);
Answer journalctl(const Args& args, Machine& machine);
Answer findmnt(const Args& args, Machine& machine);
Answer lsblk(const Args& args, Machine& machine);
Answer firewall_cmd(const Args& args, Machine& machine);
Answer nft(const Args& args, Machine& machine);
Answer pkexec(const Args& args, Machine& machine);
Answer home_peer_control(const Args& args, Machine& machine);
Answer enroll(const Args& args, Machine& machine);
Answer relay_admin(const Args& args, Machine& machine);
Answer model_manager(const Args& args, Machine& machine);
Answer speech_dispatcher(const Args& args, Machine& machine);

// Moves recorded model work (installs, accelerator staging) on to where
// the time passed since it started has brought it.
void settle_models(Json& state, const Delays& delays);

// Shared by the stand-ins: a machine call's error as the program's refusal.
Answer failed(std::string_view program, const vesk::Error& error, int status = 1);

// The object at `key` of the state, or an empty one.
const Json& section_of(const Json& state, std::string_view key);

// Milliseconds since the epoch.
std::int64_t now_ms();

} // namespace sim::stand_in
