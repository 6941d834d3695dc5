#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_actions/address.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/wake.hpp"

// Small records that pass through the widget interface.
namespace vesk_ui {

class SearchProvider;

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Synchronisation arguments, once per frame.
struct SyncContext {
    // Wakes the user-interface thread from other threads.
    const WakeHandle* wake = nullptr;
    // The user-interface scale of the frame.
    float scale = 1.0f;
};
struct FrameInfo {
    Clock::time_point now{};
    std::uint64_t frame_number = 0;
};

// Five one-byte fields the shell passes down. Field 0: the window is
// inactive (controls drop transient hover/press state); field 1: input is
// enabled; the other three are reserved.
struct InteractionEnvironment {
    std::uint8_t window_inactive = 0;
    std::uint8_t input_enabled = 1;
    std::uint8_t reserved_2 = 0;
    std::uint8_t reserved_3 = 0;
    std::uint8_t reserved_4 = 0;

    friend bool operator==(const InteractionEnvironment&, const InteractionEnvironment&) = default;
};

// A control bound to an action, as the toolkit sees it in the tree.
struct ControlActionBinding {
    // The accessibility id (or widget id) of the control.
    std::string control_id;
    vesk_actions::ActionAddress address;

    friend bool operator==(const ControlActionBinding&, const ControlActionBinding&) = default;
};

// A pending invocation of a bound control's action, handed out once.
struct ControlInvocation {
    vesk_actions::ActionAddress address;
    // The action's arguments as a JSON object (compact text).
    std::string arguments;

    friend bool operator==(const ControlInvocation&, const ControlInvocation&) = default;
};

// Which actions are currently available; passed down so bound controls can
// enable or disable themselves.
class ActionAvailability {
public:
    virtual ~ActionAvailability() = default;
    virtual bool is_available(const vesk_actions::ActionAddress& address) const = 0;
};

// Where keyboard focus may move inside a widget (for composite widgets).
struct FocusRegion {
    Rect rect;
    std::string id;
};

// What the shell is asked to show for a text field under review.
struct TextReview {
    std::string text;
    std::optional<std::string> suggestion;
};

// Who may see or act on a widget.
struct PermissionScope {
    std::string scope;
};

// The key under which the toolkit keeps a widget's presence across rebuilds.
struct PresenceKey {
    std::string key;

    friend bool operator==(const PresenceKey&, const PresenceKey&) = default;
};

// What draw_with_presence receives beside the drawing arguments.
struct PresenceContext {
    std::optional<Rect> clip;
    // Opacity of the widget's presence (fading in and out), 0..1.
    float opacity = 1.0f;
};

// A record a widget hands out once (panes that keep one derive from it).
struct PendingRecord {
    virtual ~PendingRecord() = default;
};

// Records of the extension operations. The toolkit itself gives them no
// meaning yet; they keep the interface complete for widgets that do.
struct ExtensionRecord {
    std::string kind;
    std::string text;

    friend bool operator==(const ExtensionRecord&, const ExtensionRecord&) = default;
};
struct ExtensionEntry {
    std::string key;
    std::string value;

    friend bool operator==(const ExtensionEntry&, const ExtensionEntry&) = default;
};
// A view record: the instance-view store it lives in and its record set.
struct ExtensionView {
    std::string store;
    std::vector<std::string> records;

    friend bool operator==(const ExtensionView&, const ExtensionView&) = default;
};
struct ExtensionQuery {
    std::string text;
    // A set stop mark ends a walk.
    bool stop = false;
};
struct ExtensionValue {
    std::vector<std::string> texts;
};

// Pointer shapes answered by cursor_at.
namespace cursor {
inline constexpr std::uint8_t Default = 0;
inline constexpr std::uint8_t PointingHand = 3;
inline constexpr std::uint8_t Text = 8;
inline constexpr std::uint8_t None = 255;
} // namespace cursor

} // namespace vesk_ui
