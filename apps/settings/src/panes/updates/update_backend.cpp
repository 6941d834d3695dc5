/*
 * Reads and changes the machine's update settings by running systemctl and bootc under time
 * limits, by reading the policy file and through the firmware service. Reads don't report errors:
 * they fall back to an undetermined state, an empty value or the default choice. Changes return a
 * status whose text can be shown to the user, and most go through run_change. The policy file is
 * only read here; changing it is left to a systemd unit started with the action's name.
 */
#include "panes/updates/update_backend.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "panes/updates/update_command.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::panes::updates {

namespace {

using Json = nlohmann::json;

// Runs a command that changes the machine: the runner's error as it is, an
// exit failure as its decoded standard error or the fallback.
vesk::Status run_change(const std::string& program, const std::vector<std::string>& args, std::uint64_t limit,
                        std::string_view fallback)
{
    auto output = VESK_TRY(run_bounded(program, args, limit));
    if (output.exit_status == 0)
        return {};
    auto text = command_error_sentence(program, output.stderr_bytes);
    return vesk::fail(text.empty() ? std::string(fallback) : text);
}

// Follows the names down through nested objects and gives null as soon as a step is missing or is
// not an object. A JSON null at the end of the path is still found, so callers must test for it.
// The pointer points into value and lasts only as long as that does.
const Json* member(const Json& value, std::initializer_list<std::string_view> path)
{
    const Json* at = &value;
    for (auto name : path) {
        if (!at->is_object())
            return nullptr;
        auto found = at->find(name);
        if (found == at->end())
            return nullptr;
        at = &*found;
    }
    return at;
}

std::optional<std::string> text_at(const Json& value, std::initializer_list<std::string_view> path)
{
    const Json* at = member(value, path);
    if (at == nullptr || !at->is_string())
        return std::nullopt;
    // Labels reach the screen and outcome messages: no control characters.
    return widgets::sanitize_text(at->get<std::string>(), 512);
}

} // namespace

TriState timer_state_of(std::string_view output)
{
    // systemctl ends its answer with a newline, which would defeat the comparisons. Other answers,
    // such as "static" or "masked", and an empty one are neither on nor off.
    auto text = trim(output);
    if (text == "enabled" || text == "enabled-runtime")
        return TriState::On;
    if (text == "disabled")
        return TriState::Off;
    return TriState::Undetermined;
}

std::map<std::string, std::string, std::less<>> parse_update_policy(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> policy;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // The last line may lack a newline. npos + 1 wraps round to 0, so without this case the
        // same text would be read for ever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // Splits at the first equals sign, so "a=b=c" gives "a" the value "b=c". Spaces around
        // both parts go, and a repeated key keeps its last value.
        policy[std::string(trim(line.substr(0, equals)))] = std::string(trim(line.substr(equals + 1)));
    }
    return policy;
}

// Positions 0, 1 and 2 are tied to the order of schedule_labels. A missing schedule, or one other
// than "daily" and "weekly", gets label 0; the comparison is case-sensitive.
std::string_view schedule_label_of(const std::map<std::string, std::string, std::less<>>& policy)
{
    auto found = policy.find("schedule");
    if (found != policy.end() && found->second == "daily")
        return schedule_labels[1];
    if (found != policy.end() && found->second == "weekly")
        return schedule_labels[2];
    return schedule_labels[0];
}

SystemUpdateBackend::SystemUpdateBackend(std::shared_ptr<os_actions::firmware::Firmware> firmware,
                                         vesk::SystemPaths paths, CommandLimits limits)
    : firmware_(std::move(firmware)), paths_(std::move(paths)), limits_(limits)
{
}

TriState SystemUpdateBackend::automatic_updates_state()
{
    auto output = run_bounded("systemctl", {"is-enabled", std::string(update_timer)}, limits_.read);
    // The exit status is deliberately not tested: systemctl is-enabled exits with a failure for a
    // disabled unit while still printing "disabled". Testing it would turn Off into Undetermined.
    if (!output)
        return TriState::Undetermined;
    return timer_state_of(widgets::decode_utf8_lossy(output->stdout_bytes));
}

vesk::Status SystemUpdateBackend::set_automatic_updates(bool enabled)
{
    const std::string verb = enabled ? "enable" : "disable";
    // With --now the timer is also started or stopped at once, not just from the next boot.
    return run_change("systemctl", {verb, "--now", std::string(update_timer)}, limits_.change,
                      "systemctl " + verb + " " + std::string(update_timer) + " failed");
}

std::optional<std::string> SystemUpdateBackend::rollback_image_label()
{
    auto output = run_bounded("bootc", {"status", "--format", "json"}, limits_.read);
    if (!output || output->exit_status != 0)
        return std::nullopt;
    // The last argument turns exceptions off, so malformed output gives a discarded value, which
    // is tested next.
    auto document = Json::parse(output->stdout_bytes, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    const Json* rollback = member(document, {"status", "rollback"});
    if (rollback == nullptr || rollback->is_null())
        return std::nullopt;
    // Tries the most telling name first: the image reference, then the version. For {"image":
    // {"image": {"image": "os:1"}}} the label is "os:1".
    if (auto reference = text_at(*rollback, {"image", "image", "image"}))
        return reference;
    if (auto version = text_at(*rollback, {"image", "version"}))
        return version;
    // A rollback image exists but has no readable name. It still needs a label, because an empty
    // result stands for no rollback image.
    return "the previous image";
}

vesk::Status SystemUpdateBackend::roll_back()
{
    // With --wait systemctl stays until the unit has finished, so limits_.rollback has to cover
    // the whole rollback.
    return run_change("systemctl", {"start", "--wait", std::string(rollback_service)}, limits_.rollback,
                      std::string(rollback_service) + " failed; see journalctl -u " + std::string(rollback_service));
}

std::map<std::string, std::string, std::less<>> SystemUpdateBackend::read_update_policy() const
{
    auto text = vesk::read_file(paths_.resolve(policy_file), 1u << 20);
    // An unreadable file counts as an empty policy: the schedule then shows label 0 and metered
    // downloads read as not allowed.
    return text ? parse_update_policy(*text) : std::map<std::string, std::string, std::less<>>{};
}

std::string SystemUpdateBackend::update_schedule() { return std::string(schedule_label_of(read_update_policy())); }

vesk::Status SystemUpdateBackend::set_update_schedule(std::string_view label)
{
    // A label and its action share an index, so schedule_labels and the start of policy_actions
    // must keep the same order.
    for (std::size_t i = 0; i < std::size(schedule_labels); ++i)
        if (schedule_labels[i] == label)
            return run_update_policy(policy_actions[i]);
    return vesk::fail("unknown update schedule");
}

bool SystemUpdateBackend::metered_downloads_allowed()
{
    auto policy = read_update_policy();
    auto found = policy.find("metered");
    return found != policy.end() && found->second == "allow";
}

vesk::Status SystemUpdateBackend::set_metered_downloads(bool allowed)
{
    return run_update_policy(allowed ? "metered-allow" : "metered-avoid");
}

vesk::Status SystemUpdateBackend::run_update_policy(std::string_view action)
{
    // The action becomes part of a unit name, so only listed ones pass: "metered-allow" starts
    // vesk-update-policy@metered-allow.service. A new action must be added to policy_actions
    // first.
    if (std::ranges::find(policy_actions, action) == std::end(policy_actions))
        return vesk::fail("invalid update policy action");
    const std::string unit = "vesk-update-policy@" + std::string(action) + ".service";
    return run_change("systemctl", {"start", "--wait", unit}, limits_.change, unit + " failed");
}

vesk::Status SystemUpdateBackend::run_update_service()
{
    return run_change("systemctl", {"start", "--wait", std::string(update_service)}, limits_.update,
                      "update service failed; see its system journal");
}

vesk::Result<FirmwareLists> SystemUpdateBackend::refresh_firmware()
{
    if (!firmware_)
        return vesk::fail("the firmware service is not available");
    // The metadata is refreshed first so that the lists below reflect it. The first step that
    // fails returns its error, and no half-filled lists come back.
    VESK_TRY_VOID(firmware_->refresh_firmware_metadata());
    FirmwareLists lists;
    lists.updates = VESK_TRY(firmware_->get_firmware_updates());
    lists.history = VESK_TRY(firmware_->get_firmware_history());
    return lists;
}

vesk::Status restart_system()
{
    auto output = VESK_TRY(run_bounded("systemctl", {"reboot"}, 30));
    // Success means the request was accepted: systemctl reboot does not wait for the shutdown, so
    // the program may run on for a while.
    if (output.exit_status == 0)
        return {};
    // A refusal that says nothing still needs a sentence the user can read.
    auto text = command_error_sentence("systemctl", output.stderr_bytes);
    return vesk::fail(text.empty() ? "systemctl reboot failed" : text);
}

} // namespace settings::panes::updates
