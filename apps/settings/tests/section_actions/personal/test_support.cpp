/*
 * Looks up children and checks preference actions for the tests of this group, and builds the JSON
 * payloads they expect. Failed checks are recorded without stopping the test.
 */
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"

namespace personal_test {

const vesk_actions::Resource& child(const vesk_actions::Resource& resource, std::string_view id)
{
    // Static because it is returned by reference and has to outlive the call.
    static const vesk_actions::Resource missing;
    for (const auto& c : resource.children)
        if (c.id == id)
            return c;
    ADD_FAILURE() << resource.id << " has no child " << id;
    return missing;
}

std::string resolve_setting(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args)
{
    EXPECT_EQ(spec.kind, 0) << spec.verb;
    EXPECT_FALSE(spec.is_destructive || spec.is_privileged) << spec.verb;
    EXPECT_TRUE(spec.contract.has_value()) << spec.verb;
    // The check above does not stop the function, so a missing contract must be kept from being
    // read here.
    if (spec.contract) {
        EXPECT_THAT(spec.contract->tags, testing::ElementsAre("configuration", "system-setting")) << spec.verb;
        EXPECT_FALSE(spec.contract->result_schema.has_value()) << spec.verb;
    }
    const vesk_actions::EncodedAction encoded = spec.resolve(args);
    EXPECT_EQ(encoded.operation_id, "settings.action") << spec.verb;
    return encoded.payload;
}

std::string set_bool(std::string_view key, bool value)
{
    // The key goes in unescaped, so it must hold no quotes or backslashes. Key k with true gives
    // {"SetSetting":{"key":"k","value":{"Bool":true}}}.
    return std::string(R"({"SetSetting":{"key":")") + std::string(key) + R"(","value":{"Bool":)" +
           (value ? "true" : "false") + "}}}";
}

std::string set_text(std::string_view key, std::string_view value)
{
    return std::string(R"({"SetSetting":{"key":")") + std::string(key) + R"(","value":{"Text":")" +
           std::string(value) + "\"}}}";
}

} // namespace personal_test
