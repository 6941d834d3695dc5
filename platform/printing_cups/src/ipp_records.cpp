/*
 * Turns raw IPP values into the printing records: states, reasons, supplies, queue names and job
 * ids. The functions work on their arguments alone and keep nothing between calls. Both supply
 * readers go through percent, which yields 0 to 100 or no value; the "printer-supply" reader first
 * cuts each record up with field and number_in. job_id and parse_job_id are a pair: the second
 * splits what the first joins.
 */
#include "ipp_records.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace printing_cups::detail {

using os_actions::printing::JobState;
using os_actions::printing::PrinterSupply;
using os_actions::printing::QueueState;

namespace {

// Counted in bytes, not characters, since queue_name_for appends one byte per step.
constexpr std::size_t queue_name_limit = 127;

// Accepts the text only if the whole of it is one decimal int: "75" gives 75, while "", "75%" and
// a number too large for int give nothing. A leading minus is accepted, so percent gets to see
// negative levels.
std::optional<int> number_in(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "key=value;key=value;" as in a "printer-supply" value.
std::optional<std::string_view> field(std::string_view record, std::string_view key)
{
    // Each pass takes one item off the front, and the first item with exactly this key wins. The
    // last item needs no closing semicolon. The answer is a view into the record and must not
    // outlive it.
    while (!record.empty()) {
        auto end = record.find(';');
        auto item = record.substr(0, end);
        auto equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == key)
            return item.substr(equals + 1);
        if (end == std::string_view::npos)
            break;
        record.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> percent(int level, int capacity, bool in_percent)
{
    // Negative levels mean "unknown" or "some left" in IPP.
    if (level < 0)
        return std::nullopt;
    if (in_percent || capacity == 100)
        return static_cast<std::uint8_t>(std::min(level, 100));
    // Without a capacity the level has no scale; this also keeps zero out of the division below.
    if (capacity <= 0)
        return std::nullopt;
    // Widened before multiplying, since level * 100 can overflow an int. 30 of 40 gives 75, 1 of 3
    // rounds down to 33, and 50 of 40 is capped at 100.
    return static_cast<std::uint8_t>(std::min<long long>(100, static_cast<long long>(level) * 100 / capacity));
}

} // namespace

QueueState queue_state(int printer_state, const std::vector<std::string>& reasons)
{
    // Tested before the reasons, so a stopped printer that is also offline counts as paused. The
    // prefix test below also matches suffixed reasons such as "offline-report".
    if (printer_state == 5)
        return QueueState::Paused;
    for (const auto& reason : reasons)
        if (reason.starts_with("offline"))
            return QueueState::Offline;
    return printer_state == 4 ? QueueState::Printing : QueueState::Ready;
}

std::optional<JobState> job_state(std::optional<int> value)
{
    // A missing state stays missing, while a number outside 3 to 9 becomes Unknown.
    if (!value)
        return std::nullopt;
    switch (*value) {
    case 3: return JobState::Waiting;
    case 4: return JobState::Held;
    case 5: return JobState::Printing;
    case 6: return JobState::Stopped;
    case 7: return JobState::Canceled;
    case 8: return JobState::Failed;
    case 9: return JobState::Completed;
    default: return JobState::Unknown;
    }
}

// An empty optional equals none of these, so a job without a state is not active; neither is an
// Unknown one.
bool job_active(std::optional<JobState> state)
{
    return state == JobState::Waiting || state == JobState::Held || state == JobState::Printing ||
           state == JobState::Stopped;
}

std::vector<std::string> reasons_of(std::vector<std::string> reasons)
{
    std::erase(reasons, "none");
    return reasons;
}

std::optional<std::vector<PrinterSupply>> supplies_from_printer_supply(const std::vector<std::string>& values,
                                                                       const std::vector<std::string>& descriptions)
{
    if (values.empty())
        return std::nullopt;
    std::vector<PrinterSupply> out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string_view record = values[i];
        PrinterSupply supply;
        // Descriptions pair with values by index. Without one, "type=toner;colorantname=black;" is
        // named "black toner", and an unknown colour leaves just the type.
        if (i < descriptions.size() && !descriptions[i].empty())
            supply.name = descriptions[i];
        else if (auto colour = field(record, "colorantname"); colour && *colour != "unknown")
            supply.name = fmt::format("{} {}", *colour, field(record, "type").value_or("supply"));
        else
            supply.name = std::string(field(record, "type").value_or("Supply"));
        auto level = field(record, "level").and_then(number_in);
        auto capacity = field(record, "maxcapacity").and_then(number_in);
        // A supply without a readable level is still listed. A missing capacity counts as 0, which
        // percent answers with no value unless the unit is percent.
        if (level)
            supply.level = percent(*level, capacity.value_or(0), field(record, "unit") == "percent");
        out.push_back(std::move(supply));
    }
    return out;
}

std::optional<std::vector<PrinterSupply>> supplies_from_markers(const std::vector<std::string>& names,
                                                                const std::vector<int>& levels)
{
    if (names.empty())
        return std::nullopt;
    std::vector<PrinterSupply> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PrinterSupply supply{names[i], std::nullopt};
        // The names lead: one without a level at its index is kept with none, and surplus levels
        // are ignored.
        if (i < levels.size())
            supply.level = percent(levels[i], 100, true);
        out.push_back(std::move(supply));
    }
    return out;
}

std::string queue_name_for(std::string_view printer_name)
{
    std::string out;
    // Read as unsigned, so that UTF-8 bytes from 0x80 up pass unchanged; as negative chars they
    // would fall under the 0x20 test.
    for (unsigned char c : printer_name) {
        if (out.size() >= queue_name_limit)
            break;
        bool refused = c <= 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' ||
                       c == '#' || c == '@';
        out.push_back(refused ? '_' : static_cast<char>(c));
    }
    return out;
}

std::optional<JobRef> parse_job_id(std::string_view id)
{
    // The last dash splits, as a queue name may hold dashes itself: "Front-Desk-12" is job 12 of
    // Front-Desk.
    auto dash = id.rfind('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    auto number = number_in(id.substr(dash + 1));
    if (!number || *number <= 0)
        return std::nullopt;
    return JobRef{std::string(id.substr(0, dash)), *number};
}

std::string job_id(std::string_view queue, int number) { return fmt::format("{}-{}", queue, number); }

std::string queue_of_uri(std::string_view uri)
{
    auto slash = uri.rfind('/');
    auto encoded = slash == std::string_view::npos ? uri : uri.substr(slash + 1);
    // The scheduler writes names outside ASCII as %XX escapes.
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        unsigned value = 0;
        // Both characters after the percent sign must be hex digits: "%C3" becomes one byte, while
        // "%zz" or a cut-off "%C" is copied as it stands.
        if (encoded[i] == '%' && i + 2 < encoded.size() &&
            std::from_chars(encoded.data() + i + 1, encoded.data() + i + 3, value, 16).ptr == encoded.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

} // namespace printing_cups::detail
