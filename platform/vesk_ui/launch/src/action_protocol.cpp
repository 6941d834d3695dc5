#include "vesk_ui/action_protocol.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vesk_ui::launch::protocol {
namespace {

using nlohmann::json;

std::expected<std::string, std::string> text_member(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end())
        return std::unexpected(fmt::format("missing member \"{}\"", name));
    if (!it->is_string())
        return std::unexpected(fmt::format("member \"{}\" must be a string", name));
    return it->get<std::string>();
}

// Requests are flat objects with small argument objects; anything nested
// deeper is refused before parsing, because reading, printing and freeing a
// deeply nested value recurses once per level and a peer could exhaust the
// stack with one line.
constexpr int deepest_nesting = 32;

bool nested_too_deeply(std::string_view text)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest_nesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::expected<Body, std::string> decode_body(const json& object)
{
    auto op = text_member(object, "op");
    if (!op)
        return std::unexpected(op.error());
    if (*op == "list") {
        ListRequest request;
        if (object.contains("resource")) {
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
        std::string args = "{}";
        if (auto it = object.find("args"); it != object.end()) {
            if (!it->is_object())
                return std::unexpected("member \"args\" must be an object");
            args = it->dump();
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
        return PollRequest{*handle, *op == "cancel"};
    }
    return std::unexpected(fmt::format("unknown op {:?}", *op));
}

} // namespace

std::expected<Request, DecodeError> decode_request(std::string_view line)
{
    if (nested_too_deeply(line))
        return std::unexpected(DecodeError{"request is nested too deeply", std::nullopt});
    json object;
    try {
        object = json::parse(line);
    } catch (const json::exception& e) {
        return std::unexpected(DecodeError{fmt::format("request is not JSON: {}", e.what()), std::nullopt});
    }
    if (!object.is_object())
        return std::unexpected(DecodeError{"request must be a JSON object", std::nullopt});
    std::optional<std::string> id;
    if (auto it = object.find("id"); it != object.end())
        id = it->dump();
    auto body = decode_body(object);
    if (!body)
        return std::unexpected(DecodeError{body.error(), id});
    return Request{std::move(*body), id};
}

std::string encode_handle(const Handle& handle)
{
    return fmt::format("{:016x}{:016x}", handle[0], handle[1]);
}

std::optional<Handle> decode_handle(std::string_view text)
{
    if (text.size() != 32)
        return std::nullopt;
    Handle handle{};
    for (std::size_t i = 0; i < 32; ++i) {
        char c = text[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        auto& word = handle[i / 16];
        word = (word << 4) | digit;
    }
    return handle;
}

std::string error_reply(std::string_view text, const std::optional<std::string>& id_json)
{
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    if (id_json)
        reply["id"] = nlohmann::ordered_json::parse(*id_json);
    reply["ok"] = false;
    reply["error"] = std::string(text);
    // Replacement instead of an exception: a request may carry broken UTF-8
    // that ends up quoted in the message.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace vesk_ui::launch::protocol
