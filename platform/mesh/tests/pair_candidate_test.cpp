/*
 * Pins down what parse_pair_candidate accepts and refuses. A candidate may be an object with its
 * members in any order or an array read by position, and malformed text must come back as an
 * error, not as a partly filled candidate.
 */
#include "mesh/pair_candidate.hpp"

#include <gtest/gtest.h>

using namespace device_mesh;

namespace {

TEST(PairCandidateJson, ReadsObjectsAndArraysIgnoringUnknownMembers)
{
    // The array form below lists its values in this same order.
    const PairCandidate expected{"d1", "s1", "Ada's Tablet", "157 640"};
    const char* accepted[] = {
        R"({"device_node_id":"d1","relay_service_node_id":"s1","label":"Ada's Tablet","verification_code":"157 640"})",
        R"({"verification_code":"157 640","label":"Ada's Tablet","relay_service_node_id":"s1","device_node_id":"d1","kind":7})",
        R"(["d1","s1","Ada's Tablet","157 640"])",
    };
    for (const char* text : accepted) {
        auto read = parse_pair_candidate(text);
        ASSERT_TRUE(read) << text << ": " << read.error().text;
        EXPECT_EQ(*read, expected);
    }
}

TEST(PairCandidateJson, RefusesMissingRepeatedAndMistypedMembers)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A repeated member is refused and does not replace the first value, and a short array is
    // reported by its length.
    const Case cases[] = {
        {R"({"device_node_id":"d","relay_service_node_id":"s","label":"l"})", "missing field `verification_code`"},
        {R"({"device_node_id":"d","device_node_id":"e","relay_service_node_id":"s","label":"l","verification_code":"c"})",
         "duplicate field `device_node_id`"},
        {R"({"device_node_id":"d","relay_service_node_id":"s","label":1,"verification_code":"c"})",
         "invalid type: integer `1`, expected a string"},
        {R"(["d","s","l"])", "invalid length 3"},
        {"", "EOF while parsing"},
    };
    for (const auto& c : cases) {
        auto read = parse_pair_candidate(c.text);
        ASSERT_FALSE(read) << c.text;
        // Only the start of the message is compared, so details that follow it may change freely.
        EXPECT_TRUE(read.error().text.starts_with(c.error)) << c.text << ": " << read.error().text;
    }
}

} // namespace
