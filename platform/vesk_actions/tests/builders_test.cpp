/*
 * Builds ActionSpec values through their builders and compares what resolve answers with the
 * encoded operation expected for the given arguments. Specs from new_with_params put the decoder's
 * answer through a check on the declared operation id, specs from new_setting hand it on as it is,
 * and specs from new_unit answer one fixed action. The closing tests pin the numeric error codes
 * and exercise the id check, enforce_operation_type, by itself.
 */
#include <gtest/gtest.h>

#include "vesk_actions/resource.hpp"

using namespace vesk_actions;

namespace {

// The name is the key under which the tests pass the argument and decoder_for reads it, so all of
// them have to change together.
ActionParam switch_param()
{
    ActionParam p;
    p.name = "value";
    p.label = "Enabled";
    p.value_kind = ValueKind::Boolean;
    return p;
}

// A decoder that answers the operation id it was told to, with the "value"
// argument as payload, so a test sees both what ran and what came out.
ResolverFn decoder_for(std::string id)
{
    // The id is captured by copy because the returned function outlives this call. A missing
    // argument becomes "false", which the setting test relies on.
    return [id](const ActionArgs& args) {
        return EncodedAction{id, args.boolean("value").value_or(false) ? "true" : "false"};
    };
}

} // namespace

TEST(ActionSpecBuilders, EffectPropertiesFollowTheKind)
{
    struct Case {
        std::uint8_t kind;
        EffectProperties effects;
    };
    // Kinds 0 and 1 share one set of effects, kind 2 has another.
    const Case cases[] = {{0, {0, 2, 0, 1, 3}}, {1, {0, 2, 0, 1, 3}}, {2, {0, 0, 0, 0, 1}}};
    for (const auto& c : cases) {
        auto with_params = ActionSpec::new_with_params("v", "L", "D", c.kind, std::string("x.op"), {}, decoder_for("x.op"));
        auto unit = ActionSpec::new_unit("v", "L", c.kind, "x.op", EncodedAction{"x.op", "\"a\""});
        ASSERT_TRUE(unit.has_value());
        // The cast makes a failure print the kind as a number, since a std::uint8_t is streamed as
        // a character.
        EXPECT_EQ(with_params.effects, c.effects) << int(c.kind);
        EXPECT_EQ(unit->effects, c.effects) << int(c.kind);
        EXPECT_EQ(with_params.further, 0);
        EXPECT_FALSE(with_params.contract.has_value());
        EXPECT_FALSE(with_params.is_destructive || with_params.is_privileged);
    }
    // This builder takes neither a kind nor an operation id: the kind comes out as 0, with the
    // effects of that kind, and the id stays unset.
    auto setting = ActionSpec::new_setting_unit("v", "L", EncodedAction{"settings.action", "{}"});
    EXPECT_EQ(setting.effects, (EffectProperties{0, 2, 0, 1, 3}));
    EXPECT_EQ(setting.kind, 0);
    EXPECT_FALSE(setting.operation_id.has_value());
}

TEST(ActionSpecBuilders, GuardedResolverKeepsTheDeclaredOperation)
{
    auto honest = ActionSpec::new_with_params("mute", "Mute", "On or off on this device", 1,
                                              std::string("settings.audio-operation"), {switch_param()},
                                              decoder_for("settings.audio-operation"));
    EXPECT_EQ(honest.resolve(ActionArgs().with("value", true)), (EncodedAction{"settings.audio-operation", "true"}));
    // std::get throws on the wrong alternative, so the test has to stop here if the input is not a
    // derived one.
    ASSERT_TRUE(std::holds_alternative<DerivedInput>(honest.input));
    EXPECT_EQ(std::get<DerivedInput>(honest.input).description, "On or off on this device");
    EXPECT_EQ(std::get<DerivedInput>(honest.input).params, std::vector<ActionParam>{switch_param()});

    // A decoder that yields another operation than the action declares must
    // not reach the host under that other identifier.
    auto lying = ActionSpec::new_with_params("mute", "Mute", "D", 1, std::string("settings.audio-operation"),
                                             {switch_param()}, decoder_for("settings.user-operation"));
    // The decoder answers settings.user-operation with "true"; the declared id comes back with an
    // empty payload, so the foreign payload is dropped along with its id.
    EXPECT_EQ(lying.resolve(ActionArgs().with("value", true)), (EncodedAction{"settings.audio-operation", ""}));
}

TEST(ActionSpecBuilders, SettingDecoderIsTheResolverItself)
{
    // No operation id is passed in, so there is nothing to hold the decoder's id against and its
    // answer comes out whole.
    auto spec = ActionSpec::new_setting("vim", "Vim mode", "On or off", {switch_param()}, 0,
                                        decoder_for("settings.action"));
    EXPECT_FALSE(spec.operation_id.has_value());
    EXPECT_EQ(spec.kind, 0);
    // Missing argument: the decoder's own default, passed on unchanged.
    EXPECT_EQ(spec.resolve(ActionArgs()), (EncodedAction{"settings.action", "false"}));
}

TEST(ActionSpecBuilders, FixedOperationIgnoresArguments)
{
    const EncodedAction open{"settings.open-pane", "\"sound\""};
    auto spec = ActionSpec::new_unit("open", "Open Sound", 2, "settings.open-pane", open);
    ASSERT_TRUE(spec.has_value());
    EXPECT_TRUE(spec->params.empty());
    EXPECT_EQ(spec->operation_id, "settings.open-pane");
    EXPECT_EQ(spec->resolve(ActionArgs()), open);
    // The spec has no parameters, yet resolve does not refuse these arguments, it ignores them.
    EXPECT_EQ(spec->resolve(ActionArgs().with("value", true).with("choice", std::string("x"))), open);
    ASSERT_TRUE(std::holds_alternative<FixedInput>(spec->input));
    EXPECT_EQ(std::get<FixedInput>(spec->input).action, open);

    // A copy shares the resolver and answers the same.
    ActionSpec copy = *spec;
    EXPECT_EQ(copy.resolve(ActionArgs()), open);
}

TEST(ActionSpecBuilders, FixedOperationHandsBackTheEncodingError)
{
    // new_unit takes the encoded action as an expected, so a caller can pass a failed encoding
    // straight in and gets its error back instead of a spec.
    auto spec = ActionSpec::new_unit("open", "Open", 2, "settings.open-pane",
                                     std::unexpected(ActionError::encode("key must be a string")));
    ASSERT_FALSE(spec.has_value());
    EXPECT_EQ(spec.error().code(), 41);
}

TEST(ActionErrorCodes, NumberTheVariants)
{
    // A document error brings its own code, 4 here, whereas the other variants have fixed ones
    // from 39 to 42.
    EXPECT_EQ(ActionError::document(4, "index out of bounds").code(), 4);
    EXPECT_EQ(ActionError::unknown_type("x").code(), 39);
    EXPECT_EQ(ActionError::decode("settings.action", "EOF").code(), 40);
    EXPECT_EQ(ActionError::encode("x").code(), 41);
    EXPECT_EQ(ActionError::refused("no").code(), 42);
    EXPECT_EQ(ActionError::refused("no").display(), "no");
    // A document code never lands on one of the action codes.
    EXPECT_LT(ActionError::document(200, "x").code(), 39);
}

TEST(EnforceOperationType, PassesOnlyTheDeclaredIdentifier)
{
    EncodedAction a{"settings.power-operation", "\"Suspend\""};
    EXPECT_EQ(resource::enforce_operation_type(a, "settings.power-operation"), a);
    // The whole identifier has to match: a prefix of the action's id fails, and so does a longer
    // id that starts with it. Either way the "Suspend" payload gives way to an empty one under the
    // expected id.
    EXPECT_EQ(resource::enforce_operation_type(a, "settings.power"), (EncodedAction{"settings.power", ""}));
    EXPECT_EQ(resource::enforce_operation_type(a, "settings.power-operation-x"),
              (EncodedAction{"settings.power-operation-x", ""}));
}
