/*
 * Tests the provider list through real files and in memory. The file tests cover round trips,
 * missing and damaged files, the message for each kind of malformed input, and the survival of
 * members that other programs store. The others cover editing, the profile templates and
 * validation, where each case starts from one valid sample and changes it. A last test, in builds
 * without NDEBUG, expects the process to end when the file is read on the interface thread.
 */
#include "agent/provider_config.hpp"

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "temp_dir.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

using namespace agent_provider_config;

namespace {

class ProviderConfigTest : public TempDirTest {
protected:
    // The "conf" folder is not there at first: write_raw creates it, and in tests that skip
    // write_raw the save has to.
    std::filesystem::path file() const { return dir / "conf" / "agent-providers.json"; }
    void write_raw(std::string_view text)
    {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }
};

// A profile that validation accepts: a hosted template with an https endpoint, a name, and a
// default model that it lists. The validation cases depend on this, as each expects its own change
// to be the only fault. One model keeps the defaults and the other sets the optional fields, so a
// round trip covers both.
ProviderProfile sample_profile()
{
    ProviderProfile p = ProviderProfile::hosted(ProviderProtocol::Anthropic);
    p.label = "Work Anthropic";
    p.models.push_back(ModelDescriptor::create("model-a"));
    ModelDescriptor vision = ModelDescriptor::create("model-v");
    vision.display_name = "Vision model";
    vision.revision = "r3";
    vision.vision = true;
    vision.context_window = 200000;
    p.models.push_back(vision);
    p.default_model = "model-v";
    return p;
}

TEST_F(ProviderConfigTest, SavedConfigurationReadsBackEqualWithOwnerOnlyMode)
{
    ProviderConfig config = ProviderConfig::load_or_empty(file());
    ASSERT_FALSE(config.load_error());
    config.upsert(sample_profile());
    ProviderProfile priv = ProviderProfile::hosted(ProviderProtocol::OpenAiCompatible);
    // Locality and enabled differ from what the reader fills in for absent members, so losing
    // either in the file would show as a difference.
    priv.locality = ProviderLocality::PrivateNetwork;
    priv.endpoint = "http://10.0.0.5:8080/v1";
    priv.enabled = false;
    config.upsert(priv);
    config.upsert(ProviderProfile::local_vllm());
    // The front profile is the sample, the first one added to a list that began empty.
    config.default_provider = config.profiles.front().id;
    ASSERT_TRUE(config.save());

    auto again = ProviderConfig::load_from(file());
    ASSERT_TRUE(again) << again.error().text;
    // Compares the whole list, so nulls written for unset values must read back as unset.
    EXPECT_EQ(*again, config);
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(ProviderConfigTest, MissingFileIsTheEmptyConfiguration)
{
    ProviderConfig config = ProviderConfig::load_or_empty(file());
    EXPECT_TRUE(config.profiles.empty());
    EXPECT_FALSE(config.default_provider);
    EXPECT_FALSE(config.load_error());
    // A missing file is no load error and the list knows its path, so saving the empty list is
    // allowed.
    EXPECT_TRUE(config.save());
}

TEST_F(ProviderConfigTest, UnreadableFileIsNeverReplaced)
{
    // The closing bracket and brace are missing, so the parser fails at the end of the text
    // although the provider itself is complete.
    const std::string damaged = R"({"profiles": [{"id": "a", "protocol": "anthropic"})";
    write_raw(damaged);
    ProviderConfig config = ProviderConfig::load_or_empty(file());
    ASSERT_TRUE(config.load_error());
    EXPECT_TRUE(config.profiles.empty());
    // Editing the list in memory still works after a failed load; it is the save that refuses.
    config.upsert(ProviderProfile::hosted(ProviderProtocol::Anthropic));
    auto saved = config.save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().text.find("not replaced"), std::string::npos);
    // Byte for byte the same, so the refused save did not touch the file.
    EXPECT_EQ(vesk::read_file(file()).value(), damaged);
}

// `error_part` is a piece of the expected message, looked up anywhere in it, so the path and
// position before it need not be repeated.
struct BadFile {
    std::string_view json;
    std::string_view error_part;
};
// Each row breaks one rule and is otherwise complete enough to reach the check it is meant for.
// 4294967296 is one above the largest 32-bit value, and -1 is an integer but not an unsigned one.
constexpr BadFile bad_files[] = {
    {R"([])", "must be a JSON object"},
    {R"({"profiles": {}})", "`profiles` must be a list"},
    {R"({"profiles": [{"protocol": "anthropic"}]})", "missing field `id`"},
    {R"({"profiles": [{"id": "a"}]})", "missing field `protocol`"},
    {R"({"profiles": [{"id": "a", "protocol": "Anthropic"}]})", "unsupported provider protocol `Anthropic`"},
    {R"({"profiles": [{"id": "a", "protocol": "anthropic", "locality": "moon"}]})", "unknown provider locality"},
    {R"({"profiles": [{"id": "a", "protocol": "anthropic", "enabled": 1}]})", "`enabled` must be true or false"},
    {R"({"profiles": [{"id": 7, "protocol": "anthropic"}]})", "`id` must be a string"},
    {R"({"profiles": [{"id": "a", "protocol": "anthropic", "models": [{"id": "m", "context_window": 4294967296}]}]})",
        "`context_window` must be an integer"},
    {R"({"profiles": [{"id": "a", "protocol": "anthropic", "models": [{"id": "m", "context_window": -1}]}]})",
        "`context_window` must be an integer"},
    {R"({"default_provider": 3})", "`default_provider` must be a string"},
};

TEST_F(ProviderConfigTest, RefusesMalformedFilesWithTheFault)
{
    for (auto [json, error_part] : bad_files) {
        // Opening the stream truncates the file, so nothing of the row before is left.
        write_raw(json);
        auto config = ProviderConfig::load_from(file());
        ASSERT_FALSE(config) << json;
        EXPECT_NE(config.error().text.find(error_part), std::string::npos) << config.error().text;
    }
}

TEST_F(ProviderConfigTest, UnknownMembersAreIgnoredAndOptionalOnesDefault)
{
    // Unknown members stand at the top and inside the provider, and the optional ones are left
    // out.
    write_raw(R"({"future": true, "profiles": [{"id": "a", "protocol": "openai-compatible", "extra": 1,
                 "models": [{"id": "m"}]}]})");
    auto config = ProviderConfig::load_from(file());
    ASSERT_TRUE(config) << config.error().text;
    ASSERT_EQ(config->profiles.size(), 1u);
    const auto& p = config->profiles[0];
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.locality, ProviderLocality::Hosted);
    // A model read with nothing but an id must equal a freshly created one, so the reader's
    // defaults have to agree with those of the type.
    EXPECT_EQ(p.models[0], ModelDescriptor::create("m"));
}

// What another program keeps in the list (at the top, in a provider, in a
// model) survives every save: one made under the lock, and one of a list
// loaded earlier; a profile replaced whole, as this device's gateway
// registration replaces its own, keeps them too, matched by id.
TEST_F(ProviderConfigTest, MembersOtherProgramsKeepSurviveEverySave)
{
    // The foreign members sit at all three levels. The second provider leaves out its optional
    // members, so the saves also fill those in around "zz.newer".
    write_raw(R"({"zz.other.program": {"kept": [1, 2]}, "version": 1, "default_provider": null, "profiles": [
        {"id": "local-vllm", "label": "This device", "endpoint": "http://127.0.0.1:8000/v1",
         "protocol": "openai-compatible", "locality": "this-device", "enabled": false, "zz.newer": "x",
         "models": [{"id": "m", "zz.newer": "y"}]},
        {"id": "other", "protocol": "anthropic", "zz.newer": "z"}]})");
    // Reads the file anew on each call, so it checks what was really written after each of the two
    // saves. The indexes rely on both saves keeping the order of the providers.
    const auto kept = [&] {
        const auto stored = nlohmann::ordered_json::parse(vesk::read_file(file()).value());
        EXPECT_EQ(stored["zz.other.program"]["kept"][1], 2);
        EXPECT_EQ(stored["profiles"][0]["zz.newer"], "x");
        EXPECT_EQ(stored["profiles"][0]["models"][0]["zz.newer"], "y");
        EXPECT_EQ(stored["profiles"][1]["zz.newer"], "z");
        return stored;
    };

    ASSERT_TRUE(ProviderConfig::change_locked(file(), [](ProviderConfig& config) {
        // Built from the template, so it holds none of the foreign members; they can only come
        // back from the stored document, matched by the ids "local-vllm" and "m".
        ProviderProfile registered = ProviderProfile::local_vllm();
        registered.enabled = true;
        ModelDescriptor model = ModelDescriptor::create("m");
        model.display_name = "Model M";
        // "m" matches a stored model and keeps its extra member, while "n" has no stored
        // counterpart and is written fresh.
        registered.models = {model, ModelDescriptor::create("n")};
        registered.default_model = "m";
        config.upsert(registered);
        // Saves into the document change_locked holds; without this call the edits would not reach
        // the file.
        return config.save();
    }));
    auto stored = kept();
    EXPECT_EQ(stored["profiles"][0]["enabled"], true);
    EXPECT_EQ(stored["profiles"][0]["models"][0]["display_name"], "Model M");
    EXPECT_EQ(stored["profiles"][0]["models"][1]["id"], "n");

    // This list is loaded outside the lock, so its save takes the other branch of save_to and
    // merges with the file again.
    ProviderConfig loaded = ProviderConfig::load_or_empty(file());
    loaded.default_provider = "other";
    ASSERT_TRUE(loaded.save());
    EXPECT_EQ(kept()["default_provider"], "other");
}

TEST(ProviderConfigEditing, UpsertReplacesOrAppendsAndRemoveDropsTheDefault)
{
    ProviderConfig config;
    ProviderProfile a = ProviderProfile::hosted(ProviderProtocol::Anthropic);
    ProviderProfile b = ProviderProfile::hosted(ProviderProtocol::OpenAiCompatible);
    config.upsert(a);
    config.upsert(b);
    // The copy keeps its id, so the second upsert replaces the first entry in place and the count
    // stays at two.
    a.label = "Renamed";
    config.upsert(a);
    ASSERT_EQ(config.profiles.size(), 2u);
    EXPECT_EQ(config.profiles[0].label, "Renamed");
    EXPECT_EQ(config.profiles[1].id, b.id);

    // Set just before the removal, so that the reset of the default can be seen.
    config.default_provider = a.id;
    config.remove(a.id);
    EXPECT_EQ(config.profiles.size(), 1u);
    EXPECT_FALSE(config.default_provider);
    // An unknown id is no error and removes nothing.
    config.remove("no-such-provider");
    EXPECT_EQ(config.profiles.size(), 1u);
}

TEST(ProviderProfiles, TemplatesAndLabels)
{
    auto a = ProviderProfile::hosted(ProviderProtocol::Anthropic);
    auto b = ProviderProfile::hosted(ProviderProtocol::Anthropic);
    // Both come from the same template, so only the random suffix can tell them apart.
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.id.starts_with("anthropic-"));
    EXPECT_TRUE(ProviderProfile::hosted(ProviderProtocol::OpenAiCompatible).id.starts_with("openai-compatible-"));
    EXPECT_FALSE(a.is_local_vllm_candidate());

    auto local = ProviderProfile::local_vllm();
    EXPECT_TRUE(local.is_local_vllm_candidate());
    EXPECT_FALSE(local.enabled);
    // The id is unchanged here, which shows that the locality counts as well.
    local.locality = ProviderLocality::PrivateNetwork;
    EXPECT_FALSE(local.is_local_vllm_candidate());

    // Spaces alone are blank, so the protocol's name is shown instead.
    a.label = "  ";
    EXPECT_EQ(a.display_label(), "Anthropic");
    a.label = "Mine";
    EXPECT_EQ(a.display_label(), "Mine");
    EXPECT_EQ(ModelDescriptor::create("x").display_name, "x");
}

TEST(ProviderValidation, ReportsEachProblem)
{
    struct Case {
        const char* what;
        // A plain function pointer, which is enough because the lambdas below capture nothing.
        void (*change)(ProviderConfig&);
        std::string_view problem_part; // empty: no problem
    };
    const Case cases[] = {
        {"valid", [](ProviderConfig&) {}, ""},
        {"duplicate id", [](ProviderConfig& c) { c.profiles.push_back(c.profiles[0]); }, "used by more than one provider"},
        {"blank name", [](ProviderConfig& c) { c.profiles[0].label = " "; }, "has no name"},
        {"no endpoint", [](ProviderConfig& c) { c.profiles[0].endpoint = ""; }, "has no endpoint"},
        {"hosted over http", [](ProviderConfig& c) { c.profiles[0].endpoint = "http://api.example.com/v1"; }, "https://"},
        {"private over http", [](ProviderConfig& c) {
             // The same kind of http address is refused for a hosted provider, so the locality has
             // to change with it.
             c.profiles[0].locality = ProviderLocality::PrivateNetwork;
             c.profiles[0].endpoint = "http://10.1.1.1/v1";
         }, ""},
        {"not a URL", [](ProviderConfig& c) {
             // Left as hosted, this endpoint would be caught by the https rule first and never
             // reach the one meant here.
             c.profiles[0].locality = ProviderLocality::PrivateNetwork;
             c.profiles[0].endpoint = "ftp://x";
         }, "not an http:// or https:// address"},
        {"local not loopback", [](ProviderConfig& c) {
             c.profiles[0].locality = ProviderLocality::ThisDevice;
             // A named machine with http and a port is allowed on a private network, but not for a
             // provider on this device.
             c.profiles[0].endpoint = "http://gpu-box:8000/v1";
         }, "loopback"},
        {"unknown default model", [](ProviderConfig& c) { c.profiles[0].default_model = "nope"; }, "does not list: nope"},
        {"unknown default provider", [](ProviderConfig& c) { c.default_provider = "ghost"; }, "ghost does not exist"},
        {"disabled default provider", [](ProviderConfig& c) {
             // The default must name a listed provider, otherwise the report would be that it does
             // not exist.
             c.default_provider = c.profiles[0].id;
             c.profiles[0].enabled = false;
         }, "is disabled"},
    };
    for (const auto& c : cases) {
        ProviderConfig config;
        // A new list for every case, so one change cannot carry over into the next.
        config.upsert(sample_profile());
        c.change(config);
        auto problems = config.validation_errors();
        if (c.problem_part.empty()) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0].display());
            continue;
        }
        // Exactly one problem, so a single fault must not set off further reports.
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_NE(problems[0].display().find(c.problem_part), std::string::npos) << c.what << ": " << problems[0].display();
    }
}

#ifndef NDEBUG
// The provider file is read beside the interface thread: a reading made
// there ends a debug or test process, naming the file.
TEST_F(ProviderConfigTest, NoReadingIsMadeOnTheInterfaceThreadDeathTest)
{
    // In this style the child process runs the test program again up to this statement instead of
    // going on from a plain fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The mark is made inside the statement, so it exists in the child process alone. The file
    // need not exist, because load_from makes its check before looking for it; the message names
    // load_from even though load_or_empty is called.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)ProviderConfig::load_or_empty(dir / "agent-providers.json");
        },
        "ProviderConfig::load_from .*agent-providers.json would block the interface thread");
}
#endif

} // namespace
