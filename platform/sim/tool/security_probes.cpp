/*
 * Matches a few exact command lines and answers them from the `security` section of the machine's
 * state. Arguments are checked before the machine is read, so an unknown command line is refused
 * whatever the state holds. For a known one, a lambda turns the state into an `Answer`, and
 * `reading` carries it out of the read or reports the read's own failure. Nothing here changes the
 * machine.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"
#include "stand_in.hpp"

// "findmnt", "lsblk", "firewall-cmd" and "nft" over the machine's disks and
// firewall, answering the probes the security page runs.
namespace sim::stand_in {

namespace {

const Json& security_of(const Json& state) { return section_of(state, "security"); }

// Runs `fn` inside one read and hands back its `Answer`. A refusal built by `fn`, such as lsblk's
// status 32, still counts as a completed read and passes through as it is; `failed` covers a read
// that gives an error.
template <typename F>
Answer reading(std::string_view program, Machine& machine, F&& fn)
{
    Answer answer;
    auto read = machine.read(program, [&](const Json& state) -> vesk::Status {
        answer = fn(state);
        return {};
    });
    return read ? answer : failed(program, read.error());
}

} // namespace

Answer findmnt(const Args& args, Machine& machine)
{
    // "-no SOURCE <target>": the source of a mount, no heading.
    bool known = args.size() == 3 && args[0] == "-no" && args[1] == "SOURCE";
    if (!known) {
        // An option outside the known set is named in the error: `findmnt -J /` gets "unrecognized
        // option '-J'". Known options in another arrangement fall to the message below.
        for (const auto& arg : args)
            if (arg.starts_with("-") && arg != "-no" && arg != "-n" && arg != "-o")
                return refused(1, fmt::format("findmnt: unrecognized option '{}'\nTry 'findmnt --help' for more "
                                              "information.\n",
                                              arg));
        return refused(1, "findmnt: only \"findmnt -no SOURCE <mount point>\" is answered here\n");
    }
    const auto& target = args[2];
    return reading("findmnt", machine, [&](const Json& state) {
        // Only the root file system is mounted by name; other targets are
        // not mount points, which findmnt answers with silence and 1.
        auto source = text(security_of(state), "root_source");
        // Without a recorded `root_source`, "/" is answered just like an unknown target.
        if (target != "/" || source.empty())
            return Answer{{}, {}, 1};
        return printed(source + "\n");
    });
}

Answer lsblk(const Args& args, Machine& machine)
{
    // "-s -n -o TYPE [--] <device>": the device and the ones it stands on.
    bool prefix = args.size() >= 5 && args[0] == "-s" && args[1] == "-n" && args[2] == "-o" && args[3] == "TYPE";
    // Six words with the separator, five without; either way the device comes last, which
    // `args.back()` relies on.
    bool separated = prefix && args.size() == 6 && args[4] == "--";
    bool known = prefix && (args.size() == 5 || separated);
    if (!known) {
        for (const auto& arg : args)
            if (arg.starts_with("-") && arg != "-s" && arg != "-n" && arg != "-o" && arg != "--")
                return refused(1, fmt::format("lsblk: unrecognized option '{}'\nTry 'lsblk --help' for more "
                                              "information.\n",
                                              arg));
        return refused(1, "lsblk: only \"lsblk -s -n -o TYPE <device>\" is answered here\n");
    }
    const auto& device = args.back();
    return reading("lsblk", machine, [&](const Json& state) {
        for (const auto& entry : list_at(security_of(state), "block_devices")) {
            if (!entry.is_object() || text(entry, "name") != device)
                continue;
            // One line per recorded type, in list order: "crypt", "part", "disk" print as three
            // lines. The first entry with the name decides, and an empty list of types gives empty
            // output with status 0.
            std::string out;
            for (const auto& type : list_at(entry, "types"))
                if (type.is_string())
                    out += type.get<std::string>() + "\n";
            return printed(out);
        }
        return refused(32, fmt::format("lsblk: {}: not a block device\n", device));
    });
}

Answer firewall_cmd(const Args& args, Machine& machine)
{
    if (args.size() != 1 || args[0] != "--state")
        return refused(2, fmt::format("usage: see firewall-cmd man page\nfirewall-cmd: error: unrecognized arguments: "
                                      "{}\n",
                                      args.empty() ? std::string() : args[0]));
    return reading("firewall-cmd", machine, [](const Json& state) {
        // Both conditions are needed: a running firewall under another service name is "not
        // running" to this program. That reply goes to the output, not the error text, with status
        // 252.
        const auto& firewall = section_of(security_of(state), "firewall");
        if (text(firewall, "service") == "firewalld" && flag(firewall, "running"))
            return printed("running\n");
        return Answer{"not running\n", {}, 252};
    });
}

Answer nft(const Args& args, Machine& machine)
{
    if (args.size() != 2 || args[0] != "list" || args[1] != "ruleset") {
        // The words are joined with single spaces and echoed, so `nft list tables` shows "list
        // tables" above the carets.
        std::string line;
        for (const auto& arg : args)
            line += (line.empty() ? "" : " ") + arg;
        return refused(1, fmt::format("Error: syntax error, unexpected input\n{}\n^^^^^\n", line));
    }
    return reading("nft", machine, [](const Json& state) {
        // The service name is not looked at, so the ruleset is printed for whichever firewall is
        // recorded as running.
        const auto& firewall = section_of(security_of(state), "firewall");
        // firewalld keeps its rules in nftables too; a stopped firewall has
        // none loaded.
        if (!flag(firewall, "running"))
            return printed("");
        return printed(text(firewall, "ruleset"));
    });
}

} // namespace sim::stand_in
