// A few stored files read beside the interface thread: answered at once
// from the last reading, read again only when a file changed or a refresh
// was asked for, and a caller's query waits for the reading it needs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "file_reading.hpp"
#include "vesk_ui/resource_query.hpp"
#include "vesk_ui/wake.hpp"

namespace settings {
namespace {

using namespace std::chrono_literals;
using Reading = FileReading<std::string>;

class FileReadingTest : public ::testing::Test {
protected:
    FileReadingTest() { reading.set_wake([wake = wake] { wake.wake(); }); }

    void write(const std::string& text) { std::ofstream(file(), std::ios::trunc) << text; }
    std::filesystem::path file() const { return dir.path() / "list.json"; }

    // Waits on the reading's wake until `count` readings came in.
    bool readings_reach(std::uint64_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            const auto seen = wake.wake_count();
            if (reading.readings() >= count)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            wake.wait(seen, deadline);
        }
    }

    // What a caller's query is answered, asked again after each reading it
    // waited for.
    std::string asked()
    {
        return vesk_ui::answer_when_read(wake, 30s, [&](vesk_ui::ResourceQuery& query) {
            vesk_ui::ResourceQuery::Scope scope(query);
            return reading.get();
        });
    }

    vesk::testing::TempDir dir;
    vesk_ui::WakeHandle wake;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    Reading reading{[path = file()] { return Reading::Paths{path}; },
                    [reads = reads](const Reading::Paths& files) {
                        ++*reads;
                        std::ifstream in(files.front());
                        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                    },
                    "not read yet"};
};

TEST_F(FileReadingTest, AnswersTheLastReadingAndReadsAgainOnlyWhenTheFileChanged)
{
    write("first");
    // Nothing is read on the caller's thread: the answer before the first
    // reading, which starts beside it.
    EXPECT_EQ(reading.get(), "not read yet");
    ASSERT_TRUE(readings_reach(1));
    EXPECT_EQ(reading.get(), "first");
    EXPECT_EQ(reading.get(), "first");
    EXPECT_EQ(reads->load(), 1);

    // Another program replaces the file: the next caller starts a reading
    // and is answered the last one meanwhile.
    write("second, longer");
    EXPECT_EQ(reading.get(), "first");
    ASSERT_TRUE(readings_reach(2));
    EXPECT_EQ(reading.get(), "second, longer");

    // A change of this program's own is read again when asked, whatever
    // the file's stamp says.
    reading.refresh();
    ASSERT_TRUE(readings_reach(3));
    EXPECT_EQ(reads->load(), 3);
}

TEST_F(FileReadingTest, ACallersQueryIsAnsweredWithTheFileAsItIsWhenAsked)
{
    write("before");
    EXPECT_EQ(asked(), "before");
    write("after the change");
    EXPECT_EQ(asked(), "after the change");
    // Unchanged: answered at once, nothing read.
    const int reads_before = reads->load();
    EXPECT_EQ(asked(), "after the change");
    EXPECT_EQ(reads->load(), reads_before);
}

} // namespace
} // namespace settings
