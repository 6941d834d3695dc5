/*
 * Reads the running system for the pane by calling bootc, journalctl and systemctl and by reading
 * os-release, then reduces the answers to labels, lines and one link. The two loaders at the end
 * do the reading; the functions above them work on text or a parsed document, so they can be used
 * without running a program. The bootc document is parsed into ordered JSON once per loader and
 * handed to the staged-label or link search. A part that cannot be read leaves its field at a
 * fallback and does not stop the others.
 */
#include "panes/updates/update_status.hpp"

#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "panes/updates/update_backend.hpp"
#include "panes/updates/update_command.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::panes::updates {

namespace {

// nlohmann's ordered object keeps members in document order, as the search
// needs.
using OrderedJson = nlohmann::ordered_json;

// The order is a preference: within one object an earlier name wins over a later one, wherever the
// members stand in the document.
constexpr std::string_view link_members[] = {"org.opencontainers.image.documentation", "org.opencontainers.image.url",
                                             "org.opencontainers.image.source", "documentation", "releaseNotes"};

// The deployments as "bootc status" tells them, or why it could not.
vesk::Result<OrderedJson> read_bootc_status()
{
    auto output = run_bounded("bootc", {"status", "--format", "json"}, 10);
    if (!output) {
        // A missing program gets a sentence of its own and keeps its Absent kind; other failures
        // to run pass through with the text run_bounded gave them.
        if (output.error().kind == vesk::ErrorKind::Absent)
            return vesk::fail(vesk::ErrorKind::Absent, "bootc, the image-update tool, is not installed");
        return std::unexpected(output.error());
    }
    if (output->exit_status != 0) {
        auto said = decode_command_output(output->stderr_bytes);
        return vesk::fail(said.empty() ? "bootc status failed with exit status " + std::to_string(output->exit_status)
                                       : "bootc status failed: " + said);
    }
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value that has
    // to be tested before use.
    auto document = OrderedJson::parse(output->stdout_bytes, nullptr, false);
    if (document.is_discarded())
        return vesk::fail("bootc status printed no readable status");
    return document;
}

// For callers that can do without the document: the reason for a failure is dropped here, while
// load_os_information uses read_bootc_status directly because it shows that reason.
std::optional<OrderedJson> bootc_status()
{
    auto document = read_bootc_status();
    if (!document)
        return std::nullopt;
    return std::move(*document);
}

bool qualifies(const OrderedJson& value)
{
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    auto scheme = text.find("://");
    // The scheme must be exactly "https" in lower case, and the limit counts bytes, so a link of
    // 513 bytes is passed over and the search goes on.
    return scheme != std::string::npos && text.substr(0, scheme) == "https" && text.size() <= 512;
}

// Searches depth first. An object's own link_members are tried before its children are entered, so
// a link near the top wins over one nested deeper in the same object. A named member that does not
// qualify ends nothing: the search moves to the next name and then into the children.
std::optional<std::string> search_link(const OrderedJson& value)
{
    if (value.is_object()) {
        for (auto name : link_members)
            if (auto found = value.find(name); found != value.end() && qualifies(*found))
                return widgets::sanitize_text(found->get<std::string>(), 512);
        for (const auto& [name, child] : value.items())
            if (auto link = search_link(child))
                return link;
    } else if (value.is_array()) {
        for (const auto& child : value)
            if (auto link = search_link(child))
                return link;
    }
    return std::nullopt;
}

// Walks one object member per name and gives none as soon as a step is missing, a value on the way
// is not an object, or the end is not a string. `at` points into `value`, so nothing is copied
// until the text is found.
std::optional<std::string> ordered_text_at(const OrderedJson& value, std::initializer_list<std::string_view> path)
{
    const OrderedJson* at = &value;
    for (auto name : path) {
        if (!at->is_object())
            return std::nullopt;
        auto found = at->find(name);
        if (found == at->end())
            return std::nullopt;
        at = &*found;
    }
    if (!at->is_string())
        return std::nullopt;
    // Labels reach the screen and outcome messages: no control characters.
    return widgets::sanitize_text(at->get<std::string>(), 512);
}

std::optional<std::string> staged_label_in(const OrderedJson& document)
{
    if (!document.is_object() || !document.contains("status") || !document["status"].is_object())
        return std::nullopt;
    const auto& status = document["status"];
    auto staged = status.find("staged");
    if (staged == status.end() || staged->is_null())
        return std::nullopt;
    // The version is preferred because it is the shorter name; the image reference stands in when
    // the document has no version text.
    if (auto version = ordered_text_at(*staged, {"image", "version"}))
        return version;
    if (auto reference = ordered_text_at(*staged, {"image", "image", "image"}))
        return reference;
    // Something is staged but has no readable name. Returning none here would make the pane take
    // it for nothing staged.
    return "Update staged for next boot";
}

} // namespace

// The first PRETTY_NAME line with something left after the quotes are stripped wins; an empty one
// such as PRETTY_NAME="" is passed over and the loop reads on. A line PRETTY_NAME="Example 1"
// gives Example 1.
std::string os_name_of(std::string_view text)
{
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        // The last line has no line feed, so `end` is npos there; npos + 1 wraps to 0 and would
        // hand back the same text for ever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with("PRETTY_NAME="))
            continue;
        // 12 is the length of "PRETTY_NAME=".
        auto value = line.substr(12);
        while (!value.empty() && value.front() == '"')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == '"')
            value.remove_suffix(1);
        while (!value.empty() && value.front() == '\'')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == '\'')
            value.remove_suffix(1);
        if (!value.empty())
            return widgets::sanitize_text(widgets::decode_utf8_lossy(value), 512);
    }
    return std::string(fallback_os_name);
}

std::optional<std::string> staged_label_of(std::string_view status_json)
{
    auto document = OrderedJson::parse(status_json, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    return staged_label_in(document);
}

std::optional<std::string> release_notes_link_of(std::string_view status_json)
{
    auto document = OrderedJson::parse(status_json, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    return search_link(document);
}

std::vector<std::string> journal_lines_of(std::string_view output)
{
    // `rest` and the pieces cut from it are views into this string, so it has to live until the
    // loop ends.
    const std::string text = widgets::decode_utf8_lossy(output);
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        // Control characters go before the blank test, so a line made of nothing else counts as
        // empty and is left out.
        auto line = strip_control_chars(rest.substr(0, end), 220);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (trim(line).empty() || line.find("-- No entries --") != std::string::npos)
            continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Covers the four combinations of an active confirmation timer and a known previous image. Without
// the timer the text does not claim protection, even when a fallback image exists.
std::string protection_text(bool active, const std::optional<std::string>& label)
{
    if (active)
        return label ? "Protected \u00b7 fallback available: " + *label
                     : "Boot confirmation active \u00b7 no previous image retained yet";
    return label ? "Fallback available (" + *label + "); automatic confirmation not reported"
                 : "Rollback protection state is not reported";
}

OsInformation load_os_information(const vesk::SystemPaths& paths)
{
    OsInformation info;
    auto release = vesk::read_file(paths.resolve("/etc/os-release"), 1u << 20);
    info.name = release ? os_name_of(*release) : std::string(fallback_os_name);
    // One run of bootc serves both fields, so exactly one of two things happens: the label is
    // taken from the document, or the reason becomes a sentence. A failure is thus kept apart from
    // a system with nothing staged, where both fields stay empty.
    if (auto document = read_bootc_status())
        info.staged_label = staged_label_in(*document);
    else
        info.updates_unreadable = "The system's updates cannot be checked here: " + document.error().text + ".";
    return info;
}

// The label comes from the caller, which has already asked the back end for it. The link, the
// journal and the timer are read independently, so a failing program costs its own field alone.
UpdateStatus load_update_status(const std::optional<std::string>& rollback_label)
{
    UpdateStatus status;
    if (auto document = bootc_status())
        status.release_notes = search_link(*document);
    auto journal = run_bounded("journalctl",
                               {"-u", std::string(update_journal_unit), "-n", "6", "--output=short-iso", "--no-pager"},
                               10);
    if (journal && journal->exit_status == 0)
        status.journal = journal_lines_of(journal->stdout_bytes);
    bool active = false;
    // The exit status is not looked at, since systemctl is-enabled exits non-zero for a disabled
    // unit as well; the printed word decides. A command that could not run leaves `active` false.
    if (auto timer = run_bounded("systemctl", {"is-enabled", std::string(rollback_confirm_timer)}, 10))
        active = timer_state_of(widgets::decode_utf8_lossy(timer->stdout_bytes)) == TriState::On;
    status.protection = protection_text(active, rollback_label);
    return status;
}

} // namespace settings::panes::updates
