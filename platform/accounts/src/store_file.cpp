/*
 * Reads and writes the JSON store files while keeping members this program does not know. A save
 * takes the document on disk from stored_document, indexes its records with records_by_id, lays
 * the known members over each with overlay_known and hands the text to write_private.
 */
#include "store_file.hpp"

#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/stored_json.hpp"
#include "settings_store/store_write.hpp"
#include "settings_store/strict_json.hpp"

namespace accounts::detail {

vesk::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& file)
{
    // The accounts, their statuses and the vault are read beside the
    // interface thread: a reading there would wait for the disk.
    vesk::refuse_file_access_on_interface_thread("accounts::read_if_present", file.native());
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    // status() can report a missing file through `ec` as well, so that one code is let through to
    // the empty result below.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return vesk::fail(file.string() + ": " + ec.message());
    if (!std::filesystem::exists(status))
        return std::optional<std::string>();
    // Account records are small; the cap and the nesting limit keep a damaged
    // file from exhausting memory or the stack of the reader.
    return std::optional<std::string>(VESK_TRY(vesk::read_stored_json(file, 16u << 20)));
}

vesk::Status write_private(const settings_store::DocumentLock& held, const std::filesystem::path& file,
                           std::string_view text)
{
    return settings_store::StoreWrite::write(held, file, text, 0600);
}

nlohmann::ordered_json stored_document(const std::filesystem::path& file)
{
    auto text = read_if_present(file);
    if (!text || !*text)
        return nlohmann::ordered_json::object();
    auto parsed = settings_store::json::parse(**text);
    if (!parsed || !parsed->is_object())
        return nlohmann::ordered_json::object();
    return std::move(*parsed);
}

// With known a and b, a target {a:1, x:2} and a fresh {b:3} give {x:2, b:3}: a is dropped, x stays
// and b is appended.
void overlay_known(nlohmann::ordered_json& target, const nlohmann::ordered_json& fresh,
                   std::span<const std::string_view> known)
{
    if (!target.is_object())
        target = nlohmann::ordered_json::object();
    for (auto key : known) {
        const std::string name(key);
        if (auto it = fresh.find(name); it != fresh.end())
            target[name] = *it;
        else
            target.erase(name);
    }
}

// Entries that are not objects are left out. In an array, records without a string id are left out
// too, and the first of several with the same id wins. In an object the key is the id, and an id
// member inside the record is not looked at.
nlohmann::ordered_json records_by_id(const nlohmann::ordered_json& stored)
{
    auto out = nlohmann::ordered_json::object();
    if (stored.is_object()) {
        for (const auto& [id, record] : stored.items())
            if (record.is_object())
                out[id] = record;
    } else if (stored.is_array()) {
        for (const auto& record : stored)
            if (record.is_object())
                if (auto id = record.find("id"); id != record.end() && id->is_string() && !out.contains(*id))
                    out[id->get<std::string>()] = record;
    }
    return out;
}

} // namespace accounts::detail
