#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

// Strict reading of the small JSON records the platform stores keep. Every
// record follows the same rules: each key is optional and takes its default
// when absent, unknown keys are ignored, a value of another JSON type or an
// integer outside its field's width refuses the whole record, and an array of
// the values in key order is read as the same record.
namespace settings_store::json {

using Value = nlohmann::ordered_json;

// Parses a document; a repeated key keeps the last value.
vesk::Result<Value> parse(std::string_view text);

// Parses a document and refuses a key repeated inside any one object, which a
// plain parse would silently collapse.
vesk::Result<Value> parse_strict(std::string_view text);

// Pretty form with a two-space indent and a final newline.
std::string pretty(const Value& value);

// The fields of one record, taken from its object or its array form.
class Fields {
public:
    // `record` names the record in error texts ("FocusSchedule").
    static vesk::Result<Fields> of(const Value& value, std::string_view record, std::span<const std::string_view> keys);

    // The value at a key, or null when the record does not carry it.
    const Value* get(std::string_view key) const;

    // Each reader leaves `out` as it is when the key is absent; a JSON null
    // clears an optional field.
    vesk::Status read(std::string_view key, bool& out) const;
    vesk::Status read(std::string_view key, std::optional<bool>& out) const;
    vesk::Status read(std::string_view key, std::uint8_t& out) const;
    vesk::Status read(std::string_view key, std::uint16_t& out) const;
    vesk::Status read(std::string_view key, std::uint32_t& out) const;
    vesk::Status read(std::string_view key, std::uint64_t& out) const;
    vesk::Status read(std::string_view key, std::optional<std::uint64_t>& out) const;
    vesk::Status read(std::string_view key, std::int32_t& out) const;
    vesk::Status read(std::string_view key, std::int64_t& out) const;
    vesk::Status read(std::string_view key, std::optional<std::int64_t>& out) const;
    vesk::Status read(std::string_view key, double& out) const;
    vesk::Status read(std::string_view key, std::string& out) const;
    vesk::Status read(std::string_view key, std::optional<std::string>& out) const;

    const std::string& record() const { return record_; }

private:
    Fields() = default;
    std::string record_;
    std::span<const std::string_view> keys_;
    const Value* object_ = nullptr;
    const Value* array_ = nullptr;
};

// Error texts for values of the wrong shape, shared by the stores' readers.
std::string describe(const Value& value);
vesk::Status expect_type_error(const std::string& record, std::string_view key, const Value& found, std::string_view expected);

} // namespace settings_store::json
