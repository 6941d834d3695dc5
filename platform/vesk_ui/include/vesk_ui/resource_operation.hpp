#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_actions/context.hpp"

namespace collab_doc {
class Document;
}

// What travels between the action host and the widget tree when an
// operation of a resource is started, run at once or polled.
namespace vesk_ui {

// The host's handle of one started operation: two 64-bit words.
struct OperationHandle {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    friend bool operator==(const OperationHandle&, const OperationHandle&) = default;
    friend auto operator<=>(const OperationHandle&, const OperationHandle&) = default;
};

// The rest of a start call: who asks, and under which context.
struct OperationCall {
    // The desktop component that asked (its application id), empty in process.
    std::string caller;
    std::optional<vesk_actions::ActionContext> context;
};

// The result of a completed operation.
struct OperationResult {
    std::vector<std::string> items;
    std::optional<std::string> message;

    friend bool operator==(const OperationResult&, const OperationResult&) = default;
};

// Answer of invoke_resource_operation: a failure text, or whether the
// operation was handled.
using InvokeResult = std::expected<bool, std::string>;

// Answer of invoke_resource_operation_v2.
struct InvokeOutcome {
    struct NotHandled {
        friend bool operator==(const NotHandled&, const NotHandled&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Completed {
        OperationResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };

    std::variant<NotHandled, Failed, Completed> value;

    static InvokeOutcome not_handled() { return {NotHandled{}}; }
    static InvokeOutcome failed(std::string text) { return {Failed{std::move(text)}}; }
    static InvokeOutcome completed(OperationResult result = {}) { return {Completed{std::move(result)}}; }

    bool is_not_handled() const { return std::holds_alternative<NotHandled>(value); }

    friend bool operator==(const InvokeOutcome&, const InvokeOutcome&) = default;
};

// Answer to a start.
struct StartOutcome {
    struct NotHandled {
        friend bool operator==(const NotHandled&, const NotHandled&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // The operation goes on and is polled with the same handle.
    struct Started {
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Completed {
        OperationResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };

    std::variant<NotHandled, Failed, Started, Completed> value;

    static StartOutcome not_handled() { return {NotHandled{}}; }
    static StartOutcome failed(std::string text) { return {Failed{std::move(text)}}; }
    static StartOutcome started() { return {Started{}}; }
    static StartOutcome completed(OperationResult result = {}) { return {Completed{std::move(result)}}; }

    bool is_not_handled() const { return std::holds_alternative<NotHandled>(value); }

    friend bool operator==(const StartOutcome&, const StartOutcome&) = default;
};

// Answer to a poll. Every answer but None carries the polled handle back.
// `flags` is passed through to the asking component untouched (bit 0: the
// outcome came from a check the user may repeat).
struct PollOutcome {
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Completed {
        OperationHandle handle;
        std::string message;
        std::uint8_t flags = 0;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Failed {
        OperationHandle handle;
        std::string code;
        std::string message;
        std::uint8_t flags = 0;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
        OperationHandle handle;
        std::string message;
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<None, Completed, Failed, Cancelled> value;

    static PollOutcome none() { return {None{}}; }
    static PollOutcome completed(OperationHandle h, std::string message, std::uint8_t flags = 0)
    {
        return {Completed{h, std::move(message), flags}};
    }
    static PollOutcome failed(OperationHandle h, std::string code, std::string message, std::uint8_t flags = 0)
    {
        return {Failed{h, std::move(code), std::move(message), flags}};
    }
    static PollOutcome cancelled(OperationHandle h, std::string message) { return {Cancelled{h, std::move(message)}}; }

    bool is_none() const { return std::holds_alternative<None>(value); }

    friend bool operator==(const PollOutcome&, const PollOutcome&) = default;
};

} // namespace vesk_ui
