#pragma once

// A gate a stand-in program waits at until the test opens it. The script
// reads a line from a FIFO with the shell's own `read`: it needs no program
// from PATH (the tests fence PATH off from the host, where a `sleep` in a
// polling loop is missing and the loop floods standard error), and it wakes
// on the test's write instead of looking again and again. Every reader that
// comes once the gate is open passes at once.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace settings::testing {

class StandInGate {
public:
    explicit StandInGate(std::filesystem::path fifo) : fifo_(std::move(fifo))
    {
        if (::mkfifo(fifo_.c_str(), 0600) != 0) {
            ADD_FAILURE() << "no gate at " << fifo_ << ": errno " << errno;
            return;
        }
        // Held open at both ends: a reader's open never waits for the test,
        // and what the test writes stays until a reader takes it.
        fd_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            ADD_FAILURE() << "the gate " << fifo_ << " does not open: errno " << errno;
    }
    ~StandInGate()
    {
        open();
        if (fd_ >= 0)
            ::close(fd_);
    }
    StandInGate(const StandInGate&) = delete;
    StandInGate& operator=(const StandInGate&) = delete;

    // The script line that waits at the gate; a script written before its
    // gate is made names the FIFO's path.
    std::string wait_line() const { return wait_line_at(fifo_); }
    static std::string wait_line_at(const std::filesystem::path& fifo) { return "read line < '" + fifo.string() + "'"; }

    // Lets every reader through, those waiting and those to come: one line
    // each, as many as the pipe holds.
    void open()
    {
        if (opened_ || fd_ < 0)
            return;
        opened_ = true;
        const std::string lines(4096, '\n');
        while (::write(fd_, lines.data(), lines.size()) > 0) {
        }
    }

private:
    std::filesystem::path fifo_;
    int fd_ = -1;
    bool opened_ = false;
};

} // namespace settings::testing
