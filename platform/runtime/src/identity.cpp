/*
 * Keeps signing identities as folders on disk and loads the active one for signing. Each folder
 * holds a public record and a separate secret seed, and a one-line file beside the folders names
 * the active identity. Nothing is cached: every call reads the disk again, so changes made by
 * another process are seen. Callers' ids are checked before they become part of a path, and file
 * writes go through one locked, owner-only writer. An identity is created, then made active;
 * resolve_active_identity then finds the folder that load_from_path takes.
 */
#include "runtime/identity.hpp"

#include "atomic_file/atomic_file.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "base/system_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <sys/stat.h>

namespace runtime_identity {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

vesk::Result<Signature> SigningIdentity::sign(const Digest& digest) const
{
    return key_.sign(digest);
}

namespace unix {

namespace {

constexpr std::string_view record_name = "identity.json";
constexpr std::string_view key_name = "signing.key";
constexpr std::string_view active_name = "active-identity";

fs::path identities_dir(const fs::path& dir) { return dir / "identities"; }

// An identity folder inside the system root (the simulated machine's keeps
// its identities there) is written only inside it; each file under its lock,
// as another copy of Settings may write it too.
vesk::Status write_private(const fs::path& path, std::string_view bytes)
{
    const fs::path root = vesk::SystemPaths::from_environment().root();
    // The lock is taken before the write and stays in scope until the write has returned; a
    // failure to get it ends the call with nothing written.
    auto held = VESK_TRY(settings_store::lock_document_within(root, path));
    return settings_store::StoreWrite::write_within(held, root, path, bytes, 0600);
}
fs::path identity_folder(const fs::path& dir, std::string_view id) { return identities_dir(dir) / std::string(id); }

// Two lowercase digits per byte, with a leading zero where needed: 10 becomes "0a". A 32-byte key
// thus gives the 64 digits that parse_key_hex demands.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (auto b : bytes)
        out += fmt::format("{:02x}", b);
    return out;
}

std::optional<PublicKey> parse_key_hex(std::string_view text)
{
    if (text.size() != 64)
        return std::nullopt;
    PublicKey key{};
    for (std::size_t i = 0; i < 32; ++i) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

vesk::Status check_id(std::string_view id)
{
    if (!valid_identity_id(id))
        return vesk::fail(fmt::format("\"{}\" is not a valid identity id", id));
    return {};
}

// The record file without the secret.
vesk::Result<IdentityEntry> read_record(const fs::path& folder)
{
    auto path = folder / record_name;
    auto text = VESK_TRY(vesk::read_stored_json(path, 64u << 10));
    IdentityEntry entry;
    // The JSON library reports bad syntax by throwing; the catch below turns that into an ordinary
    // error, so no exception leaves this function.
    try {
        Json json = Json::parse(text);
        if (!json.is_object())
            return vesk::fail(fmt::format("{} is not a JSON object", path.string()));
        auto text_of = [&](const char* key) -> std::optional<std::string> {
            auto it = json.find(key);
            if (it == json.end() || !it->is_string())
                return std::nullopt;
            return it->get<std::string>();
        };
        // A missing count means 1, while a present but unusable one gives no value and makes the
        // whole record malformed.
        auto count_of = [&](const char* key) -> std::optional<std::uint16_t> {
            auto it = json.find(key);
            if (it == json.end())
                return std::uint16_t{1};
            // The range is checked on the 64-bit value before narrowing; otherwise 65536 would
            // wrap to 0. Negative and fractional numbers are not unsigned and are refused too.
            if (!it->is_number_unsigned() || it->get<std::uint64_t>() > UINT16_MAX)
                return std::nullopt;
            return static_cast<std::uint16_t>(it->get<std::uint64_t>());
        };
        auto id = text_of("id");
        auto key = text_of("public_key");
        auto threshold = count_of("threshold");
        auto shares = count_of("share_count");
        if (!id || !key || !threshold || !shares)
            return vesk::fail(fmt::format("{} is malformed", path.string()));
        auto public_key = parse_key_hex(*key);
        if (!public_key)
            return vesk::fail(fmt::format("{} holds a public key that is not 64 hexadecimal digits", path.string()));
        // The folder name is the identity's key everywhere else, so a record copied into a folder
        // of another name is refused.
        if (*id != folder.filename().string())
            return vesk::fail(fmt::format("{} names another identity ({})", path.string(), *id));
        entry.id = *id;
        entry.label = text_of("label").value_or("");
        entry.user_public_key = *public_key;
        entry.threshold = *threshold;
        entry.share_count = *shares;
    } catch (const std::exception& e) {
        return vesk::fail(fmt::format("{} is not valid JSON: {}", path.string(), e.what()));
    }
    return entry;
}

// Judges the key by its file's metadata alone, without reading the secret. It reports only three
// of the kinds: never Keyring or Hardware.
ProtectionKind protection_of(const fs::path& folder)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the key counts as no key.
    if (::lstat((folder / key_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return ProtectionKind::Unavailable;
    // The mask 077 covers all group and other permissions: 0640 leaves 040 and needs migration,
    // 0600 leaves 0. A file owned by another user needs it as well.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
        return ProtectionKind::MigrationRequired;
    return ProtectionKind::SessionFile;
}

// A missing, unreadable or invalid file all mean that no identity is active; callers cannot tell
// these apart.
std::optional<std::string> read_active_id(const fs::path& dir)
{
    auto text = vesk::read_file(dir / active_name, 4096);
    if (!text)
        return std::nullopt;
    std::string id = *text;
    // set_active_identity ends the file with a newline, which the id check would refuse if it
    // stayed.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    if (!valid_identity_id(id))
        return std::nullopt;
    return id;
}

bool exists_folder(const fs::path& folder)
{
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link to a folder is not accepted as an
    // identity folder. An error counts as no folder.
    return fs::is_directory(fs::symlink_status(folder, ec));
}

vesk::Status require_identity(const fs::path& dir, std::string_view id)
{
    // The id is checked first because the next line builds a path from it.
    VESK_TRY_VOID(check_id(id));
    if (!exists_folder(identity_folder(dir, id)))
        return vesk::fail(fmt::format("there is no identity {}", id));
    return {};
}

} // namespace

bool valid_identity_id(std::string_view id)
{
    if (id.empty() || id.size() > 64 || id == "." || id == "..")
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

namespace {

// The identity folders reach privileged helpers as arguments, so they are
// only ever absolute: a relative one would name a different folder for
// every working directory.
std::optional<fs::path> absolute_env(const char* name)
{
    // Unset, empty and relative values all give no value; an empty string fails because its first
    // character is the terminator.
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

vesk::Result<fs::path> user_data_vesk()
{
    if (auto data = absolute_env("XDG_DATA_HOME"))
        return *data / "vesk";
    if (auto home = absolute_env("HOME"))
        return *home / ".local" / "share" / "vesk";
    return vesk::fail("the identity directory is unknown: neither XDG_DATA_HOME nor HOME is an absolute path");
}

// Has three outcomes: unset succeeds with an empty optional, an absolute path succeeds with that
// path, and a relative or empty value fails. Callers fall back only on the first, so a mistyped
// root is reported instead of silently replaced.
vesk::Result<std::optional<fs::path>> named_root()
{
    const char* root = std::getenv("VESK_IDENTITY_ROOT");
    if (root == nullptr)
        return std::optional<fs::path>();
    if (*root != '/')
        return vesk::fail(fmt::format("VESK_IDENTITY_ROOT must be an absolute path, not \"{}\"", root));
    return std::optional<fs::path>(fs::path(root));
}

} // namespace

vesk::Result<fs::path> identity_dir_from_env()
{
    if (auto root = VESK_TRY(named_root()))
        return *root;
    return user_data_vesk();
}

vesk::Result<fs::path> identity_root_from_env(const vesk::SystemPaths& system)
{
    if (auto root = VESK_TRY(named_root()))
        return *root;
    std::error_code ec;
    // The folder is looked up under the given system root. If the lookup fails, the user's data
    // directory is used, as when the folder is absent.
    if (fs::is_directory(system.resolve("/var/lib/vesk/device"), ec))
        return system.resolve("/var/lib/vesk");
    return user_data_vesk();
}

// Entries with an invalid name, and those that are not real folders, are skipped. A folder that
// passes both checks but has an unreadable record fails the whole list.
vesk::Result<std::vector<IdentityEntry>> list_identities(const fs::path& dir)
{
    std::vector<IdentityEntry> entries;
    auto root = identities_dir(dir);
    std::error_code ec;
    if (!fs::exists(root, ec))
        return entries;
    // Read once before the loop, so that all entries are compared with the same choice and at most
    // one is marked active.
    auto active = read_active_id(dir);
    fs::directory_iterator it(root, ec);
    if (ec)
        return vesk::fail(fmt::format("the identity directory {} cannot be read: {}", root.string(), ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return vesk::fail(fmt::format("the identity directory {} cannot be read: {}", root.string(), ec.message()));
        const auto& folder = it->path();
        if (!valid_identity_id(folder.filename().string()) || !exists_folder(folder))
            continue;
        auto entry = VESK_TRY(read_record(folder));
        entry.active = active && *active == entry.id;
        entry.protection = protection_of(folder);
        entries.push_back(std::move(entry));
    }
    // Directory iteration has no defined order, so sorting keeps the list stable between calls.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return entries;
}

vesk::Status set_active_identity(const fs::path& dir, std::string_view id)
{
    VESK_TRY_VOID(require_identity(dir, id));
    // With no active id the optional is empty and equals no id, so the call goes on to write.
    if (read_active_id(dir) == id)
        return {};
    // Read only for its checks: an identity with a malformed record is refused before the active
    // file changes.
    VESK_TRY(read_record(identity_folder(dir, id)));
    return write_private(dir / active_name, std::string(id) + "\n");
}

vesk::Status remove_identity(const fs::path& dir, std::string_view id)
{
    VESK_TRY_VOID(require_identity(dir, id));
    if (read_active_id(dir) == id)
        return vesk::fail("the active identity cannot be removed; make another identity active first");
    // Within the system root, as every write there: a link made inside it
    // later must not lead the removal out of it.
    auto removed = atomic_file::remove_within(vesk::SystemPaths::from_environment().root(), identity_folder(dir, id));
    if (!removed)
        return vesk::fail(fmt::format("identity {} could not be removed: {}", id, removed.error().text));
    return {};
}

// Rewrites the key only when protection_of asks for migration. A key already private is left
// untouched, and a missing one is an error.
vesk::Result<ProtectionKind> secure_identity(const fs::path& dir, std::string_view id)
{
    VESK_TRY_VOID(require_identity(dir, id));
    auto folder = identity_folder(dir, id);
    auto kind = protection_of(folder);
    if (kind == ProtectionKind::Unavailable)
        return vesk::fail(fmt::format("identity {} has no signing key to protect", id));
    if (kind != ProtectionKind::MigrationRequired)
        return kind;
    // Rewritten rather than chmod-ed: the new file is owner-only from its
    // first byte and belongs to this user, and a hard link elsewhere keeps
    // nothing new.
    auto path = folder / key_name;
    auto bytes = VESK_TRY(vesk::read_file(path, 4096));
    auto written = write_private(path, bytes);
    // The bytes are wiped before the write's result is examined, so a failed write does not leave
    // the secret in this buffer.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    VESK_TRY_VOID(written);
    // Asks the disk again, so the answer reflects the file as it now is.
    return protection_of(folder);
}

// Writes the key before the record, so a failed key write leaves no record behind. The new
// identity gets a 1-of-1 threshold and is not made active here.
vesk::Result<IdentityEntry> create_identity(const fs::path& dir, std::string_view id, std::string_view label)
{
    VESK_TRY_VOID(check_id(id));
    auto folder = identity_folder(dir, id);
    if (exists_folder(folder))
        return vesk::fail(fmt::format("an identity {} already exists", id));
    auto key = VESK_TRY(vesk_user_identity::Ed25519SigningKey::generate());
    VESK_TRY_VOID(atomic_file::create_private_folders(folder));
    std::string seed(reinterpret_cast<const char*>(key.seed_bytes().data()), key.seed_bytes().size());
    auto written = write_private(folder / key_name, seed);
    OPENSSL_cleanse(seed.data(), seed.size());
    VESK_TRY_VOID(written);
    Json record = Json::object();
    record["id"] = std::string(id);
    record["label"] = std::string(label);
    record["public_key"] = hex(key.public_key());
    record["threshold"] = 1;
    record["share_count"] = 1;
    VESK_TRY_VOID(write_private(folder / record_name, record.dump(2) + "\n"));
    IdentityEntry entry;
    entry.id = std::string(id);
    entry.label = std::string(label);
    entry.user_public_key = key.public_key();
    // True only if the active file already named this id before the identity was created.
    entry.active = read_active_id(dir) == id;
    entry.protection = ProtectionKind::SessionFile;
    return entry;
}

std::optional<fs::path> resolve_active_identity(const fs::path& dir)
{
    auto id = read_active_id(dir);
    if (!id)
        return std::nullopt;
    auto folder = identity_folder(dir, *id);
    if (!exists_folder(folder))
        return std::nullopt;
    return folder;
}

// Checks the record first, then the seed's length, then that the seed derives the recorded public
// key. The secret buffers are wiped on failure as well as on success.
vesk::Result<SigningIdentity> load_from_path(const fs::path& identity_folder)
{
    auto entry = VESK_TRY(read_record(identity_folder));
    auto path = identity_folder / key_name;
    auto seed = vesk::read_file(path, 4096);
    if (!seed)
        return vesk::fail(fmt::format("the signing key of identity {} cannot be read: {}", entry.id, seed.error().text));
    // Its destructor wipes the file's bytes on every return below. It refers to the string inside
    // seed, so it must be declared after seed and is destroyed before it.
    struct Wipe {
        std::string& s;
        ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
    } wipe{*seed};
    // The copy below always takes 32 bytes, so a shorter file must be turned away first.
    if (seed->size() != 32)
        return vesk::fail(fmt::format("the signing key of identity {} is malformed", entry.id));
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), seed->data(), 32);
    auto key = vesk_user_identity::Ed25519SigningKey::from_seed(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!key)
        return vesk::fail(fmt::format("the signing key of identity {} is malformed", entry.id));
    // Catches a key file and a record that belong to different identities, whose signatures would
    // not verify under the recorded public key.
    if (key->public_key() != entry.user_public_key)
        return vesk::fail(fmt::format("the signing key of identity {} does not match its public key", entry.id));
    return SigningIdentity(entry.id, entry.label, std::move(*key));
}

// Needs only the public record, so the summary is available even when the signing key is missing
// or unreadable.
vesk::Result<IdentitySummary> load()
{
    auto dir = VESK_TRY(identity_dir_from_env());
    auto folder = resolve_active_identity(dir);
    if (!folder)
        return vesk::fail("no identity is active");
    auto entry = VESK_TRY(read_record(*folder));
    return IdentitySummary{entry.label, entry.user_public_key};
}

} // namespace unix

} // namespace runtime_identity
