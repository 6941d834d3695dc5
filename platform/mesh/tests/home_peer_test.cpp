/*
 * Checks how home peer registrations are decoded from JSON, in object and positional form, and how
 * socket addresses are parsed on their own. The registration helper splices text into an otherwise
 * valid record, so a case can break one thing at a time. Refusals are matched on part of the error
 * text, which ties these tests to the decoder's wording.
 */
#include "mesh/home_peer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace vesk_relay::home_peer;
using namespace vesk_endpoint;
namespace json = vesk::json;

namespace {

// A fixed seed gives the same id on every call, so a test can build its input and its expected
// value separately. Going through a real key makes the id a public key that decodes.
std::string endpoint_id_text()
{
    std::array<std::uint8_t, 32> seed{};
    seed.fill(9);
    return EndpointId{vesk_user_identity::Ed25519SigningKey::from_seed(seed).value().public_key()}.to_string();
}

// Extra members must start with a comma, as they are placed right after the last one. The endpoint
// is inserted as raw JSON, and doubled braces are how fmt writes a literal brace.
std::string registration(std::string_view extra_members, std::string_view endpoint = "null")
{
    return fmt::format(R"({{"device_node_id":"dev","relay_service_node_id":"svc","relay_endpoint":{},"label":"Home",)"
                       R"("user_public_key":"abc","relay_workspace_ids":[1,2]{}}})",
        endpoint, extra_members);
}

TEST(HomePeerRegistrationJson, ReadsDefaultsAndOptionalParts)
{
    auto r = json::decode<HomePeerRegistration>(registration("")).value();
    EXPECT_EQ(r.schema_version, 1);
    EXPECT_FALSE(r.relay_endpoint);
    EXPECT_FALSE(r.device_cert);
    EXPECT_EQ(r.relay_workspace_ids, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(json::decode<HomePeerRegistration>(registration(R"(,"schema_version":3)")).value().schema_version, 3);
    EXPECT_EQ(json::decode<HomePeerRegistration>(json::encode(r)).value(), r);

    // The positional form of eight values.
    auto positional = json::decode<HomePeerRegistration>(R"([1,"dev","svc",null,"Home","abc",null,[]])");
    // Absent parts still take up their place as null. The same array without its last value is
    // refused below with "invalid length 7".
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_TRUE(positional->relay_workspace_ids.empty());
}

TEST(HomePeerRegistrationJson, ReadsEndpointAddresses)
{
    // Unknown members such as "x" and "extra" are accepted inside the endpoint, whereas an unknown
    // member of the registration itself is an error.
    std::string endpoint = fmt::format(R"({{"id":"{}","addrs":[{{"Ip":"[::1]:4433"}},{{"Relay":"https://relay.example/"}},)"
                                       R"({{"Ip":"[0:0::1]:4433"}},{{"Custom":{{"id":7,"data":{{"Heap":[1,2]}},"x":0}}}}],"extra":1}})",
        endpoint_id_text());
    auto r = json::decode<HomePeerRegistration>(registration("", endpoint));
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_TRUE(r->relay_endpoint);
    EXPECT_EQ(r->relay_endpoint->id.to_string(), endpoint_id_text());
    // "[::1]:4433" given twice in two spellings collapses into one.
    EXPECT_EQ(r->relay_endpoint->addrs.size(), 3u);
    // Compares values, not text: the encoded form has one entry fewer than the input, yet must
    // decode to an equal record.
    EXPECT_EQ(json::decode<HomePeerRegistration>(json::encode(*r)).value(), *r);
}

TEST(HomePeerRegistrationJson, RefusesBrokenRecords)
{
    const std::string id = endpoint_id_text();
    struct Case {
        std::string text;
        std::string_view error_part;
    };
    // The label case works because the base record already has one. A size of 300 does not fit in
    // a u8, whose highest value is 255, while a size of 3 fits but disagrees with the single data
    // byte given.
    const Case cases[] = {
        {registration(R"(,"nickname":"x")"), "unknown field `nickname`"},
        {registration(R"(,"label":"again")"), "duplicate field `label`"},
        {R"({"device_node_id":"dev"})", "missing field"},
        {registration("").replace(registration("").find("\"abc\""), 5, "[1,2]"), "expected a string"},
        {registration("", R"({"id":"zz","addrs":[]})"), "invalid endpoint id"},
        {registration("", fmt::format(R"({{"id":"{}","addrs":[{{"Relay":"not a url"}}]}})", id)), "invalid relay URL"},
        {registration("", fmt::format(R"({{"id":"{}","addrs":[{{"Ip":"10.0.0.1"}}]}})", id)), "invalid socket address"},
        {registration("", fmt::format(R"({{"id":"{}","addrs":[{{"Ip":"::1:80"}}]}})", id)), "invalid socket address"},
        {registration("", fmt::format(R"({{"id":"{}","addrs":[{{"Custom":{{"id":1,"data":{{"Inline":{{"size":300,"data":[]}}}}}}}}]}})", id)),
            "expected u8"},
        {registration("", fmt::format(R"({{"id":"{}","addrs":[{{"Custom":{{"id":1,"data":{{"Inline":{{"size":3,"data":[1]}}}}}}}}]}})", id)),
            "invalid length 1"},
        {registration(R"(,"device_cert":{"user_public_key":[]})"), "invalid length 0"},
        {R"([1,"dev","svc",null,"Home","abc",null])", "invalid length 7"},
    };
    for (const auto& c : cases) {
        auto r = json::decode<HomePeerRegistration>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().text.find(c.error_part), std::string::npos) << c.text << " -> " << r.error().text;
    }
}

TEST(SocketAddrParse, CanonicalForms)
{
    EXPECT_EQ(SocketAddr::parse("127.0.0.1:80").value().text, "127.0.0.1:80");
    // The long spelling is shortened and 65535, the highest port, is accepted. Below, 65536 is one
    // too many, and host names, missing ports, three-part addresses and trailing letters are
    // refused too.
    EXPECT_EQ(SocketAddr::parse("[0:0:0:0:0:0:0:1]:65535").value().text, "[::1]:65535");
    for (std::string_view bad : {"127.0.0.1:65536", "127.0.0.1:", "host:80", "[::1]", "1.2.3:4", "[::1]:8x"})
        EXPECT_FALSE(SocketAddr::parse(bad)) << bad;
}

} // namespace
