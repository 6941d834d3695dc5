#include "vault_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace accounts::detail {
namespace {

VaultEntries sample()
{
    const std::string secrets[] = {"",
                                   "plain",
                                   "quote\" back\\slash /",
                                   std::string("\x01\x1f\n\t\b\f\r", 7),
                                   "na\xc3\xafve \xf0\x9f\x94\x91",
                                   std::string(10000, 'x')};
    VaultEntries entries;
    int n = 0;
    for (const auto& s : secrets) {
        VaultEntry e;
        e.secret = vesk::SecretString(s);
        if (n % 2)
            e.parts.emplace("token \"" + std::to_string(n), vesk::SecretString(s + "-part"));
        entries.emplace("acct-" + std::to_string(n++), std::move(e));
    }
    return entries;
}

// The same document as a general JSON writer makes it (as earlier versions
// of the vault wrote it).
nlohmann::json as_json(const VaultEntries& entries)
{
    nlohmann::json doc = {{"entries", nlohmann::json::object()}};
    for (const auto& [id, e] : entries) {
        nlohmann::json item = {{"secret", std::string(e.secret.expose())}};
        for (const auto& [name, part] : e.parts)
            item["parts"][name] = std::string(part.expose());
        doc["entries"][id] = item;
    }
    return doc;
}

TEST(VaultText, RoundTripsAnyText)
{
    const auto entries = sample();
    const auto text = encode_vault(entries);
    EXPECT_EQ(decode_vault(text.expose()).value(), entries);
    // What a general JSON reader makes of it.
    EXPECT_EQ(nlohmann::json::parse(text.expose()), as_json(entries));
}

TEST(VaultText, ReadsWhatAGeneralJsonWriterWrote)
{
    const auto entries = sample();
    const auto doc = as_json(entries);
    for (const auto& text : {doc.dump(), doc.dump(2), doc.dump(-1, ' ', true)})
        EXPECT_EQ(decode_vault(text).value(), entries) << text.substr(0, 80);
    auto extra = doc;
    extra["version"] = {1, {{"x", nullptr}}, -2.5e3, true};
    extra["entries"]["acct-1"]["note"] = "kept aside";
    EXPECT_EQ(decode_vault(extra.dump()).value(), entries);
}

TEST(VaultText, RefusesOtherDocumentsWithoutQuotingThem)
{
    const char* refused[] = {
        "",
        "{}",
        R"({"entries":{"a":{}}})",
        R"({"entries":{"a":{"secret":1}}})",
        R"({"entries":{"a":{"secret":"s3cret"}}} trailing)",
        R"({"entries":{"a":{"secret":"\ud800"}}})",
        R"({"entries":{"a":{"secret":"s3cret")",
        R"({"entries":{"a":{"secret":"s3cret","parts":{"p":2}}}})",
        "{\"entries\":{\"a\":{\"secret\":\"raw\ncontrol\"}}}",
    };
    for (const char* text : refused) {
        auto decoded = decode_vault(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().text, "vault content is not readable");
    }
}

} // namespace
} // namespace accounts::detail
