#pragma once

// A flat stored record declared once: its members in key order, from which
// its writer, its reader and its list of keys all come, so the three cannot
// drift apart. The reading rules are those of `Fields` (strict_json.hpp).
//
//   constexpr json::RecordLayout schedule_layout{"FocusSchedule",
//       json::member("enabled", &FocusSchedule::enabled),
//       json::member("start_minute", &FocusSchedule::start_minute)};
//   schedule_layout.write(schedule)  -> the object, every key in order
//   schedule_layout.read(value)      -> Result<FocusSchedule>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "settings_store/strict_json.hpp"

namespace settings_store::json {

template <typename Record, typename M>
struct Member {
    std::string_view key;
    M Record::*member;
};

template <typename Record, typename M>
constexpr Member<Record, M> member(std::string_view key, M Record::*where)
{
    return {key, where};
}

template <typename Record, typename... M>
class RecordLayout {
public:
    // `name` names the record in error texts.
    constexpr RecordLayout(std::string_view name, Member<Record, M>... members)
        : name_(name), members_(members...), keys_{members.key...}
    {
    }

    std::string_view name() const { return name_; }
    // The keys in the order they are written, which is also the order of
    // the values in the array form.
    std::span<const std::string_view> keys() const { return keys_; }

    // Object form with every key, an unset optional as null.
    Value write(const Record& record) const
    {
        Value out = Value::object();
        std::apply([&](const auto&... m) { ((out[std::string(m.key)] = value_of(record.*(m.member))), ...); },
                   members_);
        return out;
    }

    // Reads the members `fields` carries into `record`; an absent one keeps
    // its value. The first member that cannot be read refuses the record.
    vesk::Status read_into(const Fields& fields, Record& record) const
    {
        vesk::Status status;
        std::apply([&](const auto&... m) { (void)((status = fields.read(m.key, record.*(m.member))) && ...); },
                   members_);
        return status;
    }

    // The record from its object or array form, absent members at their
    // defaults; a record that lacks one of the `required` keys is refused.
    vesk::Result<Record> read(const Value& value, std::span<const std::string_view> required = {}) const
    {
        auto fields = VESK_TRY(Fields::of(value, name_, keys_));
        for (auto key : required)
            if (!fields.get(key))
                return vesk::fail("missing field `" + std::string(key) + "`");
        Record record;
        VESK_TRY_VOID(read_into(fields, record));
        return record;
    }

private:
    template <typename T>
    static Value value_of(const T& value)
    {
        return Value(value);
    }
    template <typename T>
    static Value value_of(const std::optional<T>& value)
    {
        return value ? Value(*value) : Value();
    }

    std::string_view name_;
    std::tuple<Member<Record, M>...> members_;
    std::array<std::string_view, sizeof...(M)> keys_;
};

} // namespace settings_store::json
