/*
 * Builds the errors of actions, arguments and lookups and turns them into text. Each factory fills
 * only the fields its kind uses, and the rendering functions choose by kind which fields to read,
 * so kind and fields must be set together. Argument errors have two forms: a structured one for
 * diagnostics and a sentence for people.
 */
#include "vesk_actions/error.hpp"

#include "vesk_actions/resource.hpp"

#include <fmt/format.h>

namespace vesk_actions {

ActionError ActionError::document(std::uint8_t code, std::string message)
{
    ActionError e;
    e.kind = Kind::Document;
    // Codes are capped at 38: 38 is kept, while 39 and 200 both become 38.
    e.document_code = code < 39 ? code : 38;
    e.message = std::move(message);
    return e;
}

ActionError ActionError::unknown_type(std::string action_id)
{
    ActionError e;
    e.kind = Kind::UnknownType;
    // The message holds just the id here; display() adds the words around it.
    e.message = std::move(action_id);
    return e;
}

ActionError ActionError::decode(std::string type_id, std::string source)
{
    ActionError e;
    e.kind = Kind::Decode;
    e.type_id = std::move(type_id);
    e.message = std::move(source);
    return e;
}

ActionError ActionError::encode(std::string message)
{
    ActionError e;
    e.kind = Kind::Encode;
    e.message = std::move(message);
    return e;
}

ActionError ActionError::refused(std::string message)
{
    ActionError e;
    e.kind = Kind::Refused;
    e.message = std::move(message);
    return e;
}

// A document error answers with its own stored code, every other kind with the number of the kind
// itself. The number alone therefore need not tell which of the two it came from.
std::uint8_t ActionError::code() const
{
    return kind == Kind::Document ? document_code : static_cast<std::uint8_t>(kind);
}

std::string ActionError::display() const
{
    switch (kind) {
    case Kind::Document:
        return fmt::format("document error: {}", message);
    case Kind::UnknownType:
        return fmt::format("unknown action type: {}", message);
    case Kind::Decode:
        return fmt::format("could not decode action {}: {}", type_id, message);
    case Kind::Encode:
        return fmt::format("could not encode action: {}", message);
    // A refusal is shown as it was given, without a prefix, so its message must read as a complete
    // text.
    case Kind::Refused:
        return message;
    }
    // Reached only if kind holds a value outside the enumerators.
    return message;
}

namespace {

// Quotes inside an item are not escaped, so the result is for reading, not for parsing; an empty
// list gives "[]".
std::string quoted_list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += fmt::format("\"{}\"", items[i]);
    }
    return out + "]";
}

} // namespace

// Value kinds appear as their raw numbers here, whereas sentence() puts them into words.
std::string ArgumentError::debug() const
{
    switch (kind) {
    case Kind::Missing:
        return fmt::format("Missing {{ name: \"{}\" }}", name);
    case Kind::Unknown:
        return fmt::format("Unknown {{ name: \"{}\" }}", name);
    case Kind::WrongType:
        return fmt::format("WrongType {{ name: \"{}\", expected: {}, got: {} }}", name, expected, got);
    case Kind::NotAllowed:
        return fmt::format("NotAllowed {{ name: \"{}\", value: \"{}\", allowed: {} }}", name, value,
                           quoted_list(allowed));
    case Kind::Unrepresentable:
        return fmt::format("Unrepresentable {{ name: \"{}\" }}", name);
    case Kind::Constraint:
        return fmt::format("Constraint {{ name: \"{}\", reason: \"{}\" }}", name, reason);
    }
    return {};
}

namespace {

std::string_view kind_name(std::uint8_t kind)
{
    // The number may match no enumerator, 1 for instance; such a value passes through the switch
    // to the general wording below.
    switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Boolean: return "true or false";
    case ValueKind::Number: return "a number";
    case ValueKind::Text: return "a text";
    }
    return "another kind of value";
}

} // namespace

std::string ArgumentError::sentence() const
{
    switch (kind) {
    case Kind::Missing:
        return fmt::format("the argument `{}` is missing", name);
    case Kind::Unknown:
        return fmt::format("this action takes no argument `{}`", name);
    case Kind::WrongType:
        return fmt::format("the argument `{}` must be {}, not {}", name, kind_name(expected), kind_name(got));
    case Kind::NotAllowed: {
        std::string choices;
        // The separator is chosen before each item: none for the first, " or " for the last, a
        // comma otherwise. Three choices read "a", "b" or "c"; a single choice takes no separator,
        // because the test for the first item comes before the one for the last.
        for (std::size_t i = 0; i < allowed.size(); ++i)
            choices += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + fmt::format("\"{}\"", allowed[i]);
        return fmt::format("the argument `{}` must be {}, not \"{}\"", name, choices, value);
    }
    case Kind::Unrepresentable:
        return fmt::format("the argument `{}` must be a finite number", name);
    case Kind::Constraint:
        return fmt::format("the argument `{}` is refused: {}", name, reason);
    }
    return {};
}

ActionLookupError ActionLookupError::not_exported(std::string resource, std::string action)
{
    ActionLookupError e;
    e.kind = Kind::ActionNotExported;
    e.resource = std::move(resource);
    e.action = std::move(action);
    return e;
}

// Resource and action stay unset for this kind; the whole argument error is kept, so its details
// remain available to the caller.
ActionLookupError ActionLookupError::invalid_arguments(ArgumentError error)
{
    ActionLookupError e;
    e.kind = Kind::InvalidArguments;
    e.argument = std::move(error);
    return e;
}

std::string ActionLookupError::debug() const
{
    // Only an argument failure fills the nested error, so the kind must be tested before it is
    // printed.
    if (kind == Kind::InvalidArguments)
        return fmt::format("InvalidArguments({})", argument.debug());
    return fmt::format("ActionNotExported {{ resource: \"{}\", action: \"{}\" }}", resource, action);
}

} // namespace vesk_actions
