#include "prefs/section_merge.hpp"

#include <fmt/format.h>

namespace settings::prefs::detail {

namespace {

using vesk::json::Object;
using vesk::json::Value;

// Sets `now` into `stored`: where both are objects, member by member, so a
// member another writer keeps inside (a newer field of a focus schedule,
// say) stays.
void merge_into(Value& stored, const Value& now)
{
    if (stored.if_object() == nullptr || now.if_object() == nullptr) {
        stored = now;
        return;
    }
    for (const auto& member : *now.if_object()) {
        if (Value* inner = stored.find(member.name))
            merge_into(*inner, member.value);
        else
            stored.set(member.name, member.value);
    }
}

} // namespace

vesk::Error unreadable_value(std::string_view path, std::string_view why)
{
    return vesk::Error{fmt::format("settings.json holds “{}” as a value Settings cannot read ({}); it was left as it "
                                   "is and nothing was changed",
                                   path, why)};
}

vesk::Result<bool> merge_section(Value& document, std::string_view key, const Value& now, const Value& loaded,
                                 const SectionReader& reader)
{
    Value* stored = document.find(key);
    // Nothing of anyone's is there: the section is written whole.
    if (stored == nullptr || stored->is_null()) {
        document.set(key, now);
        return true;
    }
    const Object* fields = now.if_object();
    if (fields == nullptr)
        return vesk::fail("a preference section is written as an object");
    std::vector<const vesk::json::Member*> moved;
    for (const auto& field : *fields) {
        const Value* before = loaded.find(field.name);
        if (before == nullptr || *before != field.value)
            moved.push_back(&field);
    }
    if (moved.empty())
        return false;
    if (stored->if_array() != nullptr) {
        // The older array form: every element is one of ours, in order, so
        // one that reads whole is written in the object form without a loss.
        if (auto whole = reader.whole(*stored); !whole)
            return std::unexpected(unreadable_value(key, whole.error().text));
        document.set(key, now);
        return true;
    }
    if (stored->if_object() == nullptr)
        return std::unexpected(unreadable_value(key, "it is not an object"));
    for (const auto* field : moved)
        if (const Value* old = stored->find(field->name))
            if (auto reads = reader.field(field->name, *old); !reads)
                return std::unexpected(unreadable_value(fmt::format("{}.{}", key, field->name), reads.error().text));
    for (const auto* field : moved) {
        if (Value* old = stored->find(field->name))
            merge_into(*old, field->value);
        else
            stored->set(field->name, field->value);
    }
    // A section the change wrote holds every field of ours from now on.
    for (const auto& field : *fields)
        if (stored->find(field.name) == nullptr)
            stored->set(field.name, field.value);
    return true;
}

} // namespace settings::prefs::detail
