#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/codec.hpp"
#include "mesh/ed25519.hpp"
#include "mesh/json_bytes.hpp"

// Capability overrides of shared workspaces, as the compositor and the
// file-system service enforce them; this program only reads them.
//
// JSON: enumerations are externally tagged (a variant without a value is its
// name as a string or {"Name": null}; one with a value is {"Name": value}).
// A CapOverride refuses unknown and repeated members, and may be given as an
// array of 4 to 7 values in member order (missing trailing values default).
namespace collab_types {

namespace role {
enum class Role : std::uint8_t { Owner, Editor, Commenter, Viewer, Denied };

constexpr auto describe_json(vesk::json::Tag<Role>)
{
    return vesk::json::unit_enum<Role>("Role", {"Owner", "Editor", "Commenter", "Viewer", "Denied"});
}
} // namespace role

namespace caps {

using role::Role;

enum class ArtifactKind : std::uint8_t { Note, File, Cluster, Kanban, ChatLog };
enum class Effect : std::uint8_t { Grant, Restrict };
enum class Verb : std::uint8_t { Read, Comment, Write, Invite, Admin };

// A UUID; text form 8-4-4-4-12 hexadecimal digits (read in either case or as
// 32 digits without hyphens, written lower-case and hyphenated).
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    static vesk::Result<Uuid> parse(std::string_view text);
    std::string to_string() const;
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

struct Subject {
    // Person | App | Agent | Token | Room, each naming its subject.
    std::variant<std::string, std::string, std::string, std::string, std::string> value;
    enum class Kind : std::uint8_t { Person, App, Agent, Token, Room };
    Kind kind() const { return static_cast<Kind>(value.index()); }
    const std::string& name() const;
    friend bool operator==(const Subject&, const Subject&) = default;
};

struct Principal {
    // Role | User (a user public key) | Principal (a subject)
    std::variant<Role, vesk_user_identity::PublicKey, Subject> value;
    friend bool operator==(const Principal&, const Principal&) = default;
};

struct WholeWorkspace {
    friend bool operator==(const WholeWorkspace&, const WholeWorkspace&) = default;
};
struct AppAction {
    std::string app;
    std::string action;
    friend bool operator==(const AppAction&, const AppAction&) = default;
};

struct Scope {
    // Workspace | App | ResourceType | ResourceInstance | FsPath | Device |
    // NetHost | Action | Room | FsRecord
    using Value = std::variant<WholeWorkspace, std::string, ArtifactKind, Uuid, std::string, std::string, std::string,
        AppAction, std::string, std::string>;
    Value value;
    friend bool operator==(const Scope&, const Scope&) = default;
};

struct Never {
    friend bool operator==(const Never&, const Never&) = default;
};
struct EndOfSession {
    friend bool operator==(const EndOfSession&, const EndOfSession&) = default;
};
struct AfterUse {
    friend bool operator==(const AfterUse&, const AfterUse&) = default;
};

struct Expiry {
    // Never | AtUnix (a Unix time in seconds) | EndOfSession | AfterUse
    std::variant<Never, std::uint64_t, EndOfSession, AfterUse> value;
    friend bool operator==(const Expiry&, const Expiry&) = default;
};

struct CapOverride {
    Principal subject;
    Scope scope;
    Effect effect = Effect::Grant;
    Verb verb = Verb::Read;
    std::string id;
    Expiry expiry;
    std::optional<Subject> granted_by;
    friend bool operator==(const CapOverride&, const CapOverride&) = default;
};

// Whether the override is an application's grant in force at `now_unix`:
// a Grant for an App subject whose expiry has not passed.
bool is_active_app_grant(const CapOverride& override_, std::uint64_t now_unix);

constexpr auto describe_json(vesk::json::Tag<ArtifactKind>)
{
    return vesk::json::unit_enum<ArtifactKind>("ArtifactKind", {"Note", "File", "Cluster", "Kanban", "ChatLog"});
}
constexpr auto describe_json(vesk::json::Tag<Effect>)
{
    return vesk::json::unit_enum<Effect>("Effect", {"Grant", "Restrict"});
}
constexpr auto describe_json(vesk::json::Tag<Verb>)
{
    return vesk::json::unit_enum<Verb>("Verb", {"Read", "Comment", "Write", "Invite", "Admin"});
}

constexpr auto describe_json(vesk::json::Tag<Subject>)
{
    using namespace vesk::json;
    return external_enum("Subject", &Subject::value, newtype_variant<std::string>("Person"),
        newtype_variant<std::string>("App"), newtype_variant<std::string>("Agent"), newtype_variant<std::string>("Token"),
        newtype_variant<std::string>("Room"));
}

constexpr auto describe_json(vesk::json::Tag<Principal>)
{
    using namespace vesk::json;
    return external_enum("Principal", &Principal::value, newtype_variant<Role>("Role"),
        newtype_variant<vesk_user_identity::PublicKey>("User"), newtype_variant<Subject>("Principal"));
}

constexpr auto describe_json(vesk::json::Tag<Scope>)
{
    using namespace vesk::json;
    return external_enum("Scope", &Scope::value, unit_variant<WholeWorkspace>("Workspace"),
        newtype_variant<std::string>("App"), newtype_variant<ArtifactKind>("ResourceType"),
        newtype_variant<Uuid>("ResourceInstance"), newtype_variant<std::string>("FsPath"),
        newtype_variant<std::string>("Device"), newtype_variant<std::string>("NetHost"),
        struct_variant<AppAction>("Action", field("app", &AppAction::app), field("action", &AppAction::action)),
        newtype_variant<std::string>("Room"), newtype_variant<std::string>("FsRecord"))
        .refusing_unknown();
}

constexpr auto describe_json(vesk::json::Tag<Expiry>)
{
    using namespace vesk::json;
    return external_enum("Expiry", &Expiry::value, unit_variant<Never>("Never"), newtype_variant<std::uint64_t>("AtUnix"),
        unit_variant<EndOfSession>("EndOfSession"), unit_variant<AfterUse>("AfterUse"));
}

} // namespace caps

// The workspace access record ("state.json" in the settings store's root):
// {"workspaces": [{"name": ..., "capabilities": [CapOverride...]}...]}; all
// members may be absent, unknown ones are ignored.
struct WsView {
    std::string name;
    std::vector<caps::CapOverride> capabilities;
    friend bool operator==(const WsView&, const WsView&) = default;
};

struct TreeView {
    std::vector<WsView> workspaces;
    friend bool operator==(const TreeView&, const TreeView&) = default;
};

constexpr auto describe_json(vesk::json::Tag<WsView>)
{
    using namespace vesk::json;
    return record<WsView>("WsView", field("name", &WsView::name).or_default(),
        field("capabilities", &WsView::capabilities).or_default());
}

constexpr auto describe_json(vesk::json::Tag<TreeView>)
{
    using namespace vesk::json;
    return record<TreeView>("TreeView", field("workspaces", &TreeView::workspaces).or_default());
}

} // namespace collab_types

namespace vesk::json {

template <>
struct Codec<collab_types::caps::Uuid> {
    static Value write(const collab_types::caps::Uuid& uuid);
    static Status read(const Value& v, collab_types::caps::Uuid& out);
};

template <>
struct Codec<collab_types::caps::CapOverride> {
    static Value write(const collab_types::caps::CapOverride& override_);
    static Status read(const Value& v, collab_types::caps::CapOverride& out);
};

} // namespace vesk::json
