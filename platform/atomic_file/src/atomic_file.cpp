/*
 * Replaces whole files through a synced temporary and a rename, and removes entries and leftover
 * temporaries. Writes take one of two routes: write_impl works on path names and resolves a link
 * with realpath, while write_beneath works from open folder descriptors so that the kernel keeps
 * the lookup of the folder under a root. write_within picks between them by what beneath answers,
 * and remove_within makes the same choice before handing over to remove_entry_at. Temporaries of
 * both routes share one name shape, which is_temporary_name relies on to find leftovers.
 */
#include "atomic_file/atomic_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <climits>
#include <linux/openat2.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "base/interface_thread.hpp"
#include "base/unique_fd.hpp"

namespace atomic_file {
namespace {

// Takes the error number as an argument instead of reading errno, so a caller can save it before a
// cleanup call overwrites it.
vesk::Error io_error(std::string_view what, const std::filesystem::path& path, int err)
{
    return vesk::Error(fmt::format("could not {} {}: {}", what, path.string(), std::strerror(err)));
}

// Closes the descriptor and removes the temporary file unless committed.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    // A copy would close the same descriptor twice and unlink the file while the other owner still
    // writes it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // The descriptor is forgotten even when close fails: Linux has released the number by then,
    // and a second close could hit a file opened meanwhile.
    int close()
    {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    // To be called once the rename has succeeded; from then on the temporary name is no longer
    // ours to unlink.
    void mark_committed() { committed_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    bool committed_ = false;
};

// One write call may take only part of the bytes: of 10 bytes with 4 accepted, the next round
// sends the remaining 6. A call interrupted by a signal is repeated, and empty content succeeds
// without any call.
vesk::Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(io_error("write", path, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// A rename changes the folder, not the file, so syncing the file alone does not make the new name
// survive a crash.
vesk::Status sync_folder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(io_error("open folder", folder, errno));
    int rc = ::fsync(fd);
    // Saved here because the close below may change errno.
    int err = errno;
    ::close(fd);
    if (rc != 0)
        return std::unexpected(io_error("sync folder", folder, err));
    return {};
}

// The file a write of `path` replaces: `path` itself, or, when it is a link
// (a file kept in a dotfiles folder), the file the link leads to, so the
// link stays a link and the file it names gets the new content. A link
// that leads nowhere is refused rather than replaced by a file of its own.
vesk::Result<std::filesystem::path> file_to_replace(const std::filesystem::path& path)
{
    struct stat own {};
    // A path that cannot be examined, a missing file included, is answered unchanged; the later
    // steps then create it or report the error.
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode))
        return path;
    std::error_code error;
    // Read only for the wording of the refusal; realpath below decides where the write goes,
    // through a whole chain of links if need be.
    const auto target = std::filesystem::read_symlink(path, error);
    const std::string named = error ? std::string("another file") : target.string();
    // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        const int err = errno;
        const std::string why = err == ENOENT ? std::string("which does not exist")
                                : err == ELOOP ? std::string("which leads round in a circle")
                                               : std::string("which could not be reached: ") + std::strerror(err);
        return vesk::fail(fmt::format("could not write {}: it is a link to {}, {}; the link was left as it is",
                                      path.string(), named, why));
    }
    return std::filesystem::path(resolved.get());
}

// Without a mode, an existing file's mode is kept and a new file gets 0644. Until the rename, any
// failure leaves the old file untouched and TempFile removes the temporary.
vesk::Status write_impl(const std::filesystem::path& named, std::string_view bytes, std::optional<mode_t> mode)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::write", named.native());
    // Catches an empty path and one ending in a slash, such as "dir/".
    if (named.filename().empty())
        return vesk::fail(fmt::format("could not write {}: not a file path", named.string()));
    const std::filesystem::path path = VESK_TRY(file_to_replace(named));
    // A bare name such as "a.json" has an empty parent, which cannot be opened as a folder; "."
    // stands for the current one.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // A device, pipe or socket is not a file to replace: renaming over
    // "/dev/null" (a dump asked to go nowhere) would leave a plain file there
    // for every program on the machine.
    if (exists && !S_ISREG(existing.st_mode))
        return vesk::fail(fmt::format("could not write {}: it is not a regular file", path.string()));
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky: 0100600 becomes 0600.
    mode_t final_mode = 0644;
    if (mode)
        final_mode = *mode;
    else if (exists)
        final_mode = existing.st_mode & 07777;

    // The temporary lies beside the target because rename cannot cross file systems. "/d/a.json"
    // gives "/d/.a.json.tmp-XXXXXX", and mkostemp overwrites the X characters in place, so the
    // string must be writable and afterwards holds the real name.
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp creates the file with mode 0600, so nothing is readable by
    // others before fchmod below narrows or widens it to the final mode.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(io_error("create a temporary file in", folder, errno));
    TempFile temp(fd, pattern);

    // fchmod ignores the umask, so the file gets exactly this mode.
    if (::fchmod(temp.fd(), final_mode) != 0)
        return std::unexpected(io_error("set the mode of", temp.path(), errno));
    VESK_TRY_VOID(write_all(temp.fd(), bytes, temp.path()));
    // Synced before the rename; otherwise a crash could leave the new name on a file whose content
    // never reached the disk.
    if (::fsync(temp.fd()) != 0)
        return std::unexpected(io_error("sync", temp.path(), errno));
    // Closed before the rename so that a write error reported only at close still leaves the old
    // file in place.
    if (temp.close() != 0)
        return std::unexpected(io_error("close", temp.path(), errno));
    if (::rename(temp.path().c_str(), path.c_str()) != 0)
        return std::unexpected(io_error("replace", path, errno));
    // Marked before the folder is synced: if that sync fails, the caller gets an error although
    // the target already has the new content.
    temp.mark_committed();
    return sync_folder(folder);
}

} // namespace

// The same shape of name as mkostemp makes, so stale ones are found alike.
std::string temporary_name(const std::string& name)
{
    // The size of the array counts the terminating null, so the index below is taken modulo size
    // minus one, which is 62.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string out = "." + name + ".tmp-";
    for (int i = 0; i < 6; ++i)
        out.push_back(letters[random() % (sizeof letters - 1)]);
    return out;
}

vesk::Status write(WriteAccess, const std::filesystem::path& path, std::string_view bytes)
{
    return write_impl(path, bytes, std::nullopt);
}

vesk::Status write_with_mode(WriteAccess, const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    return write_impl(path, bytes, mode);
}

vesk::Status write_creating_parent_with_mode(WriteAccess, const std::filesystem::path& path, std::string_view bytes,
                                             mode_t mode)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::write", path.native());
    // A bare file name has no parent to create and goes straight to the write.
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty())
        VESK_TRY_VOID(create_private_folders(folder));
    return write_impl(path, bytes, mode);
}

namespace {

// `path` relative to `root` when it names a file beneath it, else empty.
std::filesystem::path beneath(const std::filesystem::path& root, const std::filesystem::path& path)
{
    // A trailing slash would leave an empty last component in the root, so it is cut off, except
    // for the file system root itself.
    auto folder = root.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path();
    // Compares the text of the paths by component and never touches the disk. Under "/srv/data",
    // "/srv/data/a/../b" gives "b", while "/srv/data2/x" gives "../data2/x" and is refused below.
    // The root itself gives ".", which is refused as well.
    auto relative = path.lexically_normal().lexically_relative(folder);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || *relative.begin() == "." ||
        !relative.has_filename())
        return {};
    return relative;
}

// A folder below `root`, reached without leaving it: openat2 has no C
// library wrapper here.
int open_folder_beneath(int root, const std::filesystem::path& relative)
{
    // Zeroed because openat2 rejects a mode without a create flag, and any field it does not
    // expect.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The kernel checks every component during the lookup: a step out of the root fails with
    // EXDEV, a magic link as in /proc with ELOOP. Callers turn both into the message about a link
    // leading out.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // A file directly in the root has an empty parent; openat2 would refuse an empty name, so the
    // root is opened as ".".
    const char* name = relative.empty() ? "." : relative.c_str();
    for (;;) {
        // EAGAIN means that a rename or mount elsewhere kept the kernel from being sure that ".."
        // stayed beneath the root; the lookup is simply repeated.
        long fd = ::syscall(SYS_openat2, root, name, &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            return static_cast<int>(fd);
    }
}

// As many links as the system follows in one path before it gives up.
constexpr int max_links_followed = 40;

// Calls itself once for each link met at the final name. `path` stays the path the caller asked
// for and serves only the messages, while `root` and `relative` say where to write.
vesk::Status write_beneath(const std::filesystem::path& root, const std::filesystem::path& relative,
                           const std::filesystem::path& path, std::string_view bytes, mode_t mode, int links_followed = 0)
{
    vesk::UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid())
        return std::unexpected(io_error("open folder", root, errno));
    // From here on the file is reached through this descriptor, so swapping a folder on the way
    // for a link no longer changes where the temporary and the rename land.
    vesk::UniqueFd folder(open_folder_beneath(top.get(), relative.parent_path()));
    if (!folder.valid()) {
        if (errno == EXDEV || errno == ELOOP)
            return vesk::fail(fmt::format("could not write {}: a link on the way leads out of {}", path.string(),
                                          root.string()));
        return std::unexpected(io_error("open folder", path.parent_path(), errno));
    }
    const std::string name = relative.filename().string();
    struct stat own {};
    const bool present = ::fstatat(folder.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    // In the first round a missing file is simply new; after a link was followed it means that the
    // link leads nowhere.
    if (!present && links_followed > 0)
        return vesk::fail(fmt::format("could not write {}: it is a link to a file which does not exist; the link was "
                                      "left as it is",
                                      path.string()));
    if (present && S_ISLNK(own.st_mode)) {
        // A file kept elsewhere in the root and linked into place: the file
        // it leads to gets the content, and the link stays a link.
        if (links_followed >= max_links_followed)
            return vesk::fail(fmt::format("could not write {}: it is a link which leads round in a circle; the link "
                                          "was left as it is",
                                          path.string()));
        // readlinkat adds no terminating null and answers the length, so the buffer is cut to that
        // length below.
        std::string target(PATH_MAX, '\0');
        const auto length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
        if (length < 0)
            return std::unexpected(io_error("read the link", path, errno));
        target.resize(static_cast<std::size_t>(length));
        // Judged on real paths: the folders on the way may be links within
        // the root themselves, which a relative target is read from.
        std::error_code error;
        const auto real_root = std::filesystem::canonical(root, error);
        if (error)
            return std::unexpected(io_error("open folder", root, error.value()));
        const auto real_folder = std::filesystem::canonical(root / relative.parent_path(), error);
        if (error)
            return std::unexpected(io_error("open folder", path.parent_path(), error.value()));
        const std::filesystem::path led_to(target);
        // With root "/r" and "/r/a/f" linked to "../b/f", the target becomes "/r/b/f" and the next
        // round writes "b/f".
        auto next = beneath(real_root, (led_to.is_absolute() ? led_to : real_folder / led_to).lexically_normal());
        // An absolute target may spell the root by a name that is itself a link. If "/home/u"
        // leads to "/data/u", the target "/home/u/x" is not beneath the real root but is beneath
        // the given one.
        if (next.empty() && led_to.is_absolute())
            next = beneath(root, led_to);
        if (next.empty())
            return vesk::fail(fmt::format("could not write {}: it is a link to {}, which lies outside {}; the link "
                                          "was left as it is",
                                          path.string(), target, root.string()));
        // The textual check alone does not settle it: the next round opens the new folder through
        // openat2 again. The count ends a circle, as 40 links are followed and the next is
        // refused.
        return write_beneath(real_root, next, path, bytes, mode, links_followed + 1);
    }
    std::string temp;
    vesk::UniqueFd out;
    // Only a name already taken is worth another try, at most 16 in all; any other error would
    // come back each time. O_EXCL makes the open fail instead of reusing an existing file or link.
    for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
        temp = temporary_name(name);
        out = vesk::UniqueFd(
            ::openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            break;
    }
    if (!out.valid())
        return std::unexpected(io_error("create a temporary file in", path.parent_path(), errno));
    // Gathers the steps up to the rename into one status, so that a single place below removes the
    // temporary whichever step failed.
    auto written = [&]() -> vesk::Status {
        if (::fchmod(out.get(), mode) != 0)
            return std::unexpected(io_error("set the mode of", path, errno));
        VESK_TRY_VOID(write_all(out.get(), bytes, path));
        if (::fsync(out.get()) != 0)
            return std::unexpected(io_error("sync", path, errno));
        out.reset();
        if (::renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) != 0)
            return std::unexpected(io_error("replace", path, errno));
        return {};
    }();
    if (!written) {
        ::unlinkat(folder.get(), temp.c_str(), 0);
        return written;
    }
    // The new content is already in place here, so a failure reports only that the rename may not
    // survive a crash.
    if (::fsync(folder.get()) != 0)
        return std::unexpected(io_error("sync folder", path.parent_path(), errno));
    return {};
}

} // namespace

vesk::Status write_within(WriteAccess, const std::filesystem::path& root, const std::filesystem::path& path,
                          std::string_view bytes, mode_t mode)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::write_within", path.native());
    // A relative root, the root "/" or a path not beneath the root gives an empty result, which
    // selects the plain write.
    auto relative = root.is_absolute() && root.lexically_normal() != "/" ? beneath(root, path) : std::filesystem::path();
    if (relative.empty())
        return write_impl(path, bytes, mode);
    return write_beneath(root, relative, path, bytes, mode);
}

// Every step starts from an open folder and follows no link, so a link
// found on the way, or put there meanwhile, is removed as a link and never
// leads the removal elsewhere.
int remove_entry_at(int folder, const char* name)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::remove_entry_at", name);
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    // An entry that vanished since the check counts as removed, because the wanted state is
    // reached.
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    // If the folder was swapped for a link after the check above, O_NOFOLLOW makes this open fail
    // instead of entering the link's target.
    vesk::UniqueFd inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.valid())
        return errno;
    // The listing gets its own descriptor: closedir closes it.
    DIR* listing = ::fdopendir(::dup(inner.get()));
    if (listing == nullptr)
        return errno;
    // The names are collected first, so that the folder is not changed while it is being read and
    // the listing is closed before descending.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..")
            names.emplace_back(entry_name);
    }
    ::closedir(listing);
    // One failure does not stop the others: the remaining entries are still removed and the first
    // errno is answered. The folder itself is then left, as it cannot be empty.
    int failed = 0;
    for (const auto& entry_name : names)
        if (int err = remove_entry_at(inner.get(), entry_name.c_str()); err != 0 && failed == 0)
            failed = err;
    if (failed != 0)
        return failed;
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

// Both branches end with an open parent folder and one entry name. Beneath a root the parent is
// opened by openat2; otherwise by its plain path, where links in the parent are followed.
vesk::Status remove_within(const std::filesystem::path& root, const std::filesystem::path& path)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::remove_within", path.native());
    auto relative = root.is_absolute() && root.lexically_normal() != "/" ? beneath(root, path) : std::filesystem::path();
    vesk::UniqueFd folder;
    std::string name;
    if (relative.empty()) {
        const auto plain = path.lexically_normal();
        name = plain.filename().string();
        // "/", "a/b/" and ".." name no single entry, and the removal needs one to unlink from its
        // parent.
        if (name.empty() || name == "." || name == "..")
            return vesk::fail(fmt::format("could not remove {}: it names no entry of a folder", path.string()));
        const auto parent = plain.has_parent_path() ? plain.parent_path() : std::filesystem::path(".");
        folder = vesk::UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            return std::unexpected(io_error("open folder", parent, errno));
    } else {
        vesk::UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.valid())
            return std::unexpected(io_error("open folder", root, errno));
        folder = vesk::UniqueFd(open_folder_beneath(top.get(), relative.parent_path()));
        if (!folder.valid()) {
            if (errno == EXDEV || errno == ELOOP)
                return vesk::fail(fmt::format("could not remove {}: a link on the way leads out of {}", path.string(),
                                              root.string()));
            return std::unexpected(io_error("open folder", path.parent_path(), errno));
        }
        name = relative.filename().string();
    }
    if (int err = remove_entry_at(folder.get(), name.c_str()); err != 0)
        return std::unexpected(io_error("remove", path, err));
    return {};
}

vesk::Status create_private_folders(const std::filesystem::path& folder)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::create_private_folders", folder.native());
    // Each missing folder is made 0700 by mkdir itself, from the outermost
    // inwards, so no folder on the way is ever open to others, not even for
    // a moment and not only the last one.
    std::filesystem::path built;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn; those that exist answer EEXIST and are
    // passed over with their mode unchanged.
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) == 0)
            continue;
        if (errno == EEXIST)
            continue;
        return std::unexpected(io_error("create folder", built, errno));
    }
    // EEXIST also comes back for a plain file of that name, so the end result is checked. stat
    // follows links, so a link to a folder is accepted.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return vesk::fail(fmt::format("could not create folder {}: not a folder", folder.string()));
    return {};
}

namespace {

// Exactly the six characters mkostemp fills in after ".tmp-", so nothing
// that merely starts alike is touched.
bool is_temporary_name(std::string_view name, std::string_view prefix)
{
    constexpr std::string_view marker = ".tmp-";
    // The length check also keeps the subtraction below from wrapping around on short names.
    if (name.size() < prefix.size() + marker.size() + 6 || !name.starts_with(prefix))
        return false;
    // The last 11 characters, marker and random part: ".a.json.tmp-Ab3xYz" gives ".tmp-Ab3xYz".
    const std::string_view tail = name.substr(name.size() - 6 - marker.size());
    return tail.starts_with(marker) && name.size() > 1 && name.front() == '.';
}

// An `exact_size` of 0 accepts any length. A folder that cannot be opened yields no entries and so
// the answer 0, and a file that cannot be unlinked is passed over without being counted.
std::size_t remove_matching(const std::filesystem::path& folder, std::string_view prefix, std::size_t exact_size)
{
    vesk::refuse_file_access_on_interface_thread("atomic_file::remove_stale_temporaries", folder.native());
    std::size_t removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_temporary_name(name, prefix) || (exact_size != 0 && name.size() != exact_size))
            continue;
        std::error_code type_ec;
        // The link check is needed because is_regular_file follows links and would accept a link
        // to a plain file.
        if (entry.is_symlink(type_ec) || !entry.is_regular_file(type_ec))
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& path)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string prefix = "." + path.filename().string();
    // The exact length keeps other files' temporaries out: for "a" it is 2 + 5 + 6 = 13, so
    // ".ab.tmp-Ab3xYz" with 14 characters stays although it starts with ".a".
    return remove_matching(folder, prefix, prefix.size() + std::string_view(".tmp-").size() + 6);
}

std::size_t remove_stale_temporaries_in(const std::filesystem::path& folder)
{
    // The names in the folder differ in length, so only the leading dot and the tail are compared.
    return remove_matching(folder, ".", 0);
}

} // namespace atomic_file
