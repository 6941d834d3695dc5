#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "base/panic.hpp"

// Test support only: no library code includes this.
namespace vesk::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when dropped.
class TempDir {
public:
    TempDir()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            vesk::panic("cannot create a temporary folder for a test");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vesk::testing
