/*
 * Shows, read-only, the privacy hardware, the device's security state and the access grants that
 * apps hold in each workspace. The constructor starts up to six probes, each with its own
 * receiver. Every sync polls the receivers, moves a finished answer into its optional and sets
 * rebuild_; build_view then draws the cards from the optionals that are filled and a checking text
 * for the rest. For the access overview and the two firewall probes the optional is nested: an
 * empty outer one means the probe still runs, an empty inner one that it ended without a result.
 */
#include "panes/permissions/permissions_page.hpp"

#include <ctime>

#include <fmt/format.h>

#include "areas/installed_apps/app_names.hpp"
#include "base/system_paths.hpp"
#include "catalogue/control_invoke.hpp"
#include "os_actions/services.hpp"
#include "panes/permissions/security_probes.hpp"
#include "panes/shared/tool_button.hpp"
#include "settings_store/settings_store.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::permissions {

namespace {

// A grant's badge and its words read as one phrase: closer than a row's
// parts stand.
constexpr float badge_gap = 10.0f;
// Between one application's grants and the next application's name.
constexpr float app_gap = 12.0f;

using os_actions::privacy::KillSwitch;
using os_actions::privacy::MicMute;

// The answer once it came: a probe that ended without one is unavailable.
template <typename T>
void take(std::optional<OneShotReceiver<T>>& receiver, std::optional<T>& value, T closed, bool& rebuild)
{
    // No receiver means the probe was never started or its answer was already taken, so calling
    // this on every synchronisation is harmless.
    if (!receiver)
        return;
    auto received = receiver->try_receive();
    using Poll = typename OneShotReceiver<T>::Poll;
    // Still running: the receiver stays for the next poll.
    if (received.poll == Poll::Nothing)
        return;
    // The assignment fills the outer optional even when T is itself an empty optional. That is how
    // "ended without a result" stays apart from "still running".
    value = received.poll == Poll::Message ? std::move(*received.message) : std::move(closed);
    // An answer is taken once. The empty receiver is also what checking_any reads as finished.
    receiver.reset();
    rebuild = true;
}

constexpr std::string_view cannot_be_read = "Cannot be read";

// Only NotReported looks at the present flag; the other states name what the switch itself
// reports. A device that is present without a reported switch is therefore not called unavailable.
std::string switch_label(KillSwitch state, bool present)
{
    switch (state) {
    case KillSwitch::NotReported:
        return present ? "Present \u00b7 no kill switch reported" : "Not available";
    case KillSwitch::Available:
        return "Available";
    case KillSwitch::SoftwareBlocked:
        return "Blocked by software";
    case KillSwitch::HardwareBlocked:
        return "Blocked by hardware";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "Not available";
}

// Unreported leaves the switch and shares the last return with values outside the enumerators, so
// neither can read as "Listening allowed".
std::string_view mute_label(MicMute mute)
{
    switch (mute) {
    case MicMute::Listening:
        return "Listening allowed";
    case MicMute::Muted:
        return "Muted";
    case MicMute::Unreported:
        break;
    }
    return "Unavailable";
}

// The content is copied into the widget, so the caller's view need not outlive the call.
vesk_ui::WidgetBox text(std::string_view content, double size)
{
    vesk_ui::Text widget{std::string(content)};
    widget.size = size;
    return vesk_ui::boxed(std::move(widget));
}

vesk_ui::WidgetBox paragraph(std::string_view content) { return widgets::card_content(text(content, 12.0)); }
vesk_ui::WidgetBox caption(std::string_view content) { return widgets::card_content(widgets::caption(content)); }

// Colours come from the dark theme whatever theme is in use. Camera and microphone share one
// colour, so the badge's words must tell them apart.
vesk_ui::Color category_color(GrantCategory category)
{
    static_assert(sizeof(GrantCategory) == 1);
    const vesk_ui::Colors dark = vesk_ui::Theme::dark().colors;
    switch (category) {
    case GrantCategory::Camera:
    case GrantCategory::Microphone:
        return dark.danger;
    case GrantCategory::Files:
        return dark.accent;
    case GrantCategory::ScreenSharing:
        return dark.warning;
    case GrantCategory::RemoteControl:
        return dark.marker;
    case GrantCategory::Network:
        return dark.success;
    }
    return dark.border;
}

// The category's colour marks the kind of access; the lifetime badge keeps one neutral colour for
// every grant.
vesk_ui::WidgetBox grant_row(const Grant& grant)
{
    vesk_ui::Row row;
    row.push(widgets::color_badge(grant.category_label, category_color(grant.category)));
    row.push(widgets::horizontal_spacer(badge_gap));
    row.push(text(grant.detail, 12.0));
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    row.push(widgets::color_badge(grant.lifetime, vesk_ui::Theme::dark().colors.text_secondary));
    return vesk_ui::boxed(std::move(row));
}

// The application's name where one is known, its identifier in the tooltip
// and the accessible description; else the identifier.
vesk_ui::WidgetBox app_heading(const AppGrants& app)
{
    vesk_ui::Text heading{app.name.value_or(app.app)};
    heading.size = 13.0;
    if (app.name)
        heading.detail = app.app;
    return vesk_ui::boxed(std::move(heading));
}

// All applications of the workspace go into one block list, each heading followed directly by its
// grants, and that list becomes the card's single row.
vesk_ui::WidgetBox workspace_card(const WorkspaceGrants& workspace)
{
    std::vector<vesk_ui::WidgetBox> blocks;
    for (std::size_t i = 0; i < workspace.apps.size(); ++i) {
        // The gap goes between applications only: three applications get two gaps, and none stands
        // above the first.
        if (i > 0)
            blocks.push_back(widgets::vertical_spacer(app_gap));
        blocks.push_back(app_heading(workspace.apps[i]));
        for (const auto& grant : workspace.apps[i].grants)
            blocks.push_back(grant_row(grant));
    }
    std::string_view name = workspace.name;
    // An empty name and one made of whitespace both count as blank, since neither has a character
    // outside the set. A name such as "  " would otherwise leave the card without a visible title.
    const bool blank = name.find_first_not_of(" \t\r\n") == std::string_view::npos;
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(widgets::card_content(widgets::section(std::move(blocks))));
    return widgets::list_card(blank ? std::string_view("Workspace") : name, std::move(rows));
}

} // namespace

// Starts the probes and returns without waiting for them. Their closures capture values and never
// the page, so the page can be moved into its box while they run.
PermissionsPage::PermissionsPage(const os_actions::Services* services)
{
    // The first synchronisation builds the page as the probes stand.
    rebuild_ = true;
    // Without a privacy service there is nothing to wait for: a default status is stored at once,
    // so the page does not stay on the checking text. No receiver exists then, and take_probes
    // leaves that status alone.
    if (services != nullptr && services->privacy)
        privacy_receiver_ = start_one_shot<os_actions::privacy::PrivacyStatus>(
            [privacy = services->privacy] { return privacy->get_privacy_status(); }, wake_);
    else
        privacy_ = os_actions::privacy::PrivacyStatus{};
    if (services != nullptr)
        tools_ = services->tools;
    // The configuration root and the time are captured here, in the constructor, so the overview
    // is judged as of the page's creation and not of the probe's end.
    overview_receiver_ = start_one_shot<std::optional<AccessOverview>>(
        [root = settings_store::config_root(), now = static_cast<std::uint64_t>(std::time(nullptr))] {
            auto overview = load_access_overview(root, now);
            if (overview) {
                // The application names are read inside the probe, and only when an overview was
                // loaded to put them on.
                const auto names = areas::installed_apps::AppNames::read();
                name_apps(*overview, [&](std::string_view id) { return names.name_of(id); });
            }
            return overview;
        },
        wake_);
    disk_receiver_ = start_one_shot<std::string>([] { return disk_encryption_state(); }, wake_);
    // The paths are taken from the environment here, before the probe starts, and handed to it by
    // value.
    secure_boot_receiver_ = start_one_shot<std::string>(
        [paths = vesk::SystemPaths::from_environment()] { return secure_boot_state(paths); }, wake_);
    // Both firewall tools are asked at the same time and their raw answers kept apart; firewall()
    // decides what they mean together.
    firewalld_receiver_ =
        start_one_shot<std::optional<std::string>>([] { return run_probe("firewall-cmd", {"--state"}); }, wake_);
    nft_receiver_ =
        start_one_shot<std::optional<std::string>>([] { return run_probe("nft", {"list", "ruleset"}); }, wake_);
}

// Combines the two firewall probes into one line of text, worked out anew on each call from what
// has arrived.
std::string PermissionsPage::firewall() const
{
    // A running firewalld settles the answer, so the nft probe is not waited for. If firewalld
    // answers "running" while nft is still out, the row already shows its state.
    if (firewalld_ && *firewalld_ == std::optional<std::string>("running"))
        return firewall_state(*firewalld_, std::nullopt);
    // Any other firewalld answer, an empty one included, needs the nft rules as well, so the row
    // keeps the checking text until both are in.
    if (!firewalld_ || !nft_)
        return std::string(checking);
    return firewall_state(*firewalld_, *nft_);
}

// Stays true after a probe has finished until a synchronisation takes its answer, because only
// take_probes clears the receivers.
bool PermissionsPage::checking_any() const
{
    return privacy_receiver_ || overview_receiver_ || disk_receiver_ || secure_boot_receiver_ || firewalld_receiver_ ||
           nft_receiver_;
}

// Waits for the probes without taking their answers: the page shows them, and checking_any turns
// false, only after the next sync. Returns true when every wait succeeded, and also when no probe
// is outstanding.
bool PermissionsPage::wait_for_probes(std::chrono::milliseconds limit) const
{
    // One deadline is shared by all the waits, so the limit covers the whole call and not each
    // probe. With a limit of 500 ms, a first probe that takes 200 ms leaves about 300 ms for the
    // rest.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Worked out afresh before each wait; it is zero or negative once the deadline has passed.
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    bool done = true;
    // The wait stands before "&& done" so that it runs even after an earlier one failed. The other
    // way round, the first timeout would skip the remaining probes.
    if (privacy_receiver_)
        done = privacy_receiver_->wait(left()) && done;
    if (overview_receiver_)
        done = overview_receiver_->wait(left()) && done;
    if (disk_receiver_)
        done = disk_receiver_->wait(left()) && done;
    if (secure_boot_receiver_)
        done = secure_boot_receiver_->wait(left()) && done;
    if (firewalld_receiver_)
        done = firewalld_receiver_->wait(left()) && done;
    if (nft_receiver_)
        done = nft_receiver_->wait(left()) && done;
    return done;
}

// Moves every finished answer into the page. The third argument of each call is what the page
// shows when a probe ends without sending anything.
void PermissionsPage::take_probes()
{
    // The problem text is what makes build_view say that the microphone cannot be read; without it
    // a failed read would look like a default status.
    os_actions::privacy::PrivacyStatus unread;
    unread.audio_problem = "the read ended without an answer";
    take(privacy_receiver_, privacy_, std::move(unread), rebuild_);
    take(overview_receiver_, overview_, std::optional<AccessOverview>(), rebuild_);
    take(disk_receiver_, disk_, std::string("Unavailable"), rebuild_);
    take(secure_boot_receiver_, secure_boot_, std::string("Unavailable"), rebuild_);
    take(firewalld_receiver_, firewalld_, std::optional<std::string>(), rebuild_);
    take(nft_receiver_, nft_, std::optional<std::string>(), rebuild_);
}

// Answers are taken before sync_child, so rebuild_ is already set when the child is synchronised.
void PermissionsPage::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The probes were started in the constructor, where no context was at hand; the slot they
    // share with the page receives its wake here.
    if (context.wake != nullptr)
        wake_->set(*context.wake);
    take_probes();
    sync_child(context, frame);
}

// Builds all cards anew from the page's current state and keeps nothing from the view before. It
// reads the optionals only, so it can run at any stage of the probes.
vesk_ui::WidgetBox PermissionsPage::build_view()
{
    std::vector<vesk_ui::WidgetBox> cards;
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(paragraph("Privacy hardware and security status apply to this device and your sign-in. They "
                                 "do not change who can access a shared workspace or what an app may do there."));
        cards.push_back(widgets::list_card("This device", std::move(rows)));
    }
    if (!privacy_) {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::value_list_row("Camera", checking));
        rows.push_back(widgets::value_list_row("Microphone", checking));
        rows.push_back(widgets::value_list_row("Microphone mute", checking));
        cards.push_back(widgets::list_card("Privacy hardware", std::move(rows)));
        std::vector<vesk_ui::WidgetBox> uses;
        uses.push_back(caption("Reading which applications use the camera or microphone\u2026"));
        cards.push_back(widgets::list_card("Active privacy use", std::move(uses)));
    } else {
        const auto& privacy = *privacy_;
        // A microphone that could not be read is said to be so, never shown
        // as absent, unmuted or unused.
        const bool mic_unread = privacy.audio_problem.has_value();
        const bool mic_present = privacy.mic_mute == MicMute::Listening || privacy.mic_mute == MicMute::Muted;
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(
            widgets::value_list_row("Camera", switch_label(privacy.camera_switch, privacy.camera_present)));
        rows.push_back(widgets::value_list_row(
            "Microphone", mic_unread ? std::string(cannot_be_read) : switch_label(privacy.mic_switch, mic_present)));
        rows.push_back(widgets::value_list_row("Microphone mute",
                                               mic_unread ? cannot_be_read : mute_label(privacy.mic_mute)));
        cards.push_back(widgets::list_card("Privacy hardware", std::move(rows)));

        std::vector<vesk_ui::WidgetBox> uses;
        for (const auto& use : privacy.active_uses)
            uses.push_back(widgets::value_list_row(use.app, use.device == os_actions::privacy::PrivacyDevice::Camera
                                                                 ? "Using camera"
                                                                 : "Using microphone"));
        // An unread microphone is mentioned even below listed camera uses, as the list may then be
        // incomplete. The sentence that nothing is in use needs both a microphone that was read
        // and an empty list.
        if (mic_unread)
            uses.push_back(caption(fmt::format("Which applications use the microphone cannot be read: {}",
                                               *privacy.audio_problem)));
        else if (uses.empty())
            uses.push_back(caption("No application is using the camera or microphone now."));
        cards.push_back(widgets::list_card("Active privacy use", std::move(uses)));
    }
    {
        // Each of these rows fills in on its own, so a slow probe holds back its own row and not
        // the card.
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(widgets::value_list_row("Disk encryption", disk_encryption()));
        rows.push_back(widgets::value_list_row("Secure Boot", secure_boot()));
        rows.push_back(widgets::value_list_row("Firewall", firewall()));
        rows.push_back(caption("Detailed firewall policy belongs in Firewall; disk recovery and repartitioning belong "
                               "in Backups and Disks. This page reports their effective device state without copying "
                               "their editors."));
        cards.push_back(widgets::list_card("Device security", std::move(rows)));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(paragraph("App access is scoped to the workspace where the app runs. This page only summarizes "
                                 "it across workspaces; it cannot grant, revoke, or change workspace roles. Change "
                                 "access in that workspace's Settings, where its people and roles are visible."));
        // The count stands in the card it sums up, in the column with the rest.
        if (!overview_)
            rows.push_back(widgets::value_list_row("Grants", checking));
        else if (*overview_ && !(*overview_)->workspaces.empty())
            rows.push_back(widgets::value_list_row("Grants", overview_total_text(**overview_)));
        // The outcome is held by the page and not by the view, as a probe's answer may rebuild the
        // view after the button was pressed.
        rows.push_back(widgets::card_content(tool_button(std::string(open_button_id), "Open current workspace access",
                                                         {"Opened the current workspace's access settings.", "workspace settings tool"}, tools_,
                                                         os_actions::tool_intent::WorkspaceAccess{}, 248.0f, access_outcome_)));
        cards.push_back(widgets::list_card("Workspace access \u00b7 read-only overview", std::move(rows)));
    }
    // The order of the tests matters: the outer optional has to be checked before the inner one is
    // read, and the inner one before its workspaces. A record that could not be loaded gets a card
    // of its own, so that it is never mistaken for one without grants.
    if (!overview_) {
        // Still being read: the grants fill in under the count.
    } else if (!*overview_) {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(paragraph("Vesk could not load the current workspace access record, so it cannot verify "
                                 "whether any app has additional access."));
        rows.push_back(caption("Open current workspace access or try again after the desktop session has finished "
                               "starting."));
        cards.push_back(widgets::list_card("Workspace access status unavailable", std::move(rows)));
    } else if ((*overview_)->workspaces.empty()) {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(paragraph("No app currently holds an out-of-sandbox grant. When you approve one at the "
                                 "compositor's prompt, it appears here \u2014 grouped by workspace and app \u2014 "
                                 "with the access it covers and how long it lasts."));
        rows.push_back(caption("Nothing here means nothing is granted: apps see only their own workspace until you "
                               "say otherwise."));
        cards.push_back(widgets::list_card("No workspace access grants", std::move(rows)));
    } else {
        for (const auto& workspace : (*overview_)->workspaces)
            cards.push_back(workspace_card(workspace));
    }
    {
        std::vector<vesk_ui::WidgetBox> rows;
        rows.push_back(caption("These grants are enforced by the compositor (file access, collaboration, devices) and "
                               "by the FUSE mount, not by this panel. This is a read-only view of the list they apply; "
                               "revoke a grant in Workspace Settings for the workspace that owns it."));
        cards.push_back(widgets::list_card("Where enforcement happens", std::move(rows)));
    }
    return widgets::content_column(std::move(cards));
}

// The probes start as the page is constructed, so they are already running when the caller
// receives the box.
vesk_ui::WidgetBox build_page(const os_actions::Services* services)
{
    return vesk_ui::boxed(PermissionsPage(services));
}

} // namespace settings::panes::permissions
