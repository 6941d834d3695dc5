/*
 * Reads a JSON object from a file and changes it in place under a lock. change_json_file() locks,
 * reads, lets the callback edit the document and writes only if it now differs. A missing or blank
 * file counts as an empty object, while content that cannot be read or is not an object is an
 * error, so it is not overwritten.
 */
#include "settings_store/stored_file.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/stored_json.hpp"
#include "settings_store/store_write.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store {

namespace {

vesk::Result<nlohmann::ordered_json> read_document(const std::filesystem::path& path, std::size_t size_limit,
                                                  bool refuse_repeated_keys)
{
    std::error_code error;
    // exists() returns false both for an absent file and for a failed look-up. Only the first may
    // become an empty object; otherwise a permission error would lead to writing over content that
    // was not seen.
    if (!std::filesystem::exists(path, error)) {
        if (error && error != std::errc::no_such_file_or_directory)
            return vesk::fail(fmt::format("could not read {} ({}); it was left as it is", path.filename().string(),
                                          error.message()));
        return nlohmann::ordered_json::object();
    }
    auto text = VESK_TRY(vesk::read_stored_json(path, size_limit));
    // A file of nothing but white space is an empty document.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return nlohmann::ordered_json::object();
    auto parsed = refuse_repeated_keys ? json::parse_strict(text) : json::parse(text);
    if (!parsed)
        return vesk::fail(fmt::format("{} does not read as JSON ({}); it was left as it is", path.filename().string(),
                                      parsed.error().text));
    if (!parsed->is_object())
        return vesk::fail(fmt::format("{} does not hold a JSON object; it was left as it is", path.filename().string()));
    return std::move(*parsed);
}

} // namespace

vesk::Result<nlohmann::ordered_json> read_json_file(const std::filesystem::path& path, std::size_t size_limit)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::read_json_file", path.native());
    return read_document(path, size_limit, false);
}

vesk::Result<bool> change_json_file(const std::filesystem::path& path, const DecideDocument& decide,
                                    const StoredFileRules& rules)
{
    vesk::refuse_file_access_on_interface_thread("settings_store::change_json_file", path.native());
    // Held from before the read until the function returns, so decide works on the same content
    // that the write replaces.
    auto lock = VESK_TRY(rules.within.empty() ? lock_document(path, rules.wait)
                                              : lock_document_within(rules.within, path, rules.wait));
    auto read = read_document(path, rules.size_limit, rules.refuse_repeated_keys);
    if (!read && !rules.content_name.empty())
        return vesk::fail(fmt::format("the stored {} could not be read: {}", rules.content_name, read.error().text));
    auto document = VESK_TRY(std::move(read));
    // decide edits the document in place, so this copy is what shows whether something changed.
    const nlohmann::ordered_json before = document;
    VESK_TRY_VOID(decide(document));
    if (document == before)
        return false;
    const std::string text = json::pretty(document);
    // write_within needs a definite mode, so 0644 stands in when the rules give none; the plain
    // write passes the optional mode on as it is.
    if (!rules.within.empty())
        VESK_TRY_VOID(StoreWrite::write_within(lock, rules.within, path, text, rules.mode.value_or(0644)));
    else
        VESK_TRY_VOID(StoreWrite::write(lock, path, text, rules.mode));
    return true;
}

} // namespace settings_store
