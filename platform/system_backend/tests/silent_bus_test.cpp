// A system bus that accepts connections and never answers: every service
// says it is unavailable, within the connection limit, instead of holding
// the caller for ever.

#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

// A listening socket nobody accepts on: the kernel completes connections
// into its backlog, and nothing is ever read or written.
class SilentSocket {
public:
    SilentSocket()
    {
        char pattern[] = "/tmp/vesk-silent-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        folder_ = pattern;
        path_ = folder_ + "/bus";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SilentSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    bool ready() const { return fd_ >= 0; }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

TEST(SilentBus, EveryServiceAnswersUnavailable)
{
    SilentSocket socket;
    ASSERT_TRUE(socket.ready());
    vesk::testing::ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", socket.address()};
    auto services = system_services({.call_timeout = std::chrono::milliseconds(2000),
                                     .connect_limit = std::chrono::milliseconds(500)});

    auto powered = services.bluez->is_powered();
    ASSERT_FALSE(powered);
    EXPECT_EQ(powered.error().text, "Bluetooth is unavailable on this device");

    auto profile = services.power->get_power_profile();
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().text, "Power-profile control is unavailable on this device");
    auto wifi = services.network->get_wifi();
    ASSERT_FALSE(wifi);
    EXPECT_NE(wifi.error().text.find("is unavailable on this device"), std::string::npos);
}

} // namespace
} // namespace system_backend
