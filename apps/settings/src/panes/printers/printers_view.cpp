#include "panes/printers/printers_view.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printer_texts.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"
#include "widgets/pointer_watch.hpp"

namespace settings::panes {

namespace {

namespace texts = printer_texts;

constexpr std::string_view dot = " \u00b7 ";

// A row's button while the row has an action out to the printing system:
// none of the row's buttons can be pressed, and the one that asked says what
// is under way (`progress`).
vesk_ui::WidgetBox busy_button(const std::string& key, std::string_view label, std::string_view progress,
                               const std::string& out, vesk_ui::ButtonStyle style = vesk_ui::ButtonStyle::Standard,
                               std::vector<std::string> reserved = {})
{
    return vesk_ui::boxed(vesk_ui::Button(key, std::string(key == out ? progress : label), key)
                              .with_style(style)
                              .with_enabled(false)
                              .with_reserved_labels(std::move(reserved)));
}

// A row's button: pressable, or disabled while the row has an action out.
// Its id is its form key, so the accessibility tree and the action host
// name it the way the model reads it.
// It keeps the width of every label it takes (`reserved`), so its
// neighbours stay put while it turns.
vesk_ui::WidgetBox row_button(const std::string& key, std::string_view label, std::string_view progress,
                              const std::optional<std::string>& out, std::vector<std::string> reserved = {})
{
    reserved.push_back(std::string(progress));
    if (out)
        return busy_button(key, label, progress, *out, vesk_ui::ButtonStyle::Standard, std::move(reserved));
    return vesk_ui::boxed(vesk_ui::Button(key, std::string(label), key).with_reserved_labels(std::move(reserved)));
}

// A job's button: as a row's, and waiting while the job does not offer it.
vesk_ui::WidgetBox job_button(const std::string& key, std::string_view label, std::string_view progress,
                              const std::optional<std::string>& out, bool offered)
{
    if (offered)
        return row_button(key, label, progress, out);
    return vesk_ui::boxed(vesk_ui::Button(key, std::string(label), key)
                              .with_enabled(false)
                              .with_reserved_labels({std::string(progress)}));
}

vesk_ui::WidgetBox buttons(std::vector<vesk_ui::WidgetBox> items, bool trailing_spacer = false)
{
    vesk_ui::Row row;
    for (auto& item : items)
        row.push(std::move(item));
    if (trailing_spacer)
        row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    return vesk_ui::boxed(std::move(row));
}

std::string state_subtitle(const PrintQueue& queue)
{
    return texts::queue_state_label(queue) + std::string(dot) + texts::queue_state_line(queue);
}

// The wordings the row's state line takes after its own buttons (made the
// default or not, paused or resumed): the row keeps room for the longest,
// so a press on it moves no row below.
std::vector<std::string> state_subtitles_by_presses(const PrintQueue& queue)
{
    using os_actions::printing::QueueState;
    std::vector<std::string> wordings;
    for (const bool is_default : {false, true})
        for (const QueueState state : {QueueState::Ready, QueueState::Paused}) {
            PrintQueue pressed = queue;
            pressed.is_default = is_default;
            pressed.state = state;
            wordings.push_back(state_subtitle(pressed));
        }
    return wordings;
}

vesk_ui::WidgetBox queue_row(const PrintQueue& queue, const PrintersModel& model)
{
    using os_actions::printing::QueueState;
    const bool paused = queue.state == QueueState::Paused;
    const auto out = model.queue_action_out(queue.name);
    std::vector<vesk_ui::WidgetBox> actions;
    // Every row keeps the room of "Make default": the default printer says
    // so in that room, so its buttons stand in the columns of every other
    // row's and none moves when the default changes.
    const std::vector<std::string> default_labels = {"Make default", "Making default\u2026", "Default"};
    if (queue.is_default)
        actions.push_back(vesk_ui::boxed(vesk_ui::Button(printer_keys::queue_key("is_default", queue.name), "Default", std::nullopt)
                                             .with_style(vesk_ui::ButtonStyle::Flat)
                                             .with_enabled(false)
                                             .with_accessible_name("Default printer")
                                             .with_reserved_labels(default_labels)));
    else
        actions.push_back(row_button(printer_keys::queue_key("default", queue.name), "Make default",
                                     "Making default\u2026", out, default_labels));
    actions.push_back(row_button(printer_keys::queue_key(paused ? "resume" : "pause", queue.name),
                                 paused ? "Resume" : "Pause", paused ? "Resuming\u2026" : "Pausing\u2026", out,
                                 {"Pause", "Resume", "Pausing\u2026", "Resuming\u2026"}));
    // While the row has an action out nothing in it can be pressed; the
    // step keeps its place either way.
    const std::string confirm = printer_keys::queue_key("confirm_remove", queue.name);
    const std::string remove = printer_keys::queue_key("remove", queue.name);
    const bool removing = out && *out == confirm;
    actions.push_back(widgets::confirm_step(
        widgets::ConfirmStep({removing ? confirm : remove, removing ? "Removing\u2026" : "Remove\u2026",
                              removing ? confirm : remove},
                             {confirm, "Remove printer", confirm},
                             {printer_keys::queue_key("keep", queue.name), "Cancel",
                              printer_keys::queue_key("keep", queue.name)}),
        !out && model.removal_pending() == queue.name, !out));
    std::vector<vesk_ui::WidgetBox> details;
    details.push_back(widgets::caption(texts::supply_text(queue)));
    auto row = widgets::list_row(os_actions::printing::shown_name(queue));
    // The queue name stays at hand for a person who must type it.
    if (queue.description)
        row = std::move(row).with_title_detail("Queue name: " + queue.name);
    return vesk_ui::boxed(std::move(row)
                              .with_subtitle(state_subtitle(queue), state_subtitles_by_presses(queue))
                              .with_icon(widgets::device_icon("printer"))
                              .with_trailing(buttons(std::move(actions)))
                              .with_details(std::move(details)));
}

vesk_ui::WidgetBox driverless_row(const DriverlessPrinter& printer, const PrintersModel& model)
{
    const std::string key = printer_keys::add_key(printer.key);
    // A printer just added keeps its row, saying so where its button stood,
    // until the pointer leaves the list.
    auto trailing = model.added_here(printer.key)
                        ? vesk_ui::boxed(vesk_ui::Button(key, "Added", std::nullopt)
                                             .with_style(vesk_ui::ButtonStyle::Flat)
                                             .with_enabled(false)
                                             .with_reserved_labels({"Add", "Adding\u2026"}))
                        : row_button(key, "Add", "Adding\u2026", model.add_out(printer.key), {"Added"});
    return vesk_ui::boxed(widgets::list_row(printer.name)
                              .with_subtitle(printer.detail.value_or("Driverless IPP"))
                              .with_icon(widgets::device_icon("printer"))
                              .with_trailing(std::move(trailing)));
}

vesk_ui::WidgetBox job_row(const PrintJob& job, const PrintersModel& model)
{
    const auto out = model.job_action_out(job.id);
    // Both buttons stand in every row, in the same columns, and wait while
    // the job does not offer them: a job that ends or fails moves neither.
    std::vector<vesk_ui::WidgetBox> actions;
    actions.push_back(job_button(printer_keys::job_key("retry", job.id), "Retry", "Retrying\u2026", out,
                                 texts::job_offers_retry(job)));
    actions.push_back(job_button(printer_keys::job_key("cancel", job.id), "Cancel", "Canceling\u2026", out,
                                 texts::job_offers_cancel(job)));
    // The printer the job goes to, by the name its row shows.
    const auto& queues = model.queues();
    const auto to = std::ranges::find(queues, job.destination, &PrintQueue::name);
    const std::string& destination = to != queues.end() ? os_actions::printing::shown_name(*to) : job.destination;
    auto row = widgets::list_row(texts::job_title(job, destination)).with_subtitle(texts::job_detail_line(job));
    row = std::move(row).with_trailing(buttons(std::move(actions)));
    std::vector<vesk_ui::WidgetBox> details;
    details.push_back(widgets::caption(texts::job_progress_line(job)));
    return vesk_ui::boxed(std::move(row).with_details(std::move(details)));
}

vesk_ui::WidgetBox scanner_row(const Scanner& scanner)
{
    return vesk_ui::boxed(
        widgets::list_row(scanner.label).with_subtitle(scanner.device).with_icon(widgets::device_icon("scanner")));
}

// The rows of a list that grows with the machine (a print server's
// queues, its jobs): only the rows in and near the view are built, and
// beyond a few the rows scroll inside the card.
constexpr float list_rows_shown = 8.0f;

// `count` rows of one of the model's lists, row `index` made by `row`.
template <typename Items, typename Row>
vesk_ui::WidgetBox long_list(std::string id, std::string name, std::string_view one, std::string_view many,
                             const PrintersModel& model, Items items, Row row, const vesk_ui::LocalState<double>& place)
{
    constexpr float row_height = widgets::look::row_min_height_with_subtitle;
    const std::size_t count = (model.*items)().size();
    // The model outlives every list the page builds from it.
    const PrintersModel* source = &model;
    auto build = [source, items, row](std::size_t index) -> vesk_ui::WidgetBox {
        // A fresh reading may have shortened the list first.
        if (index >= (source->*items)().size())
            return vesk_ui::boxed(vesk_ui::Spacer{});
        return row((source->*items)()[index], *source);
    };
    return vesk_ui::boxed(
        vesk_ui::VirtualList(std::move(id), count, row_height, std::move(build))
            .with_max_height(list_rows_shown * row_height)
            .with_separators()
            .with_accessible_name(std::move(name))
            .with_accessible_description(count == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", count, many))
            .from_state(place));
}

// As tall as the row of a printer found, which takes its place: a search
// that finds one moves nothing below the card.
vesk_ui::WidgetBox nearby_caption(std::string_view text)
{
    auto box = vesk_ui::Container::with_child(widgets::caption(text));
    box.padding = vesk_ui::Edges::symmetric(widgets::look::row_padding, widgets::look::row_padding_vertical);
    box.height = widgets::look::row_min_height_with_subtitle;
    return vesk_ui::boxed(std::move(box));
}

vesk_ui::WidgetBox find_button(const PrintersModel& model)
{
    const std::string key(printer_keys::discover);
    // As wide in both labels: the button stays under the pointer.
    return vesk_ui::boxed(vesk_ui::Button(key, model.discovering() ? "Searching\u2026" : "Find printers", key)
                              .with_style(vesk_ui::ButtonStyle::Suggested)
                              .with_reserved_labels({"Find printers", "Searching\u2026"}));
}

vesk_ui::WidgetBox refresh_button(const PrintersModel& model)
{
    const std::string key(printer_keys::refresh);
    // As wide in both labels: the button stays under the pointer.
    return vesk_ui::boxed(vesk_ui::Button(key, model.refreshing() ? "Refreshing\u2026" : "Refresh", key)
                              .with_style(vesk_ui::ButtonStyle::Flat)
                              .with_reserved_labels({"Refresh", "Refreshing\u2026"}));
}

} // namespace

vesk_ui::WidgetBox build_printers_view(const PrintersModel& model, const PrinterListPlaces& places)
{
    std::vector<vesk_ui::WidgetBox> page;
    // The printing system could not be read: that holds for the whole page,
    // said once at its top, by the kind of its failure; the cards below do
    // not say it again, nor does the strip.
    if (model.queues_unread())
        page.push_back(widgets::status_banner(*model.queues_unread() + ".", widgets::StatusTone::Error));
    // What needs attention shows in the page's message strip, so the rows
    // stay where they were.
    page.push_back(widgets::message_slot(model.message()));

    std::vector<vesk_ui::WidgetBox> queues;
    // Each list holds its rows' order while the pointer is on it; the
    // printers' list is watched without the footer below it, which a row
    // joining the list's end moves.
    if (model.queues().empty() && !model.has_snapshot())
        queues.push_back(widgets::card_content(widgets::caption("Reading printers\u2026")));
    else if (model.queues().empty() && !model.queues_unread())
        queues.push_back(widgets::pointer_watch(
            widgets::empty_state(widgets::device_icon("printer"),
                                 "No configured printers. Use Find printers to discover secure driverless IPP devices "
                                 "on this network."),
            model.queue_order().pointer_on()));
    if (!model.queues().empty())
        queues.push_back(widgets::pointer_watch(long_list("settings.printers.queues", "Printers", "printer",
                                                          "printers", model, &PrintersModel::queues, queue_row,
                                                          places.queues),
                                                model.queue_order().pointer_on()));
    {
        std::vector<vesk_ui::WidgetBox> footer;
        footer.push_back(refresh_button(model));
        queues.push_back(widgets::card_content(buttons(std::move(footer), true)));
    }
    page.push_back(widgets::list_card("Printers", std::move(queues)));

    // The button heads the card: what it finds, and the line that says it
    // is looking, come below it, so it never moves under the pointer.
    std::vector<vesk_ui::WidgetBox> nearby;
    {
        std::vector<vesk_ui::WidgetBox> header;
        header.push_back(find_button(model));
        nearby.push_back(widgets::card_content(buttons(std::move(header), true)));
    }
    if (model.driverless().empty())
        nearby.push_back(nearby_caption(
            model.discovering() ? "Looking for AirPrint/Mopria-compatible IPP printers\u2026"
                                : "Only driverless IPP printers are offered automatically; legacy drivers are never "
                                  "downloaded silently."));
    for (const auto& printer : model.driverless())
        nearby.push_back(driverless_row(printer, model));
    page.push_back(
        widgets::pointer_watch(widgets::list_card("Nearby", std::move(nearby)), model.driverless_order().pointer_on()));

    std::vector<vesk_ui::WidgetBox> jobs;
    // "No active print jobs" only from a reading that listed none; jobs
    // unread for the page's own reason are said by its banner alone.
    const bool jobs_unread_alone = model.jobs_unread() && model.jobs_unread() != model.queues_unread();
    if (model.jobs().empty() && !model.has_snapshot())
        jobs.push_back(widgets::card_content(widgets::caption("Reading print jobs\u2026")));
    else if (model.jobs().empty() && jobs_unread_alone)
        jobs.push_back(widgets::card_content(widgets::caption(*model.jobs_unread() + ".")));
    else if (model.jobs().empty() && !model.jobs_unread())
        jobs.push_back(widgets::card_content(widgets::caption("No active print jobs.")));
    if (!model.jobs().empty())
        jobs.push_back(long_list("settings.printers.jobs", "Print jobs", "print job", "print jobs", model,
                                 &PrintersModel::jobs, job_row, places.jobs));
    if (!jobs.empty())
        page.push_back(widgets::list_card("Current activity", std::move(jobs)));

    std::vector<vesk_ui::WidgetBox> scanners;
    // "None found" only after a search that ran.
    if (model.scanners().empty())
        scanners.push_back(widgets::card_content(widgets::caption(
            model.scanners_unread() ? *model.scanners_unread() + "."
            : model.reading_scanners()
                ? std::string("Looking for scanners\u2026")
                : std::string("No SANE-compatible scanners found. Network eSCL/WSD scanners appear here through "
                              "sane-airscan."))));
    for (const auto& scanner : model.scanners())
        scanners.push_back(scanner_row(scanner));
    page.push_back(widgets::list_card("Scanners", std::move(scanners)));

    return widgets::content_column(std::move(page));
}

} // namespace settings::panes
