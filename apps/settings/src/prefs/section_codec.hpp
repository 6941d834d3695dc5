#pragma once

// Reading and writing of one preference section: an object of named fields
// written in a fixed order, read from an object (any order, other names
// skipped, a repeated name refused, a missing one its default) or from an
// array of the values in field order that may stop early, after its required
// fields. Reading starts from the section's default record.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.hpp"
#include "base/result.hpp"

namespace settings::prefs::detail {

template <typename T>
struct FieldSpec {
    std::string_view name;
    bool required = false;
    std::function<vesk::Status(const vesk::json::Value&, T&)> read;
    std::function<vesk::json::Value(const T&)> write;
};

template <typename T, typename M>
FieldSpec<T> field(std::string_view name, M T::*member, bool required = false)
{
    return FieldSpec<T>{
        name, required,
        [member](const vesk::json::Value& v, T& out) { return vesk::json::Codec<M>::read(v, out.*member); },
        [member](const T& in) { return vesk::json::Codec<M>::write(in.*member); }};
}

template <typename T>
vesk::json::Value write_section(const T& record, std::span<const FieldSpec<T>> fields)
{
    vesk::json::Object members;
    for (const auto& f : fields)
        members.push_back(vesk::json::Member{std::string(f.name), f.write(record), {}});
    return vesk::json::Value(std::move(members));
}

// A refusal names the field, so a warning about a stored section says which
// value to mend.
inline std::unexpected<vesk::Error> field_error(std::string_view name, const vesk::Error& error)
{
    return vesk::fail("field `" + std::string(name) + "`: " + error.text);
}

template <typename T>
vesk::Result<T> read_section(const vesk::json::Value& value, T record, std::span<const FieldSpec<T>> fields,
                             std::string_view record_name)
{
    using namespace vesk::json;
    if (const Object* members = value.if_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const Member& m : *members) {
            std::size_t index = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == m.name)
                    index = i;
            if (index == fields.size())
                continue;
            if (seen[index])
                return vesk::json::detail::error_at(m.name_end, "duplicate field `" + m.name + "`");
            seen[index] = true;
            if (auto read = fields[index].read(m.value, record); !read)
                return field_error(fields[index].name, read.error());
        }
        // A field another writer left out (an older Settings, a component
        // that keeps a member of its own here) keeps its default.
        return record;
    }
    if (const Array* items = value.if_array()) {
        const std::string expecting = "struct " + std::string(record_name);
        if (items->size() > fields.size())
            return vesk::json::detail::invalid_length(value.end(), items->size(), expecting, fields.size());
        for (std::size_t i = 0; i < items->size(); ++i)
            if (auto read = fields[i].read((*items)[i], record); !read)
                return field_error(fields[i].name, read.error());
        for (std::size_t i = items->size(); i < fields.size(); ++i)
            if (fields[i].required)
                return vesk::json::detail::invalid_length(value.end(), items->size(), expecting, fields.size());
        return record;
    }
    return vesk::json::detail::invalid_type(value, "struct " + std::string(record_name));
}

// Whether `value` reads as the field `name` of the section; a name that is
// none of its fields reads (it is someone else's member).
template <typename T>
vesk::Status check_field(const vesk::json::Value& value, std::string_view name, std::span<const FieldSpec<T>> fields)
{
    for (const auto& f : fields)
        if (f.name == name) {
            T scratch{};
            return f.read(value, scratch);
        }
    return {};
}

// The fields of a section that did not read whole: every field that reads
// takes its stored value, the others keep the record's, so one wrong value
// does not cost the section's other settings.
template <typename T>
T read_section_keeping(const vesk::json::Value& value, T record, std::span<const FieldSpec<T>> fields)
{
    using namespace vesk::json;
    if (const Object* members = value.if_object()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Value* member = value.find(fields[i].name);
            if (member == nullptr)
                continue;
            T attempt = record;
            if (fields[i].read(*member, attempt))
                record = std::move(attempt);
        }
        (void)members;
    } else if (const Array* items = value.if_array()) {
        for (std::size_t i = 0; i < items->size() && i < fields.size(); ++i) {
            T attempt = record;
            if (fields[i].read((*items)[i], attempt))
                record = std::move(attempt);
        }
    }
    return record;
}

} // namespace settings::prefs::detail
