#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/value.hpp"
#include "base/result.hpp"

// The line protocol of the action host socket
// ($XDG_RUNTIME_DIR/vesk/actions/<application id>.sock).
//
// Every request is one JSON object on one line; every request is answered by
// exactly one JSON object on one line, in the order the requests came. A
// request may carry "id" (any JSON value), which the reply echoes. A
// resource request (list, resolve, or the resolution in start) whose answer
// needs a reading of the moment is answered once that reading is in, or at
// the host's bound with what there is; the peer's later requests wait behind
// it, other peers do not.
//
//   {"op":"list"}
//       -> {"ok":true,"resources":[RESOURCE...]}   the root widget's resources
//   {"op":"list","resource":"ID"}
//       -> {"ok":true,"resources":[RESOURCE]}      that resource alone
//   {"op":"resolve","resource":"ID"}
//       -> {"ok":true,"resource":RESOURCE}
//   {"op":"start","resource":"ID","action":"VERB","args":{...}}
//       -> {"ok":true,"outcome":"started","handle":"HANDLE"}
//        | {"ok":true,"outcome":"completed","message":"..."}
//        | {"ok":false,"outcome":"failed","error":"..."}
//        | {"ok":false,"outcome":"not_handled","error":"..."}
//   {"op":"poll","handle":"HANDLE"}
//       -> {"ok":true,"outcome":"none"}             no outcome yet
//        | {"ok":true,"outcome":"completed","message":"..."}
//        | {"ok":false,"outcome":"failed","code":"...","error":"..."}
//        | {"ok":false,"outcome":"cancelled","error":"..."}
//        | {"ok":false,"outcome":"unknown","error":"..."}  no operation under
//          this handle: never started, its outcome already collected, or
//          kept uncollected past the host's bound
//   {"op":"cancel","handle":"HANDLE"}
//       -> as "poll", with the operation asked to stop
//
// RESOURCE is {"id","kind","title","actions":[ACTION...],"children":[RESOURCE...]}
// and ACTION is {"verb","label","kind","operation","destructive","privileged",
// "parameters":[{"name","label","type","choices"}]}; "type" is "text",
// "number" or "boolean". "args" maps parameter names to values of those types
// and may be left out when the action takes none. HANDLE is the operation
// handle as 32 lower-case hexadecimal digits (high word first).
//
// A request that names a member twice, at the top or inside "args", means
// nothing for certain and is refused like a malformed one.
//
// A request that is not such an object is answered {"ok":false,"error":"..."}
// and the connection stays open; a line longer than the transport's bound,
// a peer of another user and a peer beyond the connection bound are answered
// with one such line and disconnected.
namespace vesk_ui::launch::protocol {

// The two words of an operation handle, high word first.
using Handle = std::array<std::uint64_t, 2>;

struct ListRequest {
    std::optional<std::string> resource;
};
struct ResolveRequest {
    std::string resource;
};
struct StartRequest {
    std::string resource;
    std::string action;
    // The "args" object as read (an empty object when absent); it reaches
    // the action host as it is, never as text to read again.
    vesk::json::Value args = vesk::json::Object{};
};
struct PollRequest {
    Handle handle{};
    bool cancel = false;
};

using Body = std::variant<ListRequest, ResolveRequest, StartRequest, PollRequest>;

struct Request {
    Body body;
    // The "id" member, echoed in the reply; none when absent.
    std::optional<vesk::json::Value> id;
};

// Reads one request line, once. The error text says what is wrong with it.
struct DecodeError {
    std::string text;
    std::optional<vesk::json::Value> id;
};
std::expected<Request, DecodeError> decode_request(std::string_view line);

std::string encode_handle(const Handle& handle);
std::optional<Handle> decode_handle(std::string_view text);

// {"ok":false,"error":TEXT} with the id echoed when given.
std::string error_reply(std::string_view text, const std::optional<vesk::json::Value>& id);

} // namespace vesk_ui::launch::protocol
