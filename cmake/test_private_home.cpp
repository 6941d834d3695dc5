// Gives every test process a home of its own before any test runs: HOME and
// each XDG base directory point into a fresh folder that is removed at exit.
// Code under test finds caches, state and configuration through these
// variables, so a test that forgets to set one still writes nowhere but here.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

class PrivateTestHome {
public:
    PrivateTestHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vesk-test-home.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();  // no private home: running on would touch the real one
        root_ = pattern;
        place("HOME", "home");
        place("XDG_CONFIG_HOME", "config");
        place("XDG_DATA_HOME", "data");
        place("XDG_CACHE_HOME", "cache");
        place("XDG_STATE_HOME", "state");
        place("XDG_RUNTIME_DIR", "run");
    }

    ~PrivateTestHome() { remove(); }

    void remove()
    {
        if (root_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        root_.clear();
    }

    PrivateTestHome(const PrivateTestHome&) = delete;
    PrivateTestHome& operator=(const PrivateTestHome&) = delete;

private:
    void place(const char* variable, const char* folder)
    {
        const auto path = root_ / folder;
        if (::mkdir(path.c_str(), 0700) != 0 || ::setenv(variable, path.c_str(), 1) != 0)
            std::abort();
    }

    std::filesystem::path root_;
};

// Constructed before other static objects of the test, which may read the
// variables while they are built.
__attribute__((init_priority(101))) PrivateTestHome private_test_home;

}  // namespace

namespace vesk::testing {

// For a process that ends without running static destructors.
void remove_private_test_home() { private_test_home.remove(); }

}  // namespace vesk::testing
