/*
 * Turns live device, provider and model state into two resource trees, and looks actions up in
 * such trees to bind pane controls to them. An action with parameters carries a closure that turns
 * the request's arguments into a typed operation; nothing here carries that operation out.
 * Builders work from section to children to actions, while the binding functions go from a verb,
 * workspace id or button id back to one action. Both directions rely on the same id prefixes and
 * on verbs that match as plain text. No state is kept between calls, so a tree shows the moment it
 * was built.
 */
#include "section_actions/personal/devices_agent_actions.hpp"

#include <functional>
#include <string>
#include <utility>

#include "catalogue/bindings.hpp"
#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

namespace {

using actions::AgentModelOperation;
using actions::AgentProviderOperation;
using actions::DeviceMeshOperation;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// Builders and lookups both form child ids from these prefixes, so the two stay in step only while
// both use the constants. A provider "abc" becomes "settings.agent-provider:abc".
constexpr std::string_view workspace_prefix = "settings.device-mesh-workspace:";
constexpr std::string_view provider_prefix = "settings.agent-provider:";

// One continuity toggle: `verb` names the action, while `key` is the dotted name from which
// device_mesh_section derives the service name.
struct ContinuityRow {
    std::string_view verb;
    std::string_view key;
    std::string_view label;
};

// Each key must begin with "device_mesh.", because the section builder cuts that many characters
// off without checking them. The order here is the order in which the actions are listed.
constexpr ContinuityRow continuity_rows[] = {
    {"continuity-enabled", "device_mesh.continuity.enabled", "Continuity on this device"},
    {"continuity-clipboard", "device_mesh.continuity.clipboard", "Continuity clipboard"},
    {"continuity-notifications", "device_mesh.continuity.notifications", "Continuity notifications"},
    {"continuity-wifi-settings", "device_mesh.continuity.wifi_settings", "Continuity Wi-Fi and settings"},
    {"continuity-media", "device_mesh.continuity.media", "Continuity media"},
    {"continuity-display-input", "device_mesh.continuity.display_input", "Continuity display and input"},
    {"continuity-file-transfer", "device_mesh.continuity.file_transfer", "Continuity file transfer"},
    {"continuity-realtime-sessions", "device_mesh.continuity.realtime_sessions", "Continuity realtime sessions"},
    {"continuity-typed-gamepad", "device_mesh.continuity.typed_gamepad", "Continuity typed gamepad forwarding"},
    {"continuity-app-continuations", "device_mesh.continuity.app_continuations", "Continuity app continuations"},
};

// The request's "choice" text reaches `make` unchanged, so the operation carries the option's
// label, such as "On demand". Rewording an option therefore changes the value sent, not just what
// is displayed.
ActionSpec device_mesh_choice_spec(std::string_view verb, std::string_view label, std::vector<std::string> choices,
                                   std::function<DeviceMeshOperation(std::string)> make)
{
    ActionSpec spec = param_spec<DeviceMeshOperation>(
        verb, label, "Choose a value", {text_param("choice", "Device-local value", std::move(choices))},
        [make = std::move(make)](const ActionArgs& args) { return make(text_arg(args, "choice")); },
        {"device-local", "security", "device-mesh"});
    // Changing the role decides what this device serves to others.
    if (verb == "role")
        return std::move(spec).destructive();
    return spec;
}

// Serves both the fixed service toggles and the continuity rows; only verb, label and service name
// differ between them.
ActionSpec device_mesh_service_spec(std::string_view verb, std::string_view label, std::string_view service)
{
    // The service name is copied into the closure, which may run long after the caller's view has
    // gone.
    return param_spec<DeviceMeshOperation>(
        verb, label, "On or off on this device", {bool_param("value", "Whether this local service is enabled")},
        [service = std::string(service)](const ActionArgs& args) {
            return DeviceMeshOperation::SetService{service, flag_arg(args)};
        },
        {"device-local", "security", "device-mesh"});
}

// The pane's pairing, home-server and revocation buttons, for other
// components; peers and devices are named by their ids.
void add_device_mesh_tool_actions(Resource& section)
{
    // A named list keeps its backing array alive until the function returns, so all the specs
    // below can share it.
    const std::initializer_list<std::string_view> tags = {"device-local", "security", "device-mesh"};
    // unit_spec yields an optional spec, which add_action accepts; param_spec yields a plain one,
    // which is pushed directly.
    add_action(section, unit_spec("pair-home-server", "Pair home server",
                                  DeviceMeshOperation{DeviceMeshOperation::PairHomeServer{}}, tags));
    add_action(section, unit_spec("pair-personal-device", "Add a personal device",
                                  DeviceMeshOperation{DeviceMeshOperation::PairPersonalDevice{}}, tags));
    // Both arguments are text, so the compiler would not notice them swapped: the node id comes
    // first, then the new name.
    section.actions.push_back(param_spec<DeviceMeshOperation>(
        "rename-home-peer", "Rename home server", "New name of a paired home server",
        {text_param("device_node_id", "Home server node id"), text_param("label", "New name")},
        [](const ActionArgs& args) {
            return DeviceMeshOperation::RenameHomePeer{text_arg(args, "device_node_id"), text_arg(args, "label")};
        },
        tags));
    // Kept in a variable first because destructive() is applied to a moved spec before it joins
    // the list.
    auto remove = param_spec<DeviceMeshOperation>(
        "remove-home-peer", "Remove home server", "A paired home server",
        {text_param("device_node_id", "Home server node id")},
        [](const ActionArgs& args) { return DeviceMeshOperation::RemoveHomePeer{text_arg(args, "device_node_id")}; },
        tags);
    section.actions.push_back(std::move(remove).destructive());
    // The reason is passed on as the chosen label, for example "Lost", next to the device's public
    // key.
    auto revoke = param_spec<DeviceMeshOperation>(
        "revoke-device", "Revoke a trusted device", "A trusted device and why its access ends",
        {text_param("device", "Device public key"),
         text_param("reason", "Why access ends", {"Retired", "Lost", "Stolen", "Compromised"})},
        [](const ActionArgs& args) {
            return DeviceMeshOperation::RevokeDevice{text_arg(args, "device"), text_arg(args, "reason")};
        },
        tags);
    section.actions.push_back(std::move(revoke).destructive());
}

// The name is only the title. The resource id and the closure both use the numeric id, so two
// workspaces with the same name remain separate targets.
Resource workspace_resource(const MeshWorkspace& workspace)
{
    Resource resource = Resource::new_owned(std::string(workspace_prefix) + std::to_string(workspace.id),
                                            workspace.name, "settings.device-mesh-workspace");
    resource.actions.push_back(param_spec<DeviceMeshOperation>(
        "set-available", "Set availability on this device", "On or off on this device",
        {bool_param("value", "Whether this workspace is available on this device")},
        [id = workspace.id](const ActionArgs& args) { return DeviceMeshOperation::SetWorkspace{id, flag_arg(args)}; },
        {"device-local", "device-mesh", "workspace"}));
    return resource;
}

// Fixes the tags that the argument-free provider actions share, so call sites give only verb,
// label and operation.
std::optional<ActionSpec> agent_provider_unit_spec(std::string_view verb, std::string_view label,
                                                   const AgentProviderOperation& operation)
{
    return unit_spec(verb, label, operation, {"device-local", "agent-provider"});
}

// Takes its tags from the caller, since installing, running and accelerator actions are tagged
// differently.
std::optional<ActionSpec> agent_model_unit_spec(std::string_view verb, std::string_view label,
                                                const AgentModelOperation& operation,
                                                std::initializer_list<std::string_view> tags)
{
    return unit_spec(verb, label, operation, tags);
}

// The closure holds its own copy of the provider id, so it does not depend on the profile it was
// built from.
ActionSpec provider_details_spec(const std::string& id)
{
    return param_spec<AgentProviderOperation>(
        "set-details", "Update provider details", "Provider name",
        {text_param("label", "Provider name"), text_param("endpoint", "HTTPS API endpoint"),
         // Left out, the provider keeps the model it has selected.
         text_param("model", "Default model id").optional()},
        [id](const ActionArgs& args) {
            // args.text leaves a missing model as an empty optional, whereas text_arg would turn
            // it into a text and lose the difference between left out and given.
            return AgentProviderOperation::SetDetails{id, text_arg(args, "label"), text_arg(args, "endpoint"),
                                                      args.text("model")};
        },
        {"device-local", "agent-provider"});
}

// The actions follow the profile's state: the protocol it does not use, one of enable or disable,
// and "set-default" only with a default model.
Resource provider_resource(const agent_provider_config::ProviderProfile& profile)
{
    using agent_provider_config::ProviderProtocol;
    Resource resource = Resource::new_owned(std::string(provider_prefix) + profile.id, profile.display_label(),
                                            "settings.agent-provider");
    // The protocol to switch to: an Anthropic profile gets the compatible one, and every other
    // profile gets Anthropic. The same wire name goes into the label and the operation, so the two
    // cannot disagree.
    const std::string target(agent_provider_config::protocol_wire_name(
        profile.protocol == ProviderProtocol::Anthropic ? ProviderProtocol::OpenAiCompatible
                                                        : ProviderProtocol::Anthropic));
    add_action(resource, agent_provider_unit_spec("set-protocol", "Use " + target + " protocol",
                                                  AgentProviderOperation::SetProtocol{profile.id, target}));
    // Exactly one of the two verbs is present. agent_provider_binding depends on this when it
    // serves a single button for both.
    if (profile.enabled)
        add_action(resource, agent_provider_unit_spec("disable", "Disable provider",
                                                      AgentProviderOperation::SetEnabled{profile.id, false}));
    else
        add_action(resource, agent_provider_unit_spec("enable", "Enable provider",
                                                      AgentProviderOperation::SetEnabled{profile.id, true}));
    // Unpacked here instead of going through add_action, because the spec must be marked
    // destructive before it is stored.
    if (auto remove = agent_provider_unit_spec("remove", "Remove provider", AgentProviderOperation::Remove{profile.id}))
        resource.actions.push_back(std::move(*remove).destructive());
    resource.actions.push_back(provider_details_spec(profile.id));
    // Without a default model the action is absent, and a button bound to it gets no binding.
    if (profile.default_model)
        add_action(resource,
                   agent_provider_unit_spec("set-default", "Use by default", AgentProviderOperation::SetDefault{profile.id}));
    return resource;
}

// The package is listed even when it cannot be installed; only the action is withheld. Its id
// prefix differs from that of installed models, so one package can appear in both roles without an
// id clash.
Resource recommendation_resource(const LocalModelSnapshot& snapshot, const ModelPackage& package)
{
    Resource resource = Resource::new_owned("settings.agent-model-recommendation:" + package.id, package.name,
                                            "settings.agent-model-package");
    // No accelerator state counts as ready, as does Active. Any other state, such as
    // RestartRequired, holds the installation back: a package with a Tight fit is installable when
    // Active but not while Staging.
    const bool accelerator_ready = !snapshot.accelerator || *snapshot.accelerator == AcceleratorSetupState::Active;
    // The operation names the revision along with the id, so the request refers to the package
    // exactly as it was listed.
    if (snapshot.fit != HardwareFit::Unsupported && accelerator_ready)
        add_action(resource, agent_model_unit_spec("install", "Accept license and install on this device",
                                                   AgentModelOperation::Install{package.id, package.revision},
                                                   {"device-local", "agent-models", "signed-package"}));
    return resource;
}

// Maps the model's phase to its actions. The child itself is present in every phase, so a model
// being fetched is still listed.
Resource model_resource(const InstalledModel& model)
{
    const ModelPackage& package = model.package;
    Resource resource = Resource::new_owned("settings.agent-model:" + package.id, package.name, "settings.agent-model");
    // There is no default case: a phase added to the enum without a case here would skip the
    // switch and be offered "remove" alone.
    switch (model.phase) {
    // Returns before the removal below, so a model still being downloaded or installed has no
    // actions.
    case ModelPhase::Downloading:
    case ModelPhase::Installing:
        return resource;
    case ModelPhase::Ready:
        // `running` is read only in this phase, and it leaves exactly one of "stop" and "start" on
        // the resource.
        if (model.running)
            add_action(resource, agent_model_unit_spec("stop", "Stop local model", AgentModelOperation::Stop{package.id},
                                                       {"device-local", "agent-models", "live-model"}));
        else
            add_action(resource,
                       agent_model_unit_spec("start", "Start local model", AgentModelOperation::Start{package.id},
                                             {"device-local", "agent-models", "live-model"}));
        break;
    // A failed model can be retried at the same revision, or removed by the code after the switch.
    case ModelPhase::Error:
        add_action(resource, agent_model_unit_spec("retry", "Retry model installation",
                                                   AgentModelOperation::Retry{package.id, package.revision},
                                                   {"device-local", "agent-models", "live-model"}));
        break;
    }
    // Reached from Ready and Error, so a running model offers removal as well as "stop". The
    // "destructive" tag is plain text and is separate from the mark that destructive() sets.
    if (auto remove = agent_model_unit_spec("remove", "Remove local model", AgentModelOperation::Remove{package.id},
                                            {"device-local", "agent-models", "live-model", "destructive"}))
        resource.actions.push_back(std::move(*remove).destructive());
    return resource;
}

} // namespace

// Only the children depend on `workspaces`. The section's own actions are the same for any list,
// which lets the verb-only binding overloads pass an empty one.
Resource device_mesh_section(const std::vector<MeshWorkspace>& workspaces)
{
    Resource section = section_resource_of(sections::devices_sync);
    section.actions.push_back(device_mesh_choice_spec(
        "role", "Set device role on this device", {"Personal device", "Available while active", "Always-on server"},
        [](std::string choice) { return DeviceMeshOperation::SetRole{std::move(choice)}; }));
    section.actions.push_back(device_mesh_choice_spec(
        "replication", "Set local replication policy", {"On demand", "Workspace state", "Full workspace copy"},
        [](std::string choice) { return DeviceMeshOperation::SetReplication{std::move(choice)}; }));
    // Verb and service name are separate vocabularies: "remote-control" is what a pane binds,
    // "remote_control_relay" is what the operation carries.
    section.actions.push_back(device_mesh_service_spec("inbound-relay", "Set inbound relay", "inbound_relay"));
    section.actions.push_back(device_mesh_service_spec("remote-control", "Set remote-control relay", "remote_control_relay"));
    section.actions.push_back(device_mesh_service_spec("app-serving", "Set app serving", "app_serving"));
    section.actions.push_back(device_mesh_service_spec("compute", "Set remote compute", "compute"));
    // A workspace after the first 256 gets no child, so its availability toggle finds no binding
    // either.
    for (std::size_t i = 0; i < workspaces.size() && i < item_bound; ++i)
        section.children.push_back(workspace_resource(workspaces[i]));
    // Drops the leading "device_mesh." from the key: "device_mesh.continuity.media" is sent as the
    // service "continuity.media". The view still points into the static table, and
    // device_mesh_service_spec makes the copy.
    for (const auto& row : continuity_rows) {
        std::string_view service = row.key;
        service.remove_prefix(std::string_view("device_mesh.").size());
        section.actions.push_back(device_mesh_service_spec(row.verb, row.label, service));
    }
    add_device_mesh_tool_actions(section);
    return section;
}

// Providers do not depend on the snapshot, so they are listed even when the model manager could
// not be asked.
Resource agent_models_section(const agent_provider_config::ProviderConfig& providers,
                              const vesk::Result<LocalModelSnapshot>& snapshot)
{
    Resource section = section_resource_of(sections::agent_models);
    add_action(section, agent_provider_unit_spec("add-anthropic", "Add Anthropic provider",
                                                 AgentProviderOperation::Add{"anthropic"}));
    add_action(section, agent_provider_unit_spec("add-openai-compatible", "Add compatible API provider",
                                                 AgentProviderOperation::Add{"openai-compatible"}));
    // `snapshot` is tested before it is dereferenced, since it may hold an error. Set-up is
    // offered at first and again after a failure, but not while it is queued, staging, awaiting a
    // restart or already active.
    if (snapshot && snapshot->accelerator &&
        (*snapshot->accelerator == AcceleratorSetupState::Available ||
         *snapshot->accelerator == AcceleratorSetupState::Error))
        add_action(section, agent_model_unit_spec("stage-accelerator", "Set up accelerator support",
                                                  AgentModelOperation::StageAccelerator{},
                                                  {"device-local", "agent-models", "live-accelerator"}));

    // Counts only the providers that reach the list; those of this device are skipped first and
    // use up none of the bound. The comparison sees the count before the increment, so 256 are
    // added and the 257th ends the loop.
    std::size_t listed = 0;
    for (const auto& profile : providers.profiles) {
        if (profile.locality == agent_provider_config::ProviderLocality::ThisDevice)
            continue;
        if (listed++ == item_bound)
            break;
        section.children.push_back(provider_resource(profile));
    }
    // With an error in place of a snapshot, the section ends after the providers, with no model
    // children.
    if (!snapshot)
        return section;
    // Must come before the lists are read: while loading, an empty list does not mean that no
    // models are installed.
    if (snapshot->loading) {
        section.children.push_back(
            Resource::new_owned("settings.agent-models-status", "Local models are loading…", vesk_actions::status_kind));
        return section;
    }
    // The recommendation comes ahead of the installed models and does not count towards their
    // bound.
    if (snapshot->recommended)
        section.children.push_back(recommendation_resource(*snapshot, *snapshot->recommended));
    for (std::size_t i = 0; i < snapshot->installed.size() && i < item_bound; ++i)
        section.children.push_back(model_resource(snapshot->installed[i]));
    return section;
}

// Compares whole ids, so workspace 1 never matches workspace 12. The result points into
// `resources` and is valid only while that vector lives unchanged.
const Resource* find_workspace_resource(const std::vector<Resource>& resources, std::uint64_t workspace_id)
{
    const std::string id = std::string(workspace_prefix) + std::to_string(workspace_id);
    for (const auto& resource : resources)
        if (resource.id == id)
            return &resource;
    return nullptr;
}

// Only these two verbs take a text under "choice"; any other is turned away before it could be
// bound with the wrong kind of argument.
std::optional<vesk_actions::ActionBinding> device_mesh_choice_binding(const Resource& section, std::string_view verb)
{
    if (verb != "role" && verb != "replication")
        return std::nullopt;
    return bind_action(section, verb, actions::choice_argument());
}

// The reverse of the choice test: the two drop-down verbs do not take a boolean, so they are
// refused here.
std::optional<vesk_actions::ActionBinding> device_mesh_toggle_binding(const Resource& section, std::string_view verb)
{
    if (verb == "role" || verb == "replication")
        return std::nullopt;
    return bind_action(section, verb, actions::bool_value_argument());
}

// The action sits on the workspace's child, not on the section, so the child is found first.
std::optional<vesk_actions::ActionBinding> workspace_availability_binding(const Resource& section,
                                                                          std::uint64_t workspace_id)
{
    const Resource* child = find_workspace_resource(section.children, workspace_id);
    if (child == nullptr)
        return std::nullopt;
    return bind_action(*child, "set-available", actions::bool_value_argument());
}

// The section is a temporary that ends with this statement, so the returned binding must own
// whatever it needs from it.
std::optional<vesk_actions::ActionBinding> device_mesh_choice_binding(std::string_view verb)
{
    return device_mesh_choice_binding(device_mesh_section({}), verb);
}

std::optional<vesk_actions::ActionBinding> device_mesh_toggle_binding(std::string_view verb)
{
    return device_mesh_toggle_binding(device_mesh_section({}), verb);
}

// Here the list does matter: the workspace must be among those that became children.
std::optional<vesk_actions::ActionBinding> workspace_availability_binding(const std::vector<MeshWorkspace>& workspaces,
                                                                          std::uint64_t workspace_id)
{
    return workspace_availability_binding(device_mesh_section(workspaces), workspace_id);
}

// Rebuilds the model's resource from its present state, so "start" gives nothing for a running
// model, and every verb gives nothing during a download.
std::optional<vesk_actions::ActionBinding> local_model_binding(const InstalledModel& model, std::string_view verb)
{
    return bind_unit_action(model_resource(model), verb);
}

// Tries the two fixed button ids first, then splits the rest into a known prefix and a provider
// id. "agent-models-remove-provider-abc" leads to the child "settings.agent-provider:abc" and its
// "remove" action.
std::optional<vesk_actions::ActionBinding> agent_provider_binding(const Resource& section, std::string_view button_id)
{
    if (button_id == "agent-models-add-anthropic")
        return bind_unit_action(section, "add-anthropic");
    if (button_id == "agent-models-add-openai")
        return bind_unit_action(section, "add-openai-compatible");

    struct ProviderButton {
        std::string_view prefix;
        std::string_view verb; // empty: "enable" or "disable", whichever is offered
    };
    // No prefix is the beginning of another, so the order of the rows does not affect which one
    // matches.
    constexpr ProviderButton buttons[] = {
        {"agent-models-protocol-", "set-protocol"},
        {"agent-models-enabled-", ""},
        {"agent-models-remove-provider-", "remove"},
        {"agent-models-default-", "set-default"},
    };
    for (const auto& button : buttons) {
        if (!button_id.starts_with(button.prefix))
            continue;
        // Everything after the prefix is the provider id, so ids that contain hyphens work.
        const std::string child_id = std::string(provider_prefix) + std::string(button_id.substr(button.prefix.size()));
        for (const auto& child : section.children) {
            if (child.id != child_id)
                continue;
            if (!button.verb.empty())
                return bind_unit_action(child, button.verb);
            // An enabled provider has no "enable" action, so the first lookup fails and "disable"
            // is bound instead.
            if (auto enable = bind_unit_action(child, "enable"))
                return enable;
            return bind_unit_action(child, "disable");
        }
        // The prefix has matched, so no other row can apply; the provider simply has no child
        // here, for example because it belongs to this device.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace settings::section_actions::personal
