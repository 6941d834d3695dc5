// The catalogue's copy of the model manager's answer: asked again only when
// the machine changed, or after a second, never at every catalogue build.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "panes/agent_models/catalogue_snapshot_cache.hpp"

namespace {

namespace fs = std::filesystem;
using settings::panes::agent_models::CatalogueSnapshotCache;

class CatalogueSnapshotCacheTest : public ::testing::Test {
protected:
    CatalogueSnapshotCacheTest()
    {
        fs::create_directories(bin_);
        // A manager that only counts how often it is asked.
        const fs::path program = bin_ / "vesk-model-manager";
        std::ofstream(program) << "#!/bin/sh\necho asked >> '" << calls_.string() << "'\nexit 3\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(state_) << "{}";
    }

    int calls() const
    {
        std::ifstream in(calls_);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

    vesk::testing::TempDir temp_;
    fs::path bin_ = temp_.path() / "bin";
    fs::path calls_ = temp_.path() / "calls";
    fs::path state_ = temp_.path() / "machine.json";
    vesk::testing::ScopedEnv path_{"PATH", (bin_.string() + ":/usr/bin:/bin").c_str()};
};

TEST_F(CatalogueSnapshotCacheTest, TheManagerIsAskedAgainOnlyWhenTheMachineChanged)
{
    CatalogueSnapshotCache cache(state_);
    EXPECT_FALSE(cache.snapshot());  // the failing manager's answer is kept too
    EXPECT_FALSE(cache.snapshot());
    EXPECT_EQ(calls(), 1);

    std::ofstream(state_) << R"({"models": {}})";
    EXPECT_FALSE(cache.snapshot());
    EXPECT_EQ(calls(), 2);
}

TEST_F(CatalogueSnapshotCacheTest, WithNothingToFollowTheManagerIsAskedEachTime)
{
    CatalogueSnapshotCache cache(std::nullopt);
    (void)cache.snapshot();
    (void)cache.snapshot();
    EXPECT_EQ(calls(), 2);

    CatalogueSnapshotCache gone(temp_.path() / "absent.json");
    (void)gone.snapshot();
    (void)gone.snapshot();
    EXPECT_EQ(calls(), 4);
}

} // namespace
