#include "base/system_paths.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SystemPaths, MapsAbsolutePathsUnderTheRoot)
{
    vesk::SystemPaths real;
    EXPECT_EQ(real.resolve("/etc/os-release"), "/etc/os-release");
    vesk::SystemPaths fixture("/tmp/tree");
    EXPECT_EQ(fixture.resolve("/etc/os-release"), "/tmp/tree/etc/os-release");
    EXPECT_EQ(fixture.resolve("proc/uptime"), "/tmp/tree/proc/uptime");
    EXPECT_EQ(fixture.resolve("/"), "/tmp/tree");
}

} // namespace
