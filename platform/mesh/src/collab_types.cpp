/*
 * Turns UUIDs and capability overrides into JSON and back, and decides whether an override is a
 * live grant to an app. Both directions of the override codec use one shared description, and
 * reading first widens a short positional array to its full seven values. UUID text passes through
 * Uuid::parse on the way in and to_string on the way out. No state is kept between calls.
 */
#include "mesh/collab_types.hpp"

#include <charconv>
#include <fmt/format.h>

namespace collab_types::caps {

namespace {

// Field order is also the order of the positional form: the padding in Codec<CapOverride>::read
// supplies the last three, so moving a field means changing it too.
constexpr auto describe_cap_override()
{
    using namespace vesk::json;
    return record<CapOverride>("CapOverride", field("subject", &CapOverride::subject),
        field("scope", &CapOverride::scope), field("effect", &CapOverride::effect), field("verb", &CapOverride::verb),
        field("id", &CapOverride::id).or_default(), field("expiry", &CapOverride::expiry).or_default(),
        field("granted_by", &CapOverride::granted_by))
        .refusing_unknown();
}

constexpr std::size_t required_members = 4;
constexpr std::size_t all_members = 7;

} // namespace

const std::string& Subject::name() const
{
    // The spelled-out return type keeps this a reference into the variant; a deduced one would
    // copy the string and leave name() returning a dangling reference.
    return std::visit([](const std::string& s) -> const std::string& { return s; }, value);
}

vesk::Result<Uuid> Uuid::parse(std::string_view text)
{
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < 36; ++i) {
            bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses a hyphen missing from its place as well as one anywhere else, so digits ends
            // up with exactly 32 characters.
            if (hyphen_place != (text[i] == '-'))
                return vesk::fail(fmt::format("invalid UUID \"{}\"", text));
            if (!hyphen_place)
                digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return vesk::fail(fmt::format("invalid UUID \"{}\": expected 32 hexadecimal digits", text));
    }
    Uuid uuid;
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, value, 16);
        // Parsing stops quietly at a bad second digit: "4g" gives 4 without an error, and only the
        // end pointer shows it.
        if (ec != std::errc() || end != digits.data() + 2 * i + 2)
            return vesk::fail(fmt::format("invalid UUID \"{}\": it holds a character that is not a hexadecimal digit", text));
        uuid.bytes[i] = static_cast<std::uint8_t>(value);
    }
    return uuid;
}

std::string Uuid::to_string() const
{
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += fmt::format("{:02x}", bytes[i]);
    }
    return out;
}

bool is_active_app_grant(const CapOverride& override_, std::uint64_t now_unix)
{
    if (override_.effect != Effect::Grant)
        return false;
    const auto* subject = std::get_if<Subject>(&override_.subject.value);
    if (!subject || subject->kind() != Subject::Kind::App)
        return false;
    // The expiry second itself no longer counts: with expiry 100, the grant holds at 99 and is
    // over at 100.
    if (const auto* at = std::get_if<std::uint64_t>(&override_.expiry.value))
        return *at > now_unix;
    return true;
}

} // namespace collab_types::caps

namespace vesk::json {

using collab_types::caps::CapOverride;
using collab_types::caps::Uuid;

Value Codec<Uuid>::write(const Uuid& uuid) { return Value(uuid.to_string()); }

Status Codec<Uuid>::read(const Value& v, Uuid& out)
{
    const std::string* text = v.if_string();
    if (!text)
        return detail::invalid_type(v, "a UUID string");
    auto parsed = Uuid::parse(*text);
    if (!parsed)
        return detail::error_at(v.end(), parsed.error().text);
    out = *parsed;
    return {};
}

Value Codec<CapOverride>::write(const CapOverride& override_)
{
    return collab_types::caps::describe_cap_override().write(override_);
}

Status Codec<CapOverride>::read(const Value& v, CapOverride& out)
{
    using collab_types::caps::all_members;
    using collab_types::caps::required_members;
    const auto description = collab_types::caps::describe_cap_override();
    if (const Array* items = v.if_array(); items && items->size() >= required_members && items->size() < all_members) {
        // The short positional form: the trailing values take their defaults.
        Array padded = *items;
        // With five values given, i starts at 5, so the given id stays and only "Never" and null
        // are added.
        const Value defaults[] = {Value(""), Value("Never"), Value()};
        for (std::size_t i = padded.size(); i < all_members; ++i)
            padded.push_back(defaults[i - required_members]);
        Value whole(std::move(padded));
        whole.set_end(v.end());
        return description.read(whole, out);
    }
    if (const Array* items = v.if_array(); items && items->size() > all_members)
        return detail::invalid_length(v.end(), items->size(), "struct CapOverride with at most", all_members);
    return description.read(v, out);
}

} // namespace vesk::json
