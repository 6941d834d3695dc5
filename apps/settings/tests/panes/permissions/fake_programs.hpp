#pragma once

// Small fake programs put first on PATH for the life of a test: each is a
// shell script of the test's own.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/testing/scoped_env.hpp"
#include "sim/testing.hpp"

namespace privacy_fixture {

class FakePrograms {
public:
    // Only the fakes: a program without one is missing, never the host's.
    FakePrograms() : path_("PATH", bin().string()) {}

    // `body` runs under /bin/sh with the program's arguments.
    void add(std::string_view name, std::string_view body) const
    {
        const auto file = bin() / name;
        {
            std::ofstream out(file);
            out << "#!/bin/sh\n" << body << "\n";
        }
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    void remove(std::string_view name) const { std::filesystem::remove(bin() / name); }
    std::filesystem::path folder() const { return dir_.path(); }

private:
    std::filesystem::path bin() const
    {
        std::filesystem::create_directories(dir_.path() / "bin");
        return dir_.path() / "bin";
    }

    sim::testing::TempDir dir_;
    vesk::testing::ScopedEnv path_;
};

} // namespace privacy_fixture
