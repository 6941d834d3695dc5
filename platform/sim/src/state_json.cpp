/*
 * Looks up values in JSON state without throwing on a missing key or an unexpected type, and makes
 * and checks stored secrets. Readers answer a wrong type as they answer an absent key: with a null
 * pointer, an empty list, nullopt, the fallback or the caller's error text. The const and mutable
 * lookups share templates, while the mutable list_at repairs the shape it finds. secret_digest and
 * secret_matches must agree on the text form of a salted digest.
 */
#include "sim/state_json.hpp"

#include <array>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace sim {

namespace {

// The first object of `array` whose `field` `matches` accepts.
template <typename J, typename Matches>
J* find_entry(J& array, std::string_view field, Matches matches)
{
    // J may be const or not, and the returned pointer follows it. It points into the array, so it
    // lasts only as long as the array is not changed.
    if (!array.is_array())
        return nullptr;
    for (auto& entry : array) {
        if (!entry.is_object())
            continue;
        auto it = entry.find(field);
        if (it != entry.end() && matches(*it))
            return &entry;
    }
    return nullptr;
}

auto text_is(std::string_view value)
{
    // The predicate keeps only a view of the value, so it must be used while the caller's text
    // still lives.
    return [value](const Json& field) { return field.is_string() && field.get_ref<const std::string&>() == value; };
}

auto number_is(std::uint64_t value)
{
    // Only numbers held as unsigned match: a parsed 5 does, while -5, 5.0 and "5" do not.
    return [value](const Json& field) { return field.is_number_unsigned() && field.get<std::uint64_t>() == value; };
}

// A null value counts as missing, so a returned pointer never leads to null.
template <typename J>
vesk::Result<J*> member_in(J& parent, std::string_view key, std::string_view missing)
{
    if (parent.is_object()) {
        auto it = parent.find(key);
        if (it != parent.end() && !it->is_null())
            return &*it;
    }
    return vesk::fail(std::string(missing));
}

std::string to_hex(const unsigned char* bytes, std::size_t size)
{
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        out += fmt::format("{:02x}", bytes[i]);
    return out;
}

// Hashes the salt's hex text, not the bytes it stands for, followed directly by the secret. Both
// callers pass the hex form, and changing this would make digests already stored stop matching.
std::string digest_with_salt(std::string_view salt_hex, std::string_view secret)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, salt_hex.data(), salt_hex.size());
    EVP_DigestUpdate(ctx, secret.data(), secret.size());
    EVP_DigestFinal_ex(ctx, digest.data(), &size);
    EVP_MD_CTX_free(ctx);
    return to_hex(digest.data(), size);
}

} // namespace

Json* find_by(Json& array, std::string_view field, std::string_view value)
{
    return find_entry(array, field, text_is(value));
}
const Json* find_by(const Json& array, std::string_view field, std::string_view value)
{
    return find_entry(array, field, text_is(value));
}
Json* find_by_number(Json& array, std::string_view field, std::uint64_t value)
{
    return find_entry(array, field, number_is(value));
}
const Json* find_by_number(const Json& array, std::string_view field, std::uint64_t value)
{
    return find_entry(array, field, number_is(value));
}

vesk::Result<const Json*> member(const Json& parent, std::string_view key, std::string_view missing)
{
    return member_in(parent, key, missing);
}

vesk::Result<Json*> member(Json& parent, std::string_view key, std::string_view missing)
{
    return member_in(parent, key, missing);
}

vesk::Result<const Json*> member(const Json& parent, std::string_view section, std::string_view key,
                                 std::string_view missing)
{
    // A missing section and a missing key give the same error text.
    auto inner = VESK_TRY(member_in(parent, section, missing));
    return member_in(*inner, key, missing);
}

vesk::Result<Json*> member(Json& parent, std::string_view section, std::string_view key, std::string_view missing)
{
    auto inner = VESK_TRY(member_in(parent, section, missing));
    return member_in(*inner, key, missing);
}

const Json& list_at(const Json& parent, std::string_view key)
{
    // Being static, the empty list can be returned by reference and outlives the call.
    static const Json empty = Json::array();
    if (!parent.is_object())
        return empty;
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_array())
        return empty;
    return *it;
}

// Makes sure a list is there to be changed. A parent that is no object is replaced by an empty
// one, losing what it held, and a value of another type gives way to an empty list. Code that only
// looks should use the const overload.
Json& list_at(Json& parent, std::string_view key)
{
    if (!parent.is_object())
        parent = Json::object();
    auto& value = parent[std::string(key)];
    if (!value.is_array())
        value = Json::array();
    return value;
}

std::vector<std::string> texts_at(const Json& parent, std::string_view key)
{
    std::vector<std::string> out;
    // Entries that are not texts are skipped, so positions in the result may differ from those in
    // the list.
    for (const auto& item : list_at(parent, key))
        if (item.is_string())
            out.push_back(item.get<std::string>());
    return out;
}

std::string text(const Json& object, std::string_view key, std::string_view fallback)
{
    return optional_text(object, key).value_or(std::string(fallback));
}

std::optional<std::string> optional_text(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool flag(const Json& object, std::string_view key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

std::optional<std::int64_t> optional_int(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    // A number written with a fraction, even 3.0, is not an integer here and gives nullopt;
    // optional_number accepts both forms.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<double> optional_number(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

double number(const Json& object, std::string_view key, double fallback)
{
    return optional_number(object, key).value_or(fallback);
}

bool secret_matches(const Json& stored, std::string_view candidate)
{
    if (!stored.is_string())
        return false;
    const auto& value = stored.get_ref<const std::string&>();
    std::string expected;
    std::string actual;
    // The prefix takes up positions 0 to 6, so the salt starts at 7. In "sha256:ab12:9f" the next
    // colon is at 11, the salt is the 4 characters "ab12" and the digest is what follows from 12.
    // Without a second colon nothing matches.
    if (value.starts_with("sha256:")) {
        auto colon = value.find(':', 7);
        if (colon == std::string::npos)
            return false;
        auto salt = std::string_view(value).substr(7, colon - 7);
        expected = value.substr(colon + 1);
        actual = digest_with_salt(salt, candidate);
    } else {
        // A value without the prefix is compared with the candidate as it stands.
        expected = value;
        actual = std::string(candidate);
    }
    // The sizes must agree first, because the comparison reads the same length from both.
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    bool same = expected.size() == actual.size() && CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
    // Wiped only after the result is kept in same, as actual may be a copy of the candidate.
    OPENSSL_cleanse(actual.data(), actual.size());
    return same;
}

std::string secret_digest(std::string_view secret)
{
    std::array<unsigned char, 16> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        salt.fill(0);
    auto salt_hex = to_hex(salt.data(), salt.size());
    // The 16 salt bytes become 32 hex digits and the SHA-256 digest 64. The salt is written out in
    // the same form that was hashed, which lets secret_matches repeat the calculation.
    return fmt::format("sha256:{}:{}", salt_hex, digest_with_salt(salt_hex, secret));
}

} // namespace sim
