#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/accessibility.hpp"
#include "vesk_ui/action_host.hpp"
#include "vesk_ui/clipboard.hpp"
#include "vesk_ui/layout.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/tooltip.hpp"
#include "vesk_ui/wake.hpp"
#include "vesk_ui/widget.hpp"

// Drives one widget tree: frames (sync, layout when needed, drawing when
// needed), input routing with focus and hit testing, the accessibility tree
// and the action host. The window loop and the test harness both run it;
// neither knows about the other. User-interface thread only.
namespace vesk_ui {

struct Viewport {
    // Logical pixels.
    double width = 1280.0;
    double height = 800.0;
    // The user-interface scale, carried to build_layout.
    float ui_scale = 1.0f;
    // Device pixels per logical pixel (HiDPI).
    float display_scale = 1.0f;

    int device_width() const;
    int device_height() const;

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct FrameReport {
    bool laid_out = false;
    bool drawn = false;
    // What the tree reported as needing a repaint before drawing.
    std::vector<Rect> damage;
};

class Runtime {
public:
    explicit Runtime(WidgetBox root, Viewport viewport = {}, Theme theme = Theme::light());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Widget& root() { return *root_; }
    const Viewport& viewport() const { return viewport_; }
    void set_viewport(const Viewport& viewport);
    // The theme in force: the given one, or what the tree's theme override
    // makes of it.
    const Theme& theme() const { return theme_; }
    void set_theme(Theme theme);
    // The user-interface scale the tree is laid out at: the viewport's,
    // times the override's.
    float layout_scale() const { return layout_scale_; }

    // One frame: sync, then a layout when the tree asks for one (or the
    // viewport changed, or the structure changed), then drawing when the
    // tree needs a redraw.
    FrameReport frame(Clock::time_point now);

    // The last drawn scene, and the pixels of it. Pixels are painted again
    // only where the scene changed since they were painted last.
    const Scene& scene() const { return scene_; }
    const PixelBuffer& paint();
    // The device rectangles the last paint() changed: the whole buffer after
    // a resize or a new look, none when nothing changed.
    const std::vector<PixelRect>& painted_areas() const { return painted_areas_; }
    // Paints into `memory` from now on (`width` x `height` device pixels,
    // rows without padding), such as a window's own surface, which keeps
    // the last frame between paints; the caller keeps it alive and passes
    // it again before each paint. It is used while its size is the
    // viewport's; null (or another size) returns to a buffer of the
    // runtime's own. New memory is painted whole.
    void paint_into(std::uint32_t* memory, int width, int height);

    // Routes one event into the tree and applies what it asks for (focus,
    // redraw). Tab and Shift+Tab move focus when no widget took the key. A
    // press or wheel turn away from where the tree last saw the pointer
    // comes after a pointer move to its own position.
    // Answers whether a widget took the event.
    bool dispatch(const Event& event);

    // Routes a key-action address ("vesk.key-action:<target>:<path>") to the
    // first widget, depth first, whose accessibility id or widget id is the
    // target. False when the address is malformed or names nobody.
    bool perform_key_action(std::string_view address, const AccessibilityAction& action);

    // Nothing pending: no layout, no redraw, no animation.
    bool is_settled() const;
    // When the loop must wake next without input: a frame is wanted now, or
    // the tree's earliest deadline, or none.
    Deadline next_wake(Clock::time_point now) const;

    // The deepest widgets under a logical point, topmost last child first:
    // path from the root down to the hit widget; empty when nothing is hit.
    std::vector<Widget*> hit_path(Point logical);
    Widget* hit_test(Point logical);
    std::uint8_t cursor_at(Point logical);

    // Keyboard focus.
    Widget* focused() const { return focused_; }
    bool focus(Widget* widget);
    void focus_next(bool backwards);
    std::vector<Widget*> focus_order();

    AccessibilityTreeNode accessibility_tree();

    const LayoutTree& layout() const { return tree_; }
    std::optional<NodeId> root_node() const { return root_node_; }
    TextRenderer& text() { return text_; }
    ActionHost& action_host() { return host_; }
    const WakeHandle& wake_handle() const { return wake_; }
    // The clipboard text fields copy to and paste from: the runtime's own
    // until a window lends the desktop's (null gives the own one back). The
    // lender keeps it alive while it is in use.
    Clipboard& clipboard() { return *clipboard_; }
    void set_clipboard(Clipboard* clipboard) { clipboard_ = clipboard != nullptr ? clipboard : &own_clipboard_; }

    std::uint64_t frame_count() const { return frame_count_; }

    // The tooltip on screen, if any.
    const std::optional<TooltipTracker::Shown>& tooltip() const { return tooltip_.shown(); }

    // Operations that bound controls started and that are still running.
    const std::vector<OperationHandle>& control_operations() const { return control_operations_; }

private:
    void lay_out();
    // Takes the root's theme override (theme, text and interface scale,
    // contrast, motion) into the theme the frame draws with.
    void apply_theme_override();
    void run_control_invocations();
    void poll_control_operations();
    void refresh_action_availability();
    void draw();
    bool contains(const Widget* widget);
    // Whether the focused widget is gone from the tree or was replaced by
    // another at its address.
    bool focused_was_replaced(bool structure_changed);
    Widget* focusable_with_id(std::string_view id);
    // Focus moved by the person or the program: scroll areas bring the
    // newly focused control into view (see note_focus_moved). A successor
    // that takes a rebuilt control's place under its id is no move, so a
    // page built again while the person turns the wheel stays where they
    // turned it.
    enum class FocusMove : std::uint8_t { Moved, Carried };
    bool focus(Widget* widget, FocusMove how);
    // What the widget under a logical point offers as its tooltip: the
    // widget holding the pointer (an open list) first, then the deepest
    // widget under the point that has one.
    std::optional<std::pair<Rect, std::string>> tooltip_under(Point logical);
    // Whether a press is the second of a double-click that would land on
    // another control than the first: the first one's control was taken
    // away or moved from under the pointer.
    bool lands_on_other_control(const Event& press, Point logical);

    WidgetBox root_;
    Viewport viewport_;
    Theme base_theme_;
    Theme theme_;
    float layout_scale_ = 1.0f;
    TextRenderer text_;
    LayoutTree tree_;
    WidgetRegistry registry_;
    std::optional<NodeId> root_node_;
    Scene scene_;
    // The scene the pixels show, kept so that the next paint compares
    // against it.
    Scene painted_scene_;
    // scene_ is what the pixels show (painted_scene_ is out of date).
    bool scene_painted_ = false;
    bool painted_scene_valid_ = false;
    ScenePainter painter_;
    std::vector<PixelRect> painted_areas_;
    PixelBuffer pixels_;
    bool pixels_current_ = false;
    std::uint32_t* lent_memory_ = nullptr;
    int lent_width_ = 0;
    int lent_height_ = 0;
    ActionHost host_;
    WakeHandle wake_;
    InProcessClipboard own_clipboard_;
    Clipboard* clipboard_ = &own_clipboard_;
    Widget* focused_ = nullptr;
    std::optional<std::string> focused_id_;
    // The id of a focused widget a rebuild dropped without a successor: a
    // page that is read again brings its control back a few frames later,
    // and the keyboard returns to it unless something else took it meanwhile.
    std::optional<std::string> awaited_focus_id_;
    // The widget awaited when the focused one took the keyboard, or the one
    // that had it having turned into another control under its id ("Confirm
    // forget" where "Forget…" was): when the focused one goes with no
    // successor and its own id does not come back (a step backed out of,
    // its Cancel gone), the keyboard goes back there.
    std::optional<std::string> previous_focus_id_;
    // What the focused widget was when it took the keyboard, and whether it
    // took it as a successor that says something else than the one before.
    std::optional<PresenceKey> focused_presence_;
    bool focus_turned_ = false;
    std::optional<std::string> awaited_fallback_id_;
    // The control whose request for the keyboard (Widget::take_focus_request)
    // was served. A page built again with the same request does not pull
    // the keyboard (and the view) back to it; it is served again once a
    // build of that control came without it. The widget is compared, never
    // dereferenced.
    struct ServedFocusRequest {
        std::optional<std::string> id;
        const Widget* widget = nullptr;
    };
    std::optional<ServedFocusRequest> served_focus_request_;
    // Where the tree last saw the pointer (physical pixels); none before
    // the first and after it left the window.
    std::optional<Point> pointer_;
    // The primary button went down on the focused control and is not yet
    // released: a successor of that control takes the press over.
    bool press_held_ = false;
    // The last pointer press or key activation, for the next one to tell a
    // double-click from two clicks; and the clock of the latest frame, the
    // time of input that brings none.
    std::optional<PressRecord> last_press_;
    // A press dropped as the rest of a double-click on a control that is no
    // longer under the pointer: its release is dropped too.
    bool press_dropped_ = false;
    TooltipTracker tooltip_;
    Clock::time_point last_frame_time_{};
    bool layout_forced_ = true;
    bool redraw_forced_ = true;
    // A control's action ran after this frame's synchronisation: what it
    // handed the tree (a pane's command) is taken by the next one, which
    // must come without waiting for input.
    bool sync_owed_ = false;
    std::uint64_t frame_count_ = 0;
    std::uint64_t press_serial_ = 0;
    std::vector<OperationHandle> control_operations_;
    // What the tree offers changes with its structure and with operations;
    // resources are built from live state, so they are not asked for on
    // every layout.
    bool availability_stale_ = true;
    std::uint64_t availability_start_count_ = 0;
};

// How often a tree that asks for idle synchronisation is synchronised while
// nothing else happens.
inline constexpr std::chrono::milliseconds idle_sync_interval{100};

} // namespace vesk_ui
