/*
 * Turns queue and job records into the strings shown on screen, reading only the records it is
 * given. Small label and keyword functions supply the parts, and the line functions join them with
 * a middle dot. Optional fields that are absent get wording of their own, so a missing value is
 * not shown as zero.
 */
#include "panes/printers/printer_texts.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "section_actions/personal/system_actions.hpp"

namespace settings::panes::printer_texts {

namespace {

using os_actions::printing::JobState;
using os_actions::printing::QueueState;

constexpr std::string_view dot = " \u00b7 ";

// The printing system says "none" for "no reason": it is not one to show.
const std::string* first_reason(const std::vector<std::string>& reasons)
{
    // The result points into the caller's vector, so that vector must outlive the pointer and stay
    // unchanged while it is used. Null means there is no reason worth showing.
    for (const auto& reason : reasons)
        if (!reason.empty() && reason != "none")
            return &reason;
    return nullptr;
}

bool same_words(std::string_view a, std::string_view b)
{
    // Texts of different length compare unequal. The casts matter because std::tolower is
    // undefined for negative char values, which UTF-8 bytes become where char is signed.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string reason_text(std::string_view keyword)
{
    // The printing system's state keywords a person meets most, said plainly.
    static constexpr std::pair<std::string_view, std::string_view> known[] = {
        {"media-empty", "Out of paper"},
        {"media-needed", "Paper needed"},
        {"media-low", "Paper is low"},
        {"media-jam", "Paper jam"},
        {"toner-low", "Toner is low"},
        {"toner-empty", "Out of toner"},
        {"marker-supply-low", "Ink is low"},
        {"marker-supply-empty", "Out of ink"},
        {"door-open", "A door is open"},
        {"cover-open", "The cover is open"},
        {"offline", "The printer is offline"},
        {"paused", "Paused"},
        {"shutdown", "The printer is switched off"},
        {"connecting-to-device", "Connecting to the printer"},
        {"other", "The printer needs attention"},
        {"job-printing", "Printing now"},
        {"job-queued", "Waiting in the queue"},
        {"job-incoming", "Arriving at the printer"},
        {"job-completed-successfully", "Printed"},
        {"job-canceled-by-user", "Canceled by you"},
        {"job-hold-until-specified", "Held until released"},
        {"printer-stopped", "The printer has stopped"},
        {"document-format-error", "The printer cannot read this document"},
        {"job-data-insufficient", "The document did not arrive complete"},
    };
    // A printer reason ends in its severity; a sentence does not need it.
    std::string_view base = keyword;
    // At most one severity suffix comes off, and only at the end: "media-jam-warning" becomes
    // "media-jam", which the table shows as "Paper jam".
    for (std::string_view suffix : {"-error", "-warning", "-report"})
        if (base.ends_with(suffix)) {
            base.remove_suffix(suffix.size());
            break;
        }
    for (const auto& [word, text] : known)
        if (base == word)
            return std::string(text);
    // Any other keyword, as words.
    std::string text(base);
    // An unlisted keyword still reads as words: "spool-area-full-report" loses "-report", its
    // dashes become spaces, and the first letter is raised, giving "Spool area full".
    for (char& c : text)
        if (c == '-' || c == '_')
            c = ' ';
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string queue_state_label(const PrintQueue& queue)
{
    switch (queue.state) {
    case QueueState::Ready: return "Ready";
    case QueueState::Printing: return "Printing";
    case QueueState::Paused: return "Paused";
    case QueueState::Offline: return "Offline";
    }
    // Reached only if the state holds a value outside the listed enumerators. The switch has no
    // default, so compilers can warn when a new state is not handled.
    return "Ready";
}

std::string queue_state_line(const PrintQueue& queue)
{
    // A message or reason that only names the state shown beside the line
    // ("paused" for a paused queue) would say it twice.
    const std::string label = queue_state_label(queue);
    // The message pointer refers into the queue itself. It stays null both when there is no
    // message and when the message merely repeats the label in any letter case.
    const std::string* message = queue.message && !same_words(*queue.message, label) ? &*queue.message : nullptr;
    // The kept reasons are copied into a local vector that first_reason's pointer then refers to,
    // so the vector has to live until the line is built.
    std::vector<std::string> reasons;
    for (const auto& reason : queue.reasons)
        if (!same_words(reason, label))
            reasons.push_back(reason);
    const std::string* reason = first_reason(reasons);
    // With nothing specific to report, the line falls back to whether the queue takes jobs, and
    // refusing jobs outranks being the default.
    if (message == nullptr && reason == nullptr) {
        if (!queue.accepting)
            return "Not accepting new jobs";
        return queue.is_default ? "Default \u00b7 accepting jobs" : "Accepting jobs";
    }
    std::string line = queue.is_default ? "Default" : "Configured";
    line += dot;
    // The printer's own message wins over a reason and is shown as it came, while a reason goes
    // through reason_text. A default queue with only "media-jam-error" gives "Default · Paper
    // jam".
    line += message != nullptr ? *message : reason_text(*reason);
    return line;
}

std::string supply_text(const PrintQueue& queue)
{
    // An absent list and an empty one mean different things: absent means levels are unknown, and
    // live_details picks the explanation, while empty means the printer reported no supplies.
    if (!queue.supplies)
        return queue.live_details ? "Supply levels not reported by this printer" : "Live IPP details unavailable";
    if (queue.supplies->empty())
        return "Supplies: none installed";
    std::string text = "Supplies: ";
    bool first = true;
    for (const auto& supply : *queue.supplies) {
        if (!first)
            text += dot;
        first = false;
        if (supply.level)
            text += fmt::format("{} {}%", supply.name, *supply.level);
        else
            text += supply.name + " \u2014 level not reported";
    }
    return text;
}

std::string job_state_label(const PrintJob& job)
{
    if (!job.state)
        return "State not reported";
    switch (*job.state) {
    case JobState::Waiting: return "Waiting";
    case JobState::Held: return "Held";
    case JobState::Printing: return "Printing";
    case JobState::Stopped: return "Stopped";
    case JobState::Canceled: return "Canceled";
    case JobState::Failed: return "Failed";
    case JobState::Completed: return "Completed";
    case JobState::Unknown: return "Unknown state";
    }
    return "Unknown state";
}

std::string size_text(std::uint64_t bytes)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    if (bytes >= mib)
        return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(mib));
    // Adding 1023 before dividing rounds up, so 1 byte shows as 1 KB, 1025 bytes as 2 KB and 0
    // bytes as 0 KB. The sum cannot overflow, because larger sizes returned above.
    return fmt::format("{} KB", (bytes + 1023) / 1024);
}

std::string job_title(const PrintJob& job, std::string_view printer_shown)
{
    std::string_view number = job.id;
    // Strips the queue name and dash from the id: "Office-112" for destination "Office" leaves
    // "112". The size test requires at least one character after the dash and also keeps the index
    // below in range.
    if (number.starts_with(job.destination) && number.size() > job.destination.size() + 1 &&
        number[job.destination.size()] == '-')
        number.remove_prefix(job.destination.size() + 1);
    const bool digits = std::ranges::all_of(number, [](unsigned char c) { return std::isdigit(c) != 0; });
    // If what remains is not purely digits, the whole id is shown instead. The empty test is
    // needed because all_of is true for an empty range.
    if (number.empty() || !digits)
        return fmt::format("{}{}{}", printer_shown, dot, job.id);
    return fmt::format("{}{}job {}", printer_shown, dot, number);
}

std::string job_detail_line(const PrintJob& job)
{
    return fmt::format("{}{}{}{}{}", job.detail1, dot, size_text(job.size), dot, job.detail2);
}

std::string job_progress_line(const PrintJob& job)
{
    std::string progress;
    // The percentage appears only with a known, nonzero total; a missing or zero total leaves just
    // the count. With 3 of 12 done the text is "3 of 12 impressions · 25%".
    if (!job.completed)
        progress = "Page progress not reported";
    else if (job.total && *job.total != 0)
        progress = fmt::format("{} of {} impressions{}{}%", *job.completed, *job.total, dot,
                               job.progress_percent().value_or(0));
    else
        progress = fmt::format("{} impressions completed", *job.completed);
    std::string line = job_state_label(job) + std::string(dot) + progress;
    if (const std::string* reason = first_reason(job.reasons))
        line += std::string(dot) + reason_text(*reason);
    return line;
}

// Both offers defer to the section actions' own predicates, so the rule for each state is kept
// there and not repeated here.
bool job_offers_retry(const PrintJob& job) { return section_actions::personal::print_job_retryable(job); }

bool job_offers_cancel(const PrintJob& job) { return section_actions::personal::print_job_cancellable(job); }

} // namespace settings::panes::printer_texts
