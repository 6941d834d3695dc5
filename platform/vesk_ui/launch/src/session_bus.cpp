/*
 * Settles the process's session bus address: one already in the environment wins, then a socket
 * named bus in the runtime directory, then a path where connecting must fail.
 */
#include "session_bus.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include <fmt/format.h>

namespace vesk_ui::launch {

namespace {

// A D-Bus address value: bytes outside the plain set are %-escaped.
std::string escaped(std::string_view value)
{
    std::string out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        // A space becomes %20 and a comma %2c, so a comma in the path cannot be read as the end of
        // the value.
        out += plain ? std::string(1, c) : fmt::format("%{:02x}", byte);
    }
    return out;
}

// Beneath a device file: nothing can ever listen there.
constexpr std::string_view no_bus = "/dev/null/no-session-bus";

} // namespace

void keep_session_bus_from_autolaunching()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return;
    std::string socket(no_bus);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        const std::string bus = std::string(runtime) + "/bus";
        struct stat st {};
        // A regular file or directory of that name does not count, and a failed stat keeps the
        // address that leads nowhere.
        if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            socket = bus;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + escaped(socket)).c_str(), 1);
}

} // namespace vesk_ui::launch
