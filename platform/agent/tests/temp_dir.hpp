/*
 * Lets a test check the permission bits of files it makes in its own folder.
 */
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/temp_dir.hpp"

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    static mode_t mode_of(const std::filesystem::path& p)
    {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    vesk::testing::TempDir temp_;
    // Must stay below temp_, since members are initialised in declaration order.
    std::filesystem::path dir = temp_.path();
};
