/*
 * Checks the vault's text form against a general JSON library. Awkward sample entries are turned
 * into the document they should amount to, and the two sides are compared both ways: encoded text
 * is parsed by nlohmann, and nlohmann's text is read by decode_vault. Foreign members must survive
 * decoding and encoding, and malformed text must give one fixed message.
 */
#include "vault_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace accounts::detail {
namespace {

// Builds acct-0 to acct-5. The odd ones also get a part whose name contains a quote, so keys need
// escaping as well as values.
VaultEntries sample()
{
    // Covers an empty secret, characters JSON must escape, control bytes, UTF-8 sequences of two
    // and four bytes, and a long text.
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
    // Starts as an object, so an empty set of entries gives {} and not null.
    nlohmann::json doc = {{"entries", nlohmann::json::object()}};
    for (const auto& [id, e] : entries) {
        // "parts" appears only once a part is assigned, so encode_vault must also leave it out for
        // entries without parts.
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
    const auto text = encode_vault(entries, {});
    EXPECT_EQ(decode_vault(text.expose()).value().entries, entries);
    // What a general JSON reader makes of it.
    EXPECT_EQ(nlohmann::json::parse(text.expose()), as_json(entries));
}

TEST(VaultText, ReadsWhatAGeneralJsonWriterWrote)
{
    const auto entries = sample();
    const auto doc = as_json(entries);
    for (const auto& text : {doc.dump(), doc.dump(2), doc.dump(-1, ' ', true)}) {
        auto decoded = decode_vault(text).value();
        EXPECT_EQ(decoded.entries, entries) << text.substr(0, 80);
        EXPECT_TRUE(decoded.others.empty());
    }
}

// Another program's members, beside the entries or inside one, come back
// as they were when the vault is written again.
TEST(VaultText, KeepsWhatAnotherProgramStoredBesideTheEntries)
{
    const auto entries = sample();
    auto extra = as_json(entries);
    // An array mixing a number, an object holding null, a negative number with a fraction, and
    // true.
    extra["version"] = {1, {{"x", nullptr}}, -2.5e3, true};
    extra["zz.newer-program"] = {{"token", "s\"e\\cret"}};
    extra["entries"]["acct-1"]["note"] = "kept aside";
    // acct-2 has no parts while acct-1 has one, so foreign members are tried both with and without
    // parts beside them.
    extra["entries"]["acct-2"]["rotation"] = {{"days", 30}};
    for (int indent : {-1, 2}) {
        auto decoded = decode_vault(extra.dump(indent)).value();
        EXPECT_EQ(decoded.entries.size(), entries.size());
        EXPECT_EQ(decoded.entries.at("acct-0"), entries.at("acct-0"));
        EXPECT_EQ(decoded.entries.at("acct-1").secret, entries.at("acct-1").secret);
        // The others from decoding must be handed back here, or the foreign members would be lost.
        EXPECT_EQ(nlohmann::json::parse(encode_vault(decoded.entries, decoded.others).expose()), extra);
    }
}

TEST(VaultText, RefusesOtherDocumentsWithoutQuotingThem)
{
    // Among these are a lone surrogate, text after the document's end, and a raw line break inside
    // a string, which JSON forbids.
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
        // Compared whole, so no piece of the refused text, such as s3cret, can appear in the
        // message.
        EXPECT_EQ(decoded.error().text, "vault content is not readable");
    }
}

} // namespace
} // namespace accounts::detail
