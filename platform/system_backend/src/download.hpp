#pragma once

// Fetching a file over HTTP(S) with curl, under bounds, into a private
// folder, and checking it against the checksums a signed catalogue gives.
// Private to this library.

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace system_backend::detail {

// A folder only this user can enter, removed with its content when dropped.
class PrivateFolder {
public:
    static vesk::Result<PrivateFolder> create();
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

struct DownloadLimits {
    std::chrono::milliseconds time;
    std::uint64_t bytes;
};

// Writes what `url` (http or https only, also after redirects) holds to
// `destination`. Ends early, failing, once `stop` is requested.
vesk::Status download(const std::string& url, const std::filesystem::path& destination, DownloadLimits limits,
                      std::stop_token stop = {});

// Whether the file's digest equals one of `checksums` (hex SHA-1, SHA-256
// or SHA-512; the strongest one given is compared). Fails when none is
// given in a known form.
vesk::Result<bool> matches_checksum(const std::filesystem::path& file, const std::vector<std::string>& checksums);

} // namespace system_backend::detail
