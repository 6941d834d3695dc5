/*
 * Describes how an account operation is laid out in JSON, pairing every alternative with its name
 * there. Adding carries a kind, operations on an existing account carry its id, and the form steps
 * carry nothing.
 */
#include "actions/account_operations.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<AccountOperation>)
{
    using namespace vesk::json;
    using O = AccountOperation;
    // The quoted names are independent of the C++ ones: renaming a type leaves the JSON as it was,
    // while changing a string changes the format.
    return external_enum(
        "AccountOperation", &O::value,
        struct_variant<O::Add>("Add", field("kind", &O::Add::kind)),
        struct_variant<O::Open>("Open", field("id", &O::Open::id)),
        struct_variant<O::Edit>("Edit", field("id", &O::Edit::id)),
        struct_variant<O::Reauthenticate>("Reauthenticate", field("id", &O::Reauthenticate::id)),
        unit_variant<O::SubmitForm>("SubmitForm"),
        unit_variant<O::CancelForm>("CancelForm"),
        unit_variant<O::SubmitReauthentication>("SubmitReauthentication"),
        unit_variant<O::CancelReauthentication>("CancelReauthentication"),
        struct_variant<O::Test>("Test", field("id", &O::Test::id)),
        struct_variant<O::Remove>("Remove", field("id", &O::Remove::id)));
}

} // namespace settings::actions

VESK_JSON_DEFINE_CODEC(settings::actions::AccountOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(AccountOperation);

} // namespace settings::actions
