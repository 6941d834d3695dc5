/*
 * Pins down the text form of the action protocol in both directions. Request lines go through
 * decode_request, which gives either a typed request body with an optional id or an error holding
 * a text and the id to echo; error_reply turns that error into the reply line. Handles are also
 * converted to hexadecimal text and back. The tests share no state.
 */
#include "vesk_ui/action_protocol.hpp"

#include <gtest/gtest.h>

namespace vesk_ui::launch::protocol {
namespace {

TEST(ActionProtocol, ReadsEveryRequestKind)
{
    auto list = decode_request(R"({"op":"list"})");
    ASSERT_TRUE(list);
    EXPECT_FALSE(std::get<ListRequest>(list->body).resource);

    auto one = decode_request(R"({"op":"list","resource":"demo.box:1","id":7})");
    ASSERT_TRUE(one);
    EXPECT_EQ(std::get<ListRequest>(one->body).resource, "demo.box:1");
    EXPECT_EQ(one->id, vesk::json::Value(7));

    auto start = decode_request(R"({"args":{"b":true},"action":"paint","resource":"r","op":"start"})");
    ASSERT_TRUE(start);
    const auto& s = std::get<StartRequest>(start->body);
    EXPECT_EQ(s.resource, "r");
    EXPECT_EQ(s.action, "paint");
    EXPECT_EQ(vesk::json::dump(s.args), R"({"b":true})");
    // Absent args decode as an empty object, so a start request without arguments still dumps as
    // {}.
    EXPECT_EQ(vesk::json::dump(std::get<StartRequest>(decode_request(R"({"op":"start","resource":"r","action":"a"})")->body).args), "{}");

    auto cancel = decode_request(R"({"op":"cancel","handle":"000000000000000a00000000000000FF"})");
    ASSERT_TRUE(cancel);
    // Cancel has no body type of its own: it decodes to a PollRequest with the cancel flag set.
    const auto& c = std::get<PollRequest>(cancel->body);
    EXPECT_TRUE(c.cancel);
    // The first 16 digits are the first half and the last 16 the second: ...0a gives 10 and ...FF
    // gives 255. Digits of either case are accepted.
    EXPECT_EQ(c.handle, (Handle{10, 255}));
}

TEST(ActionProtocol, RefusesMalformedLines)
{
    struct Case {
        std::string_view line;
        std::string_view error_start;
    };
    const Case cases[] = {
        {"not json", "request is not JSON"},
        {"{\"op\":\"list\"", "request is not JSON"},
        {"[1,2]", "request must be a JSON object"},
        {"{}", "missing member \"op\""},
        {R"({"op":7})", "member \"op\" must be a string"},
        {R"({"op":"explode"})", "unknown op \"explode\""},
        {R"({"op":"resolve"})", "missing member \"resource\""},
        {R"({"op":"list","resource":3})", "member \"resource\" must be a string"},
        {R"({"op":"start","resource":"r"})", "missing member \"action\""},
        {R"({"op":"start","resource":"r","action":"a","args":[1]})", "member \"args\" must be an object"},
        // One request, one meaning: no member is read twice by two rules.
        {R"({"op":"start","resource":"r","action":"a","args":{"value":true},"args":{"value":false}})",
         "member \"args\" appears more than once"},
        {R"({"op":"start","resource":"r","action":"a","args":{"value":true,"value":false}})",
         "argument \"value\" appears more than once"},
        {R"({"op":"poll","op":"list","handle":"000000000000000a00000000000000FF"})",
         "member \"op\" appears more than once"},
        {R"({"op":"poll","handle":"12"})", "member \"handle\" must be 32 hexadecimal digits"},
        {R"({"op":"poll","handle":"zz000000000000000000000000000000"})", "member \"handle\" must be 32"},
        {"\"\xff\xfe\"", "request is not JSON"},
        {R"({"op":"list","id":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
         "request is nested too deeply"},
    };
    for (const auto& [line, error_start] : cases) {
        auto request = decode_request(line);
        ASSERT_FALSE(request) << line;
        // Only the start of the text is compared, so an expected entry may leave out the end of a
        // message, as the second bad handle does.
        EXPECT_TRUE(request.error().text.starts_with(error_start)) << line << " -> " << request.error().text;
    }
}

// One line within the transport's bound could nest tens of thousands of
// levels; reading it must answer, not overflow the stack.
TEST(ActionProtocol, DeepNestingIsRefusedWithoutRecursion)
{
    // Arrays and objects must both count towards the depth. The line is never closed, so the exact
    // error below also shows that depth is reported ahead of the broken syntax.
    for (std::string_view open : {"[", "{\"a\":"}) {
        std::string line = R"({"op":"list","id":)";
        for (int i = 0; i < 30000; ++i)
            line += open;
        auto request = decode_request(line);
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().text, "request is nested too deeply");
    }
    // Brackets inside strings are text, not nesting.
    auto request = decode_request(R"({"op":"resolve","resource":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"{{{{"})");
    // The escaped quote must not end the string, or the braces after it would be counted as
    // nesting.
    ASSERT_TRUE(request) << request.error().text;
    EXPECT_EQ(std::get<ResolveRequest>(request->body).resource, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"{{{{");
}

TEST(ActionProtocol, ErrorReplyEchoesIdAndSurvivesBrokenText)
{
    auto request = decode_request(R"({"id":{"n":1},"op":"nope"})");
    ASSERT_FALSE(request);
    // The id survives although the op is refused, and it may be any JSON value, here an object, so
    // the peer can match the error to its request.
    EXPECT_EQ(error_reply(request.error().text, request.error().id),
              R"({"id":{"n":1},"ok":false,"error":"unknown op \"nope\""})");
    // The invalid byte FF becomes U+FFFD, written EF BF BD in UTF-8, which keeps the reply valid
    // text. Without an id the member is left out, not sent as null.
    EXPECT_EQ(error_reply("bad \xff byte", std::nullopt), "{\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST(ActionProtocol, HandleRoundTrips)
{
    Handle handle{0xfedcba9876543210u, 1};
    // Each half is padded to 16 lowercase digits, so the second half, 1, becomes fifteen zeros and
    // a 1.
    EXPECT_EQ(encode_handle(handle), "fedcba98765432100000000000000001");
    EXPECT_EQ(decode_handle(encode_handle(handle)), handle);
}

} // namespace
} // namespace vesk_ui::launch::protocol
