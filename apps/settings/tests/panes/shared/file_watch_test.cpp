// A watch sees every change made once it is built, also one made at once,
// before its thread had a chance to run: a page reads the file after
// building its watch and must not miss a change in between.
#include "panes/shared/file_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace settings::panes {
namespace {

constexpr std::chrono::seconds change_patience{30};

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "file-watch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Another program's atomic replace: a temporary file moved over it.
    static void replace(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        const auto temporary = file.parent_path() / (file.filename().string() + ".tmp");
        std::ofstream(temporary, std::ios::trunc) << text;
        std::filesystem::rename(temporary, file);
    }

    std::function<void()> on_change()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            ++changes_;
            changed_.notify_all();
        };
    }
    bool seen_change()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, change_patience, [&] { return changes_ > 0; });
    }

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int changes_ = 0;
};

TEST_F(FileWatchTest, SeesAChangeMadeAtOnceAfterItIsBuilt)
{
    struct Case {
        std::string_view what;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {"a file in a folder that exists", "settings.json"},
        {"a file whose folder comes later", "later/settings.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        changes_ = 0;
        const auto file = folder_ / c.file;
        FileWatch watch({file}, on_change());
        ASSERT_TRUE(watch.following());
        replace(file, "{}");
        EXPECT_TRUE(seen_change());
    }
}

} // namespace
} // namespace settings::panes
