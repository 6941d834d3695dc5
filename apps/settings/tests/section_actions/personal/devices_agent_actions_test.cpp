/*
 * Pins the resource trees behind the device mesh and agent model settings pages. Builders turn
 * plain input (a workspace list, provider profiles, a model snapshot) into a section holding
 * ordered actions and child resources, and resolving an action with its arguments yields the JSON
 * payload of one operation. The tests check identity, order, labels, marks and contract tags
 * first, then the exact payloads. Binding helpers go the other way, from a control's name or id to
 * the resource and verb it triggers, and give nothing when no such action is offered. The fixture
 * functions build fresh values on each call, so no state passes between tests.
 */
#include "section_actions/personal/devices_agent_actions.hpp"

#include <span>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace settings::section_actions::personal;
using agent_provider_config::ProviderConfig;
using agent_provider_config::ProviderLocality;
using agent_provider_config::ProviderProfile;
using agent_provider_config::ProviderProtocol;
using personal_test::action;
using personal_test::child;
using personal_test::child_ids;
using personal_test::resolve;
using personal_test::verbs;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// The second id is 2^64-1, the largest unsigned 64-bit value. Passing it through a signed integer
// or a double would change it (a double rounds it to 18446744073709551616), so the id checks below
// would catch such a narrowing.
std::vector<MeshWorkspace> two_workspaces() { return {{7, "Studio"}, {18446744073709551615ull, "Home"}}; }

// Fixes the action list as a whole: 21 verbs, of which the first 16 are the choices and toggles
// and the last five are buttons. Adding an action in the middle shifts that split, so the slice of
// 16 in the loop has to move with it.
TEST(DeviceMeshSection, ActionsInOrderWithTheirContractsAndMarks)
{
    const auto section = device_mesh_section(two_workspaces());
    EXPECT_EQ(section.id, "settings.section:devices_sync");
    EXPECT_EQ(section.kind, "settings.section");
    EXPECT_EQ(section.title, "Devices & Sync");
    // ElementsAre compares order and count as well as content, so a new, dropped or reordered
    // action fails here. The label list below pairs with this one by position.
    EXPECT_THAT(verbs(section),
                ElementsAre("role", "replication", "inbound-relay", "remote-control", "app-serving", "compute",
                            "continuity-enabled", "continuity-clipboard", "continuity-notifications",
                            "continuity-wifi-settings", "continuity-media", "continuity-display-input",
                            "continuity-file-transfer", "continuity-realtime-sessions", "continuity-typed-gamepad",
                            "continuity-app-continuations", "pair-home-server", "pair-personal-device",
                            "rename-home-peer", "remove-home-peer", "revoke-device"));
    EXPECT_THAT(personal_test::labels(section),
                ElementsAre("Set device role on this device", "Set local replication policy", "Set inbound relay",
                            "Set remote-control relay", "Set app serving", "Set remote compute",
                            "Continuity on this device", "Continuity clipboard", "Continuity notifications",
                            "Continuity Wi-Fi and settings", "Continuity media", "Continuity display and input",
                            "Continuity file transfer", "Continuity realtime sessions",
                            "Continuity typed gamepad forwarding", "Continuity app continuations",
                            "Pair home server", "Add a personal device", "Rename home server", "Remove home server",
                            "Revoke a trusted device"));
    // The choices and toggles; the buttons that follow are checked below.
    for (const auto& spec : std::span(section.actions).first(16)) {
        // Names the verb in any failure, since the assertions in the loop are the same for all 16
        // rows.
        SCOPED_TRACE(spec.verb);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.device-mesh-operation");
        // A fatal check, because the following lines dereference the contract.
        ASSERT_TRUE(spec.contract);
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "security", "device-mesh"));
        EXPECT_EQ(spec.contract->result_schema, R"({"type":"string"})");
        // Of these 16 rows only the device role counts as destructive; the comparison also proves
        // that the other fifteen are unmarked.
        EXPECT_EQ(spec.is_destructive, spec.verb == "role");
        EXPECT_FALSE(spec.is_privileged);
        ASSERT_EQ(spec.params.size(), 1u);
        // Two rows pick from a list and take an argument called "choice"; the other fourteen are
        // switches and take a boolean called "value". The resolver cases below pass their
        // arguments under these names, so a renamed parameter has to change there as well.
        if (spec.verb == "role" || spec.verb == "replication") {
            EXPECT_EQ(spec.params[0].name, "choice");
            EXPECT_EQ(spec.params[0].label, "Device-local value");
            EXPECT_EQ(personal_test::description(spec), "Choose a value");
        } else {
            EXPECT_EQ(spec.params[0].name, "value");
            EXPECT_EQ(spec.params[0].label, "Whether this local service is enabled");
            EXPECT_EQ(spec.params[0].value_kind, vesk_actions::ValueKind::Boolean);
            EXPECT_EQ(personal_test::description(spec), "On or off on this device");
        }
    }
    EXPECT_THAT(action(section, "role").params[0].choices,
                ElementsAre("Personal device", "Available while active", "Always-on server"));
    EXPECT_THAT(action(section, "replication").params[0].choices,
                ElementsAre("On demand", "Workspace state", "Full workspace copy"));
}

// Built from an empty workspace list to show that the buttons do not depend on any workspace being
// present.
TEST(DeviceMeshSection, ThePanesButtonsAreOfferedWithTheirMarks)
{
    const auto section = device_mesh_section({});
    for (std::string_view verb :
         {"pair-home-server", "pair-personal-device", "rename-home-peer", "remove-home-peer", "revoke-device"}) {
        SCOPED_TRACE(verb);
        const auto& spec = action(section, verb);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.device-mesh-operation");
        // Stops this test before the tags are read through an empty contract.
        ASSERT_TRUE(spec.contract);
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "security", "device-mesh"));
        // Removing and revoking cannot be undone.
        EXPECT_EQ(spec.is_destructive, verb == "remove-home-peer" || verb == "revoke-device");
    }
    // The reason is the second parameter, after the device to revoke; reordering the two would
    // make this index look at the wrong one.
    EXPECT_THAT(action(section, "revoke-device").params[1].choices,
                ElementsAre("Retired", "Lost", "Stolen", "Compromised"));
}

// Runs each resolver with given and with absent arguments. Operations with fields become an object
// with one key naming the operation, while the two pairing operations have no fields and become a
// bare quoted string.
TEST(DeviceMeshSection, ResolversBuildTheOperationOfTheirRow)
{
    const auto section = device_mesh_section({});
    struct Case {
        const char* verb;
        ActionArgs args;
        const char* payload;
    };
    // An absent choice resolves to an empty string and an absent switch value to false, so a
    // resolver yields a payload even without arguments. Text is passed on unchecked: "anything" is
    // not among the offered replication choices and still reaches the payload. Service names are
    // not the verbs either: "remote-control" becomes "remote_control_relay", and
    // "continuity-wifi-settings" becomes "continuity.wifi_settings".
    const Case cases[] = {
        {"role", ActionArgs().with("choice", "Always-on server"), R"({"SetRole":{"role":"Always-on server"}})"},
        {"role", ActionArgs(), R"({"SetRole":{"role":""}})"},
        {"replication", ActionArgs().with("choice", "anything"), R"({"SetReplication":{"replication":"anything"}})"},
        {"inbound-relay", ActionArgs().with("value", true), R"({"SetService":{"service":"inbound_relay","enabled":true}})"},
        {"remote-control", ActionArgs(), R"({"SetService":{"service":"remote_control_relay","enabled":false}})"},
        {"app-serving", ActionArgs().with("value", true), R"({"SetService":{"service":"app_serving","enabled":true}})"},
        {"compute", ActionArgs().with("value", true), R"({"SetService":{"service":"compute","enabled":true}})"},
        {"continuity-enabled", ActionArgs().with("value", true),
         R"({"SetService":{"service":"continuity.enabled","enabled":true}})"},
        {"continuity-wifi-settings", ActionArgs().with("value", false),
         R"({"SetService":{"service":"continuity.wifi_settings","enabled":false}})"},
        {"continuity-app-continuations", ActionArgs().with("value", true),
         R"({"SetService":{"service":"continuity.app_continuations","enabled":true}})"},
        {"pair-home-server", ActionArgs(), R"("PairHomeServer")"},
        {"pair-personal-device", ActionArgs(), R"("PairPersonalDevice")"},
        {"rename-home-peer", ActionArgs().with("device_node_id", "ab12").with("label", "Loft"),
         R"({"RenameHomePeer":{"device_node_id":"ab12","label":"Loft"}})"},
        {"remove-home-peer", ActionArgs().with("device_node_id", "ab12"),
         R"({"RemoveHomePeer":{"device_node_id":"ab12"}})"},
        {"revoke-device", ActionArgs().with("device", "cd34").with("reason", "Lost"),
         R"({"RevokeDevice":{"device":"cd34","reason":"Lost"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        // The expected side is the complete JSON text, so field order and spacing are part of what
        // is checked.
        EXPECT_EQ(resolve(action(section, c.verb), c.args), c.payload);
    }
}

// Covers the child resources: one per workspace, in list order, with the decimal id at the end of
// the resource id, and no more than 256 of them.
TEST(DeviceMeshSection, WorkspacesFollowTheListUpToTheBound)
{
    EXPECT_TRUE(device_mesh_section({}).children.empty());
    const auto section = device_mesh_section(two_workspaces());
    EXPECT_THAT(child_ids(section), ElementsAre("settings.device-mesh-workspace:7",
                                                "settings.device-mesh-workspace:18446744073709551615"));
    const auto& studio = child(section, "settings.device-mesh-workspace:7");
    EXPECT_EQ(studio.kind, "settings.device-mesh-workspace");
    EXPECT_EQ(studio.title, "Studio");
    // Fatal, because the next line takes the first action by index.
    ASSERT_THAT(verbs(studio), ElementsAre("set-available"));
    const auto& available = studio.actions[0];
    EXPECT_EQ(available.label, "Set availability on this device");
    EXPECT_EQ(available.params[0].label, "Whether this workspace is available on this device");
    EXPECT_THAT(available.contract->tags, ElementsAre("device-local", "device-mesh", "workspace"));
    // The workspace id is fixed when the section is built; the caller supplies only the switch
    // value. With no arguments the payload asks for false, so leaving the value out means making
    // the workspace unavailable.
    EXPECT_EQ(resolve(available, ActionArgs().with("value", true)), R"({"SetWorkspace":{"id":7,"enabled":true}})");
    EXPECT_EQ(resolve(available), R"({"SetWorkspace":{"id":7,"enabled":false}})");

    // Looks a child up by its numeric id. The largest id must be found intact, and both an unknown
    // id and an empty list give a null pointer.
    const auto* found = find_workspace_resource(section.children, 18446744073709551615ull);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title, "Home");
    EXPECT_EQ(find_workspace_resource(section.children, 1), nullptr);
    EXPECT_EQ(find_workspace_resource({}, 7), nullptr);

    // Ids run from 0 to 299, 44 more than fit. The section keeps the first 256 in list order, so
    // the last child is 255 and ids 256 to 299 are left out.
    std::vector<MeshWorkspace> many;
    for (std::uint64_t id = 0; id < 300; ++id)
        many.push_back({id, "w"});
    const auto bounded = device_mesh_section(many);
    ASSERT_EQ(bounded.children.size(), 256u);
    EXPECT_EQ(bounded.children.back().id, "settings.device-mesh-workspace:255");
}

// A binding ties a control to a resource id and verb and encodes the control's value as the
// action's arguments. Each lookup is also tried with a name or id it must refuse.
TEST(DeviceMeshBindings, ControlsFindTheirActions)
{
    auto role = device_mesh_choice_binding("role");
    ASSERT_TRUE(role);
    EXPECT_EQ(role->resource_id, "settings.section:devices_sync");
    EXPECT_EQ(role->arguments_for(std::string("Personal device")), R"({"choice":"Personal device"})");
    // "compute" is a real verb, but it is a switch, so the choice lookup must not return it.
    EXPECT_FALSE(device_mesh_choice_binding("compute"));

    auto facet = device_mesh_toggle_binding("continuity-media");
    ASSERT_TRUE(facet);
    // The encoded key has to equal the parameter name the toggle's resolver reads, here "value";
    // for the role choice above it is "choice".
    EXPECT_EQ(facet->arguments_for(true), R"({"value":true})");
    EXPECT_FALSE(device_mesh_toggle_binding("continuity-teleport"));

    // This lookup works from the workspace list itself, without a built section. Workspace 7 is in
    // the list and 8 is not, so the second call gives no binding.
    auto workspace = workspace_availability_binding(two_workspaces(), 7);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->resource_id, "settings.device-mesh-workspace:7");
    EXPECT_EQ(workspace->verb, "set-available");
    EXPECT_FALSE(workspace_availability_binding(two_workspaces(), 8));
}

// Builds one provider profile for the fixtures. The id "blank" is special: it gets an empty label
// so that the fallback title can be tested, while any other id gets "Label " plus the id.
ProviderProfile profile(std::string id, ProviderProtocol protocol, ProviderLocality locality, bool enabled,
                        std::optional<std::string> default_model)
{
    ProviderProfile p;
    p.id = std::move(id);
    // Reads p.id and not the parameter, whose content was moved away on the line before.
    p.label = p.id == "blank" ? "" : "Label " + p.id;
    p.protocol = protocol;
    p.locality = locality;
    p.enabled = enabled;
    p.default_model = std::move(default_model);
    return p;
}

// Three profiles that differ in what the section must react to: "claude" is enabled and has a
// default model, "local-vllm" runs on this device, and "blank" is disabled with neither a label
// nor a default model. Several tests below depend on these exact differences.
ProviderConfig providers()
{
    ProviderConfig config;
    config.profiles = {
        profile("claude", ProviderProtocol::Anthropic, ProviderLocality::Hosted, true, "model-a"),
        profile("local-vllm", ProviderProtocol::OpenAiCompatible, ProviderLocality::ThisDevice, false, "m"),
        profile("blank", ProviderProtocol::OpenAiCompatible, ProviderLocality::PrivateNetwork, false, std::nullopt),
    };
    return config;
}

// A snapshot with a recommended package and five installed models. Ready appears twice because the
// last flag decides between a stopped and a running model, which get different actions. Callers
// that need another fit or accelerator state change their own copy.
LocalModelSnapshot snapshot()
{
    LocalModelSnapshot s;
    s.fit = HardwareFit::Good;
    s.recommended = ModelPackage{"pkg.rec", "Recommended", "r3"};
    s.installed = {
        {{"pkg.down", "Downloading", "r1"}, ModelPhase::Downloading, false},
        {{"pkg.inst", "Installing", "r1"}, ModelPhase::Installing, false},
        {{"pkg.idle", "Idle", "r1"}, ModelPhase::Ready, false},
        {{"pkg.run", "Running", "r1"}, ModelPhase::Ready, true},
        {{"pkg.bad", "Broken", "r9"}, ModelPhase::Error, false},
    };
    return s;
}

// Passes a failure in place of the model snapshot. The section is still built, with the provider
// children and the two add actions, but without model children or accelerator action.
TEST(AgentModelsSection, WithoutTheModelManagerOnlyProvidersAndAddActions)
{
    const auto section = agent_models_section(providers(), vesk::fail("model manager is not running"));
    EXPECT_EQ(section.id, "settings.section:agent_models");
    EXPECT_EQ(section.kind, "settings.agent-models");
    EXPECT_EQ(section.title, "Agent Models");
    EXPECT_THAT(verbs(section), ElementsAre("add-anthropic", "add-openai-compatible"));
    EXPECT_THAT(personal_test::labels(section), ElementsAre("Add Anthropic provider", "Add compatible API provider"));
    for (const auto& spec : section.actions) {
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.agent-provider-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "agent-provider"));
    }
    // The protocol is fixed by the action and not passed as an argument, so each button resolves
    // to a complete payload without any input.
    EXPECT_EQ(resolve(section.actions[0]), R"({"Add":{"protocol":"anthropic"}})");
    EXPECT_EQ(resolve(section.actions[1]), R"({"Add":{"protocol":"openai-compatible"}})");
    // This device's own provider is never a child.
    EXPECT_THAT(child_ids(section), ElementsAre("settings.agent-provider:claude", "settings.agent-provider:blank"));
}

// Compares an enabled profile with a disabled one. The switch action is offered only in the
// direction that changes something: "claude" gets "disable" and "blank" gets "enable", each with
// the new state already in its payload.
TEST(AgentModelsSection, ProviderActionsFollowTheProfile)
{
    const auto section = agent_models_section(providers(), vesk::fail("down"));
    const auto& claude = child(section, "settings.agent-provider:claude");
    EXPECT_EQ(claude.kind, "settings.agent-provider");
    EXPECT_EQ(claude.title, "Label claude");
    // "set-default" appears here but not for "blank", which is disabled and has no default model.
    EXPECT_THAT(verbs(claude), ElementsAre("set-protocol", "disable", "remove", "set-details", "set-default"));
    EXPECT_THAT(personal_test::labels(claude),
                ElementsAre("Use openai-compatible protocol", "Disable provider", "Remove provider",
                            "Update provider details", "Use by default"));
    for (const auto& spec : claude.actions) {
        SCOPED_TRACE(spec.verb);
        EXPECT_EQ(spec.operation_id, "settings.agent-provider-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "agent-provider"));
        EXPECT_EQ(spec.is_destructive, spec.verb == "remove");
    }
    // The action switches to the other protocol: the profile uses Anthropic, so both label and
    // payload name openai-compatible. For "blank" it is the reverse.
    EXPECT_EQ(resolve(action(claude, "set-protocol")), R"({"SetProtocol":{"id":"claude","protocol":"openai-compatible"}})");
    EXPECT_EQ(resolve(action(claude, "disable")), R"({"SetEnabled":{"id":"claude","enabled":false}})");
    EXPECT_EQ(resolve(action(claude, "remove")), R"({"Remove":{"id":"claude"}})");
    EXPECT_EQ(resolve(action(claude, "set-default")), R"({"SetDefault":{"id":"claude"}})");

    const auto& blank = child(section, "settings.agent-provider:blank");
    // With an empty label the title falls back to the display name of the profile's protocol.
    EXPECT_EQ(blank.title, "OpenAI-compatible");
    EXPECT_THAT(verbs(blank), ElementsAre("set-protocol", "enable", "remove", "set-details"));
    EXPECT_EQ(action(blank, "set-protocol").label, "Use anthropic protocol");
    EXPECT_EQ(resolve(action(blank, "enable")), R"({"SetEnabled":{"id":"blank","enabled":true}})");
}

// Checks how absent fields are encoded. The model keeps "not given" (null) apart from "given but
// empty" (an empty string), whereas label and endpoint become empty strings in both cases.
TEST(AgentModelsSection, DetailsResolverTakesWhatIsGiven)
{
    const auto section = agent_models_section(providers(), vesk::fail("down"));
    const auto& details = action(child(section, "settings.agent-provider:claude"), "set-details");
    // Guards the three indexed reads that follow.
    ASSERT_EQ(details.params.size(), 3u);
    EXPECT_EQ(details.params[0].label, "Provider name");
    EXPECT_EQ(details.params[1].label, "HTTPS API endpoint");
    EXPECT_EQ(details.params[2].label, "Default model id");
    EXPECT_EQ(personal_test::description(details), "Provider name");
    struct Case {
        ActionArgs args;
        const char* payload;
    };
    // The second row passes an empty model and the third passes nothing; they differ only in the
    // model field of the payload, which must not be folded into one value.
    const Case cases[] = {
        {ActionArgs().with("label", "Work").with("endpoint", "https://api.example").with("model", "m1"),
         R"({"SetDetails":{"id":"claude","label":"Work","endpoint":"https://api.example","model":"m1"}})"},
        {ActionArgs().with("model", ""), R"({"SetDetails":{"id":"claude","label":"","endpoint":"","model":""}})"},
        {ActionArgs(), R"({"SetDetails":{"id":"claude","label":"","endpoint":"","model":null}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(details, c.args), c.payload);
}

// The local provider comes first in the list and must not use up one of the 256 places. The kept
// children therefore run from p0 to p255; had it been counted, the last one would be p254.
TEST(AgentModelsSection, ProvidersAreBoundedWithoutCountingTheLocalOne)
{
    ProviderConfig config;
    config.profiles.push_back(profile("local-vllm", ProviderProtocol::OpenAiCompatible, ProviderLocality::ThisDevice,
                                      true, std::nullopt));
    for (int i = 0; i < 300; ++i)
        config.profiles.push_back(profile("p" + std::to_string(i), ProviderProtocol::Anthropic,
                                          ProviderLocality::Hosted, true, std::nullopt));
    const auto section = agent_models_section(config, vesk::fail("down"));
    ASSERT_EQ(section.children.size(), 256u);
    EXPECT_EQ(section.children.front().id, "settings.agent-provider:p0");
    EXPECT_EQ(section.children.back().id, "settings.agent-provider:p255");
}

// An empty provider configuration leaves only model resources among the children: the
// recommendation first, then the installed models in snapshot order.
TEST(AgentModelsSection, ModelsByPhase)
{
    const auto section = agent_models_section(ProviderConfig{}, snapshot());
    EXPECT_THAT(child_ids(section),
                ElementsAre("settings.agent-model-recommendation:pkg.rec", "settings.agent-model:pkg.down",
                            "settings.agent-model:pkg.inst", "settings.agent-model:pkg.idle",
                            "settings.agent-model:pkg.run", "settings.agent-model:pkg.bad"));
    // While a model is downloading or installing it is listed without any action, so it can be
    // neither started nor removed from here.
    EXPECT_TRUE(child(section, "settings.agent-model:pkg.down").actions.empty());
    EXPECT_TRUE(child(section, "settings.agent-model:pkg.inst").actions.empty());

    const auto& idle = child(section, "settings.agent-model:pkg.idle");
    EXPECT_EQ(idle.kind, "settings.agent-model");
    EXPECT_EQ(idle.title, "Idle");
    EXPECT_THAT(verbs(idle), ElementsAre("start", "remove"));
    EXPECT_EQ(action(idle, "start").label, "Start local model");
    EXPECT_THAT(action(idle, "start").contract->tags, ElementsAre("device-local", "agent-models", "live-model"));
    EXPECT_FALSE(action(idle, "start").is_destructive);
    EXPECT_EQ(resolve(action(idle, "start")), R"({"Start":{"id":"pkg.idle"}})");
    const auto& remove = action(idle, "remove");
    EXPECT_EQ(remove.label, "Remove local model");
    EXPECT_TRUE(remove.is_destructive);
    // Removing carries a fourth tag, "destructive", next to the is_destructive mark; the two have
    // to stay in step.
    EXPECT_THAT(remove.contract->tags, ElementsAre("device-local", "agent-models", "live-model", "destructive"));
    EXPECT_EQ(resolve(remove), R"({"Remove":{"id":"pkg.idle"}})");

    const auto& running = child(section, "settings.agent-model:pkg.run");
    // Same phase as the idle model, but the running flag replaces "start" with "stop". Removal
    // stays on offer while the model runs.
    EXPECT_THAT(verbs(running), ElementsAre("stop", "remove"));
    EXPECT_EQ(action(running, "stop").label, "Stop local model");
    EXPECT_EQ(resolve(action(running, "stop")), R"({"Stop":{"id":"pkg.run"}})");

    const auto& broken = child(section, "settings.agent-model:pkg.bad");
    EXPECT_THAT(verbs(broken), ElementsAre("retry", "remove"));
    EXPECT_EQ(action(broken, "retry").label, "Retry model installation");
    // Retry sends the revision along with the id, as installing does; start, stop and remove send
    // the id alone.
    EXPECT_EQ(resolve(action(broken, "retry")), R"({"Retry":{"id":"pkg.bad","revision":"r9"}})");
    for (const auto& c : section.children)
        for (const auto& spec : c.actions)
            EXPECT_EQ(spec.operation_id, "settings.agent-model-operation");
}

// Two independent offers derived from the snapshot. Setting up the accelerator is offered when its
// state is Available or Error. Installing the recommendation needs a fit other than Unsupported
// and an accelerator that is either absent or Active.
TEST(AgentModelsSection, AcceleratorAndRecommendationFollowTheSnapshot)
{
    using State = AcceleratorSetupState;
    struct Case {
        std::optional<State> accelerator;
        HardwareFit fit;
        bool stage;
        bool install;
    };
    // For example, Available with an Excellent fit offers the setup but no install, since the
    // accelerator is not active yet. Queued, Staging and RestartRequired offer neither. Active
    // with a Tight fit allows the install, while Active with Unsupported does not.
    const Case cases[] = {
        {std::nullopt, HardwareFit::Good, false, true},
        {State::Available, HardwareFit::Excellent, true, false},
        {State::Error, HardwareFit::Good, true, false},
        {State::Queued, HardwareFit::Good, false, false},
        {State::Staging, HardwareFit::Tight, false, false},
        {State::RestartRequired, HardwareFit::Good, false, false},
        {State::Active, HardwareFit::Tight, false, true},
        {State::Active, HardwareFit::Unsupported, false, false},
        {std::nullopt, HardwareFit::Unsupported, false, false},
    };
    for (const auto& c : cases) {
        // The 99 only labels rows without an accelerator state in the failure output; the section
        // is given the optional itself.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.accelerator.value_or(State(99))) << " fit "
                                        << static_cast<int>(c.fit));
        LocalModelSnapshot s = snapshot();
        s.accelerator = c.accelerator;
        s.fit = c.fit;
        const auto section = agent_models_section(ProviderConfig{}, s);
        EXPECT_EQ(section.find_action("stage-accelerator") != nullptr, c.stage);
        // The recommendation stays listed even when it cannot be installed; only its action goes
        // away. That is why the child is looked up outside the install condition.
        const auto& recommendation = child(section, "settings.agent-model-recommendation:pkg.rec");
        EXPECT_EQ(recommendation.kind, "settings.agent-model-package");
        EXPECT_EQ(recommendation.title, "Recommended");
        EXPECT_EQ(recommendation.actions.size(), c.install ? 1u : 0u);
        if (c.stage) {
            const auto& stage = action(section, "stage-accelerator");
            EXPECT_EQ(stage.label, "Set up accelerator support");
            EXPECT_THAT(stage.contract->tags, ElementsAre("device-local", "agent-models", "live-accelerator"));
            EXPECT_EQ(resolve(stage), R"("StageAccelerator")");
        }
        if (c.install) {
            const auto& install = action(recommendation, "install");
            EXPECT_EQ(install.label, "Accept license and install on this device");
            EXPECT_THAT(install.contract->tags, ElementsAre("device-local", "agent-models", "signed-package"));
            // Id and revision both come from the recommended package in the snapshot, so the
            // caller passes no arguments.
            EXPECT_EQ(resolve(install), R"({"Install":{"id":"pkg.rec","revision":"r3"}})");
        }
    }
}

// Button ids end in the provider id, and the binding exists only if the section offers the
// matching action. The lookup therefore needs a section built from the same providers as the
// buttons.
TEST(AgentProviderBinding, ButtonsFindTheirActions)
{
    const auto section = agent_models_section(providers(), vesk::fail("down"));
    struct Case {
        const char* button;
        const char* resource; // empty: no binding
        const char* verb;
    };
    // The "enabled" button has one id for both directions and takes whichever verb the provider
    // offers: "disable" for "claude", "enable" for "blank". The last four rows give no binding: an
    // action not offered, the local provider that has no child, an unknown provider and an unknown
    // button.
    const Case cases[] = {
        {"agent-models-add-anthropic", "settings.section:agent_models", "add-anthropic"},
        {"agent-models-add-openai", "settings.section:agent_models", "add-openai-compatible"},
        {"agent-models-protocol-claude", "settings.agent-provider:claude", "set-protocol"},
        {"agent-models-enabled-claude", "settings.agent-provider:claude", "disable"},
        {"agent-models-enabled-blank", "settings.agent-provider:blank", "enable"},
        {"agent-models-remove-provider-blank", "settings.agent-provider:blank", "remove"},
        {"agent-models-default-claude", "settings.agent-provider:claude", "set-default"},
        {"agent-models-default-blank", "", ""},
        {"agent-models-remove-provider-local-vllm", "", ""},
        {"agent-models-enabled-missing", "", ""},
        {"agent-models-something", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto binding = agent_provider_binding(section, c.button);
        // Wrapping the expected text in a string_view compares characters; comparing the raw
        // pointers would not.
        ASSERT_EQ(binding.has_value(), std::string_view(c.resource) != "");
        if (binding) {
            EXPECT_EQ(binding->resource_id, c.resource);
            EXPECT_EQ(binding->verb, c.verb);
            // These buttons have no value to pass on, so the arguments are an empty object.
            EXPECT_EQ(binding->arguments_for({}), "{}");
        }
    }
}

} // namespace
