/*
 * Reads, writes, links, makes and removes entries in a directory tree that stands in for a
 * system's root, taking absolute system paths and resolving them against one open root descriptor.
 * The kernel itself is asked to keep each folder lookup beneath that descriptor. Operations on a
 * single entry first go through parent_of, which yields an open parent folder and a final name,
 * and then act on that pair with the *at calls. New files and links are built under a temporary
 * name in the same folder and renamed into place.
 */
#include "sim/root_dir.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

// openat2 has no C library wrapper here.
int open_beneath(int root, const std::string& relative, int flags, mode_t mode = 0)
{
    // The struct must start zeroed, because the kernel refuses a call whose unused fields hold
    // anything else.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 answers EINVAL to a mode given without a creating flag, where plain open would
    // ignore it.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    // The kernel applies this to every step of the walk, so a ".." or a link leading above the
    // root fails with EXDEV, as does a link with an absolute target. Checking the path text
    // beforehand could not do this, since links may change between check and use.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, root, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
        // EAGAIN means that a rename or mount elsewhere raced with a ".." step and the kernel
        // could not vouch for the result; the lookup is simply started again.
        if (fd >= 0 || errno != EAGAIN)
            return static_cast<int>(fd);
    }
}

// The parts of a system path below the root, without empty parts and ".".
std::vector<std::string> parts_of(std::string_view system_path)
{
    std::vector<std::string> parts;
    // relative_path drops the leading slash, so "/etc/./app/" becomes "etc", "app". A ".." is
    // kept, and is left to the kernel or to parent_of to judge.
    for (const auto& part : fs::path(system_path).relative_path())
        if (!part.empty() && part != ".")
            parts.push_back(part.string());
    return parts;
}

// Joins the first count parts: of "a", "b", "c" a count of 2 gives "a/b". A count of 0 gives an
// empty text, which open_beneath takes as the root itself.
std::string joined(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i == 0 ? "" : "/") + parts[i];
    return out;
}

// Takes the error number as an argument so that it is read at the call, before formatting can
// change errno.
vesk::Error refusal(const fs::path& root, std::string_view system_path, std::string_view what, int err)
{
    if (err == EXDEV || err == ELOOP)
        return vesk::Error(fmt::format("{} {}: a link there leads out of the simulated system root {}", what,
                                       system_path, root.string()));
    return vesk::Error(fmt::format("{} {} under {}: {}", what, system_path, root.string(), std::strerror(err)));
}

vesk::Status write_all(int fd, std::string_view bytes)
{
    // A write may take fewer bytes than offered, so the view shrinks by what was taken until
    // nothing is left. An interrupted write is repeated from the same place.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return vesk::fail(std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

vesk::Result<RootDir> RootDir::open(const fs::path& root)
{
    // A relative root would depend on the working directory at the time of the call.
    if (root.empty() || !root.is_absolute())
        return vesk::fail(fmt::format("\"{}\" cannot be the simulated system root", root.string()));
    std::error_code ec;
    if (!fs::exists(root, ec))
        VESK_TRY_VOID(atomic_file::create_private_folders(root));
    // The descriptor, not the path, is what later lookups start from, so they stay with this
    // folder even if it is renamed. The path kept beside it serves for messages.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return vesk::fail(fmt::format("the simulated system root {} cannot be opened: {}", root.string(),
                                      std::strerror(errno)));
    return RootDir(root, vesk::UniqueFd(fd));
}

// Opens the folder above the named entry and returns it with the entry's bare name, which need not
// exist. With create set, missing folders are made on the way, but never the last part.
vesk::Result<RootDir::Parent> RootDir::parent_of(std::string_view system_path, bool create) const
{
    auto parts = parts_of(system_path);
    // The *at calls that later use the name are not bound by the beneath rule, so a final ".."
    // would step out of the opened folder.
    if (parts.empty() || parts.back() == "..")
        return vesk::fail(fmt::format("\"{}\" names no file under the simulated system root", system_path));
    // For "/a/b/c" depth 1 opens the root and makes "a", depth 2 opens "a" and makes "b", and "c"
    // is left to the caller. Each round resolves from the root again, so a link among the folders
    // is followed only while it stays beneath. Where EEXIST hides a plain file, the next open
    // fails because of O_DIRECTORY.
    for (std::size_t depth = 1; create && depth < parts.size(); ++depth) {
        vesk::UniqueFd above(open_beneath(fd_.get(), joined(parts, depth - 1), O_RDONLY | O_DIRECTORY));
        if (!above.valid())
            return std::unexpected(refusal(path_, system_path, "cannot reach", errno));
        if (::mkdirat(above.get(), parts[depth - 1].c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(refusal(path_, system_path, "cannot make the folders of", errno));
    }
    vesk::UniqueFd folder(open_beneath(fd_.get(), joined(parts, parts.size() - 1), O_RDONLY | O_DIRECTORY));
    if (!folder.valid())
        return std::unexpected(refusal(path_, system_path, "cannot reach", errno));
    return Parent{std::move(folder), parts.back()};
}

vesk::Status RootDir::write_file(std::string_view system_path, std::string_view bytes, mode_t mode)
{
    vesk::refuse_file_access_on_interface_thread("sim::RootDir::write_file", system_path);
    auto parent = VESK_TRY(parent_of(system_path, true));
    // The temporary file has to be in the target's own folder, since a rename is atomic only
    // within one file system.
    auto temp = atomic_file::temporary_name(parent.name);
    // O_EXCL refuses a name that is already taken. The file stays private to its owner until
    // fchmod gives it the requested mode, which the umask does not narrow.
    vesk::UniqueFd out(
        ::openat(parent.fd.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return std::unexpected(refusal(path_, system_path, "cannot write", errno));
    auto written = [&]() -> vesk::Status {
        if (::fchmod(out.get(), mode) != 0)
            return vesk::fail(std::strerror(errno));
        VESK_TRY_VOID(write_all(out.get(), bytes));
        // The bytes must reach the disk before the rename, or a crash could leave the final name
        // on an incomplete file. The rename replaces a link at that name instead of writing
        // through it.
        if (::fsync(out.get()) != 0)
            return vesk::fail(std::strerror(errno));
        out.reset();
        if (::renameat(parent.fd.get(), temp.c_str(), parent.fd.get(), parent.name.c_str()) != 0)
            return vesk::fail(std::strerror(errno));
        return {};
    }();
    // The error text was already captured inside the lambda, so the cleanup cannot overwrite it.
    if (!written) {
        ::unlinkat(parent.fd.get(), temp.c_str(), 0);
        return vesk::fail(fmt::format("cannot write {} under {}: {}", system_path, path_.string(), written.error().text));
    }
    ::fsync(parent.fd.get());
    return {};
}

vesk::Result<std::string> RootDir::read_file(std::string_view system_path, std::size_t limit) const
{
    auto parts = parts_of(system_path);
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOFOLLOW refuses a
    // link as the last part. An empty path opens the root folder, which the regular file check
    // below turns away.
    vesk::UniqueFd in(open_beneath(fd_.get(), joined(parts, parts.size()), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    if (!in.valid())
        return std::unexpected(refusal(path_, system_path, "cannot read", errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return vesk::fail(fmt::format("{} under {} is not a regular file", system_path, path_.string()));
    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(refusal(path_, system_path, "cannot read", errno));
        if (n == 0)
            return content;
        // Tested before appending, so content never grows past the limit: with a limit of 10, a
        // file of 10 bytes is returned and one of 11 is refused. Counting what is read also covers
        // a file that grows meanwhile.
        if (content.size() + static_cast<std::size_t>(n) > limit)
            return vesk::fail(fmt::format("{} under {} is larger than {} bytes", system_path, path_.string(), limit));
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

vesk::Status RootDir::make_link(std::string_view system_path, const fs::path& target)
{
    vesk::refuse_file_access_on_interface_thread("sim::RootDir::make_link", system_path);
    // A missing entry or one that is no link gives nullopt, which equals no target, so the link is
    // then made.
    if (link_target(system_path) == target)
        return {};
    auto parent = VESK_TRY(parent_of(system_path, true));
    auto temp = atomic_file::temporary_name(parent.name);
    // symlink cannot replace an existing entry, so the link is made aside and renamed over it. The
    // target is stored as text and is not resolved here.
    if (::symlinkat(target.c_str(), parent.fd.get(), temp.c_str()) != 0)
        return std::unexpected(refusal(path_, system_path, "cannot link", errno));
    if (::renameat(parent.fd.get(), temp.c_str(), parent.fd.get(), parent.name.c_str()) != 0) {
        // Kept because the unlink that follows may change errno.
        int err = errno;
        ::unlinkat(parent.fd.get(), temp.c_str(), 0);
        // A copy of the root that replaced its links by what they point at
        // leaves a folder in the link's place; nothing here removes it.
        if (err == EISDIR || err == ENOTEMPTY || err == EEXIST)
            return vesk::fail(fmt::format(
                "{} in the simulated system root is a folder where the machine keeps a link to {}: the profile was "
                "probably copied without its links (copy it with \"cp -a\" to keep them). To mend it, remove "
                "the folder {} and start again: the link is made anew",
                system_path, target.string(), (path_ / fs::path(system_path).relative_path()).string()));
        return std::unexpected(refusal(path_, system_path, "cannot link", err));
    }
    return {};
}

std::optional<fs::path> RootDir::link_target(std::string_view system_path) const
{
    auto parent = parent_of(system_path, false);
    if (!parent)
        return std::nullopt;
    char target[4096];
    ssize_t n = ::readlinkat(parent->fd.get(), parent->name.c_str(), target, sizeof target);
    // readlinkat cuts a long target without saying so and adds no terminator. A completely filled
    // buffer is therefore taken as cut, which makes 4095 bytes the longest target returned.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target)
        return std::nullopt;
    return fs::path(std::string(target, static_cast<std::size_t>(n)));
}

vesk::Status RootDir::make_folder(std::string_view system_path, mode_t mode)
{
    vesk::refuse_file_access_on_interface_thread("sim::RootDir::make_folder", system_path);
    auto parent = VESK_TRY(parent_of(system_path, true));
    if (::mkdirat(parent.fd.get(), parent.name.c_str(), mode) == 0) {
        // mkdir narrows the mode by the umask; the folder gets what was asked.
        ::fchmodat(parent.fd.get(), parent.name.c_str(), mode, 0);
        return {};
    }
    // A folder that is already there counts as success and keeps its present mode.
    if (errno != EEXIST)
        return std::unexpected(refusal(path_, system_path, "cannot make", errno));
    struct stat st {};
    // The entry itself is examined, so a link to a folder counts as something else.
    if (::fstatat(parent.fd.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return vesk::fail(fmt::format("cannot make {} under {}: something else is there", system_path, path_.string()));
    return {};
}

vesk::Status RootDir::remove_all(std::string_view system_path)
{
    vesk::refuse_file_access_on_interface_thread("sim::RootDir::remove_all", system_path);
    auto parent = parent_of(system_path, false);
    if (!parent) {
        // Nothing to remove when the folder above is not there at all.
        auto parts = parts_of(system_path);
        // The result of parent_of carries no error number, so the same folder is opened once more
        // to learn the reason. Only ENOENT counts as already removed; a path that leaves the root
        // or runs through a plain file still reports the first error.
        vesk::UniqueFd probe(open_beneath(fd_.get(), joined(parts, parts.empty() ? 0 : parts.size() - 1),
                                          O_RDONLY | O_DIRECTORY));
        if (!probe.valid() && errno == ENOENT)
            return {};
        return std::unexpected(parent.error());
    }
    if (int err = atomic_file::remove_entry_at(parent->fd.get(), parent->name.c_str()); err != 0)
        return std::unexpected(refusal(path_, system_path, "cannot remove", err));
    return {};
}

bool RootDir::exists(std::string_view system_path) const
{
    auto parent = parent_of(system_path, false);
    struct stat st {};
    // A link counts by itself, so one whose target is gone still exists here. A parent that cannot
    // be reached gives false.
    return parent && ::fstatat(parent->fd.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

vesk::Status RootDir::touch(std::string_view system_path)
{
    vesk::refuse_file_access_on_interface_thread("sim::RootDir::touch", system_path);
    auto parent = VESK_TRY(parent_of(system_path, false));
    // Null times mean now. A link's own times are set, not its target's, and a missing entry is an
    // error because nothing is created here.
    if (::utimensat(parent.fd.get(), parent.name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(refusal(path_, system_path, "cannot touch", errno));
    return {};
}

} // namespace sim
