#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Errors of the action library. Their debug forms name the variant and its
// fields; they are only ever seen in the text of an internal invariant failure.
namespace vesk_actions {

// The error of encoding, decoding, applying or dispatching a typed action.
// Codes below 39 are failures of the collaborative document library.
struct ActionError {
    enum class Kind : std::uint8_t {
        Document = 0,
        UnknownType = 39,
        Decode = 40,
        Encode = 41,
        Refused = 42,
    };

    Kind kind = Kind::Document;
    // Document: the document library's own code (below 39).
    std::uint8_t document_code = 0;
    // Decode: the action id that failed to decode.
    std::string type_id;
    // Document / Decode / Encode: the underlying error text; Refused: the
    // handler's text; UnknownType: the action id.
    std::string message;

    static ActionError document(std::uint8_t code, std::string message);
    static ActionError unknown_type(std::string action_id);
    static ActionError decode(std::string type_id, std::string source);
    static ActionError encode(std::string message);
    static ActionError refused(std::string message);

    std::uint8_t code() const;
    // The display form, as shown in logs ("action dispatch failed").
    std::string display() const;

    friend bool operator==(const ActionError&, const ActionError&) = default;
};

// An argument that does not fit the action's parameters.
struct ArgumentError {
    enum class Kind : std::uint8_t { Missing, Unknown, WrongType, NotAllowed, Unrepresentable, Constraint };

    Kind kind = Kind::Missing;
    std::string name;
    // WrongType: expected and got are value-kind bytes.
    std::uint8_t expected = 0;
    std::uint8_t got = 0;
    // NotAllowed: the refused value and the allowed choices.
    std::string value;
    std::vector<std::string> allowed;
    // Constraint: why the value was refused.
    std::string reason;

    std::string debug() const;
    // The refusal as a caller reads it: a plain sentence fragment naming the
    // argument ("the argument `value` is missing").
    std::string sentence() const;

    friend bool operator==(const ArgumentError&, const ArgumentError&) = default;
};

// An action that cannot be reached or whose arguments do not fit.
struct ActionLookupError {
    enum class Kind : std::uint8_t { InvalidArguments, ActionNotExported };

    Kind kind = Kind::ActionNotExported;
    ArgumentError argument;  // InvalidArguments
    std::string resource;    // ActionNotExported
    std::string action;      // ActionNotExported

    static ActionLookupError not_exported(std::string resource, std::string action);
    static ActionLookupError invalid_arguments(ArgumentError error);

    std::string debug() const;

    friend bool operator==(const ActionLookupError&, const ActionLookupError&) = default;
};

} // namespace vesk_actions
