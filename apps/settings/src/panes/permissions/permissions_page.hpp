#pragma once

// The Device Privacy & Security page: privacy hardware, who uses the camera
// and microphone now, the device's security state and a read-only overview
// of the workspaces' access grants. Read once when the section is selected;
// the camera and microphone read (the audio service), the access record
// with the names of its applications, and the security probes run on worker
// threads, so the page shows "Checking…" and fills in as each answers.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "os_actions/privacy.hpp"
#include "os_actions/tool_intent.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/one_shot.hpp"
#include "panes/shared/tool_button.hpp"
#include "panes/permissions/workspace_access.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes::permissions {

inline constexpr std::string_view checking = "Checking\u2026";
inline constexpr std::string_view open_button_id = "open-workspace-privacy";

class PermissionsPage final : public DeviceLocalFrame {
public:
    // Starts the readings and the probes.
    explicit PermissionsPage(const os_actions::Services* services);

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "PermissionsPage"; }

    // "Checking…" until the probe answers.
    std::string disk_encryption() const { return disk_.value_or(std::string(checking)); }
    std::string secure_boot() const { return secure_boot_.value_or(std::string(checking)); }
    std::string firewall() const;
    bool checking_any() const;
    // Waits up to `limit` for every probe (tests, the benchmark).
    bool wait_for_probes(std::chrono::milliseconds limit) const;

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    void take_probes();

    // None while the read of the camera and microphone is out.
    std::optional<os_actions::privacy::PrivacyStatus> privacy_;
    // None when the record could not be read; the outer one while it is
    // being read.
    std::optional<std::optional<AccessOverview>> overview_;
    std::shared_ptr<os_actions::tool_intent::ToolOpener> tools_;
    // What the last press of the workspace access button came to, kept
    // across rebuilds.
    ToolOutcome access_outcome_ = std::make_shared<ToolPress>();
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();

    std::optional<std::string> disk_;
    std::optional<std::string> secure_boot_;
    // What firewall-cmd and nft printed; the outer optional is unanswered.
    std::optional<std::optional<std::string>> firewalld_;
    std::optional<std::optional<std::string>> nft_;

    std::optional<OneShotReceiver<os_actions::privacy::PrivacyStatus>> privacy_receiver_;
    std::optional<OneShotReceiver<std::optional<AccessOverview>>> overview_receiver_;
    std::optional<OneShotReceiver<std::string>> disk_receiver_;
    std::optional<OneShotReceiver<std::string>> secure_boot_receiver_;
    std::optional<OneShotReceiver<std::optional<std::string>>> firewalld_receiver_;
    std::optional<OneShotReceiver<std::optional<std::string>>> nft_receiver_;
};

vesk_ui::WidgetBox build_page(const os_actions::Services* services);

} // namespace settings::panes::permissions
