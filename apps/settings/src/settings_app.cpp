#include "settings_app.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "account_probe/account_probe.hpp"
#include "actions/operation_encoding.hpp"
#include "areas/agent_models/snapshot_board.hpp"
#include "areas/appearance/appearance_options.hpp"
#include "areas/time_date/shown_time_date.hpp"
#include "base/large_work.hpp"
#include "base/log.hpp"
#include "collab_doc/document.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "page_parts.hpp"
#include "remembered_audio_graph.hpp"
#include "runtime/storage_service.hpp"
#include "section_catalogue.hpp"
#include "section_live.hpp"
#include "section_table.hpp"
#include "sidebar.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "sim/storage_service.hpp"
#include "sim_backend/services.hpp"
#include "system_backend/module.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widget_slot.hpp"
#include "widgets/message_strip.hpp"

// The application object's life and the tree it roots: how it is made over
// a machine, what each frame synchronises, and the widget operations it
// hands to its shell. Its other jobs are in settings_app_*.cpp.

namespace settings {

namespace {

std::shared_ptr<sim::Machine> open_default_machine()
{
    // Prepared before this thread became the interface thread
    // (prepare_start).
    auto machine = sim::Machine::open_prepared();
    if (!machine) {
        vesk::log::Event event;
        event.message = "could not open the device services";
        event.error = machine.error().text;
        event.op = "open_services";
        vesk::log::warn(event);
        return nullptr;
    }
    return std::move(*machine);
}

// On the simulated machine nothing else serves the synced files, so the
// application does while it runs, on the socket under the simulated system
// root; the real socket ("/" as the root) belongs to the system's service.
std::unique_ptr<runtime_fs::storage::StorageService> start_simulated_storage(std::shared_ptr<sim::Machine> machine)
{
    auto kind = sim::machine_kind_from_environment();
    const auto paths = vesk::SystemPaths::from_environment();
    if (!machine || (kind && *kind == sim::MachineKind::System) || paths.root() == "/")
        return nullptr;
    auto started = sim::start_storage_service(std::move(machine), runtime_fs::storage::socket_path(paths));
    if (!started) {
        vesk::log::Event event;
        event.message = "could not start the simulated sync-storage service";
        event.error = started.error().text;
        event.op = "start_storage_service";
        vesk::log::warn(event);
        return nullptr;
    }
    return std::move(*started);
}

} // namespace

std::unique_ptr<SettingsApp> SettingsApp::create() { return create(system_backend::SystemOptions{}); }

std::unique_ptr<SettingsApp> SettingsApp::create(const system_backend::SystemOptions& system)
{
    // On the real machine the services are the system's own and there is no
    // simulated state to open or serve.
    if (auto kind = sim::machine_kind_from_environment(); kind && *kind == sim::MachineKind::System) {
        auto services = system_backend::load_system_services(system);
        if (!services) {
            vesk::log::Event event;
            event.message = "could not open the device services";
            event.error = services.error().text;
            event.op = "open_services";
            vesk::log::warn(event);
            return create_with(nullptr);
        }
        return create_with(std::make_shared<const os_actions::Services>(std::move(*services)));
    }
    auto machine = open_default_machine();
    auto app = create_over(machine);
    if (machine)
        app->clock_refresh_ = std::jthread([machine] {
            // The machine was opened on the interface thread, which leaves
            // the heap its reading freed to the next large work beside it.
            vesk::LargeWork opened(machine->state_file_size());
            if (auto refreshed = machine->refresh_clock_files(); !refreshed)
                vesk::log::warn({.message = "the simulated uptime was not brought up to date",
                                 .error = refreshed.error().text,
                                 .op = "sim.refresh_clock_files"});
        });
    app->storage_service_ = start_simulated_storage(std::move(machine));
    return app;
}

std::unique_ptr<SettingsApp> SettingsApp::create_with(std::shared_ptr<const os_actions::Services> services)
{
    return std::unique_ptr<SettingsApp>(new SettingsApp(nullptr, std::move(services)));
}

std::unique_ptr<SettingsApp> SettingsApp::create_over(std::shared_ptr<sim::Machine> machine)
{
    std::shared_ptr<const os_actions::Services> services;
    if (machine)
        services = std::make_shared<const os_actions::Services>(sim_backend::services_over(machine));
    return std::unique_ptr<SettingsApp>(new SettingsApp(std::move(machine), std::move(services)));
}

SettingsApp::SettingsApp(std::shared_ptr<sim::Machine> machine, std::shared_ptr<const os_actions::Services> services)
    : machine_(std::move(machine)), services_(std::move(services)),
      catalogue_form_(std::make_unique<collab_doc::Document>())
{
    model_snapshots_ = std::make_shared<areas::agent_models::SnapshotBoard>(
        machine_ ? machine_->state_file() : std::nullopt);
    // On the real machine every audio graph read (the Sound pane's, the
    // executor's) goes through one enumerator that remembers it for the
    // catalogue, so the catalogue never runs the audio tools itself.
    if (!machine_ && services_ && services_->media && services_->media->enumerator) {
        audio_graph_ = std::make_shared<RememberedAudioGraph>(services_->media->enumerator);
        auto media = std::make_shared<media::Services>(*services_->media);
        media->enumerator = audio_graph_;
        auto services = std::make_shared<os_actions::Services>(*services_);
        services->media = std::move(media);
        services_ = std::move(services);
    }
    section_builder_ = [builds = section_builds_,
                        build = section_catalogue_builder(
                            SectionSources{machine_, services_, model_snapshots_, audio_graph_, accounts_unread_})](
                           PaneId section, const actions::SectionInputs& inputs) {
        ++*builds;
        return build(section, inputs);
    };
    search_provider_ = build_search_catalogue();
    // settings.json's first reading starts now, beside the thread that
    // builds the window; its pages wait for it (awaits_answer).
    if (auto* cache = stored_preferences())
        (void)cache->get_beside();
    // The accounts' first reading starts now, beside this thread.
    take_accounts();
    // One probe for the whole application: the executor's account tests and
    // every External Accounts pane share it.
    account_probe_ = std::make_shared<account_probe::NetworkProbe>();
    auto executor_services = executor::default_executor_services(executor::live_sources_of(services_));
    executor_services.account_probe = account_probe_;
    executor_services.accounts = accounts_;
    time_date_shown_ = std::make_shared<panes::time_date::ShownTimeDate>();
    executor_services.immediate.time_date_shown = time_date_shown_;
    executor_ = std::make_unique<executor::OperationExecutor>(
        static_cast<executor::ExecutorHost&>(*this),
        executor::ExecutorCells{status_cell_, device_local_command_cell_, accounts_command_cell_,
                                device_mesh_command_cell_},
        std::move(executor_services));
}

SettingsApp::~SettingsApp()
{
    // The machine may outlive the window (a service still holds it).
    if (machine_)
        machine_->on_new_reading({});
}

void SettingsApp::reload_accounts()
{
    accounts_.refresh();
    take_accounts();
}

bool SettingsApp::take_accounts()
{
    auto read = accounts_.get();
    accounts_taken_ = accounts_.readings();
    if (read.accounts == account_summaries_ && read.unread == *accounts_unread_)
        return false;
    account_summaries_ = std::move(read.accounts);
    *accounts_unread_ = std::move(read.unread);
    return true;
}

void SettingsApp::select_pane(PaneId section)
{
    // Where the window shows the side bar or the page, a section chosen
    // brings its page, also the one already open.
    if (shell_)
        shell_->show_content();
    else
        page_asked_before_shell_ = true;
    if (section == current_pane_)
        return;
    page_outcome_.forget();
    current_pane_ = section;
    structure_dirty_ = true;
    rebuild();
    if (shell_)
        shell_->notify_selection();
}

void SettingsApp::open_pane(PaneId section)
{
    page_outcome_.forget();
    if (shell_)
        shell_->show_content();
    if (section != current_pane_) {
        select_pane(section);
        return;
    }
    // Asked to show what it already shows: the pane reads its service
    // again, so a service that came back is seen without leaving the pane.
    structure_dirty_ = true;
    rebuild();
}

void SettingsApp::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    RootOperation operation(*this);
    // The loop's handle stays the same for the window's life: the executor's
    // worker wakes it with each answer, which is taken here before the panes
    // synchronise, so a command it hands over is read in this very frame.
    if (!loop_wake_ && context.wake != nullptr) {
        loop_wake_ = [wake = *context.wake] { wake.wake(); };
        executor_->set_wake(loop_wake_);
        preference_runs_.set_wake(loop_wake_);
        accounts_.set_wake(loop_wake_);
        followed_files_.set_wake(loop_wake_);
        if (preferences_)
            preferences_->set_wake(loop_wake_);
        // Another program's change of the machine is taken in beside this
        // thread; the pages then read it at the next frame.
        if (machine_)
            machine_->on_new_reading(loop_wake_);
    }
    follow_files();
    // A reading of the accounts that came in shows in what the window
    // offers of them.
    if (accounts_.readings() != accounts_taken_ && take_accounts())
        structure_dirty_ = true;
    // One stat of the file per frame, before a page may be built: a changed
    // file is read beside the interface thread, which goes on with the
    // reading before it until that is in.
    if (auto* cache = stored_preferences())
        (void)cache->get_beside();
    follow_reading();
    executor_->collect();
    preference_runs_.collect();
    const std::uint8_t request = nav_cell_.get();
    if (request != PaneId::no_request) {
        nav_cell_.publish(PaneId::no_request);
        // Only the sections' own numbers select; any other byte is no
        // request and must never index the section tables.
        if (auto section = PaneId::from_byte(request))
            select_pane(*section);
    }
    std::string text = search_cell_.get();
    if (text != query_) {
        structure_dirty_ = true;
        query_ = std::move(text);
        rebuild_nav();
    }
    // In the outermost operation no frame of a replaced sidebar or pane is
    // on the stack: they go now, while the new pane's first reading runs on
    // its worker, rather than after the wait for that reading below.
    if (operation_depth_ == 1)
        drop_retired();
    // The first frame builds the shell here rather than in its layout, so
    // the pane synchronises before it is first drawn: a quick first answer
    // shows in the first frame instead of one frame later. A layout at
    // another scale still builds it again there.
    if (!shell_)
        build_shell(context.scale);
    // The page shown follows the window's last reading of the file, each
    // reading once. A reading taken before the file last changed (a change
    // stored meanwhile, which its page already shows) is not handed on: the
    // page would show the older value until the next reading came.
    stored_theme_.reset();
    const prefs::SettingsPrefs stored = preferences_ ? preferences_->current() : prefs::SettingsPrefs{};
    if (shell_ && preferences_ && preferences_->loaded() && !preferences_->reading() &&
        preferences_->readings() != handed_readings_) {
        handed_readings_ = preferences_->readings();
        // What a page asks of the document meanwhile is this same reading.
        const prefs::ShownReading shown_reading(stored_preferences());
        // The page hidden behind the side bar of a narrow window too.
        for (vesk_ui::Widget* part : shell_->all_parts())
            hand_stored_preferences(*part, stored);
    }
    // Panes still at work off screen first: a command the executor hands to
    // the operation they carry out is theirs.
    sync_working_panes(context, frame);
    if (shell_)
        shell_->sync(context, frame);
    shell_unsynced_ = false;
    if (content_slot_ != nullptr)
        if (auto* strip = page_parts(content_slot_->child()).strip)
            strip->say_outcome(page_outcome_.for_page(shown_section_));
    // Whether the user chose an appearance is known once the file was read.
    if (!appearance_checked_ && (!preferences_ || preferences_->loaded())) {
        appearance_checked_ = true;
        follow_stored_appearance_ = preferences_ && preferences_->has_section("appearance");
    }
    if (current_pane_ == sections::appearance)
        follow_stored_appearance_ = true;
    if (follow_stored_appearance_)
        stored_theme_ = areas::appearance::theme_override_of(stored.appearance);
}

bool SettingsApp::awaits_answer() const
{
    // A page that reads its own files beside the interface thread says so.
    if (pane_slot_ != nullptr && pane_slot_->child() != nullptr && vesk_ui::root_awaits_answer(*pane_slot_->child()))
        return true;
    return preferences_ && (!preferences_->loaded() || page_reading_.awaits() || rebuild_after_reading_);
}

std::optional<vesk_ui::ThemeOverride> SettingsApp::theme_override() const
{
    std::function<std::optional<vesk_ui::ThemeOverride>(const vesk_ui::Widget&)> visit =
        [&](const vesk_ui::Widget& widget) -> std::optional<vesk_ui::ThemeOverride> {
        if (auto wanted = widget.theme_override())
            return wanted;
        for (const vesk_ui::Widget* child : widget.children())
            if (auto wanted = visit(*child))
                return wanted;
        return std::nullopt;
    };
    if (shell_)
        for (const vesk_ui::Widget* part : shell_->all_parts())
            if (auto wanted = visit(*part))
                return wanted;
    return stored_theme_;
}

vesk_ui::NodeId SettingsApp::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                          vesk_ui::WidgetRegistry& registry)
{
    RootOperation operation(*this);
    const float s = context.scale;
    if (!shell_ || std::fabs(s - scale_) > std::numeric_limits<float>::epsilon())
        build_shell(s);
    vesk_ui::NodeId shell_node = shell_->build_layout(tree, context, registry);
    vesk_ui::LayoutStyle style;
    style.width = vesk_ui::Dimension::percent(1.0f);
    style.height = vesk_ui::Dimension::percent(1.0f);
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    vesk_ui::LayoutStyle shell_style = tree.style(shell_node);
    shell_style.grow = 1.0f;
    tree.set_style(shell_node, shell_style);
    const vesk_ui::NodeId children[] = {shell_node};
    vesk_ui::NodeId node = tree.new_node(style, children);
    registry.register_widget(node, *this);
    return node;
}

void SettingsApp::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    if (!shell_)
        return;
    if (auto child = tree.child(node, 0))
        shell_->apply_layout(tree, *child, vesk_ui::Point{rect_.left, rect_.top});
}

void SettingsApp::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                       const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme)
{
    if (shell_)
        shell_->draw(scene, transform, clip, text, theme);
}

void SettingsApp::draw_with_presence(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                                     const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                                     const vesk_ui::Theme& theme, const vesk_ui::PresenceContext& presence)
{
    if (shell_)
        shell_->draw_with_presence(scene, transform, clip, text, theme, presence);
}

void SettingsApp::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    RootOperation operation(*this);
    if (shell_ && context.layout() != nullptr) {
        // Enter in the search field opens the result for the text as typed:
        // the sidebar may not have been rebuilt for the last keystrokes yet.
        const auto* search = shell_->search();
        if (search != nullptr && search->is_focused() && event.is_key() &&
            event.key_state == vesk_ui::KeyPressed &&
            (event.key == vesk_ui::Key::Enter || event.key == vesk_ui::Key::KeypadEnter)) {
            if (auto target = sidebar::search_target(current_pane_, search->text()))
                nav_cell_.publish(target->value());
            context.set_handled();
            context.request_redraw();
            return;
        }
        shell_->handle_event(event, context);
        // The arrow keys move through the sidebar when no control took them.
        if (!context.handled() && nav_slot_ != nullptr)
            sidebar::handle_nav_key(*nav_slot_, event, context, !shell_->is_narrow());
    }
}

std::vector<const vesk_ui::Widget*> SettingsApp::children() const
{
    if (!shell_)
        return {};
    return {shell_.get()};
}

std::vector<vesk_ui::Widget*> SettingsApp::children_mut()
{
    if (!shell_)
        return {};
    return {shell_.get()};
}

bool SettingsApp::for_each_child_mut(MutVisitor visitor) { return shell_ && visitor(*shell_); }

std::vector<std::string> SettingsApp::action_ids() const
{
    return {actions::operation_action_ids.begin(), actions::operation_action_ids.end()};
}

std::optional<vesk_ui::AccessibilityNode> SettingsApp::accessibility() const
{
    return vesk_ui::AccessibilityNode{}.with_label("Settings").with_id("settings.app");
}

bool SettingsApp::update() { return shell_ && shell_->update(); }

bool SettingsApp::needs_idle_sync() const
{
    return (shell_ && shell_->needs_idle_sync()) ||
           std::ranges::any_of(working_panes_, [](const WorkingPane& w) { return w.pane->needs_idle_sync(); });
}

vesk_ui::Deadline SettingsApp::next_wake_deadline() const
{
    // A shell built by the last layout, or a page built since the last
    // sync, is synced at the next frame, without waiting for input or the
    // idle interval.
    if (shell_unsynced_)
        return vesk_ui::Clock::now();
    vesk_ui::Deadline deadline = Widget::next_wake_deadline();
    // Panes at work off screen are woken as they ask, like the shown one.
    for (const auto& working : working_panes_)
        if (auto wanted = working.pane->next_wake_deadline(); wanted && (!deadline || *wanted < *deadline))
            deadline = wanted;
    // An operation whose check is overdue ends then, on the page too.
    if (auto overdue = executor_->awaited_deadline(); overdue && (!deadline || *overdue < *deadline))
        deadline = overdue;
    return deadline;
}

std::unique_ptr<vesk_ui::PendingRecord> SettingsApp::take_pending_record()
{
    // Depth first, each widget before its children: panes nested anywhere
    // in the shell are reached, not only direct children.
    std::function<std::unique_ptr<vesk_ui::PendingRecord>(vesk_ui::Widget&)> visit =
        [&](vesk_ui::Widget& widget) -> std::unique_ptr<vesk_ui::PendingRecord> {
        if (auto record = widget.take_pending_record())
            return record;
        for (vesk_ui::Widget* child : widget.children_mut())
            if (auto record = visit(*child))
                return record;
        return nullptr;
    };
    if (!shell_)
        return nullptr;
    // The page hidden behind the side bar of a narrow window owes its
    // outcomes all the same.
    for (vesk_ui::Widget* part : shell_->all_parts())
        if (auto record = visit(*part))
            return record;
    return nullptr;
}

bool SettingsApp::needs_animation_frame() const
{
    return (shell_ && shell_->needs_animation_frame()) ||
           std::ranges::any_of(working_panes_, [](const WorkingPane& w) { return w.pane->needs_animation_frame(); });
}

bool SettingsApp::take_structure_dirty()
{
    const bool own = std::exchange(structure_dirty_, false);
    const bool shell = shell_ && shell_->take_structure_dirty();
    if (shell && current_pane_ == sections::external_accounts)
        take_accounts();
    return own || shell;
}

bool SettingsApp::pane_performs_commands(PaneId section) const
{
    return section_performs_commands(section);
}

bool SettingsApp::layout_needs_measure() const { return shell_ && shell_->layout_needs_measure(); }

bool SettingsApp::wants_pointer_capture() const { return shell_ && shell_->wants_pointer_capture(); }

} // namespace settings
