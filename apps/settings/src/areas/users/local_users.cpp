/*
 * Reads the account files into a bounded list of people who can log in. The password file is the
 * base and must be readable; the group file only adds administrator marks, and an optional service
 * is then asked about the listed accounts and may overrule the group's answer. Records are handled
 * as views into the file text, and what goes into the list is copied out of it. A separate check
 * decides whether a username fits the account files.
 */
#include "areas/users/local_users.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "base/large_work.hpp"
#include "base/read_file.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::areas::users {

namespace {

constexpr std::uint64_t first_uid = 1000;
constexpr std::uint64_t last_uid = 59999;

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The first fields of a record, each up to the next ':'; answers how many
// were filled.
std::size_t split_fields(std::string_view line, std::array<std::string_view, 7>& fields)
{
    // Entries from the count onward are not cleared and may still hold an earlier line's views, so
    // a caller must compare the count before reading them. Text past a seventh ':' is ignored.
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < fields.size()) {
        auto at = line.find(':', start);
        fields[count++] = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return count;
}

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blank = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blank);
    return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> parse_uid(std::string_view text)
{
    // from_chars takes no leading plus, so one is removed; a second one fails the digit test. A
    // number too large for 64 bits gives none through the error check below.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// From the line wheel:x:10:ann, bob the fourth field yields ann and bob. The names are copied, as
// the group text passed in may be gone before the set is used.
std::set<std::string, std::less<>> administrators(const std::string& group_text)
{
    std::set<std::string, std::less<>> names;
    for (auto line : split(group_text, '\n')) {
        auto fields = split(line, ':');
        if (fields.size() < 4 || (fields[0] != "wheel" && fields[0] != "sudo"))
            continue;
        for (auto member : split(fields[3], ','))
            if (auto name = trim(member); !name.empty())
                names.emplace(name);
    }
    return names;
}

std::string read_or_empty(const std::filesystem::path& path)
{
    auto text = vesk::read_file(path, account_file_limit);
    return text ? std::move(*text) : std::string();
}

// Names and comments enter the application here, once: valid UTF-8 with no
// control characters, of a length a row can show.
std::string clean(std::string_view field) { return widgets::sanitize_text(widgets::decode_utf8_lossy(field), 256); }

} // namespace

LocalUserSources LocalUserSources::from_environment(ServiceAccount service_account)
{
    LocalUserSources sources{vesk::SystemPaths::from_environment(), std::nullopt, std::move(service_account)};
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0')
        sources.current_user = std::string(user);
    return sources;
}

vesk::Result<LocalUserList> read_local_users(const LocalUserSources& sources, std::size_t bound)
{
    vesk::LargeWork work;
    auto read = vesk::read_file(sources.paths.resolve("/etc/passwd"), account_file_limit);
    if (!read)
        return vesk::fail(read.error().text);
    work.grew_by(read->size());
    const std::string& passwd = *read;
    // A text file of records has no NUL byte; one that does is damaged or
    // something else entirely, and no account read from it can be trusted.
    if (passwd.find('\0') != std::string::npos)
        return vesk::fail(fmt::format("{} is not a text file", sources.paths.resolve("/etc/passwd").string()));
    const auto admins = administrators(read_or_empty(sources.paths.resolve("/etc/group")));

    LocalUserList list;
    // Line by line without splitting the whole file first: a file of tens
    // of thousands of accounts is read in a few milliseconds.
    std::array<std::string_view, 7> fields;
    for (std::size_t start = 0; start < passwd.size();) {
        auto end = passwd.find('\n', start);
        if (end == std::string::npos)
            end = passwd.size();
        const std::string_view line(passwd.data() + start, end - start);
        start = end + 1;
        if (split_fields(line, fields) < fields.size())
            continue;
        auto uid = parse_uid(fields[2]);
        if (!uid || *uid < first_uid || *uid > last_uid)
            continue;
        // Matched by ending, so the directory doesn't matter: /usr/sbin/nologin and /bin/false are
        // both passed over. An empty shell field is kept.
        auto shell = trim(fields[6]);
        if (shell.ends_with("nologin") || shell.ends_with("false"))
            continue;
        // Comes after the filters, so only accounts that qualify are counted: with a bound of 500
        // and 503 such accounts, left_out is 3.
        if (list.users.size() >= bound) {
            ++list.left_out;
            continue;
        }
        LocalUser user;
        user.username = clean(fields[0]);
        // The comment field can hold more after a comma: Ann Lee,Room 4 gives Ann Lee. Without a
        // comma, find returns npos and substr takes the field whole.
        auto full_name = clean(trim(fields[4].substr(0, fields[4].find(','))));
        user.full_name = full_name.empty() ? user.username : std::move(full_name);
        user.uid = *uid;
        // Compared by the raw field, not the cleaned username, because the group names and USER
        // were not cleaned either.
        user.administrator = admins.contains(fields[0]);
        user.current = sources.current_user && *sources.current_user == fields[0];
        list.users.push_back(std::move(user));
    }
    // Runs after the list is built, so accounts past the bound cost no call. An error other than
    // unreachable leaves that account as it was and moves to the next.
    if (sources.service_account)
        for (auto& user : list.users) {
            auto state = sources.service_account(user.username);
            // A service that could not be reached for one account is not
            // asked for the others: each would cost another time-out.
            if (!state && state.error().unreachable())
                break;
            if (state) {
                user.automatic_login = state->automatic_login;
                user.automatic_login_known = true;
                // The service that changes the role says what it is.
                if (state->administrator)
                    user.administrator = *state->administrator;
            }
        }
    return list;
}

std::vector<LocalUser> load_local_users(const LocalUserSources& sources)
{
    // A failed read and a machine without accounts look the same to the caller, and the count left
    // out is dropped.
    auto list = read_local_users(sources);
    return list ? std::move(list->users) : std::vector<LocalUser>{};
}

std::string unreadable_accounts_text(std::string_view reason)
{
    return fmt::format("The account list could not be read: {}", reason);
}

bool acceptable_username(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.starts_with('-'))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed,
        // fall below the space and bar every non-ASCII name.
        auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == ':' || c == ',' || byte <= ' ' || byte == 0x7f;
    });
}

} // namespace settings::areas::users
