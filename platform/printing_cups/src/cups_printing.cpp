/*
 * Carries out printing operations as IPP exchanges with the CUPS scheduler, and asks IPP printers
 * directly for supply levels and for the document formats they take. Apart from the scanner
 * listing, an operation opens its own scheduler connection, uses it for its requests in turn and
 * drops it on return, so nothing but the options lives on between calls. Operations that change an
 * existing queue or job look it up first, so that an unknown one is reported by name and a change
 * already in effect is not sent again. Adding a printer takes the longest path: check the address,
 * look for duplicates, ask the printer, send the request, then poll until the queue is set up.
 */
#include "printing_cups/cups_printing.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "ipp_client.hpp"
#include "ipp_records.hpp"
#include "scanners.hpp"

namespace printing_cups {

namespace {

using namespace os_actions::printing;
using detail::Connection;
using detail::cups;
using detail::Group;
using detail::Ipp;

// IPP numbers printer states 3 for idle, 4 for processing and 5 for stopped.
constexpr int state_stopped = 5;
// What the scheduler calls a queue that has no driver (yet).
constexpr std::string_view raw_model = "Local Raw Printer";

// A queue as the scheduler keeps it.
struct QueueRecord {
    // The supplies and the live flag in here stay unset until read_live_details fills them in.
    PrintQueue queue;
    // Tells whether the printer can be asked directly, and lets an add or a browse recognize a
    // printer that already has a queue.
    std::string device_uri;
    // Idle, the same value queue_record falls back to when the reply has no state.
    int printer_state = 3;
    // The scheduler's last known levels, held apart from the queue's supplies because the
    // printer's own answer takes precedence.
    std::optional<std::vector<PrinterSupply>> markers;
};

// Attributes missing from the group get a default instead of failing, so the same conversion
// serves both the full listing and the shorter request of find_queue.
QueueRecord queue_record(const Group& group, const std::optional<std::string>& default_name)
{
    QueueRecord out;
    out.queue.name = group.text("printer-name").value_or("");
    // A description that merely repeats the queue name is dropped, and so is an empty one.
    if (auto info = group.text("printer-info"); info && !info->empty() && *info != out.queue.name)
        out.queue.description = std::move(info);
    out.queue.reasons = detail::reasons_of(group.texts("printer-state-reasons"));
    if (auto message = group.text("printer-state-message"); message && !message->empty())
        out.queue.message = std::move(message);
    // An empty optional equals no string, so without a default name no queue is marked as the
    // default.
    out.queue.is_default = default_name == out.queue.name;
    out.queue.accepting = group.boolean("printer-is-accepting-jobs").value_or(true);
    out.printer_state = group.integer("printer-state").value_or(3);
    // Needs both the number and the reasons, so the reasons must have been filled in before this.
    out.queue.state = detail::queue_state(out.printer_state, out.queue.reasons);
    out.device_uri = group.text("device-uri").value_or("");
    out.markers = detail::supplies_from_markers(group.texts("marker-names"), group.integers("marker-levels"));
    return out;
}

std::string scheme_of(const std::string& uri) { return uri.substr(0, std::min(uri.find(':'), uri.size())); }

// A dnssd address is not included: it holds a service name that must be resolved before anything
// can connect to it.
bool speaks_ipp(const std::string& uri)
{
    auto scheme = scheme_of(uri);
    return scheme == "ipp" || scheme == "ipps";
}

// A job as the scheduler reports it.
struct JobRecord {
    // Empty when the state could not be told; cancel_job and retry_job compare against this
    // optional directly.
    std::optional<JobState> state;
    std::string queue;
};

// The methods share only the options, which are not changed after construction. Connections and
// records are local to a call, and the helpers get the connection passed in, so that one
// operation's requests travel over the same one.
class CupsPrinting final : public Printing {
public:
    explicit CupsPrinting(CupsOptions options) : options_(std::move(options)) {}

    // The printers are asked one after another, so the waits for several silent printers add up. A
    // printer that does not answer still appears, with the scheduler's levels.
    vesk::Result<std::vector<PrintQueue>> queues() override
    {
        auto scheduler = VESK_TRY(connect());
        auto records = VESK_TRY(queue_records(scheduler));
        std::vector<PrintQueue> out;
        for (auto& record : records) {
            read_live_details(record);
            out.push_back(std::move(record.queue));
        }
        return out;
    }

    vesk::Result<std::vector<PrintJob>> jobs() override
    {
        auto scheduler = VESK_TRY(connect());
        auto ask = detail::request(IPP_OP_GET_JOBS, "ipp://localhost/");
        // Leaves out jobs that are completed, canceled or aborted.
        cups().ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
        detail::ask_for(ask, {"job-id", "job-name", "job-originating-user-name", "job-printer-uri", "job-state",
                              "job-state-reasons", "job-impressions", "job-impressions-completed", "job-k-octets"});
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
        // "Not found" is not treated as a failure here: a reply without job groups simply gives an
        // empty list.
        if (!detail::succeeded(reply) && cups().ippGetStatusCode(reply.get()) != IPP_STATUS_ERROR_NOT_FOUND)
            return std::unexpected(detail::refusal(reply, "The print jobs could not be read"));
        std::vector<PrintJob> out;
        for (const auto& group : detail::groups(reply, IPP_TAG_JOB)) {
            // Without a number no id can be formed, and the job could not be addressed later, so
            // it is skipped.
            auto number = group.integer("job-id");
            if (!number)
                continue;
            PrintJob job;
            // Must come before the id, which combines queue and number; existing_job later
            // compares that queue with the one the scheduler reports.
            job.destination = detail::queue_of_uri(group.text("job-printer-uri").value_or(""));
            job.id = detail::job_id(job.destination, *number);
            job.detail1 = group.text("job-name").value_or("");
            job.detail2 = group.text("job-originating-user-name").value_or("");
            job.reasons = detail::reasons_of(group.texts("job-state-reasons"));
            // A negative count is left out, since the cast to unsigned would turn -1 into
            // 4294967295.
            if (auto done = group.integer("job-impressions-completed"); done && *done >= 0)
                job.completed = static_cast<std::uint32_t>(*done);
            if (auto total = group.integer("job-impressions"); total && *total >= 0)
                job.total = static_cast<std::uint32_t>(*total);
            // The scheduler counts in units of 1024 bytes. The widening comes before the
            // multiplication, so 4194304 units give 4294967296 bytes instead of overflowing 32
            // bits. A missing or negative size becomes 0.
            job.size = static_cast<std::uint64_t>(std::max(0, group.integer("job-k-octets").value_or(0))) * 1024;
            job.state = detail::job_state(group.integer("job-state"));
            out.push_back(std::move(job));
        }
        return out;
    }

    // Reads the existing queues first, because the browse callback needs their names and addresses
    // to tell new printers from those already set up.
    vesk::Result<std::vector<DriverlessPrinter>> discover_driverless() override
    {
        auto scheduler = VESK_TRY(connect());
        auto records = VESK_TRY(queue_records(scheduler));
        Browse browse;
        for (const auto& record : records) {
            browse.known_names.push_back(record.queue.name);
            browse.known_uris.push_back(record.device_uri);
        }
        // The browse does not go through Connection::exchange, which would otherwise install this
        // callback, so it is set here by hand.
        detail::refuse_password_prompts();
        // Lists the scheduler's queues and what DNS-SD finds within the
        // browse time; the queues are left out by the callback.
        int browsed = cups().cupsEnumDests(CUPS_DEST_FLAGS_NONE, static_cast<int>(options_.browse_time.count()), nullptr, 0, 0,
                                    &Browse::found, &browse);
        // A failed browse counts as an error only if it brought nothing; printers gathered before
        // the failure are still returned.
        if (browsed == 0 && browse.printers.empty())
            return vesk::fail("Printers on the network cannot be looked for: no DNS-SD service (Avahi) is running");
        std::vector<DriverlessPrinter> out;
        // The map is keyed by device address, so the list is sorted by address and holds an
        // address once.
        for (auto& [key, printer] : browse.printers)
            out.push_back(std::move(printer));
        return out;
    }

    vesk::Result<std::vector<Scanner>> scanners() override { return detail::list_scanners(options_.scanner_limit); }

    // Returns success only once the queue is ready for use. The checks come before the request
    // because the scheduler's add operation also modifies: sent for an existing name, it would
    // change that queue instead of refusing.
    vesk::Status add_driverless(const DriverlessPrinter& printer) override
    {
        // The key is the device address that Browse::found recorded, and it becomes the new
        // queue's device-uri below.
        auto scheme = scheme_of(printer.key);
        if (scheme != "ipp" && scheme != "ipps" && scheme != "dnssd")
            return vesk::fail(fmt::format("{} is not the address of a driverless printer", printer.key));
        // Duplicates are looked for under this derived queue name, not the name shown to the user,
        // since this is what the request addresses.
        auto name = detail::queue_name_for(printer.name);
        if (name.empty())
            return vesk::fail("A printer needs a name");
        auto scheduler = VESK_TRY(connect());
        for (const auto& record : VESK_TRY(queue_records(scheduler))) {
            if (record.queue.name == name)
                return vesk::fail(fmt::format("A printer named {} already exists", name));
            // Catches the same device under another queue name.
            if (record.device_uri == printer.key)
                return vesk::fail(fmt::format("{} has already been added", printer.name));
        }
        // A network name is resolved by the scheduler; an address is asked
        // first, so that a printer that is gone or needs a driver is not
        // left behind as a broken queue.
        if (speaks_ipp(printer.key))
            VESK_TRY_VOID(check_driverless(printer));
        auto ask = detail::request(IPP_OP_CUPS_ADD_MODIFY_PRINTER, detail::queue_uri(name));
        // Makes CUPS build the queue from the abilities the printer reports over IPP, without a
        // driver file.
        cups().ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "ppd-name", nullptr, "everywhere");
        cups().ippAddString(ask.get(), IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, printer.key.c_str());
        cups().ippAddString(ask.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, printer.name.c_str());
        // CUPS creates a queue stopped and rejecting jobs unless told otherwise, so this and the
        // idle state below make it usable at once.
        cups().ippAddBoolean(ask.get(), IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        cups().ippAddInteger(ask.get(), IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
        // The add has a limit of its own; wait_until_set_up puts the ordinary one back before it
        // starts polling.
        scheduler.set_answer_limit(options_.add_limit);
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/admin/"));
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, fmt::format("{} could not be added", printer.name)));
        return wait_until_set_up(scheduler, name);
    }

    // Checks that the queue exists, then reads the current default. If it is already this queue,
    // success is returned without an administrative request, which the scheduler might refuse to
    // an ordinary user.
    vesk::Status set_default(const std::string& name) override
    {
        auto scheduler = VESK_TRY(connect());
        VESK_TRY_VOID(existing_queue(scheduler, name));
        if (VESK_TRY(default_queue(scheduler)) == name)
            return {};
        return administer(scheduler, CUPS_SET_DEFAULT, name, fmt::format("{} could not be made the default", name));
    }

    // Works from the state just read and sends only the changes that are needed, so asking for a
    // state already in effect succeeds without an administrative request.
    vesk::Status set_enabled(const std::string& name, bool enabled) override
    {
        auto scheduler = VESK_TRY(connect());
        // This one record supplies both facts used below: whether the queue is stopped and whether
        // it accepts jobs.
        auto record = VESK_TRY(existing_queue(scheduler, name));
        bool stopped = record.printer_state == state_stopped;
        if (!enabled) {
            // Pausing keeps the queue accepting jobs: they wait for Resume.
            if (stopped)
                return {};
            return administer(scheduler, IPP_OP_PAUSE_PRINTER, name, fmt::format("{} could not be paused", name));
        }
        // Resuming makes the queue take and print jobs again, however it was
        // stopped.
        if (!record.queue.accepting)
            VESK_TRY_VOID(administer(scheduler, CUPS_ACCEPT_JOBS, name, fmt::format("{} could not be resumed", name)));
        // Runs after accepting has been switched on. If this step fails, the queue takes jobs but
        // stays stopped, and a second call repeats only this step.
        if (stopped)
            VESK_TRY_VOID(administer(scheduler, IPP_OP_RESUME_PRINTER, name, fmt::format("{} could not be resumed", name)));
        return {};
    }

    // The lookup comes first so that an unknown name gives a plain message in place of the
    // scheduler's refusal.
    vesk::Status remove_queue(const std::string& name) override
    {
        auto scheduler = VESK_TRY(connect());
        VESK_TRY_VOID(existing_queue(scheduler, name));
        return administer(scheduler, CUPS_DELETE_PRINTER, name, fmt::format("{} could not be removed", name));
    }

    // Canceling twice is harmless: a job already canceled counts as success, while one that ended
    // in another way is an error.
    vesk::Status cancel_job(const std::string& id) override
    {
        auto scheduler = VESK_TRY(connect());
        auto [number, job] = VESK_TRY(existing_job(scheduler, id));
        if (job.state == JobState::Canceled)
            return {};
        if (!detail::job_active(job.state))
            return vesk::fail(fmt::format("Print job {} has already finished", id));
        return change_job(scheduler, IPP_OP_CANCEL_JOB, number, fmt::format("Print job {} could not be canceled", id));
    }

    // Chooses the operation by state: a held job is released, while a stopped, failed or canceled
    // one is restarted. Other states are refused, including one that could not be told, because an
    // empty optional differs from all three values compared.
    vesk::Status retry_job(const std::string& id) override
    {
        auto scheduler = VESK_TRY(connect());
        auto [number, job] = VESK_TRY(existing_job(scheduler, id));
        if (job.state == JobState::Held)
            return change_job(scheduler, IPP_OP_RELEASE_JOB, number, fmt::format("Print job {} could not be released", id));
        if (job.state != JobState::Stopped && job.state != JobState::Failed && job.state != JobState::Canceled)
            return vesk::fail(fmt::format("Print job {} is not stopped, held, canceled or failed", id));
        // A job can outlive its queue or wait on one that rejects jobs. Both are checked before
        // the restart, so that the message names the cause.
        auto queue = VESK_TRY(find_queue(scheduler, job.queue));
        if (!queue)
            return vesk::fail(fmt::format("The printer {} of job {} is gone", job.queue, id));
        if (!queue->queue.accepting)
            return vesk::fail(fmt::format("{} is not accepting jobs", job.queue));
        return change_job(scheduler, IPP_OP_RESTART_JOB, number, fmt::format("Print job {} could not be retried", id));
    }

private:
    // What the browse callback works on: the two lists are filled before the browse and only read
    // by it, while the map collects the results.
    struct Browse {
        std::vector<std::string> known_names;
        std::vector<std::string> known_uris;
        // Keyed by device address, so that a repeated announcement replaces its entry and a
        // withdrawal can find it.
        std::map<std::string, DriverlessPrinter> printers;

        // Called by libcups for each destination, with the Browse object as data. It returns 1
        // throughout, since 0 would end the enumeration early.
        static int found(void* data, unsigned flags, cups_dest_t* dest)
        {
            auto& self = *static_cast<Browse*>(data);
            auto option = [&](const char* name) -> std::string {
                // libcups gives null for an option the destination lacks; it becomes an empty
                // string, so the tests below need no null check.
                const char* value = cups().cupsGetOption(name, dest->num_options, dest->options);
                return value == nullptr ? "" : value;
            };
            auto uri = option("device-uri");
            // Without an address there is nothing to add. An instance is a saved set of options
            // for a queue, not a printer of its own.
            if (uri.empty() || dest->instance != nullptr)
                return 1;
            // Either match is enough: the name leaves out the scheduler's own queues, the address
            // a printer that was added under another name.
            if (std::ranges::find(self.known_names, dest->name) != self.known_names.end() ||
                std::ranges::find(self.known_uris, uri) != self.known_uris.end())
                return 1;
            // A printer can vanish during the browse. Erasing an address that was not recorded
            // does nothing.
            if ((flags & CUPS_DEST_FLAGS_REMOVED) != 0) {
                self.printers.erase(uri);
                return 1;
            }
            DriverlessPrinter printer{uri, option("printer-info"), std::nullopt};
            if (printer.name.empty())
                printer.name = dest->name;
            auto location = option("printer-location");
            auto model = option("printer-make-and-model");
            // Location "Floor 2" and model "Laser 10" give "Floor 2 · Laser 10"; with one of them
            // empty the other stands alone, and with both empty there is no detail.
            if (!location.empty() && !model.empty())
                printer.detail = fmt::format("{} · {}", location, model);
            else if (!location.empty() || !model.empty())
                printer.detail = location.empty() ? model : location;
            self.printers[uri] = std::move(printer);
            return 1;
        }
    };

    vesk::Result<Connection> connect() const
    {
        return Connection::scheduler(options_.server, options_.connect_limit, options_.answer_limit);
    }

    // An empty optional means that no default is set, which is different from an error. Callers
    // compare it with a queue name and then simply get no match.
    static vesk::Result<std::optional<std::string>> default_queue(Connection& scheduler)
    {
        // The empty address leaves printer-uri out of the request, as the question is for the
        // scheduler and not for one queue.
        auto ask = detail::request(CUPS_GET_DEFAULT, "");
        detail::ask_for(ask, {"printer-name"});
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
        if (cups().ippGetStatusCode(reply.get()) == IPP_STATUS_ERROR_NOT_FOUND)
            return std::optional<std::string>{};
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, "The default printer could not be read"));
        auto printers = detail::groups(reply, IPP_TAG_PRINTER);
        if (printers.empty())
            return std::optional<std::string>{};
        return printers.front().text("printer-name");
    }

    // Makes two exchanges on the same connection, the default's name first, since queue_record
    // needs it for the is_default mark. If the first fails, the whole listing fails.
    static vesk::Result<std::vector<QueueRecord>> queue_records(Connection& scheduler)
    {
        auto default_name = VESK_TRY(default_queue(scheduler));
        auto ask = detail::request(CUPS_GET_PRINTERS, "");
        detail::ask_for(ask, {"printer-name", "printer-info", "printer-state", "printer-state-reasons",
                              "printer-state-message", "printer-is-accepting-jobs", "marker-names", "marker-levels",
                              "device-uri"});
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
        std::vector<QueueRecord> out;
        // The scheduler answers "not found" when it has no queue at all.
        if (cups().ippGetStatusCode(reply.get()) == IPP_STATUS_ERROR_NOT_FOUND)
            return out;
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, "The printers could not be read"));
        // A group without a name is skipped, since such a queue could not be addressed by the
        // other operations.
        for (const auto& group : detail::groups(reply, IPP_TAG_PRINTER))
            if (group.text("printer-name"))
                out.push_back(queue_record(group, default_name));
        return out;
    }

    // Reads a single queue, with fewer attributes than the listing: description, message and
    // markers are not asked for. An empty optional means there is no such queue; an error means
    // the question itself failed.
    static vesk::Result<std::optional<QueueRecord>> find_queue(Connection& scheduler, const std::string& name)
    {
        auto ask = detail::request(IPP_OP_GET_PRINTER_ATTRIBUTES, detail::queue_uri(name));
        detail::ask_for(ask, {"printer-name", "printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                              "device-uri"});
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
        if (cups().ippGetStatusCode(reply.get()) == IPP_STATUS_ERROR_NOT_FOUND)
            return std::optional<QueueRecord>{};
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, fmt::format("{} could not be read", name)));
        auto printers = detail::groups(reply, IPP_TAG_PRINTER);
        if (printers.empty())
            return std::optional<QueueRecord>{};
        // No default name is passed, so is_default is false here whatever the scheduler's default;
        // set_default asks for that separately.
        return std::optional<QueueRecord>(queue_record(printers.front(), std::nullopt));
    }

    // Turns "no such queue" into an error, for operations that make no sense without one.
    static vesk::Result<QueueRecord> existing_queue(Connection& scheduler, const std::string& name)
    {
        auto found = VESK_TRY(find_queue(scheduler, name));
        if (!found)
            return vesk::fail(fmt::format("No printer queue named {}", name));
        return std::move(*found);
    }

    // Splits the id into queue and number, reads the job by number, and returns the number with
    // the job's state and queue. A malformed id, an unknown number and a number from another queue
    // give the same message.
    static vesk::Result<std::pair<int, JobRecord>> existing_job(Connection& scheduler, const std::string& id)
    {
        auto ref = detail::parse_job_id(id);
        if (!ref)
            return vesk::fail(fmt::format("No print job {}", id));
        // No printer address is given, because the job-uri added next names the target.
        auto ask = detail::request(IPP_OP_GET_JOB_ATTRIBUTES, "");
        cups().ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, detail::job_uri(ref->number).c_str());
        detail::ask_for(ask, {"job-state", "job-printer-uri"});
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
        if (cups().ippGetStatusCode(reply.get()) == IPP_STATUS_ERROR_NOT_FOUND)
            return vesk::fail(fmt::format("No print job {}", id));
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, fmt::format("Print job {} could not be read", id)));
        auto found = detail::groups(reply, IPP_TAG_JOB);
        if (found.empty())
            return vesk::fail(fmt::format("No print job {}", id));
        JobRecord job{detail::job_state(found.front().integer("job-state")),
                      detail::queue_of_uri(found.front().text("job-printer-uri").value_or(""))};
        // The number alone would reach a job of another queue.
        if (job.queue != ref->queue)
            return vesk::fail(fmt::format("No print job {}", id));
        return std::pair{ref->number, std::move(job)};
    }

    // Sends an operation that needs no more than the queue's address. The text in what opens the
    // error message and is followed by the scheduler's reason.
    static vesk::Status administer(Connection& scheduler, ipp_op_t operation, const std::string& name,
                                   const std::string& what)
    {
        auto reply = VESK_TRY(scheduler.exchange(detail::request(operation, detail::queue_uri(name)), "/admin/"));
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, what));
        return {};
    }

    // The counterpart of administer for jobs. It addresses the job by number alone, so callers
    // must first have matched number and queue through existing_job.
    static vesk::Status change_job(Connection& scheduler, ipp_op_t operation, int number, const std::string& what)
    {
        auto ask = detail::request(operation, "");
        cups().ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, detail::job_uri(number).c_str());
        auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/jobs/"));
        if (!detail::succeeded(reply))
            return std::unexpected(detail::refusal(reply, what));
        return {};
    }

    // Supply levels straight from the printer; the scheduler's last known
    // markers when the printer cannot be asked.
    void read_live_details(QueueRecord& record) const
    {
        // Set before the printer is contacted, so that each early return below leaves the
        // scheduler's levels in place.
        record.queue.supplies = record.markers;
        if (!speaks_ipp(record.device_uri))
            return;
        // The same limit serves for connecting and for the answer. A failure is not passed on, so
        // one switched-off printer cannot spoil the listing.
        auto printer = Connection::printer(record.device_uri, options_.printer_limit, options_.printer_limit);
        if (!printer)
            return;
        auto ask = detail::request(IPP_OP_GET_PRINTER_ATTRIBUTES, record.device_uri);
        detail::ask_for(ask, {"printer-supply", "printer-supply-description", "marker-names", "marker-levels"});
        auto reply = printer->exchange(std::move(ask), "/");
        if (!reply || !detail::succeeded(*reply))
            return;
        auto attributes = detail::groups(*reply, IPP_TAG_PRINTER);
        // Marks that the printer itself answered, even if its answer holds no supply levels.
        record.queue.live_details = true;
        if (attributes.empty())
            return;
        const auto& live = attributes.front();
        // The printer-supply attribute is tried first, then the markers. If neither can be used,
        // the scheduler's levels set above remain.
        auto supplies = detail::supplies_from_printer_supply(live.octets("printer-supply"),
                                                             live.texts("printer-supply-description"));
        if (!supplies)
            supplies = detail::supplies_from_markers(live.texts("marker-names"), live.integers("marker-levels"));
        if (supplies)
            record.queue.supplies = std::move(supplies);
    }

    // The scheduler answers at once and reads the printer's abilities in the
    // background; until then the queue is a raw one, and finishing puts the
    // queue back to idle, undoing a pause asked for meanwhile. So the add
    // ends when the queue is set up.
    vesk::Status wait_until_set_up(Connection& scheduler, const std::string& name) const
    {
        // Undoes the add's own limit, as the polls are ordinary questions.
        scheduler.set_answer_limit(options_.answer_limit);
        // Counted from here, after the add request was answered within its own add_limit, so the
        // whole add can take longer than one add_limit.
        auto end = std::chrono::steady_clock::now() + options_.add_limit;
        while (true) {
            auto ask = detail::request(IPP_OP_GET_PRINTER_ATTRIBUTES, detail::queue_uri(name));
            detail::ask_for(ask, {"printer-make-and-model"});
            auto reply = VESK_TRY(scheduler.exchange(std::move(ask), "/"));
            auto printers = detail::groups(reply, IPP_TAG_PRINTER);
            // The queue existed a moment ago, so a refusal or an empty answer is taken to mean
            // that it was deleted meanwhile.
            if (!detail::succeeded(reply) || printers.empty())
                return vesk::fail(fmt::format("{} was removed while it was being added", name));
            if (printers.front().text("printer-make-and-model") != raw_model)
                return {};
            // Tested after the model, so a queue that became ready during the last pause still
            // counts as added.
            if (std::chrono::steady_clock::now() >= end)
                return vesk::fail(fmt::format("{} was added, but CUPS did not finish setting it up in time", name));
            // Keeps the polling to at most 20 questions a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Asks the printer itself whether it takes a format that works without a driver. One common
    // format is enough.
    vesk::Status check_driverless(const DriverlessPrinter& printer) const
    {
        // Shared by the failures below: no connection, no answer and a refused request look the
        // same to the user.
        auto absent = fmt::format("No driverless printer answers at {}", printer.key);
        auto connection = Connection::printer(printer.key, options_.connect_limit, options_.answer_limit);
        if (!connection)
            return vesk::fail(absent);
        auto ask = detail::request(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.key);
        detail::ask_for(ask, {"document-format-supported"});
        auto reply = connection->exchange(std::move(ask), "/");
        if (!reply || !detail::succeeded(*reply))
            return vesk::fail(absent);
        auto attributes = detail::groups(*reply, IPP_TAG_PRINTER);
        // An answer without printer attributes gives an empty list, which ends in the "needs a
        // driver" error below.
        auto formats = attributes.empty() ? std::vector<std::string>{} : attributes.front().texts("document-format-supported");
        // What the scheduler can make an IPP Everywhere queue from.
        for (const auto& format : formats)
            if (format == "image/pwg-raster" || format == "image/urf" || format == "application/pdf")
                return {};
        return vesk::fail(fmt::format("{} does not print without a driver", printer.name));
    }

    // Server name and time limits. Fixed for the object's lifetime, so a changed setting needs a
    // new object.
    CupsOptions options_;
};

} // namespace

// Hands out the interface alone; nothing is contacted until a method is called.
std::shared_ptr<Printing> make_cups_printing(CupsOptions options)
{
    return std::make_shared<CupsPrinting>(std::move(options));
}

} // namespace printing_cups
