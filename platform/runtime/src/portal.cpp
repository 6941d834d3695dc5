/*
 * Hands web pages to the desktop through xdg-open and takes a file choice from an environment
 * variable. Each open call checks its input first and answers a failed check with a PortalError
 * whose text is meant for the user. OpenUri::open also writes the technical cause to the log when
 * the helper fails.
 */
#include "runtime/portal.hpp"

#include "base/log.hpp"
#include "bounded_command/bounded_command.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>

namespace runtime_portal_xdg {

namespace {

std::unexpected<PortalError> portal_fail(std::string text)
{
    return std::unexpected(PortalError{std::move(text)});
}

constexpr std::uint64_t open_limit_seconds = 10;

// Only web addresses are opened: a file:// or custom-scheme address would
// let outside text start arbitrary handlers on this machine.
bool is_web_address(std::string_view uri)
{
    // The scheme is compared in lower case, so HTTPS passes like https, while mailto: has no ://
    // and is refused here.
    auto colon = uri.find("://");
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(uri.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https")
        return false;
    auto rest = uri.substr(colon + 3);
    if (rest.empty() || rest.front() == '/')
        return false;
    // Spaces, control characters and DEL are refused anywhere in the address. Bytes from 0x80 up
    // pass, because the test reads them as unsigned.
    return std::none_of(uri.begin(), uri.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

} // namespace

PortalResult<std::vector<std::filesystem::path>> FileChooser::open(std::string_view)
{
    const char* chosen = std::getenv("VESK_PORTAL_CHOOSE");
    if (!chosen || !*chosen)
        return portal_fail("no file chooser is available");
    // stat follows links, so a link to a regular file is accepted; a folder gets the same answer
    // as a missing file.
    struct stat st {};
    if (::stat(chosen, &st) != 0 || !S_ISREG(st.st_mode))
        return portal_fail(fmt::format("the chosen file {} does not exist", chosen));
    return std::vector<std::filesystem::path>{std::filesystem::path(chosen)};
}

PortalResult<void> OpenUri::open(std::string_view uri)
{
    if (!is_web_address(uri))
        return portal_fail("only http and https addresses can be opened");
    // The check above ensures the argument begins with http, so xdg-open cannot take it for an
    // option.
    auto output = bounded_command::run("xdg-open", {std::string(uri)}, std::nullopt,
        bounded_command::default_output_cap, open_limit_seconds);
    // Said in the words of the person who asked: which helper program
    // failed, and how, is for the log.
    if (!output) {
        vesk::log::warn("the web page opener did not start", output.error().text);
        return portal_fail("no web browser could be started");
    }
    if (output->exit_status != 0) {
        vesk::log::warn("the web page opener failed", fmt::format("xdg-open exit status {}", output->exit_status));
        return portal_fail("the web browser did not open the page");
    }
    return {};
}

} // namespace runtime_portal_xdg
