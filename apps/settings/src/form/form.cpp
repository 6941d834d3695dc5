/*
 * Reads typed form values from a document and settles each setting between three states: the live
 * value, the committed one under its key, and the pending edit under `edit_key`. The readers turn
 * a missing value or one of another type into nullopt, which the reconcilers replace with a
 * fallback. The reconcilers look for a committed change first and a pending edit second, and write
 * only in the first case.
 */
#include "form/form.hpp"

#include <chrono>

#include "base/panic.hpp"

namespace settings::form {

namespace {

std::optional<collab_doc::Value> value_at(const collab_doc::Document& doc, const collab_doc::ObjId& obj,
                                          std::string_view key)
{
    auto got = doc.get(obj, key);
    if (!got)
        return std::nullopt;
    return std::move(*got);
}

} // namespace

std::optional<bool> read_bool(const collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key)
{
    auto v = value_at(doc, obj, key);
    if (!v)
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(&*v))
        return *b;
    return std::nullopt;
}

bool read_flag(const collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key)
{
    return read_bool(doc, obj, key).value_or(false);
}

// Reads a button's flag and clears it, so one press is answered with true once the reset has gone
// through.
bool take_flag(collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key)
{
    if (!read_flag(doc, obj, key))
        return false;
    // A failed reset only means the button may fire again; nothing to report.
    (void)doc.put(obj, key, false);
    return true;
}

std::optional<std::string> read_string(const collab_doc::Document& doc, const collab_doc::ObjId& obj,
                                       std::string_view key)
{
    auto v = value_at(doc, obj, key);
    if (!v)
        return std::nullopt;
    if (std::string* s = std::get_if<std::string>(&*v))
        return std::move(*s);
    return std::nullopt;
}

// Takes a plain string or a Text object, unlike `read_string`, so a field reads the same before
// and after `seed_text_field` converts it.
std::optional<std::string> read_text(const collab_doc::Document& doc, const collab_doc::ObjId& obj,
                                     std::string_view key)
{
    auto v = value_at(doc, obj, key);
    if (!v)
        return std::nullopt;
    if (std::string* s = std::get_if<std::string>(&*v))
        return std::move(*s);
    if (const auto* ref = std::get_if<collab_doc::ObjectRef>(&*v); ref && ref->type == collab_doc::ObjType::Text) {
        auto text = doc.text(ref->id);
        if (!text)
            return std::nullopt;
        return std::move(*text);
    }
    return std::nullopt;
}

std::string edit_key(std::string_view key)
{
    std::string out(key);
    out += ".edit";
    return out;
}

// Returns the Text object at the key, creating it if needed. A plain string there becomes the new
// object's content; a value of another type gives way to an empty Text. Calling it again returns
// the same object.
collab_doc::ObjId seed_text_field(collab_doc::Document& doc, const collab_doc::ObjId& obj, std::string_view key)
{
    auto v = value_at(doc, obj, key);
    std::string initial;
    if (v) {
        if (const auto* ref = std::get_if<collab_doc::ObjectRef>(&*v); ref && ref->type == collab_doc::ObjType::Text)
            return ref->id;
        if (std::string* s = std::get_if<std::string>(&*v))
            initial = std::move(*s);
    }
    auto created = doc.put_object(obj, key, collab_doc::ObjType::Text);
    if (!created)
        vesk::panic("seed a Text object for an editable field");
    if (!initial.empty())
        (void)doc.splice_text(*created, 0, 0, initial);
    return *created;
}

std::uint64_t unix_now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

Reconciled<bool> reconcile_bool(collab_doc::Document& doc, std::string_view key, bool live)
{
    // Without a committed value the live one stands in, so an untouched key never counts as a
    // commit.
    const bool committed = read_bool(doc, collab_doc::ROOT, key).value_or(live);
    const bool pending = read_bool(doc, collab_doc::ROOT, edit_key(key)).value_or(committed);
    // A commit wins over a pending edit and overwrites it. With live false, committed true and
    // pending false, the edit becomes true and the answer is Committed, true; once live is true as
    // well, the next call answers Unchanged.
    if (committed != live) {
        (void)doc.put(collab_doc::ROOT, edit_key(key), committed);
        return {Reconciled<bool>::Kind::Committed, committed};
    }
    if (pending != committed)
        return {Reconciled<bool>::Kind::Pending, pending};
    return {Reconciled<bool>::Kind::Unchanged, committed};
}

Reconciled<std::string> reconcile_text(collab_doc::Document& doc, std::string_view key, std::string_view live)
{
    const std::string committed = read_text(doc, collab_doc::ROOT, key).value_or(std::string(live));
    const std::string pending = read_text(doc, collab_doc::ROOT, edit_key(key)).value_or(committed);
    // An empty committed string is still a value: against live "a" it answers Committed with "".
    // The put leaves a plain string under the edit key, even where a Text object stood, so an id
    // from `seed_text_field` for that key must be fetched again.
    if (committed != live) {
        (void)doc.put(collab_doc::ROOT, edit_key(key), committed);
        return {Reconciled<std::string>::Kind::Committed, committed};
    }
    if (pending != committed)
        return {Reconciled<std::string>::Kind::Pending, pending};
    return {Reconciled<std::string>::Kind::Unchanged, committed};
}

} // namespace settings::form
