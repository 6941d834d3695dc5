/*
 * Turns one line of text from a peer into a typed request, and writes the handle and error texts
 * that go back. decode_request checks the nesting on the raw text, parses it, sets the id aside
 * and passes the object to decode_body, which picks the request type by "op". Failures come back
 * as plain text through std::expected; decode_request joins them with the id, so the peer can
 * match an error to its request. No state is kept between calls.
 */
#include "vesk_ui/action_protocol.hpp"

#include <fmt/format.h>

#include "base/stored_json.hpp"

namespace vesk_ui::launch::protocol {
namespace {

using vesk::json::Value;

// A missing member and one of the wrong type get different texts. The string is copied out, so the
// result does not depend on the parsed object.
std::expected<std::string, std::string> text_member(const Value& object, const char* name)
{
    const Value* member = object.find(name);
    if (member == nullptr)
        return std::unexpected(fmt::format("missing member \"{}\"", name));
    const std::string* text = member->if_string();
    if (text == nullptr)
        return std::unexpected(fmt::format("member \"{}\" must be a string", name));
    return *text;
}

// Requests are flat objects with small argument objects; anything nested
// deeper is refused before parsing, because reading, printing and freeing a
// deeply nested value recurses once per level and a peer could exhaust the
// stack with one line.
constexpr std::size_t deepest_nesting = 32;

bool nested_too_deeply(std::string_view text) { return !vesk::check_json_nesting(text, deepest_nesting).has_value(); }

// A member named twice would be read by whichever rule the reader of that
// member follows (the first for one, the last for another), so the request
// would not mean one thing: it is refused.
std::optional<std::string> repeated_member(const Value& object)
{
    const vesk::json::Object* members = object.if_object();
    if (members == nullptr)
        return std::nullopt;
    // Compares each name with those before it: for a, b, a the match comes at i = 2, j = 0. Only
    // this level is searched, which is why decode_body calls it again for "args".
    for (std::size_t i = 0; i < members->size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if ((*members)[i].name == (*members)[j].name)
                return (*members)[i].name;
    return std::nullopt;
}

// Repeats are refused first, so each lookup below has one candidate. Members that the chosen op
// does not use are ignored.
std::expected<Body, std::string> decode_body(const Value& object)
{
    if (auto name = repeated_member(object))
        return std::unexpected(fmt::format("member {:?} appears more than once", *name));
    auto op = text_member(object, "op");
    if (!op)
        return std::unexpected(op.error());
    if (*op == "list") {
        ListRequest request;
        // Absent means the whole listing. Present but not a string is an error, not the same as
        // absent.
        if (object.find("resource") != nullptr) {
            auto resource = text_member(object, "resource");
            if (!resource)
                return std::unexpected(resource.error());
            request.resource = *resource;
        }
        return request;
    }
    if (*op == "resolve") {
        auto resource = text_member(object, "resource");
        if (!resource)
            return std::unexpected(resource.error());
        return ResolveRequest{*resource};
    }
    if (*op == "start") {
        auto resource = text_member(object, "resource");
        if (!resource)
            return std::unexpected(resource.error());
        auto action = text_member(object, "action");
        if (!action)
            return std::unexpected(action.error());
        // Without "args" the request carries an empty object, so later code always receives an
        // object. An explicit null is refused like any other non-object.
        Value args = vesk::json::Object{};
        if (const Value* given = object.find("args")) {
            if (given->if_object() == nullptr)
                return std::unexpected("member \"args\" must be an object");
            if (auto name = repeated_member(*given))
                return std::unexpected(fmt::format("argument {:?} appears more than once", *name));
            args = *given;
        }
        return StartRequest{*resource, *action, std::move(args)};
    }
    if (*op == "poll" || *op == "cancel") {
        auto text = text_member(object, "handle");
        if (!text)
            return std::unexpected(text.error());
        auto handle = decode_handle(*text);
        if (!handle)
            return std::unexpected("member \"handle\" must be 32 hexadecimal digits");
        // Both ops share one request type; the flag is true only for "cancel".
        return PollRequest{*handle, *op == "cancel"};
    }
    return std::unexpected(fmt::format("unknown op {:?}", *op));
}

} // namespace

std::expected<Request, DecodeError> decode_request(std::string_view line)
{
    if (nested_too_deeply(line))
        return std::unexpected(DecodeError{"request is nested too deeply", std::nullopt});
    auto object = vesk::json::parse(line);
    if (!object)
        return std::unexpected(DecodeError{fmt::format("request is not JSON: {}", object.error().text), std::nullopt});
    if (object->if_object() == nullptr)
        return std::unexpected(DecodeError{"request must be a JSON object", std::nullopt});
    // Copied before the body is decoded, so a body error still carries it. Any JSON type is
    // accepted, because the id is only echoed.
    std::optional<Value> id;
    if (const Value* given = object->find("id"))
        id = *given;
    auto body = decode_body(*object);
    if (!body)
        return std::unexpected(DecodeError{body.error(), std::move(id)});
    return Request{std::move(*body), std::move(id)};
}

std::string encode_handle(const Handle& handle)
{
    // The padding keeps leading zeros, so the text has the 32 digits decode_handle demands: {1,
    // 0xab} gives fifteen zeros and 1, then fourteen zeros and ab.
    return fmt::format("{:016x}{:016x}", handle[0], handle[1]);
}

std::optional<Handle> decode_handle(std::string_view text)
{
    // The exact length also keeps i / 16 below at 0 or 1.
    if (text.size() != 32)
        return std::nullopt;
    Handle handle{};
    for (std::size_t i = 0; i < 32; ++i) {
        char c = text[i];
        std::uint64_t digit;
        // Capital digits are read too, though encode_handle writes small ones.
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // Digits 0 to 15 fill the first word, 16 to 31 the second. Each shifts the word by four
        // bits: 1 then f gives 1, then 0x1f. Sixteen digits make exactly 64 bits, so none is
        // pushed out.
        auto& word = handle[i / 16];
        word = (word << 4) | digit;
    }
    return handle;
}

std::string error_reply(std::string_view text, const std::optional<vesk::json::Value>& id)
{
    Value reply = vesk::json::Object{};
    // Without an id the member is left out, not sent as null.
    if (id)
        reply.set("id", *id);
    reply.set("ok", false);
    // The writer replaces broken UTF-8, which a request may carry and a
    // message may quote.
    reply.set("error", text);
    return vesk::json::dump(reply);
}

} // namespace vesk_ui::launch::protocol
