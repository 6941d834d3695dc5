#pragma once

// The application object: the root of the widget tree. It owns the shell
// (sidebar, search field, content), the current section, the shared cells,
// the search provider and a copy of the account list, and builds the
// selected section's pane afresh whenever the selection, the search text or
// the user-interface scale changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "executor/operation_executor.hpp"
#include "followed_files.hpp"
#include "operation_status.hpp"
#include "page_reading.hpp"
#include "page_outcome.hpp"
#include "pane_id.hpp"
#include "search_provider.hpp"
#include "catalogue/catalogue.hpp"
#include "preference_runs.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/awaits_answer.hpp"
#include "vesk_ui/widget.hpp"
#include "widgets/message.hpp"

namespace accounts {
struct Account;
}
namespace collab_doc {
class Document;
}
namespace os_actions {
struct Services;
}
namespace sim {
class Machine;
}
namespace system_backend {
struct SystemOptions;
}
namespace settings::panes {
class PreferenceForm;
}

namespace settings::areas::agent_models {
class SnapshotBoard;
}
namespace settings::panes::time_date {
class ShownTimeDate;
}
namespace vesk_ui {
class AppShell;
}

namespace runtime_fs::storage {
class StorageService;
}

namespace settings {

class RememberedAudioGraph;
struct BoundPress;

class WidgetSlot;

// Sidebar width and narrow-window threshold of the shell at scale s, in
// logical pixels of the window: 264 c and 720 + max(0, 264 (c - 1)) with c
// the scale clamped to 0.5..4.
struct ShellMetrics {
    float sidebar_width = 264.0f;
    float narrow_threshold = 720.0f;
};
ShellMetrics shell_metrics(float scale);

class SettingsApp final : public vesk_ui::Widget, public vesk_ui::AwaitsAnswer, private executor::ExecutorHost {
public:
    // SettingsApp::new over the machine the service layer opens by default.
    static std::unique_ptr<SettingsApp> create();
    // The same, with the real machine's services (VESK_MACHINE=system)
    // bounded by `system`'s limits instead of their own.
    static std::unique_ptr<SettingsApp> create(const system_backend::SystemOptions& system);
    // The same over given services (null: no device services).
    static std::unique_ptr<SettingsApp> create_with(std::shared_ptr<const os_actions::Services> services);
    // The same over an opened machine (null: none): the services are built
    // over it and it is kept, because the live state the operations are
    // checked against (audio graph, local users) reads it directly.
    static std::unique_ptr<SettingsApp> create_over(std::shared_ptr<sim::Machine> machine);
    ~SettingsApp() override;

    void select_pane(PaneId section);
    // Selects the section; the pane on screen is built (and read) afresh.
    void open_pane(PaneId section) override;
    void rebuild();
    // The sidebar alone, for a new search text: the page shown does not
    // follow the search and keeps its reading.
    void rebuild_nav();
    vesk_ui::WidgetBox build_pane();
    // Asks for a new reading of the accounts (after a change of this
    // program's own) and takes the last one in.
    void reload_accounts();

    PaneId current_pane() const { return current_pane_; }
    const std::string& query() const { return query_; }
    float scale() const { return scale_; }
    vesk_ui::AppShell* shell() { return shell_.get(); }
    // How many times a pane was built (the pane factory ran).
    std::uint64_t pane_builds() const { return pane_builds_; }
    // How many times one section's actions were built from live state, for
    // `resources`, `resolve_resource` or the availability of bound controls.
    std::uint64_t section_builds() const { return *section_builds_; }
    // The accounts as the window last took them in.
    const std::vector<accounts::Account>& account_summaries() const { return account_summaries_; }
    // How many readings of the accounts came in.
    std::uint64_t account_readings() const { return accounts_.readings(); }

    const SelectionCell& selection_cell() const { return nav_cell_; }
    const SearchCell& search_cell() const { return search_cell_; }
    const StatusCell& status_cell() const { return status_cell_; }
    const CommandCell& device_local_command_cell() const { return device_local_command_cell_; }
    const AccountsCommandCell& accounts_command_cell() const { return accounts_command_cell_; }
    const DeviceMeshCommandCell& device_mesh_command_cell() const { return device_mesh_command_cell_; }
    const std::shared_ptr<SettingsSearchProvider>& search_provider() const { return search_provider_; }

    // Replaces the pane factory, so a test can put a pane of its own into the
    // shell; none restores the sections' own panes.
    using PaneFactory = std::function<vesk_ui::WidgetBox(PaneId)>;
    void set_pane_factory_for_testing(PaneFactory factory) { test_pane_factory_ = std::move(factory); }
    // How long a message that goes by itself stays, from the next page
    // built on; a test on the real clock shortens it.
    void set_message_times(widgets::MessageTimes times) { message_times_ = times; }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    bool update() override;
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override;
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset) override;
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override;
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override;
    std::vector<const vesk_ui::Widget*> children() const override;
    std::vector<vesk_ui::Widget*> children_mut() override;
    bool for_each_child_mut(MutVisitor visitor) override;
    std::vector<std::string> action_ids() const override;
    std::string_view type_name() const override { return "SettingsApp"; }
    vesk_ui::Rect get_rect() const override { return rect_; }
    std::optional<vesk_ui::AccessibilityNode> accessibility() const override;
    bool needs_idle_sync() const override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::vector<vesk_actions::Resource> resources() override;
    std::optional<vesk_actions::Resource> resolve_resource(std::string_view address) override;
    // Per binding: only the sections that bound controls name are built.
    std::unique_ptr<vesk_ui::ActionAvailability> action_availability() override;
    std::vector<std::shared_ptr<vesk_ui::SearchProvider>> search_providers() override;
    std::unique_ptr<vesk_ui::PendingRecord> take_pending_record() override;
    bool needs_animation_frame() const override;
    // Until settings.json's first reading is in, and while the shown page
    // was built on a reading older than the one on its way.
    bool awaits_answer() const override;
    bool take_structure_dirty() override;
    bool layout_needs_measure() const override;
    // An open list in the page holds the pointer: its tooltips are found
    // through the shell.
    bool wants_pointer_capture() const override;
    // The operation entries mark the operation as entered at the root (see
    // RootOperation) and hand it to the operation executor; what it does not
    // own takes the toolkit's default route.
    vesk_ui::InvokeResult invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                    std::string_view payload) override;
    vesk_ui::StartOutcome start_resource_operation_with_document(std::uint8_t kind, std::string_view action_id,
                                                                 std::string_view payload,
                                                                 vesk_ui::OperationHandle handle,
                                                                 const vesk_ui::OperationCall& call,
                                                                 collab_doc::Document* document) override;
    vesk_ui::PollOutcome poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel) override;
    // The open pane's theme when it gives one (Appearance), else the stored
    // appearance once the user has chosen one, so the whole window follows
    // it whichever pane is open.
    std::optional<vesk_ui::ThemeOverride> theme_override() const override;
    // The window takes the stored appearance from its first frame, defaults
    // included, so the window and the Appearance pane show the same theme
    // and opening the pane changes nothing. The launcher's window does;
    // harness windows keep the theme they were given until a choice.
    void follow_stored_appearance_from_start()
    {
        appearance_checked_ = true;
        follow_stored_appearance_ = true;
    }
    executor::OperationExecutor& operation_executor() { return *executor_; }
    // A preference change is on its way to its store: the action host's,
    // one the executor applies, or a page's own.
    bool saving_preferences() const;
    const PreferenceRuns& preference_runs() const { return preference_runs_; }
    void draw_with_presence(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                            const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                            const vesk_ui::Theme& theme, const vesk_ui::PresenceContext& presence) override;

private:
    prefs::SettingsPrefs current_preferences();
    // Takes the accounts as last read; a changed accounts.json is read
    // beside the interface thread meanwhile. Answers whether what the
    // window holds changed.
    bool take_accounts();
    // The cache of "settings.json"; null when no configuration folder is
    // known.
    prefs::CachedPrefs* stored_preferences();
    // Why a section of "settings.json" the section's page shows does not
    // read, as last read; none when they read.
    std::optional<std::string> unread_preferences(PaneId section);
    // Builds the shown page again when a reading of settings.json came in
    // that it shows otherwise and does not take itself (page_reading.hpp).
    void follow_reading();
    // A change this window makes is on its way to a store (the cache's own
    // reading of the file is not one).
    bool own_change_on_its_way() const;
    // Watches the files the window reads, once each (followed_files.hpp).
    void follow_files();
    // Hands the document as read to every page in the tree that follows it.
    static void hand_stored_preferences(vesk_ui::Widget& widget, const prefs::SettingsPrefs& stored);
    // A preference change started through the action host: stored where its
    // section lives off the interface thread (and handed to its pane when
    // that is open) or refused, its caller polling it to that outcome.
    vesk_ui::StartOutcome apply_preference_change(std::string_view payload, vesk_ui::OperationHandle handle);
    // Starts an operation of the tree (start_resource_operation_with_document
    // says its outcome in the page besides).
    vesk_ui::StartOutcome start_operation(std::uint8_t kind, std::string_view action_id, std::string_view payload,
                                          vesk_ui::OperationHandle handle, const vesk_ui::OperationCall& call,
                                          collab_doc::Document* document);
    // A button bound to a catalogue action, pressed through the host.
    vesk_ui::StartOutcome start_bound_press(const BoundPress& press, vesk_ui::OperationHandle handle,
                                            const vesk_ui::OperationCall& call, collab_doc::Document* document);
    // The open pane that shows the preference `key`; none when no such pane
    // is open.
    panes::PreferenceForm* open_preference_pane(std::string_view key);
    // The executor's view of the application (select_pane, rebuild and
    // reload_accounts above are its other three).
    void mark_structure_dirty() override { structure_dirty_ = true; }
    bool pane_performs_commands(PaneId section) const override;

    // Marks an operation of the tree entered at the root. Widgets that a
    // rebuild replaces while one runs are kept until the outermost one ends,
    // because frames of theirs may still be on the stack (a synchronisation
    // that is itself the outermost drops its own at once, `sync`).
    class RootOperation {
    public:
        explicit RootOperation(SettingsApp& app);
        ~RootOperation();
        RootOperation(const RootOperation&) = delete;
        RootOperation& operator=(const RootOperation&) = delete;

    private:
        SettingsApp& app_;
        // Code under the operation reads settings.json as last read.
        prefs::ShownReading shown_;
    };

    SettingsApp(std::shared_ptr<sim::Machine> machine, std::shared_ptr<const os_actions::Services> services);
    void build_shell(float scale);
    void retire(vesk_ui::WidgetBox widget);
    void drop_retired();
    // Takes the shown pane out of its page before the page goes: a pane that
    // still owes the running operation its outcome keeps working off screen.
    void release_shown_pane();
    // The pane to show for the section: the one still at work for it, or a
    // new one.
    vesk_ui::WidgetBox pane_for(PaneId section);
    void sync_working_panes(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame);
    vesk_ui::WidgetBox build_section_pane(PaneId section);

    std::shared_ptr<sim::Machine> machine_;
    std::shared_ptr<const os_actions::Services> services_;
    // The simulated machine's sync-storage service, while this window runs.
    std::unique_ptr<runtime_fs::storage::StorageService> storage_service_;
    // Brings the simulated machine's uptime up to date once after start: a
    // durable write the interface thread does not wait for.
    std::jthread clock_refresh_;
    std::unique_ptr<vesk_ui::AppShell> shell_;
    WidgetSlot* nav_slot_ = nullptr;
    WidgetSlot* content_slot_ = nullptr;
    // Holds the shown pane inside its page, so the pane can leave the page.
    WidgetSlot* pane_slot_ = nullptr;
    PaneId shown_section_ = network_pane;
    PageOutcome page_outcome_;
    // A pane taken off the screen while the operation it carries out still
    // owed its outcome: it goes on synchronising (it is neither laid out nor
    // drawn) until the outcome is out, so the caller hears how the work
    // really ended. Selecting its section again shows it.
    struct WorkingPane {
        vesk_ui::WidgetBox pane;
        PaneId section;
        std::uint64_t operation;
    };
    std::vector<WorkingPane> working_panes_;
    std::string query_;
    // accounts.json as last read, beside the interface thread; the executor
    // answers from the same reading.
    executor::AccountsReading accounts_ = executor::accounts_reading(std::nullopt);
    std::uint64_t accounts_taken_ = 0;
    std::vector<accounts::Account> account_summaries_;
    // Why the account store did not read at the last reload, for the
    // catalogue: nothing is offered then that could not be made.
    std::shared_ptr<std::optional<std::string>> accounts_unread_ = std::make_shared<std::optional<std::string>>();
    // The form document the catalogue's builders read current values from.
    // The toolkit passes none with `resources` and `resolve_resource`, so the
    // application keeps an empty one of its own: every value reads as its
    // default.
    std::unique_ptr<collab_doc::Document> catalogue_form_;
    // The sections' own actions, read from live state on each request.
    // The model manager's last answer: the Agent Models pane posts to it,
    // the catalogue reads it.
    std::shared_ptr<areas::agent_models::SnapshotBoard> model_snapshots_;
    // What Time & Date last read of the machine, with the changes made
    // since: its page built again after a change starts from it.
    std::shared_ptr<panes::time_date::ShownTimeDate> time_date_shown_;
    // The real machine's audio graph as last read (none on the simulated
    // machine, which answers at once).
    std::shared_ptr<RememberedAudioGraph> audio_graph_;
    actions::SectionBuilder section_builder_;
    std::shared_ptr<std::uint64_t> section_builds_ = std::make_shared<std::uint64_t>(0);
    // "settings.json" as last read; it is read again, beside the interface
    // thread, only after it changed on disk.
    std::optional<prefs::CachedPrefs> preferences_;
    // The reading the shown page was built on.
    PageReading page_reading_;
    // How many readings of settings.json were handed to the open pages.
    std::uint64_t handed_readings_ = 0;
    // Another program's changes of the files the window reads wake the loop.
    FollowedFiles followed_files_;
    // The changes of accounts.json seen when it was last looked at.
    std::uint64_t accounts_changes_seen_ = 0;
    // The shown page is to be built again once the reading out is in.
    bool rebuild_after_reading_ = false;
    // The rebuild to come is for a new reading of settings.json: the page
    // built again keeps saying what it said (a change it could not make).
    bool rebuild_for_reading_ = false;
    // Preference changes of the action host on their way to their store.
    PreferenceRuns preference_runs_;
    // The loop's wake, once a frame has given it; the executor, the
    // preference runs and the preference cache are handed it then.
    std::function<void()> loop_wake_;
    // The stored appearance as the window's theme; none until the user has
    // chosen one.
    std::optional<vesk_ui::ThemeOverride> stored_theme_;
    // Whether the window follows the stored appearance: it was stored when
    // the application started, or the user chose one since (in the pane or
    // through the action host). Other sections' saves write the appearance
    // defaults too, which are no choice of the user's.
    bool follow_stored_appearance_ = false;
    bool appearance_checked_ = false;
    SelectionCell nav_cell_{PaneId::no_request};
    SearchCell search_cell_{std::string()};
    std::shared_ptr<SettingsSearchProvider> search_provider_;
    AccountsCommandCell accounts_command_cell_{AccountsPaneCommand::none()};
    std::shared_ptr<account_probe::AccountProbe> account_probe_;
    DeviceMeshCommandCell device_mesh_command_cell_{std::nullopt};
    StatusCell status_cell_{OperationStatus::idle()};
    CommandCell device_local_command_cell_{DeviceLocalCommand::none()};
    vesk_ui::Rect rect_;
    float scale_ = 1.0f;
    bool structure_dirty_ = false;
    // The shell is built during a layout, after that frame's sync, and a
    // page may be built between frames (a section chosen, a change applied):
    // its panes meet the loop (and take its wake handle) only at the next
    // sync, which must come without waiting for input.
    bool shell_unsynced_ = false;
    // A section was asked for before the first shell: a narrow window opens
    // on its page rather than on the side bar.
    bool page_asked_before_shell_ = false;
    PaneId current_pane_ = network_pane;

    std::uint64_t pane_builds_ = 0;
    // The section the content slot's page was built for: a page built again
    // for the same section keeps where the person scrolled it.
    std::optional<PaneId> built_section_;
    int operation_depth_ = 0;
    std::vector<vesk_ui::WidgetBox> retired_;
    std::vector<std::unique_ptr<vesk_ui::AppShell>> retired_shells_;
    PaneFactory test_pane_factory_;
    widgets::MessageTimes message_times_;
    // Holds the running operation's state (pending key, running flag and
    // handle, the account connection check); built last, over the cells.
    std::unique_ptr<executor::OperationExecutor> executor_;
};

} // namespace settings
