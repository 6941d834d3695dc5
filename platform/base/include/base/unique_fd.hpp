/*
 * Ties closing a descriptor to an object's lifetime; a move hands the number on and leaves -1
 * behind, which the destructor skips.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace vesk {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // Without this check, moving an object onto itself would close its own descriptor and
        // leave it holding -1.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Keeps a later reset or the destructor from closing the same number again, which the
        // system may have reused by then.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace vesk
