/*
 * Drives the Storage pane: workers measure, read, free, clean and open tools, while a repeated
 * sync pass collects what they produced and starts new work. A storage command is first turned
 * into the form flag its button would set, so both take the same path through the handlers. A held
 * receiver means that its worker has not been collected yet; taking the result resets it. Changes
 * the view must show set rebuild_, and outcomes are published under the operation's key.
 */
#include "panes/storage/storage_model.hpp"

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/service_failure.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/tool_button.hpp"
#include "panes/storage/storage_keys.hpp"
#include "panes/storage/storage_texts.hpp"

namespace settings::panes::storage {

namespace {

using Op = actions::StorageOperation;

// The last branch takes every alternative not named above it, so a new operation needs its own
// branch here or its command would open Backups.
std::string_view key_of(const Op& operation)
{
    return std::visit(
        [](const auto& variant) -> std::string_view {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::CleanupCaches>)
                return keys::cleanup;
            else if constexpr (std::is_same_v<V, Op::FreeSyncedFiles>)
                return keys::free_synced;
            else if constexpr (std::is_same_v<V, Op::OpenDisks>)
                return keys::open_disks;
            else
                return keys::open_backups;
        },
        operation.value);
}

std::string operation_key(const Op& operation)
{
    return actions::operation_key(actions::storage_operation_id, operation);
}

// Chooses the sentence by what is already freed and what is only queued: 5 freed and 2 queued
// names both, 0 freed and 2 queued claims no space yet, 5 freed and 0 queued reports the freed
// size alone. The caller handles the case where both are 0.
std::string eviction_report_text(const sync_fs::EvictionReport& report)
{
    if (report.queued > 0 && report.freed_files > 0)
        return fmt::format("Freed {} from {} synced file(s); {} more queued for verified background reclamation.",
                           format_bytes(report.freed_bytes), report.freed_files, report.queued);
    if (report.queued > 0)
        return fmt::format("{} synced file(s) queued for verified background reclamation; nothing is counted as "
                           "free until GC confirms it.",
                           report.queued);
    return fmt::format("Freed {} from {} synced files.", format_bytes(report.freed_bytes), report.freed_files);
}

} // namespace

StorageSources StorageSources::from_services(const os_actions::Services* services)
{
    StorageSources sources;
    sources.discover_roots = &policy::StorageRoots::discover;
    sources.socket = sync_fs::socket_path();
    // Without services the opener stays empty, and open() then answers that the tools cannot be
    // opened.
    if (services != nullptr)
        sources.tools = services->tools;
    return sources;
}

StorageModel::StorageModel(StorageSources sources) : sources_(std::move(sources))
{
    // The roots must be known before the scan worker starts, since it is handed them here; without
    // a discovery function it gets default roots. Both workers start before set_wake can be
    // called, so they share the wake slot, which is filled later.
    if (sources_.discover_roots)
        roots_ = sources_.discover_roots();
    scan_receiver_ = start_scan_worker(roots_, progress_, wake_);
    start_snapshot();
}

StorageModel::~StorageModel() = default;

void StorageModel::set_wake(const vesk_ui::WakeHandle& handle) { wake_->set(handle); }

void StorageModel::start_snapshot()
{
    // A refresh keeps showing the snapshot already held; the loading sentence appears only when
    // there is none to show.
    if (!sync_snapshot_)
        status_text_ = std::string(texts::loading);
    snapshot_receiver_ = start_snapshot_worker(sources_.socket, wake_);
    rebuild_ = true;
}

bool StorageModel::report_outcome(const FrameCells& cells, const Op& operation, const Outcome& outcome)
{
    return cells.report_outcome(operation_key(operation), outcome);
}

// Sets the page message even when no operation is pending, so a button press is answered too. It
// does not set rebuild_; callers do that themselves.
void StorageModel::say(const FrameCells& cells, const Op& operation, const Outcome& outcome)
{
    message_ = widgets::Message::outcome(outcome.succeeded(), outcome.message());
    report_outcome(cells, operation, outcome);
}

void StorageModel::sync(collab_doc::Document& form, const FrameCells& cells)
{
    // The command comes first so that its flag is taken further down in this same pass. A command
    // that holds another kind of operation is dropped.
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>())
            fields::put_bool(form, key_of(*operation), true);
    // Results are collected before the handlers run, so a request made in the pass where a worker
    // finishes meets the new state: a clean-up just completed no longer blocks the next one.
    take_scan();
    take_snapshot();
    take_eviction(cells);
    take_cleanup(cells);
    take_openings(cells);
    if (fields::take_flag(form, keys::cleanup_ask)) {
        cleanup_armed_ = true;
        rebuild_ = true;
    }
    if (fields::take_flag(form, keys::cleanup_keep)) {
        cleanup_armed_ = false;
        rebuild_ = true;
    }
    // The armed state is not checked here, because a storage command sets this flag directly,
    // without the first press. Taking it disarms the button in either case.
    if (fields::take_flag(form, keys::cleanup)) {
        cleanup_armed_ = false;
        clean_caches(cells);
    }
    if (fields::take_flag(form, keys::free_synced))
        free_synced(cells);
    if (fields::take_flag(form, keys::open_disks))
        open(cells, Op::OpenDisks{}, os_actions::tool_intent::Disks{}, "disk tool", "Opened Disks.");
    if (fields::take_flag(form, keys::open_backups))
        open(cells, Op::OpenBackups{}, os_actions::tool_intent::Backups{0}, "backup tool", "Opened Backups.");
}

void StorageModel::take_scan()
{
    if (!scan_receiver_)
        return;
    auto received = scan_receiver_->try_receive();
    using Poll = OneShotReceiver<ScanResult>::Poll;
    if (received.poll == Poll::Nothing) {
        // The progress bar moves on.
        if (auto done = progress_->done.load(); done != shown_done_) {
            shown_done_ = done;
            rebuild_ = true;
        }
        return;
    }
    scan_receiver_.reset();
    rebuild_ = true;
    // A closed channel carries no message. The preview then stays empty, so clean_caches will
    // answer that no cache is available.
    if (received.poll == Poll::Closed) {
        scan_error_ = std::string(texts::scan_ended);
        return;
    }
    scan_ = std::move(received.message->scan);
    preview_ = std::move(received.message->preview);
}

void StorageModel::take_snapshot()
{
    if (!snapshot_receiver_)
        return;
    auto received = snapshot_receiver_->try_receive();
    using Poll = OneShotReceiver<SnapshotResult>::Poll;
    if (received.poll == Poll::Nothing)
        return;
    snapshot_receiver_.reset();
    rebuild_ = true;
    // Losing the service drops the old snapshot as well, so free_synced refuses with the reason
    // kept here instead of acting on outdated knowledge.
    if (received.poll == Poll::Closed) {
        sync_snapshot_.reset();
        status_text_ = std::string(texts::service_ended);
        sync_unavailable_ = status_text_;
        return;
    }
    // The outer value is the delivered message, the inner one the service's result; either can be
    // missing, and a failed result is handled like a closed channel but with the service's own
    // reason.
    if (!*received.message) {
        sync_snapshot_.reset();
        status_text_ = vesk::failure_sentence("The sync storage could not be read", received.message->error());
        sync_unavailable_ = status_text_;
        return;
    }
    sync_unavailable_.reset();
    sync_snapshot_ = std::move(**received.message);
    // After a failure start_snapshot has put the loading sentence back, as no snapshot was held,
    // so this clears the way after an earlier error too.
    if (status_text_ == texts::loading)
        status_text_.reset();
}

void StorageModel::take_eviction(const FrameCells& cells)
{
    if (!eviction_receiver_)
        return;
    auto received = eviction_receiver_->try_receive();
    using Poll = OneShotReceiver<EvictionResult>::Poll;
    if (received.poll == Poll::Nothing)
        return;
    eviction_receiver_.reset();
    evicting_ = false;
    rebuild_ = true;
    const Op operation = Op::FreeSyncedFiles{};
    if (received.poll == Poll::Closed) {
        message_ = widgets::Message::error(std::string(texts::request_ended));
        report_outcome(cells, operation, Outcome::failure(std::string(texts::service_ended)));
        return;
    }
    // On failure the held snapshot stays and no new one is requested.
    if (!*received.message) {
        const std::string text = "Nothing was removed: " + received.message->error().text;
        message_ = widgets::Message::error(text);
        report_outcome(cells, operation, Outcome::failure(text));
        return;
    }
    // Requested even when nothing was freed, since the held snapshot may list files that are gone.
    // take_snapshot has already run in this pass, so the result is collected in a later one.
    start_snapshot();
    const auto& report = **received.message;
    // The service found nothing of what was asked still on this device.
    if (report.freed_files == 0 && report.queued == 0) {
        message_ = widgets::Message::info(std::string(texts::nothing_to_free));
        report_outcome(cells, operation, received.scope->already(std::string(texts::nothing_to_free)));
        return;
    }
    // Files that are merely queued also complete the operation as done; only the page message
    // tells them apart from freed ones.
    message_ = widgets::Message::success(eviction_report_text(report));
    report_outcome(cells, operation, received.scope->done(std::string(texts::reclaimed)));
}

void StorageModel::take_cleanup(const FrameCells& cells)
{
    if (!cleanup_receiver_)
        return;
    auto received = cleanup_receiver_->try_receive();
    using Poll = OneShotReceiver<CleanupResult>::Poll;
    if (received.poll == Poll::Nothing)
        return;
    cleanup_receiver_.reset();
    rebuild_ = true;
    const Op operation = Op::CleanupCaches{};
    if (received.poll == Poll::Closed) {
        say(cells, operation, Outcome::failure(std::string(texts::cleanup_ended)));
        return;
    }
    if (!*received.message) {
        // The old scan and preview stay.
        say(cells, operation,
            Outcome::failure("Could not clean application caches: " + received.message->error().text));
        return;
    }
    // The worker returns a fresh scan and preview with its answer, so no second scan is started
    // and the next clean-up works from what is left.
    auto& done = **received.message;
    scan_ = std::move(done.after.scan);
    preview_ = std::move(done.after.preview);
    say(cells, operation,
        done.nothing_left ? received.scope->already(std::string(texts::nothing_to_clean))
                          : received.scope->done(std::string(texts::cleaned)));
}

void StorageModel::clean_caches(const FrameCells& cells)
{
    const Op operation = Op::CleanupCaches{};
    if (cleaning()) {
        // The running clean-up completes the operation it started for.
        if (!cleanup_reports_)
            report_outcome(cells, operation, Outcome::failure(std::string(texts::cleaning_already)));
        return;
    }
    // The scan and the clean-up share progress_, and the preview comes from the scan, so the two
    // never run together.
    if (scanning()) {
        report_outcome(cells, operation, Outcome::failure(std::string(texts::scan_running)));
        return;
    }
    if (!preview_) {
        report_outcome(cells, operation, Outcome::failure(std::string(texts::no_cache)));
        return;
    }
    // The clean-up itself says whether anything was left to remove.
    cleanup_reports_ = cells.pending_with(operation_key(operation));
    cleanup_receiver_ = start_cleanup_worker(*preview_, roots_, progress_, wake_);
    rebuild_ = true;
}

void StorageModel::free_synced(const FrameCells& cells)
{
    const Op operation = Op::FreeSyncedFiles{};
    if (evicting_) {
        // Same rule as in clean_caches: refuse only when the running eviction was not started for
        // a pending operation.
        if (!eviction_reports_)
            report_outcome(cells, operation, Outcome::failure(std::string(texts::freeing_already)));
        return;
    }
    // A snapshot is only the condition for starting; the worker gets the socket, not the list. A
    // refresh in progress does not block the request while an older snapshot is held.
    if (!sync_snapshot_) {
        // Until the first snapshot arrives nothing is known about the
        // synced files, which is not the same as there being none; nor is a
        // service that did not answer.
        const std::string text = loading_snapshot()  ? std::string(texts::scan_running)
                                 : sync_unavailable_ ? *sync_unavailable_
                                                     : std::string(texts::no_synced);
        report_outcome(cells, operation, Outcome::failure(text));
        return;
    }
    // The job says whether anything was left to free, from what the service
    // holds when it runs.
    eviction_reports_ = cells.pending_with(operation_key(operation));
    eviction_receiver_ = start_eviction_worker(sources_.socket, wake_);
    evicting_ = true;
    rebuild_ = true;
}

void StorageModel::open(const FrameCells& cells, const Op& operation,
                        const os_actions::tool_intent::ToolIntent& intent, std::string_view tool,
                        std::string_view opened)
{
    // The page says what happened whether the button or another component
    // asked.
    rebuild_ = true;
    if (!sources_.tools) {
        say(cells, operation, Outcome::failure(std::string(texts::no_tools)));
        return;
    }
    // There is no check for a running opener, so two requests give two entries, each with its own
    // answer. The task holds its own copies of the intent and the shared opener, and the words are
    // copied because the answer arrives in a later pass.
    openings_.push_back(Opening{operation, std::string(tool), std::string(opened),
                                start_one_shot<vesk::Status>(
                                    [tools = sources_.tools, intent] { return tools->open_tool(intent); }, wake_)});
}

void StorageModel::take_openings(const FrameCells& cells)
{
    using Poll = OneShotReceiver<vesk::Status>::Poll;
    // The predicate does the reporting as well as the choosing: false keeps an opening that is
    // still running, true removes one that has answered. If several end in one pass, each reports
    // its operation but the page keeps the last message.
    std::erase_if(openings_, [&](Opening& opening) {
        auto received = opening.receiver.try_receive();
        if (received.poll == Poll::Nothing)
            return false;
        // An opener that ended without a message becomes a failed status, so both kinds of failure
        // share the code below.
        vesk::Status result = received.message ? std::move(*received.message)
                                               : vesk::fail("the tool opener ended without an answer");
        rebuild_ = true;
        message_ = widgets::Message::outcome(
            result.has_value(), tool_open_sentence(ToolWords{.opened = opening.opened, .tool = opening.tool}, result));
        report_outcome(cells, opening.operation,
                       result ? received.scope->done(opening.opened) : Outcome::failure(result.error().text));
        return true;
    });
}

bool StorageModel::wait_for_workers(std::chrono::milliseconds limit) const
{
    // One deadline covers all workers: with a limit of 1000 ms, a scan that takes 700 ms leaves
    // about 300 ms for the rest.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    bool done = true;
    if (scan_receiver_)
        done = scan_receiver_->wait(left()) && done;
    if (snapshot_receiver_)
        done = snapshot_receiver_->wait(left()) && done;
    for (const auto& opening : openings_)
        done = opening.receiver.wait(left()) && done;
    if (eviction_receiver_)
        done = eviction_receiver_->wait(left()) && done;
    if (cleanup_receiver_)
        done = cleanup_receiver_->wait(left()) && done;
    return done;
}

} // namespace settings::panes::storage
