/*
 * Downloads a file by running curl as a child process and compares the result with a published
 * checksum. A caller makes a private folder, downloads to a path inside it and then checks the
 * file, all while the folder object lives, since its destructor deletes the content. The steps
 * share no state beyond the file on disk, and downloading does not check the content itself, so
 * matches_checksum has to be called separately.
 */
#include "download.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/interface_thread.hpp"
#include "bounded_command/bounded_command.hpp"

namespace system_backend::detail {

namespace {

// How often a running download is looked at for its end or a stop.
constexpr std::chrono::milliseconds poll_interval{50};

// The scheme must be in lower case. Spaces, control characters and DEL are refused; the cast to
// unsigned keeps bytes from 0x80 up, negative where char is signed, from counting as control
// characters.
bool web_address(std::string_view url)
{
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::string first_line(std::string_view text)
{
    auto line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return std::string(line);
}

// Picks the algorithm by the length of its hex text, two digits a byte: 40 digits are the 20 bytes
// of SHA-1. Null marks a length matches_checksum skips.
const EVP_MD* digest_for(std::size_t hex_length)
{
    switch (hex_length) {
    case 40:
        return EVP_sha1();
    case 64:
        return EVP_sha256();
    case 128:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

bool hex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

vesk::Result<std::string> file_digest(const std::filesystem::path& file, const EVP_MD* kind)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return vesk::fail("The downloaded file cannot be read");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), kind, nullptr) != 1)
        return vesk::fail("The downloaded file cannot be checked");
    std::array<char, 65536> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually comes up short and ends the loop, yet its bytes still count: 70000
        // bytes arrive as 65536 and then 4464.
        if (in.gcount() > 0)
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    std::string out;
    // Padded to two lower-case digits, so byte 10 becomes "0a" and the text keeps the length
    // digest_for expects.
    for (unsigned i = 0; i < length; ++i)
        out += fmt::format("{:02x}", digest[i]);
    return out;
}

} // namespace

vesk::Result<PrivateFolder> PrivateFolder::create()
{
    vesk::refuse_file_access_on_interface_thread("a private download folder");
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    auto pattern = (base / "vesk-download-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so afterwards the pattern holds the
    // real path. It creates the folder with access for its owner alone.
    if (::mkdtemp(pattern.data()) == nullptr)
        return vesk::fail("No private folder could be made for the download");
    return PrivateFolder(pattern);
}

PrivateFolder::~PrivateFolder()
{
    // A moved-from object has an empty path, so only the last holder removes the folder.
    if (path_.empty())
        return;
    std::error_code ignored;
    // The overload with an error code reports failure without throwing a filesystem error out of
    // the destructor.
    std::filesystem::remove_all(path_, ignored);
}

vesk::Status download(const std::string& url, const std::filesystem::path& destination, DownloadLimits limits,
                      std::stop_token stop)
{
    if (!web_address(url))
        return vesk::fail(fmt::format("{} is not a web address that can be downloaded", url));
    // The address goes in as the value of --url, so curl never reads it as
    // an option; other protocols are refused, also after a redirect.
    bounded_command::PreparedCommand command{
        "curl",
        {"--fail", "--silent", "--show-error", "--location", "--proto", "=http,https", "--proto-redir", "=http,https",
         "--max-filesize", std::to_string(limits.bytes), "--output", destination.string(), "--url", url}};
    auto running = bounded_command::spawn_prepared(command, std::nullopt, bounded_command::default_output_cap, limits.time);
    if (!running) {
        if (running.error().kind == vesk::ErrorKind::Absent)
            return vesk::fail(vesk::ErrorKind::Absent, "Downloading needs curl, which is not installed");
        return std::unexpected(running.error());
    }
    for (;;) {
        // Looked at before the process state, so a stop requested by then fails the download even
        // if curl has just finished. Between looks, a stop waits up to one poll interval.
        if (stop.stop_requested())
            return vesk::fail("The download was stopped");
        auto state = running->try_wait();
        if (!state)
            return std::unexpected(state.error());
        // Three outcomes: an error returned above, an empty state while curl still runs, or its
        // finished output here.
        if (*state) {
            const auto& out = **state;
            if (out.exit_status == 0)
                return {};
            auto reason = first_line(out.stderr_bytes);
            return vesk::fail(reason.empty() ? fmt::format("curl failed with exit status {}", out.exit_status) : reason);
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

vesk::Result<bool> matches_checksum(const std::filesystem::path& file, const std::vector<std::string>& checksums)
{
    const std::string* strongest = nullptr;
    // Longer text counts as stronger, and entries of unknown length or with other characters are
    // skipped. Given 40 and 64 digits, only the 64 are compared, so a wrong SHA-256 is not rescued
    // by a matching SHA-1.
    for (const auto& checksum : checksums)
        if (digest_for(checksum.size()) != nullptr && hex(checksum) &&
            (strongest == nullptr || checksum.size() > strongest->size()))
            strongest = &checksum;
    if (strongest == nullptr)
        return vesk::fail("The update carries no checksum to check the download against");
    auto digest = VESK_TRY(file_digest(file, digest_for(strongest->size())));
    std::string expected = *strongest;
    // file_digest writes lower case, so a checksum given as "AB" must become "ab" to compare
    // equal.
    std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return digest == expected;
}

} // namespace system_backend::detail
