/*
 * Gives a test its own new folder under /tmp and removes it with its contents at the end.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace accounts::testing {

class TempDir {
public:
    TempDir()
    {
        // A writable array, because mkdtemp replaces the six X in place.
        char pattern[] = "/tmp/accounts-test-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace accounts::testing
