/*
 * Turns resources into plain lists for comparison, finds actions by verb and resolves them to
 * their payload. A failed check in these helpers is recorded but does not stop the test, so they
 * go on to return something usable.
 */
#include "section_test_support.hpp"

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"

namespace section_test {

// Keeps the order of the actions and any duplicates, so tests can compare order too.
std::vector<std::string> verbs(const vesk_actions::Resource& resource)
{
    std::vector<std::string> out;
    for (const auto& a : resource.actions)
        out.push_back(a.verb);
    return out;
}

std::vector<std::string> labels(const vesk_actions::Resource& resource)
{
    std::vector<std::string> out;
    for (const auto& a : resource.actions)
        out.push_back(a.label);
    return out;
}

std::vector<std::string> child_ids(const vesk_actions::Resource& resource)
{
    std::vector<std::string> out;
    for (const auto& c : resource.children)
        out.push_back(c.id);
    return out;
}

const vesk_actions::ActionSpec& action(const vesk_actions::Resource& resource, std::string_view verb)
{
    // Returned by reference when nothing is found, so it has to outlive the call.
    static const vesk_actions::ActionSpec missing;
    const vesk_actions::ActionSpec* found = resource.find_action(verb);
    EXPECT_NE(found, nullptr) << resource.id << " has no action " << verb;
    return found != nullptr ? *found : missing;
}

std::string resolve(const vesk_actions::ActionSpec& spec, const vesk_actions::ActionArgs& args)
{
    const vesk_actions::EncodedAction encoded = spec.resolve(args);
    EXPECT_TRUE(spec.operation_id.has_value()) << spec.verb;
    // The check before this only records a failure, so an absent id must not be read.
    if (spec.operation_id) {
        EXPECT_EQ(encoded.operation_id, *spec.operation_id) << spec.verb;
        bool device_local = false;
        for (auto id : settings::actions::device_local_operation_ids)
            device_local = device_local || id == encoded.operation_id;
        // Operations outside the device-local list have no key to check; for them the matching id
        // is enough.
        if (device_local) {
            auto key = settings::actions::device_local_operation_key(encoded.operation_id, encoded.payload);
            EXPECT_TRUE(key.has_value()) << spec.verb << ": " << encoded.payload;
            // Without a key the failure is already recorded, and there is nothing to compare.
            if (key) {
                EXPECT_EQ(*key, encoded.operation_id + ":" + encoded.payload) << spec.verb;
            }
        }
    }
    return encoded.payload;
}

std::string description(const vesk_actions::ActionSpec& spec)
{
    if (const auto* derived = std::get_if<vesk_actions::DerivedInput>(&spec.input))
        return derived->description;
    // Records no failure by itself: the text is meant to differ from a real description, so the
    // caller's comparison fails and shows why.
    return "<no derived input>";
}

vesk_actions::ActionArgs choice(std::string text) { return vesk_actions::ActionArgs().with("choice", std::move(text)); }

} // namespace section_test
