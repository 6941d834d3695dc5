/*
 * Imitates the command-line tools that pair, configure and remove mesh devices, by editing the
 * "mesh" part of the machine's JSON state. Each command first checks its arguments and answers
 * usage errors with status 2, then pauses for the simulated delay, and only then reads or changes
 * the state inside a machine callback. Discovery shows a nearby device, approval moves it into the
 * registered peers or personal devices, and the administration commands report, rename or remove a
 * peer, queueing removals that cannot finish yet. pkexec stands in front of the privileged tool
 * and passes the call on through the common dispatcher.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mesh/device_fleet.hpp"
#include "mesh/endpoint_addr.hpp"
#include "mesh/relay_config.hpp"
#include "sim/root_dir.hpp"
#include "sim/state_json.hpp"
#include "stand_in.hpp"

// "pkexec" and the desktop's device-mesh tools: the privileged home-peer
// control tool, the enrolment tool and the relay-administration tool, over
// the machine's relay configuration, home peers and nearby devices.
namespace sim::stand_in {

namespace fs = std::filesystem;

namespace {

// pkexec compares this full path, while the dispatcher looks only at the file name at its end;
// that name must match an entry in the dispatcher's table.
constexpr std::string_view home_peer_control_path = "/usr/libexec/vesk-home-peer-control";

// The helpers pkexec may run, by their system path.
constexpr std::string_view privileged_helpers[] = {home_peer_control_path};

// On a state without "mesh" this adds a null member, so even looking through it alters the state.
// The read-only queries further down use section_of instead.
Json& mesh_of(Json& state) { return state["mesh"]; }

// Options of the form "--name value"; a repeated option keeps every value.
// Anything else is refused with the tool's usage text.
struct Options {
    // The transparent comparison allows lookups by string_view without building a string. Equal
    // keys keep their insertion order, so repeated options are read back in command-line order.
    std::multimap<std::string, std::string, std::less<>> values;

    // Returns a copy of a single value, so it suits options that may appear once. Repeatable ones
    // have to be read with equal_range.
    std::optional<std::string> one(std::string_view name) const
    {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Reads name and value in pairs from `first`, which callers set to 1 to skip the subcommand. A
// value is taken as it stands, even if it begins with "--". A repeatable option must also be
// listed in `allowed`, because that check comes first.
vesk::Result<Options> options_of(const Args& args, std::size_t first, std::initializer_list<std::string_view> allowed,
                                 std::initializer_list<std::string_view> repeatable = {})
{
    Options out;
    for (std::size_t i = first; i < args.size(); i += 2) {
        const auto& name = args[i];
        bool known = std::find(allowed.begin(), allowed.end(), name) != allowed.end();
        if (!known)
            return vesk::fail(fmt::format("unexpected argument '{}'", name));
        // Reached when the last name has nothing after it; without this check args[i + 1] would
        // read past the end.
        if (i + 1 >= args.size())
            return vesk::fail(fmt::format("a value is required for '{}'", name));
        bool repeat = std::find(repeatable.begin(), repeatable.end(), name) != repeatable.end();
        if (!repeat && out.values.contains(name))
            return vesk::fail(fmt::format("the argument '{}' cannot be used multiple times", name));
        out.values.emplace(name, args[i + 1]);
    }
    return out;
}

// Checks presence only, so an empty value passes. Once it has succeeded, callers dereference
// options.one() for these names without testing again.
vesk::Status require(const Options& options, std::initializer_list<std::string_view> names)
{
    for (auto name : names)
        if (!options.one(name))
            return vesk::fail(fmt::format("the required argument '{} <VALUE>' was not provided", name));
    return {};
}

// A device or relay service node id: the endpoint library's text form of
// its public key.
vesk::Status check_node_id(std::string_view option, std::string_view id)
{
    if (auto parsed = vesk_endpoint::EndpointId::parse(id); !parsed)
        return vesk::fail(fmt::format("invalid value '{}' for '{}': {}", id, option, parsed.error().text));
    return {};
}

// The identity root these tools act on is the machine's own; a privileged
// helper pointed at another folder refuses rather than writing there.
vesk::Status check_identity_root(const Json& state, std::string_view given)
{
    // A missing or malformed "mesh" section falls back to the default root, so the tools still
    // work on a sparse state.
    auto mesh = state.find("mesh");
    auto expected = mesh != state.end() && mesh->is_object() ? text(*mesh, "identity_root", "/var/lib/vesk")
                                                             : std::string("/var/lib/vesk");
    // The normalisation is purely textual: "/var/lib/../lib/vesk" becomes "/var/lib/vesk", but
    // links are not followed.
    fs::path path = fs::path(given).lexically_normal();
    if (!path.is_absolute())
        return vesk::fail(fmt::format("the identity root must be an absolute path, not '{}'", given));
    // Two spellings are accepted: the path as the machine knows it, and the same path below
    // VESK_SYSTEM_ROOT. With the root "/tmp/r" the second is "/tmp/r/var/lib/vesk".
    // relative_path() is needed there, since joining an absolute path would replace the root
    // instead of extending it.
    std::vector<fs::path> accepted = {fs::path(expected).lexically_normal()};
    if (const char* root = std::getenv("VESK_SYSTEM_ROOT"); root != nullptr && *root == '/')
        accepted.push_back((fs::path(root) / fs::path(expected).relative_path()).lexically_normal());
    // A trailing slash leaves a path without a file name, so "/var/lib/vesk/" is reduced to
    // "/var/lib/vesk" before comparing. The candidates get the same treatment.
    auto trimmed = path.has_filename() ? path : path.parent_path();
    for (const auto& candidate : accepted)
        if (trimmed == (candidate.has_filename() ? candidate : candidate.parent_path()))
            return {};
    return vesk::fail(fmt::format("'{}' is not this device's identity root", given));
}

// For mistakes on the command line, with status 2. Each caller returns it before pausing or
// touching the machine; failures found in the state go through failed() instead.
Answer usage_error(std::string_view program, const vesk::Error& error)
{
    return refused(2, fmt::format("error: {}\n\nUsage: {} <COMMAND> [OPTIONS]\n", error.text, program));
}

// Accepts decimal digits and nothing else: "12x" stops before the end, "-1" and " 5" do not start
// with a digit, and a number above the 64-bit range reports an error. All of these give nullopt,
// as does an empty text.
std::optional<std::uint64_t> unsigned_of(std::string_view text)
{
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The system-setup document: every key once, of its type, nothing else.
vesk::Status apply_setup(Json& state, const Json& setup)
{
    // Every check comes before the first write to the relay section, so a refused document leaves
    // no half-applied setup. A new key needs its validation above that point too. "workspaces" is
    // kept out of this list because it is optional: it is allowed below but not required.
    constexpr std::string_view keys[] = {"identity_root",     "role",          "workspace_ids", "replication",
                                         "inbound_relay", "remote_control_relay", "app_serving",   "compute"};
    if (!setup.is_object())
        return vesk::fail("the system setup must be a JSON object");
    for (const auto& [key, value] : setup.items())
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys) && key != "workspaces")
            return vesk::fail(fmt::format("unknown field `{}`", key));
    for (auto key : keys)
        if (!setup.contains(key))
            return vesk::fail(fmt::format("missing field `{}`", key));
    if (!setup["identity_root"].is_string())
        return vesk::fail("invalid type for `identity_root`, expected a string");
    // Runs before anything else in the document is applied, so a setup meant for another identity
    // root is turned away whatever the rest says.
    VESK_TRY_VOID(check_identity_root(state, setup["identity_root"].get<std::string>()));
    auto role = setup["role"];
    if (!role.is_string() || (role != "interactive" && role != "always-on" && role != "hybrid"))
        return vesk::fail("unknown variant for `role`, expected one of `interactive`, `always-on`, `hybrid`");
    auto replication = setup["replication"];
    if (!replication.is_string() || (replication != "workspace-only" && replication != "on-demand" && replication != "full"))
        return vesk::fail("unknown variant for `replication`, expected one of `workspace-only`, `on-demand`, `full`");
    for (auto key : {"inbound_relay", "remote_control_relay", "app_serving", "compute"})
        if (!setup[key].is_boolean())
            return vesk::fail(fmt::format("invalid type for `{}`, expected a boolean", key));
    if (!setup["workspace_ids"].is_array())
        return vesk::fail("invalid type for `workspace_ids`, expected a sequence");
    std::vector<std::uint64_t> ids;
    for (const auto& id : setup["workspace_ids"]) {
        // The limit is 2^63 - 1, so an id also fits a signed 64-bit integer. Negative and
        // fractional numbers already fail the unsigned test.
        if (!id.is_number_unsigned() || id.get<std::uint64_t>() > (std::uint64_t(1) << 63) - 1)
            return vesk::fail("invalid value in `workspace_ids`, expected a workspace id");
        ids.push_back(id.get<std::uint64_t>());
    }

    // Each workspace's own policy, when the caller sends them ("workspaces":
    // [{"id", "replication"}...], one per id); else the one "replication".
    std::map<std::uint64_t, std::string> policies;
    if (setup.contains("workspaces")) {
        const auto& listed = setup["workspaces"];
        // Only the number of entries is compared here; the ids are matched later, when each
        // workspace looks up its policy.
        if (!listed.is_array() || listed.size() != ids.size())
            return vesk::fail("invalid value for `workspaces`, expected one entry per workspace id");
        for (const auto& entry : listed) {
            if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_unsigned() ||
                !entry.contains("replication") || !entry["replication"].is_string())
                return vesk::fail("invalid entry in `workspaces`, expected {\"id\", \"replication\"}");
            auto policy = entry["replication"].get<std::string>();
            if (policy != "workspace-only" && policy != "on-demand" && policy != "full")
                return vesk::fail("unknown variant in `workspaces`, expected one of `workspace-only`, `on-demand`, "
                                  "`full`");
            policies[entry["id"].get<std::uint64_t>()] = policy;
        }
    }

    // The first write. The operators create "relay" if it is missing, and members not named below
    // are left as they were.
    auto& relay = mesh_of(state)["relay"];
    relay["role"] = role;
    // Derived from the role and not sent by the caller: false for "interactive", true for
    // "always-on" and "hybrid". The `available` member of each workspace follows the same rule.
    relay["always_reachable"] = role != "interactive";
    for (auto key : {"inbound_relay", "remote_control_relay", "app_serving", "compute"})
        relay[key] = setup[key];
    // A workspace already listed keeps what else its entry holds (members
    // of other programs, of a newer system), matched by its id.
    const Json listed_before = relay.contains("workspaces") && relay["workspaces"].is_array() ? relay["workspaces"]
                                                                                               : Json::array();
    // Returns a copy of the first entry with this id, or an empty object for a new workspace, so
    // the caller can change it freely.
    const auto entry_before = [&](std::uint64_t id) {
        for (const auto& entry : listed_before)
            if (entry.is_object() && entry.contains("id") && entry["id"].is_number_unsigned() &&
                entry["id"].get<std::uint64_t>() == id)
                return entry;
        return Json::object();
    };
    Json workspaces = Json::array();
    // Starts false when there are no workspaces, so an empty list does not count as full
    // replication. After that a single other policy is enough: "full" and "on-demand" together
    // give false.
    bool all_full = !ids.empty();
    for (auto id : ids) {
        // A workspace without a policy of its own takes the document's `replication` value.
        auto policy = policies.contains(id) ? policies[id] : replication.get<std::string>();
        all_full = all_full && policy == "full";
        // Starting from the old entry keeps its other members; only id, policy and available are
        // overwritten.
        Json binding = entry_before(id);
        binding["id"] = id;
        binding["policy"] = policy;
        binding["available"] = role != "interactive";
        workspaces.push_back(std::move(binding));
    }
    // The list is replaced, not merged, so a workspace that the setup no longer names disappears
    // along with its extra members.
    relay["workspaces"] = std::move(workspaces);
    relay["full_content_replication"] = all_full;
    return {};
}

Answer control_apply(const Args& args, Machine& machine)
{
    // The count includes the subcommand itself, so exactly one argument may follow "apply".
    if (args.size() != 2)
        return usage_error("vesk-home-peer-control", vesk::Error{"apply takes one argument, the system setup as JSON"});
    Json setup = Json::parse(args[1], nullptr, false);
    // The parse does not throw; bad JSON shows up as a discarded value. This exits with 1, not
    // with the usage status 2, because the command line itself had the right shape.
    if (setup.is_discarded())
        return refused(1, "vesk-home-peer-control: the system setup is not valid JSON\n");
    machine.pause(machine.delays().system_step);
    auto done = machine.change("home_peer_control.apply", [&](Json& state) { return apply_setup(state, setup); });
    if (!done)
        return failed("vesk-home-peer-control", done.error());
    return {};
}

// Takes the nearby device of `kind` waiting with these ids.
vesk::Result<Json> take_candidate(Json& state, std::string_view kind, const Options& options)
{
    // Both expected ids must match the same entry, which ties an approval to the device that was
    // shown and not just to one of its kind. The caller must already have required the two
    // options, since they are dereferenced here.
    auto& nearby = list_at(mesh_of(state), "nearby");
    for (auto it = nearby.begin(); it != nearby.end(); ++it) {
        if (!it->is_object() || text(*it, "kind") != kind)
            continue;
        if (text(*it, "device_node_id") != *options.one("--expected-device") ||
            text(*it, "relay_service_node_id") != *options.one("--expected-service"))
            continue;
        // Copied first, because erasing destroys the element and invalidates the iterator. Taking
        // the entry out also means that it cannot be approved a second time.
        Json found = *it;
        nearby.erase(it);
        return found;
    }
    return vesk::fail("no device waiting to pair has the expected device and service ids; the pairing window may "
                      "have closed");
}

// The simulated machine writes nothing outside its own system root: the
// fleet is written through the root's resolver, which refuses a link on the
// way that leads out of it, whenever that link was made.
vesk::Status write_in_root(const fs::path& path, std::string_view bytes)
{
    const char* named = std::getenv("VESK_SYSTEM_ROOT");
    fs::path root = named != nullptr ? fs::path(named).lexically_normal() : fs::path();
    // Drops a trailing slash, so "/tmp/r/" and "/tmp/r" name the same root in the comparisons
    // below.
    if (!root.has_filename() && root != root.root_path())
        root = root.parent_path();
    // An unset variable gives an empty path, which is not absolute, and "/" would be the real file
    // system. Both are refused, so nothing is written without a separate root.
    if (!root.is_absolute() || root == "/")
        return vesk::fail(fmt::format("{} cannot be written: there is no simulated system root", path.string()));
    // With the root "/tmp/r", the path "/tmp/r/home/fleet" becomes "home/fleet" and goes on.
    // "/tmp/x" becomes "../x" and the root itself becomes ".", and both are refused. An empty
    // result means that the two paths cannot be related, for example when one of them is relative.
    auto relative = path.lexically_normal().lexically_relative(root);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
        return vesk::fail(fmt::format("{} is outside the simulated system root {}", path.string(), root.string()));
    auto folder = VESK_TRY(RootDir::open(root));
    // The leading slash makes the path absolute within the opened root. Mode 0600 lets only the
    // owner read and write the record.
    return folder.write_file("/" + relative.string(), bytes, 0600);
}

// The approved device is certified in the user's fleet, as the real helper
// does: a certificate signed with the active signing identity of the
// identity directory, appended to its fleet record. An identity directory
// without an active identity has no fleet to certify in.
vesk::Status certify_device(const fs::path& identity_dir, const Json& candidate)
{
    // Failing to resolve an active identity counts as success with nothing written, so the
    // approval still goes through and the device is listed without a certificate.
    auto folder = runtime_identity::unix::resolve_active_identity(identity_dir);
    if (!folder)
        return {};
    auto signer = VESK_TRY(runtime_identity::unix::load_from_path(*folder));
    auto device = VESK_TRY(vesk_endpoint::EndpointId::parse(text(candidate, "device_node_id")));
    device_mesh::DeviceCert cert;
    cert.user_public_key = signer.public_key();
    cert.device_public_key = device.key;
    cert.device_label = text(candidate, "label");
    cert.capabilities.can_own_workspaces = true;
    // A clock before 1970 is raised to 0, because a negative value would turn into a huge number
    // in the unsigned cast. Milliseconds become nanoseconds by the factor of a million:
    // 1,700,000,000,000 ms gives 1,700,000,000,000,000,000 ns, which fits in 64 bits.
    cert.issued_at_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms(), 0)) * 1'000'000ull;
    // Taken after the fields above are filled in, and the signature is stored only afterwards. A
    // field set below this line would not be part of what was signed.
    auto digest = vesk_user_identity::cert::device_cert_signing_digest(cert);
    if (!digest)
        return vesk::fail(digest.error().display());
    cert.signature = VESK_TRY(signer.sign(*digest));

    auto stored = device_mesh::read_stored_fleet(identity_dir, signer.id());
    // Only a record that is not found starts a new fleet. Any other read error stops here, because
    // writing then would replace an existing record with one that holds just this certificate.
    device_mesh::StoredFleet fleet;
    if (stored)
        fleet = std::move(*stored);
    else if (stored.error().is_not_found())
        fleet.identity_id = signer.id();
    else
        return vesk::fail(stored.error().text);
    fleet.certificates.push_back(cert);
    // Writes the complete fleet back, earlier certificates included, to the path of the signer's
    // identity.
    return write_in_root(device_mesh::fleet_path(identity_dir, signer.id()), device_mesh::encode_fleet(fleet));
}

// Serves two subcommands. With `home_server` set it registers a home peer and accepts repeated
// --workspace-id options; otherwise it adds a personal device and needs --identity-dir, where the
// certificate is issued.
Answer control_approve(const Args& args, Machine& machine, bool home_server)
{
    auto options = home_server
                       ? options_of(args, 1, {"--identity-root", "--expected-device", "--expected-service", "--workspace-id"},
                                    {"--workspace-id"})
                       : options_of(args, 1, {"--identity-root", "--identity-dir", "--expected-device", "--expected-service"});
    if (!options)
        return usage_error("vesk-home-peer-control", options.error());
    auto required = home_server ? require(*options, {"--identity-root", "--expected-device", "--expected-service"})
                                : require(*options, {"--identity-root", "--identity-dir", "--expected-device",
                                                     "--expected-service"});
    if (!required)
        return usage_error("vesk-home-peer-control", required.error());
    std::vector<std::uint64_t> workspaces;
    // Collects the ids in the order they were given. Without the option the range is empty, and
    // the peer is registered with an empty workspace list.
    for (auto [it, end] = options->values.equal_range("--workspace-id"); it != end; ++it) {
        auto id = unsigned_of(it->second);
        if (!id)
            return usage_error("vesk-home-peer-control",
                               vesk::Error{fmt::format("invalid value '{}' for '--workspace-id'", it->second)});
        workspaces.push_back(*id);
    }
    for (auto option : {"--expected-device", "--expected-service"})
        if (auto valid = check_node_id(option, *options->one(option)); !valid)
            return usage_error("vesk-home-peer-control", valid.error());
    if (!home_server && !fs::path(*options->one("--identity-dir")).is_absolute())
        return usage_error("vesk-home-peer-control", vesk::Error{"the identity directory must be an absolute path"});

    machine.pause(machine.delays().system_step);
    // The identity root is checked before a candidate is taken, so a call aimed at the wrong root
    // does not use up the waiting device.
    auto done = machine.change("home_peer_control.approve", [&](Json& state) -> vesk::Status {
        VESK_TRY_VOID(check_identity_root(state, *options->one("--identity-root")));
        auto candidate = VESK_TRY(take_candidate(state, home_server ? "home-server" : "device", *options));
        auto& mesh = mesh_of(state);
        if (home_server) {
            Json registration = {{"schema_version", 1},
                                 {"device_node_id", candidate["device_node_id"]},
                                 {"relay_service_node_id", candidate["relay_service_node_id"]},
                                 {"relay_endpoint", nullptr},
                                 {"label", candidate["label"]},
                                 {"user_public_key", text(mesh, "user_public_key")},
                                 {"device_cert", nullptr},
                                 {"relay_workspace_ids", workspaces}};
            list_at(mesh, "home_peers").push_back(std::move(registration));
            // The new peer starts out reachable, which the status, rename and remove commands rely
            // on, but its files are not ready yet.
            mesh["peer_status"][text(candidate, "device_node_id")] =
                Json{{"reachable", true}, {"files_ready", false}, {"decommissioned", false}};
        } else {
            // Certification comes before the device is listed, so when signing or writing fails
            // the callback returns the error without adding it to personal_devices.
            VESK_TRY_VOID(certify_device(*options->one("--identity-dir"), candidate));
            list_at(mesh, "personal_devices")
                .push_back(Json{{"label", candidate["label"]}, {"device_node_id", candidate["device_node_id"]}});
        }
        return {};
    });
    if (!done)
        return failed("vesk-home-peer-control", done.error());
    return {};
}

// The registration of a home peer by its two ids.
Json* find_peer(Json& state, const Options& options)
{
    // Both ids must match. The returned pointer refers to an element inside the home_peers array,
    // so it is valid only until that array is changed.
    for (auto& peer : list_at(mesh_of(state), "home_peers"))
        if (peer.is_object() && text(peer, "device_node_id") == *options.one("--device") &&
            text(peer, "relay_service_node_id") == *options.one("--service"))
            return &peer;
    return nullptr;
}

// Returns a copy, or an empty object when nothing usable is recorded for the device. Changing the
// result does not change the machine.
Json peer_status_of(Json& state, std::string_view device)
{
    auto& statuses = mesh_of(state)["peer_status"];
    auto it = statuses.find(device);
    return it != statuses.end() && it->is_object() ? *it : Json::object();
}

Answer relay_admin_peer(std::string_view verb, const Args& args, Machine& machine)
{
    // Status, rename and remove share the same checks and the same lookup; only rename takes a
    // label, and it must have one.
    bool rename = verb == "home-peer-rename";
    auto options = rename ? options_of(args, 1, {"--identity-root", "--device", "--service", "--label"})
                          : options_of(args, 1, {"--identity-root", "--device", "--service"});
    if (!options)
        return usage_error("vesk-relay-admin", options.error());
    auto required = rename ? require(*options, {"--identity-root", "--device", "--service", "--label"})
                           : require(*options, {"--identity-root", "--device", "--service"});
    if (!required)
        return usage_error("vesk-relay-admin", required.error());
    for (auto option : {"--device", "--service"})
        if (auto valid = check_node_id(option, *options->one(option)); !valid)
            return usage_error("vesk-relay-admin", valid.error());
    if (rename && !vesk_relay::home_peer::valid_home_peer_label(*options->one("--label")))
        return usage_error("vesk-relay-admin",
                           vesk::Error{"a home peer's label is 1 to 64 characters, without control characters or "
                                       "white space at either end"});

    machine.pause(machine.delays().system_step);
    // Both are filled in inside the callback and read after it, because the callback itself can
    // only report success or an error.
    std::string out;
    std::optional<std::string> queued;
    auto done = machine.change("relay_admin.peer", [&](Json& state) -> vesk::Status {
        VESK_TRY_VOID(check_identity_root(state, *options->one("--identity-root")));
        Json* peer = find_peer(state, *options);
        if (peer == nullptr)
            return vesk::fail("no home peer is registered with that device and service");
        // Copied out of the peer, since the id is still needed for the status entry after the peer
        // has been erased.
        auto device = text(*peer, "device_node_id");
        auto status = peer_status_of(state, device);
        if (verb == "home-peer-remove") {
            if (!flag(status, "reachable")) {
                // The removal is kept for a later retry, so the change is
                // saved and the command still reports that it did not finish.
                list_at(mesh_of(state), "pending_removals").push_back(Json{{"device_node_id", device}});
                queued = "the home peer is not reachable; its removal is queued and retried later";
                return {};
            }
            auto& peers = list_at(mesh_of(state), "home_peers");
            // The entry is found by address, not by its ids, so exactly the one that find_peer
            // returned is removed. This depends on the array being unchanged since that lookup.
            // The loop must stop right after the erase, which invalidates the iterator.
            for (auto it = peers.begin(); it != peers.end(); ++it)
                if (&*it == peer) {
                    peers.erase(it);
                    break;
                }
            // Reached only for a reachable peer, so "peer_status" is known to be an object here
            // and can be erased from by key.
            mesh_of(state)["peer_status"].erase(device);
            out = Json{{"files_ready", false}, {"decommissioned", true}}.dump() + "\n";
            return {};
        }
        // Applies to both status and rename: an unreachable peer gives an error, and its label
        // stays as it is. Only removal can be queued for later.
        if (!flag(status, "reachable"))
            return vesk::fail("the home peer is not reachable");
        if (rename)
            (*peer)["label"] = *options->one("--label");
        out = Json{{"files_ready", flag(status, "files_ready")}, {"decommissioned", flag(status, "decommissioned")}}.dump() +
              "\n";
        return {};
    });
    if (!done)
        return failed("vesk-relay-admin", done.error());
    // A queued removal was a successful change to the state, but the command still exits with 1
    // and explains why on stderr, so a caller does not take the peer for removed.
    if (queued)
        return refused(1, fmt::format("vesk-relay-admin: {}\n", *queued));
    return printed(out);
}

Answer relay_admin_retry(const Args& args, Machine& machine)
{
    auto options = options_of(args, 1, {"--identity-root"});
    if (!options)
        return usage_error("vesk-relay-admin", options.error());
    if (auto required = require(*options, {"--identity-root"}); !required)
        return usage_error("vesk-relay-admin", required.error());
    machine.pause(machine.delays().system_step);
    std::size_t removed = 0;
    std::size_t waiting = 0;
    auto done = machine.change("relay_admin.retry", [&](Json& state) -> vesk::Status {
        VESK_TRY_VOID(check_identity_root(state, *options->one("--identity-root")));
        auto& mesh = mesh_of(state);
        // Gathers the removals that cannot finish yet, in their old order, and replaces the
        // pending list with them after the loop. The list being walked is therefore not altered on
        // the way.
        Json still = Json::array();
        for (const auto& pending : list_at(mesh, "pending_removals")) {
            auto device = pending.is_object() ? text(pending, "device_node_id") : std::string();
            if (!flag(peer_status_of(state, device), "reachable")) {
                still.push_back(pending);
                continue;
            }
            // Rebuilds the peer list without this device. The device id alone decides, since a
            // queued removal stores nothing else, and entries that are not objects are carried
            // over untouched.
            Json kept = Json::array();
            for (const auto& peer : list_at(mesh, "home_peers"))
                if (!peer.is_object() || text(peer, "device_node_id") != device)
                    kept.push_back(peer);
            mesh["home_peers"] = std::move(kept);
            mesh["peer_status"].erase(device);
            ++removed;
        }
        // Read before the move on the next line, which leaves `still` without its contents.
        waiting = still.size();
        mesh["pending_removals"] = std::move(still);
        return {};
    });
    if (!done)
        return failed("vesk-relay-admin", done.error());
    // One removal left over is enough for status 1, even when others went through. With three
    // pending and two of them reachable, two peers are gone for good and the message reports the
    // one still waiting.
    if (waiting > 0)
        return refused(1, fmt::format("vesk-relay-admin: {} home peer removal(s) still wait for their peer\n", waiting));
    // With nothing pending the command succeeds but reports `decommissioned` as false, because no
    // peer was removed.
    return printed(Json{{"files_ready", false}, {"decommissioned", removed > 0}}.dump() + "\n");
}

} // namespace

Answer pkexec(const Args& args, Machine& machine)
{
    if (args.empty())
        return refused(127, "pkexec --version |\n       --help |\n       --disable-internal-agent |\n       [--keep-cwd] "
                            "[--user username] PROGRAM [ARGUMENTS...]\n");
    const auto& program = args[0];
    if (program.starts_with("-"))
        return refused(127, fmt::format("pkexec: option '{}' is not offered by this machine\n", program));
    // The whole path must match exactly. A bare name, or the same file name in another folder, is
    // refused here although the dispatcher would recognise it.
    bool known = std::find(std::begin(privileged_helpers), std::end(privileged_helpers), program) !=
                 std::end(privileged_helpers);
    if (!known)
        return refused(127, fmt::format("Error executing command as another user: Not authorized\n\nThis incident has "
                                        "been reported.\n"));
    // The state decides how the simulated approval prompt ends. Without an "admin_approval" member
    // it counts as granted.
    auto approval = machine.query<std::string>("pkexec.approval", [](const Json& state) -> vesk::Result<std::string> {
        return text(section_of(state, "mesh"), "admin_approval", "grant");
    });
    if (!approval)
        return failed("pkexec", approval.error());
    // Any value other than "grant" is treated as a dismissed prompt and gives 126, which a caller
    // can tell apart from the 127 used for programs that may not be run.
    if (*approval != "grant")
        return refused(126, "Error executing command as another user: Request dismissed\n");
    // The helper runs as this same user on the simulated machine.
    return run(program, Args(args.begin() + 1, args.end()), machine);
}

Answer home_peer_control(const Args& args, Machine& machine)
{
    if (args.empty())
        return usage_error("vesk-home-peer-control", vesk::Error{"a command is required"});
    if (args[0] == "apply")
        return control_apply(args, machine);
    if (args[0] == "approve-enrollment")
        return control_approve(args, machine, true);
    if (args[0] == "approve-device")
        return control_approve(args, machine, false);
    return usage_error("vesk-home-peer-control", vesk::Error{fmt::format("unrecognized subcommand '{}'", args[0])});
}

Answer enroll(const Args& args, Machine& machine)
{
    // Tests for an empty list first, so args[0] is read only when it exists; the message needs the
    // same guard.
    if (args.empty() || (args[0] != "discover" && args[0] != "discover-device"))
        return usage_error("vesk-enroll",
                           vesk::Error{fmt::format("unrecognized subcommand '{}'", args.empty() ? "" : args[0])});
    auto options = options_of(args, 1, {"--timeout"});
    if (!options)
        return usage_error("vesk-enroll", options.error());
    // Without the option the timeout is 30 seconds. When it is given but is not a plain number,
    // unsigned_of returns nullopt, and the next line refuses that together with 0 and anything
    // above 600.
    auto timeout = options->one("--timeout") ? unsigned_of(*options->one("--timeout")) : std::optional<std::uint64_t>(30);
    if (!timeout || *timeout == 0 || *timeout > 600)
        return usage_error("vesk-enroll", vesk::Error{"--timeout takes a whole number of seconds from 1 to 600"});
    std::string kind = args[0] == "discover" ? "home-server" : "device";
    machine.pause(machine.delays().system_step);
    // Two levels of absence are kept apart: a failed query is an error in the result, while a
    // query that worked but found no device gives an empty optional inside it.
    auto found = machine.query<std::optional<Json>>(
        "enroll.discover", [&](const Json& state) -> vesk::Result<std::optional<Json>> {
            // Reports the first waiting device of the requested kind and leaves it in the list;
            // only a later approval takes it out. The answer carries the two ids which that
            // approval expects.
            for (const auto& candidate : list_at(section_of(state, "mesh"), "nearby"))
                if (candidate.is_object() && text(candidate, "kind") == kind)
                    return std::optional<Json>(Json{{"device_node_id", candidate["device_node_id"]},
                                                    {"relay_service_node_id", candidate["relay_service_node_id"]},
                                                    {"label", candidate["label"]},
                                                    {"verification_code", candidate["verification_code"]}});
            return std::optional<Json>();
        });
    if (!found)
        return failed("vesk-enroll", found.error());
    if (!*found) {
        // None is near: it says so once it has listened as long as it says.
        const auto listened = std::min<std::chrono::milliseconds>(std::chrono::seconds(*timeout),
                                                                  machine.delays().nearby_listen);
        machine.pause(listened);
        // The cast drops fractions, so 1500 ms counts as one second, and a wait under a second
        // gives 0 and a message without a duration.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(listened).count();
        const std::string_view who = kind == "device" ? "device" : "home server";
        return failed("vesk-enroll",
                      vesk::Error{seconds > 1    ? fmt::format("no {} answered within {} seconds", who, seconds)
                                  : seconds == 1 ? fmt::format("no {} answered within a second", who)
                                                 : fmt::format("no {} answered", who)});
    }
    return printed((*found)->dump() + "\n");
}

Answer relay_admin(const Args& args, Machine& machine)
{
    if (args.empty())
        return usage_error("vesk-relay-admin", vesk::Error{"a command is required"});
    // Passed on to relay_admin_peer, which tells its three commands apart by this text. A new peer
    // command therefore has to be added both here and there.
    const auto& verb = args[0];
    if (verb == "home-peer-status" || verb == "home-peer-rename" || verb == "home-peer-remove")
        return relay_admin_peer(verb, args, machine);
    if (verb == "home-peer-retry-removals")
        return relay_admin_retry(args, machine);
    return usage_error("vesk-relay-admin", vesk::Error{fmt::format("unrecognized subcommand '{}'", verb)});
}

} // namespace sim::stand_in
