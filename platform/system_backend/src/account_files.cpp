#include "account_files.hpp"

#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "account_rules.hpp"
#include "base/read_file.hpp"
#include "bounded_command/bounded_command.hpp"
#include "os_actions/unavailable.hpp"

namespace system_backend {

namespace {

// The groups whose members are administrators, the usual one first.
constexpr std::string_view admin_groups[] = {"sudo", "wheel"};

constexpr std::chrono::seconds tool_limit{30};
// Removing a home folder may take a while.
constexpr std::chrono::seconds removal_limit{300};

std::vector<std::string_view> split(std::string_view text, char at)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::string_view trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string read_or_empty(const std::filesystem::path& path)
{
    auto text = vesk::read_file(path);
    return text ? *text : std::string();
}

// The fields of the line of `file` whose first field is `name`.
std::optional<std::vector<std::string_view>> entry(std::string_view file, std::string_view name)
{
    for (auto line : split(file, '\n')) {
        auto fields = split(line, ':');
        if (fields.size() >= 4 && fields[0] == name)
            return fields;
    }
    return std::nullopt;
}

bool member(std::string_view group_file, std::string_view group, std::string_view name)
{
    auto fields = entry(group_file, group);
    if (!fields)
        return false;
    for (auto part : split((*fields)[3], ','))
        if (trimmed(part) == name)
            return true;
    return false;
}

std::string first_line(std::string_view text)
{
    auto line = trimmed(text.substr(0, text.find('\n')));
    return std::string(line);
}

// The tool's file in one of the folders of `search`, so that a minimal PATH
// without the administrators' folders still finds it.
std::optional<std::string> locate(std::string_view tool, std::string_view search)
{
    for (auto folder : split(search, ':')) {
        if (folder.empty())
            continue;
        auto candidate = std::string(folder) + "/" + std::string(tool);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

vesk::Status AccountFiles::run(const std::string& tool, const std::vector<std::string>& args,
                               std::optional<std::string> input)
{
    auto program = locate(tool, tool_path_);
    if (!program)
        return vesk::fail(fmt::format("Accounts cannot be changed on this device: {} is not installed", tool));
    auto limit = tool == "userdel" ? removal_limit : tool_limit;
    auto out = bounded_command::run(*program, args, std::move(input), bounded_command::default_output_cap,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    if (!out)
        return std::unexpected(out.error());
    if (out->exit_status == 0)
        return {};
    auto reason = first_line(out->stderr_bytes);
    if (reason.empty())
        return vesk::fail(fmt::format("{} failed with exit status {}", tool, out->exit_status));
    return vesk::fail(fmt::format("{} failed: {}", tool, reason));
}

vesk::Result<std::uint64_t> AccountFiles::uid_of(const std::string& name) const
{
    // Accounts made elsewhere may use names our own rule refuses; any name
    // in the file will do, except one a tool could take for an option.
    std::optional<std::vector<std::string_view>> fields;
    if (!name.empty() && name[0] != '-' && name.find_first_of(":\n") == std::string::npos)
        fields = entry(read_or_empty(paths_.resolve("/etc/passwd")), name);
    std::uint64_t uid = 0;
    if (fields) {
        auto text = (*fields)[2];
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
        if (error == std::errc() && end == text.data() + text.size())
            return uid;
    }
    return vesk::fail(fmt::format("No user named {}", name));
}

vesk::Status AccountFiles::create_user(const std::string& name, const std::string& full_name, bool admin)
{
    VESK_TRY_VOID(detail::username_acceptable(name));
    VESK_TRY_VOID(detail::full_name_acceptable(full_name));
    if (uid_of(name))
        return vesk::fail(fmt::format("A user named {} already exists", name));
    // useradd leaves the new password locked.
    VESK_TRY_VOID(run("useradd", {"--create-home", "--comment", full_name, "--", name}));
    if (!admin)
        return {};
    auto role = set_role(name, true);
    if (!role)
        (void)run("userdel", {"--remove", "--", name});
    return role;
}

vesk::Status AccountFiles::create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                                     const vesk::SecretString& password)
{
    VESK_TRY_VOID(detail::password_acceptable(name, password));
    VESK_TRY_VOID(create_user(name, full_name, admin));
    auto set = set_password(name, password);
    // No half-made account is left behind, so the same name can be tried again.
    if (!set)
        (void)run("userdel", {"--remove", "--", name});
    return set;
}

vesk::Status AccountFiles::set_password(const std::string& name, const vesk::SecretString& password)
{
    VESK_TRY_VOID(detail::password_acceptable(name, password));
    VESK_TRY_VOID(uid_of(name));
    // Only the hash is handed over, and on standard input: never on a
    // command line, where other users could read it.
    auto line = fmt::format("{}:{}\n", name, VESK_TRY(detail::hashed_password(password)));
    return run("chpasswd", {"--encrypted"}, std::move(line));
}

vesk::Status AccountFiles::delete_user(const std::string& name, std::uint64_t uid, bool remove_files)
{
    auto current = VESK_TRY(uid_of(name));
    if (current != uid)
        return vesk::fail(fmt::format("The user {} now has the uid {}, not {}", name, current, uid));
    if (remove_files)
        return run("userdel", {"--remove", "--", name});
    return run("userdel", {"--", name});
}

vesk::Status AccountFiles::set_role(const std::string& name, bool admin)
{
    VESK_TRY_VOID(uid_of(name));
    auto groups = read_or_empty(paths_.resolve("/etc/group"));
    if (admin) {
        for (auto group : admin_groups)
            if (member(groups, group, name))
                return {};
        for (auto group : admin_groups)
            if (entry(groups, group))
                return run("gpasswd", {"--add", name, std::string(group)});
        return vesk::fail("This system has no administrators' group (sudo or wheel)");
    }
    for (auto group : admin_groups)
        if (member(groups, group, name))
            VESK_TRY_VOID(run("gpasswd", {"--delete", name, std::string(group)}));
    return {};
}

// Which account logs in by itself is kept by the display manager, and only
// AccountsService knows how each one keeps it.
vesk::Status AccountFiles::set_automatic_login(const std::string& name, bool)
{
    VESK_TRY_VOID(uid_of(name));
    return vesk::fail("Automatic login cannot be changed on this device without AccountsService");
}

vesk::Result<bool> AccountFiles::automatic_login(const std::string& name)
{
    VESK_TRY_VOID(uid_of(name));
    return vesk::fail("Automatic login is not known on this device without AccountsService");
}

template <typename Call>
auto UsersWithFallback::either(Call&& call) -> decltype(call(std::declval<os_actions::users::Users&>()))
{
    // Only a service that is not there hands over to the tools. One that is
    // there and silent may still carry the change out, and behind a bus that
    // does not answer nobody can say which: the tools would change the
    // accounts beside it.
    auto answer = call(*service_);
    if (!answer && answer.error().kind == vesk::ErrorKind::Absent)
        return call(*files_);
    return answer;
}

vesk::Status UsersWithFallback::create_user(const std::string& name, const std::string& full_name, bool admin)
{
    return either([&](auto& users) { return users.create_user(name, full_name, admin); });
}

vesk::Status UsersWithFallback::create_user_with_password(const std::string& name, const std::string& full_name,
                                                          bool admin, const vesk::SecretString& password)
{
    return either([&](auto& users) { return users.create_user_with_password(name, full_name, admin, password); });
}

vesk::Status UsersWithFallback::set_password(const std::string& name, const vesk::SecretString& password)
{
    return either([&](auto& users) { return users.set_password(name, password); });
}

vesk::Status UsersWithFallback::delete_user(const std::string& name, std::uint64_t uid, bool remove_files)
{
    return either([&](auto& users) { return users.delete_user(name, uid, remove_files); });
}

vesk::Status UsersWithFallback::set_role(const std::string& name, bool admin)
{
    return either([&](auto& users) { return users.set_role(name, admin); });
}

// Only AccountsService keeps automatic login: the files can say that it is
// not there, but not speak for it.
vesk::Status UsersWithFallback::set_automatic_login(const std::string& name, bool enabled)
{
    auto done = service_->set_automatic_login(name, enabled);
    if (!done && done.error().kind == vesk::ErrorKind::Absent)
        return files_->set_automatic_login(name, enabled);
    return done;
}

namespace {

// What the account files cannot say of an account is the absent service's
// to say: the failure is said as its absence, so a caller may wait for the
// service to come.
template <typename T>
vesk::Result<T> as_absent(vesk::Result<T> answer)
{
    if (!answer)
        return std::unexpected(vesk::Error(vesk::ErrorKind::Absent, std::move(answer.error().text)));
    return answer;
}

} // namespace

vesk::Result<bool> UsersWithFallback::automatic_login(const std::string& name)
{
    auto answer = service_->automatic_login(name);
    if (!answer && answer.error().kind == vesk::ErrorKind::Absent)
        return as_absent(files_->automatic_login(name));
    return answer;
}

vesk::Result<os_actions::users::AccountState> UsersWithFallback::account_state(const std::string& name)
{
    auto answer = service_->account_state(name);
    if (!answer && answer.error().kind == vesk::ErrorKind::Absent)
        return as_absent(files_->account_state(name));
    return answer;
}

} // namespace system_backend
