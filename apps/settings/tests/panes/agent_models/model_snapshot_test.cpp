// Reading the model manager's snapshot document: what each member means when
// absent or null, the two tagged unions, and the texts a malformed document
// gives.

#include <gtest/gtest.h>

#include "areas/agent_models/model_snapshot.hpp"

namespace {

using namespace settings::areas::agent_models;

// A bare member without braces, so document() can put others beside it. It leaves out the
// accelerator's memory, which the first test expects to read as none.
constexpr std::string_view hardware = R"("hardware":{"fit":"good","memory_gib":32,"accelerator":"Arc","reason":"ok"})";

// Builds the smallest document the reader accepts, plus the members in `rest`. The comma is added
// only when there are some, since JSON allows no trailing comma.
std::string document(std::string_view rest = {})
{
    std::string text = "{" + std::string(hardware);
    if (!rest.empty())
        text += "," + std::string(rest);
    return text + "}";
}

// The phase goes in as raw JSON, so a test can also pass something that is not an object, such as
// the string "ready".
std::string with_phase(std::string_view phase)
{
    return document(R"("models":[{"package":{"id":"m","name":"M","description":"d","source":"s","revision":"r",
        "license":"L","license_url":"u","download_bytes":1,"installed_bytes":2},"phase":)" +
                    std::string(phase) + "}]");
}

TEST(LocalModelSnapshotJson, AbsentAndNullMembersReadAsNone)
{
    auto only_hardware = read_local_model_snapshot(document());
    ASSERT_TRUE(only_hardware) << only_hardware.error().text;
    EXPECT_FALSE(only_hardware->recommendation);
    EXPECT_TRUE(only_hardware->models.empty());
    EXPECT_FALSE(only_hardware->accelerator_setup);
    EXPECT_FALSE(only_hardware->hardware.accelerator_memory_gib);

    // Null reads like absence for these two members, and the unknown member "x" is skipped. A null
    // "models" is refused, as the malformed documents below show.
    auto nulls = read_local_model_snapshot(document(R"("recommendation":null,"accelerator_setup":null,"x":[1])"));
    ASSERT_TRUE(nulls) << nulls.error().text;
    EXPECT_FALSE(nulls->recommendation);
}

// The `state` member selects the phase, and the first row puts it last, so the reader cannot
// depend on meeting it before the data.
TEST(LocalModelSnapshotJson, ReadsPhasesWhereverTheirStateStands)
{
    struct Case {
        std::string_view phase;
        LocalModelPhase expected;
    };
    // An absent percentage or endpoint reads as none, and unknown members are skipped, both in a
    // phase and inside an endpoint.
    const Case cases[] = {
        {R"({"downloaded_bytes":5,"total_bytes":10,"state":"downloading"})", {LocalModelPhase::Downloading{5, 10}}},
        {R"({"state":"installing","percent":100,"message":"m"})", {LocalModelPhase::Installing{100, "m"}}},
        {R"({"state":"installing","message":"m"})", {LocalModelPhase::Installing{std::nullopt, "m"}}},
        {R"({"state":"ready","running":true})", {LocalModelPhase::Ready{true, std::nullopt}}},
        {R"({"state":"ready","running":true,"endpoint":{"url":"http://127.0.0.1:1/v1","model_id":"m","x":1}})",
         {LocalModelPhase::Ready{true, LocalModelEndpoint{"http://127.0.0.1:1/v1", "m"}}}},
        {R"({"state":"error","message":"bad","extra":true})", {LocalModelPhase::Error{"bad"}}},
    };
    for (const auto& c : cases) {
        auto read = read_local_model_snapshot(with_phase(c.phase));
        ASSERT_TRUE(read) << c.phase << ": " << read.error().text;
        EXPECT_EQ(read->models.at(0).phase, c.expected) << c.phase;
    }
    // The accelerator's status is the other union tagged by `state`.
    auto active = read_local_model_snapshot(
        document(R"("accelerator_setup":{"boot_pack_id":"b","status":{"state":"active","message":"skipped"}})"));
    ASSERT_TRUE(active) << active.error().text;
    EXPECT_TRUE(accelerator_active(active->accelerator_setup->status));
}

TEST(LocalModelSnapshotJson, RefusesMalformedDocumentsNamingTheProblem)
{
    struct Case {
        std::string text;
        std::string_view error;
    };
    // The numbers stand just outside their types: 65536 is one above the largest u16, 256 one
    // above the largest u8, and -1 is below both. A repeated member is refused even when both
    // values agree, as with the two "ready" states.
    const Case cases[] = {
        {R"({"models":[]})", "missing field `hardware`"},
        {document(R"("models":null)"), "expected a sequence"},
        {R"({"hardware":{"fit":"great","memory_gib":1,"accelerator":"a","reason":"r"}})",
         "unknown variant `great`, expected one of `excellent`, `good`, `tight`, `unsupported`"},
        {R"({"hardware":{"fit":"good","memory_gib":65536,"accelerator":"a","reason":"r"}})", "expected u16"},
        {R"({"hardware":{"fit":"good","memory_gib":-1,"accelerator":"a","reason":"r"}})", "expected u16"},
        {R"({"hardware":{"fit":"good","memory_gib":"1","accelerator":"a","reason":"r"}})", "invalid type"},
        {with_phase(R"({"state":"installing","percent":256,"message":"m"})"), "expected u8"},
        {with_phase(R"({"state":"paused"})"),
         "unknown variant `paused`, expected one of `downloading`, `installing`, `ready`, `error`"},
        {with_phase(R"({"state":"ready","state":"ready","running":true})"), "duplicate field `state`"},
        {with_phase(R"({"running":true})"), "missing field `state`"},
        {with_phase(R"({"state":1})"), "expected variant identifier"},
        {with_phase(R"({"state":"ready"})"), "missing field `running`"},
        {with_phase(R"({"state":"error","message":"a","message":"b"})"), "duplicate field `message`"},
        {with_phase(R"("ready")"), "expected internally tagged enum LocalModelPhase"},
        {R"("snapshot")", "expected struct LocalModelSnapshot"},
        {document() + " x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto read = read_local_model_snapshot(c.text);
        ASSERT_FALSE(read) << c.text;
        // The expected text may stand anywhere in the message. The last two rows expect an empty
        // text, which is found in any message, so they only check that trailing text and empty
        // input are refused.
        EXPECT_NE(read.error().text.find(c.error), std::string::npos) << c.text << ": " << read.error().text;
    }
    // White space around the document is allowed, unlike the trailing "x" above.
    auto spaced = read_local_model_snapshot("\n " + document() + " \n");
    EXPECT_TRUE(spaced) << spaced.error().text;
}

} // namespace
