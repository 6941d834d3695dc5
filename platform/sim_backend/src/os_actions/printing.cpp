/*
 * Simulates a print service on the printing section of the machine's JSON state: queues, jobs,
 * driverless printers and the default queue, with scanners read from a section of their own. Reads
 * build fresh records from the JSON, while changes look up their target, run their checks and then
 * edit the state in place. Queues are tied to jobs and to the default by name, and to discovered
 * printers by uri, so an edit to one has to keep the others in step.
 */
#include "sim_backend/printing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::printing {

namespace {

using sim::Json;

constexpr std::string_view no_service = "CUPS is not running";
// Counted in bytes. Longer names are cut, not refused.
constexpr std::size_t queue_name_limit = 127;

vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "printing", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "printing", no_service); }

// A job without state text gives nullopt, while text outside this list gives Unknown, so a state
// that was not reported stays distinct from one that was not understood.
std::optional<JobState> job_state(const Json& job)
{
    auto state = sim::optional_text(job, "state");
    if (!state)
        return std::nullopt;
    if (*state == "pending")
        return JobState::Waiting;
    if (*state == "held")
        return JobState::Held;
    if (*state == "processing")
        return JobState::Printing;
    if (*state == "stopped")
        return JobState::Stopped;
    if (*state == "canceled")
        return JobState::Canceled;
    if (*state == "aborted")
        return JobState::Failed;
    if (*state == "completed")
        return JobState::Completed;
    return JobState::Unknown;
}

// True for jobs that can still be canceled. An absent or Unknown state equals none of the four and
// so counts as not active.
bool active(std::optional<JobState> state)
{
    return state == JobState::Waiting || state == JobState::Held || state == JobState::Printing ||
           state == JobState::Stopped;
}

std::optional<std::uint32_t> count(const Json& object, std::string_view key)
{
    auto value = sim::optional_int(object, key);
    // The range is checked before the cast because -1 would otherwise wrap to 4294967295.
    // Out-of-range values are treated like missing ones.
    if (!value || *value < 0 || *value > 0xffffffffLL)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

PrintQueue to_queue(const Json& queue, const Json& printing)
{
    PrintQueue out;
    out.name = sim::text(queue, "name");
    if (auto description = sim::optional_text(queue, "description"); description && !description->empty())
        out.description = std::move(description);
    out.reasons = sim::texts_at(queue, "reasons");
    // The list is assigned only when the queue holds a supplies array, so an empty array still
    // yields an assigned, empty list.
    if (auto supplies = queue.find("supplies"); supplies != queue.end() && supplies->is_array()) {
        std::vector<PrinterSupply> list;
        for (const auto& supply : *supplies) {
            PrinterSupply record{sim::text(supply, "name"), std::nullopt};
            // A level outside 0 to 100 is dropped, but the supply itself stays listed without a
            // level.
            if (auto level = sim::optional_int(supply, "level"); level && *level >= 0 && *level <= 100)
                record.level = static_cast<std::uint8_t>(*level);
            list.push_back(std::move(record));
        }
        out.supplies = std::move(list);
    }
    out.live_details = sim::flag(queue, "live_details");
    out.message = sim::optional_text(queue, "message");
    out.is_default = sim::text(printing, "default") == out.name;
    out.accepting = sim::flag(queue, "accepting", true);
    // Whether a queue is printing is not stored on it. It is derived from the jobs: one in state
    // "processing" with this queue as destination is enough.
    bool printing_now = false;
    for (const auto& job : sim::list_at(printing, "jobs"))
        printing_now = printing_now || (sim::text(job, "destination") == out.name && job_state(job) == JobState::Printing);
    // The order sets the precedence: a paused queue whose job is still processing shows as Paused,
    // and an offline one shows as Offline. A queue with no "online" entry counts as online.
    if (sim::flag(queue, "paused"))
        out.state = QueueState::Paused;
    else if (!sim::flag(queue, "online", true))
        out.state = QueueState::Offline;
    else if (printing_now)
        out.state = QueueState::Printing;
    else
        out.state = QueueState::Ready;
    return out;
}

// The pointer leads into the queues array, so callers can edit the queue in place but must not use
// it after adding or removing queues.
vesk::Result<Json*> queue_of(Json& printing, const std::string& name)
{
    Json* queue = sim::find_by(sim::list_at(printing, "queues"), "name", name);
    if (queue == nullptr)
        return vesk::fail(fmt::format("No printer queue named {}", name));
    return queue;
}

// Like queue_of, this gives a pointer for editing in place and turns a failed lookup into an error
// that names the id.
vesk::Result<Json*> job_of(Json& printing, const std::string& id)
{
    Json* job = sim::find_by(sim::list_at(printing, "jobs"), "id", id);
    if (job == nullptr)
        return vesk::fail(fmt::format("No print job {}", id));
    return job;
}

// Queue names may not hold spaces, slashes or '#'; the rest of the printer's
// name is kept.
std::string queue_name_for(std::string_view name)
{
    std::string out;
    // Taking bytes as unsigned keeps those from 0x80 up, as in UTF-8 text, above the control
    // range, so they pass unchanged. "Lab Jet #2" becomes "Lab_Jet__2".
    for (unsigned char c : name) {
        if (out.size() >= queue_name_limit)
            break;
        out.push_back(c <= 0x20 || c == 0x7f || c == '/' || c == '#' ? '_' : static_cast<char>(c));
    }
    return out;
}

} // namespace

SimPrinting::SimPrinting(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<std::vector<PrintQueue>> SimPrinting::queues()
{
    return machine_->query<std::vector<PrintQueue>>(
        "printing.queues", [](const Json& state) -> vesk::Result<std::vector<PrintQueue>> {
            auto printing = VESK_TRY(section(state));
            std::vector<PrintQueue> out;
            // The whole section goes along with the queue because the default name and the jobs
            // are stored beside the queues.
            for (const auto& queue : sim::list_at(*printing, "queues"))
                out.push_back(to_queue(queue, *printing));
            return out;
        });
}

vesk::Result<std::vector<PrintJob>> SimPrinting::jobs()
{
    return machine_->query<std::vector<PrintJob>>("printing.jobs", [](const Json& state) -> vesk::Result<std::vector<PrintJob>> {
        auto printing = VESK_TRY(section(state));
        std::vector<PrintJob> out;
        for (const auto& job : sim::list_at(*printing, "jobs")) {
            PrintJob record;
            record.id = sim::text(job, "id");
            record.detail1 = sim::text(job, "title");
            record.detail2 = sim::text(job, "user");
            record.destination = sim::text(job, "destination");
            record.reasons = sim::texts_at(job, "reasons");
            record.completed = count(job, "completed");
            record.total = count(job, "total");
            // A missing or negative size becomes 0 before the cast to unsigned, whereas the page
            // counts above are left unset in that case.
            record.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, sim::optional_int(job, "size").value_or(0)));
            record.state = job_state(job);
            out.push_back(std::move(record));
        }
        return out;
    });
}

vesk::Result<std::vector<DriverlessPrinter>> SimPrinting::discover_driverless()
{
    // Looks up the section before the wait, so a stopped service is reported without the discovery
    // delay.
    VESK_TRY_VOID(machine_->read("printing.discover_driverless", [](const Json& state) -> vesk::Status {
        VESK_TRY_VOID(section(state));
        return {};
    }));
    // The wait sits between the two state accesses, outside both callbacks. The section is then
    // looked up afresh, as no pointer is carried over from the first access.
    machine_->pause(machine_->delays().printer_discovery);
    return machine_->query<std::vector<DriverlessPrinter>>(
        "printing.discover_driverless.complete", [](const Json& state) -> vesk::Result<std::vector<DriverlessPrinter>> {
            auto printing = VESK_TRY(section(state));
            std::vector<DriverlessPrinter> out;
            for (const auto& printer : sim::list_at(*printing, "driverless")) {
                // This key is what add_driverless stores as the queue's uri, which is why the two
                // are compared below.
                auto key = sim::text(printer, "key");
                // A printer that already has a queue is not offered again.
                if (sim::find_by(sim::list_at(*printing, "queues"), "uri", key) != nullptr)
                    continue;
                out.push_back(DriverlessPrinter{key, sim::text(printer, "name"), sim::optional_text(printer, "detail")});
            }
            return out;
        });
}

vesk::Result<std::vector<Scanner>> SimPrinting::scanners()
{
    return machine_->query<std::vector<Scanner>>("printing.scanners", [](const Json& state) -> vesk::Result<std::vector<Scanner>> {
        std::vector<Scanner> out;
        // Scanners do not depend on the printing section, and a state without a scanners entry
        // gives an empty list, not an error.
        auto scanners = state.find("scanners");
        if (scanners == state.end())
            return out;
        for (const auto& scanner : sim::list_at(*scanners, "devices"))
            out.push_back(Scanner{sim::text(scanner, "device"), sim::text(scanner, "label")});
        return out;
    });
}

vesk::Status SimPrinting::add_driverless(const DriverlessPrinter& printer)
{
    return machine_->change("printing.add_driverless", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        const Json* found = sim::find_by(sim::list_at(*printing, "driverless"), "key", printer.key);
        if (found == nullptr)
            return vesk::fail(fmt::format("No driverless printer answers at {}", printer.key));
        // An empty requested name falls back to the discovered one. The duplicate check below uses
        // the converted name, so "Lab Jet" collides with an existing "Lab_Jet".
        auto name = queue_name_for(printer.name.empty() ? sim::text(*found, "name") : printer.name);
        // Conversion replaces characters without dropping them, so the result is empty only when
        // both names were empty.
        if (name.empty())
            return vesk::fail("A printer needs a name");
        // Both duplicate checks come before the append, so a refusal leaves the queue list
        // unchanged.
        auto& queues = sim::list_at(*printing, "queues");
        if (sim::find_by(queues, "name", name) != nullptr)
            return vesk::fail(fmt::format("A printer named {} already exists", name));
        // Catches the same printer being added again under a different name.
        if (sim::find_by(queues, "uri", printer.key) != nullptr)
            return vesk::fail(fmt::format("{} has already been added", printer.name));
        // As CUPS keeps it: the name it was added under is its description.
        queues.push_back(Json{{"name", name},
                              {"description", printer.name.empty() ? sim::text(*found, "name") : printer.name},
                              {"uri", printer.key},
                              {"reasons", Json::array({"none"})},
                              {"live_details", true},
                              {"supplies", sim::list_at(*found, "supplies")},
                              {"accepting", true},
                              {"paused", false},
                              {"online", true}});
        return {};
    });
}

vesk::Status SimPrinting::set_default(const std::string& name)
{
    return machine_->change("printing.set_default", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        // Called for its error alone: an unknown name must not become the default.
        VESK_TRY_VOID(queue_of(*printing, name));
        (*printing)["default"] = name;
        return {};
    });
}

vesk::Status SimPrinting::set_enabled(const std::string& name, bool enabled)
{
    return machine_->change("printing.set_enabled", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        // Paused and accepting change together. A disabled queue therefore shows as Paused and
        // also makes retry_job refuse its jobs.
        auto queue = VESK_TRY(queue_of(*printing, name));
        (*queue)["paused"] = !enabled;
        (*queue)["accepting"] = enabled;
        (*queue)["reasons"] = Json::array({enabled ? "none" : "paused"});
        return {};
    });
}

vesk::Status SimPrinting::remove_queue(const std::string& name)
{
    return machine_->change("printing.remove_queue", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        // Without this lookup, removing an unknown name would erase nothing and still report
        // success.
        VESK_TRY_VOID(queue_of(*printing, name));
        auto& queues = sim::list_at(*printing, "queues");
        queues.erase(std::remove_if(queues.begin(), queues.end(),
                                    [&](const Json& q) { return sim::text(q, "name") == name; }),
                     queues.end());
        // The queue's jobs go with it.
        auto& jobs = sim::list_at(*printing, "jobs");
        // Jobs know their queue by name alone, so leftovers would attach themselves to a later
        // queue of the same name.
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [&](const Json& j) { return sim::text(j, "destination") == name; }),
                   jobs.end());
        // Cleared so that the default does not go on naming a removed queue.
        if (sim::text(*printing, "default") == name)
            (*printing)["default"] = nullptr;
        return {};
    });
}

vesk::Status SimPrinting::cancel_job(const std::string& id)
{
    return machine_->change("printing.cancel_job", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        auto job = VESK_TRY(job_of(*printing, id));
        // Canceling twice succeeds and changes nothing. This must come before the next check,
        // which counts a canceled job as finished and would return an error.
        if (job_state(*job) == JobState::Canceled)
            return {};
        if (!active(job_state(*job)))
            return vesk::fail(fmt::format("Print job {} has already finished", id));
        (*job)["state"] = "canceled";
        (*job)["reasons"] = Json::array({"job-canceled-by-user"});
        return {};
    });
}

vesk::Status SimPrinting::retry_job(const std::string& id)
{
    return machine_->change("printing.retry_job", [&](Json& state) -> vesk::Status {
        auto printing = VESK_TRY(section(state));
        auto job = VESK_TRY(job_of(*printing, id));
        // Waiting and printing jobs are refused because they are already under way, and so are
        // completed ones and those with an absent or Unknown state.
        auto current = job_state(*job);
        // As the print server does: a cancelled job can be printed again.
        if (current != JobState::Stopped && current != JobState::Failed && current != JobState::Held &&
            current != JobState::Canceled)
            return vesk::fail(fmt::format("Print job {} is not stopped, held, canceled or failed", id));
        auto destination = sim::text(*job, "destination");
        // Searched directly instead of through queue_of so that the error can name both the
        // printer and the job.
        Json* queue = sim::find_by(sim::list_at(*printing, "queues"), "name", destination);
        if (queue == nullptr)
            return vesk::fail(fmt::format("The printer {} of job {} is gone", destination, id));
        // A queue with no "accepting" entry counts as accepting, the same default to_queue uses.
        if (!sim::flag(*queue, "accepting", true))
            return vesk::fail(fmt::format("{} is not accepting jobs", destination));
        (*job)["state"] = "pending";
        (*job)["completed"] = 0;
        (*job)["reasons"] = Json::array({"none"});
        return {};
    });
}

} // namespace os_actions::printing
