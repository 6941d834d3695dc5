// The mark every test process carries, and the check that keeps the tests
// off the programs that change the machine itself.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/under_test.hpp"

namespace {

namespace fs = std::filesystem;

TEST(UnderTest, EveryTestProcessIsMarked) { EXPECT_TRUE(vesk::under_test()); }

TEST(UnderTestDeathTest, AProgramOutsideTheTemporaryFolderEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vesk::testing::TempDir stand_ins;
    std::ofstream(stand_ins.path() / "useradd") << "#!/bin/sh\n";
    // A stand-in passes; the machine's own program, also reached through a
    // link in the stand-ins' folder, does not.
    vesk::refuse_real_program_under_test((stand_ins.path() / "useradd").string(), "account tool");
    fs::create_symlink("/bin/true", stand_ins.path() / "linked");
    for (auto program : {std::string("/bin/true"), (stand_ins.path() / "linked").string()})
        EXPECT_DEATH(vesk::refuse_real_program_under_test(program, "account tool"),
                     "a test reached a real account tool")
            << program;
    // Outside a test, the check lets every program through.
    vesk::testing::ScopedEnv unmarked("VESK_UNDER_TEST", nullptr);
    vesk::refuse_real_program_under_test("/bin/true", "account tool");
}

} // namespace
