#pragma once

// The one way every JSON file Settings keeps beside other programs is
// changed (shortcuts, default applications, desktop controls, Devices &
// Sync's records, the provider list, the display transaction, …):
//
//   1. never on the interface thread (checked in debug and test builds);
//   2. under the file's lock ("<file>.lock", see document_lock.hpp), waited
//      for at most `wait`, then refused in words;
//   3. the file read as stored: a file that does not read as a JSON object
//      refuses every change and is left as it is; a missing file is an
//      empty object;
//   4. `decide` changes only the members it means to change in the document
//      as read, so members, entries and sections it does not know stay in
//      their places; it may refuse, and its refusal is answered as it is;
//   5. written back only when something differs, atomically, in mode `mode`
//      (0600 for sensitive files; otherwise a new file gets 0644 and an
//      existing one keeps its mode); a file that is a link is written
//      through the link, to its target.
//
// Whether anything changed ("already …") is the answer of this path, decided
// on the document read under the lock, never on a copy a page read earlier.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "settings_store/document_lock.hpp"

namespace settings_store {

struct StoredFileRules {
    // How long another holder of the lock is waited for.
    std::chrono::milliseconds wait = document_lock_wait;
    // Files larger than this are not ours to rewrite.
    std::size_t size_limit = std::size_t{16} << 20;
    // The mode the file is written with; none: 0644 when new, else kept.
    std::optional<mode_t> mode;
    // A key repeated inside one object (which a plain read collapses into
    // its last value) refuses the change: for files whose own readers
    // refuse it, so nothing is written over a file they cannot read.
    bool refuse_repeated_keys = false;
    // What the file keeps, in a person's words ("keyboard shortcuts"): a
    // file that does not read is refused as "the stored … could not be
    // read". Empty: the refusal names the file only.
    std::string_view content_name = {};
    // A folder the file must stay inside (a file under the system root):
    // locked and written from it without leaving it (lock_document_within,
    // atomic_file::write_within), so a link on the way that leads out of it
    // is refused. Empty: anywhere.
    std::filesystem::path within = {};
};

// `document` is the file as stored (an object). Answer an error to refuse;
// nothing is written then.
using DecideDocument = std::function<vesk::Status(nlohmann::ordered_json& document)>;

// Answers whether the file was written (false: `decide` left the document as
// it was, so the file was not touched).
vesk::Result<bool> change_json_file(const std::filesystem::path& path, const DecideDocument& decide,
                                   const StoredFileRules& rules = {});

// Reads the file as `change_json_file` reads it, without its lock: a missing
// file is an empty object; one that does not read is an error naming it.
// Never on the interface thread.
vesk::Result<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path,
                                                    std::size_t size_limit = std::size_t{16} << 20);

} // namespace settings_store
