#include "settings_app.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "accounts/account_journal.hpp"
#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "account_probe/account_probe.hpp"
#include "actions/operation_encoding.hpp"
#include "bound_control.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/control_invoke.hpp"
#include "catalogue_availability.hpp"
#include "collab_doc/document.hpp"
#include "base/large_work.hpp"
#include "base/log.hpp"
#include "base/panic.hpp"
#include "catalogue/preference_action.hpp"
#include "catalogue/preference_keys.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "areas/agent_models/snapshot_board.hpp"
#include "areas/appearance/appearance_options.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "areas/notifications/notification_apps.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_frame.hpp"
#include "section_row.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/preference_words.hpp"
#include "areas/time_date/shown_time_date.hpp"
#include "section_live.hpp"
#include "remembered_audio_graph.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_catalogue.hpp"
#include "section_table.hpp"
#include "vesk_ui/resource_query.hpp"
#include "sidebar.hpp"
#include "runtime/storage_service.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "sim/storage_service.hpp"
#include "sim_backend/services.hpp"
#include "system_backend/module.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widget_slot.hpp"
#include "widgets/builders.hpp"
#include "widgets/message_strip.hpp"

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

ShellMetrics shell_metrics(float scale)
{
    const float c = sidebar::clamp_scale(scale);
    return ShellMetrics{264.0f * c, 720.0f + std::max(0.0f, 264.0f * (c - 1.0f))};
}

SettingsApp::RootOperation::RootOperation(SettingsApp& app) : app_(app), shown_(app.stored_preferences())
{
    ++app_.operation_depth_;
}

SettingsApp::RootOperation::~RootOperation()
{
    if (--app_.operation_depth_ == 0)
        app_.drop_retired();
}

void SettingsApp::drop_retired()
{
    retired_.clear();
    retired_shells_.clear();
}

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

SettingsApp::~SettingsApp() = default;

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

void SettingsApp::retire(vesk_ui::WidgetBox widget)
{
    // Outside any operation of the tree nothing can still point into the
    // old widget; inside one, it waits for the outermost operation to end.
    if (operation_depth_ > 0)
        retired_.push_back(std::move(widget));
}

namespace {

// The scroll area of a page build_pane made, or of the sidebar, and the
// page's message strip: a box around them.
struct PageParts {
    vesk_ui::Scrollable* scroll = nullptr;
    widgets::MessageStrip* strip = nullptr;
};
PageParts page_parts(vesk_ui::Widget* page)
{
    if (page == nullptr)
        return {};
    for (vesk_ui::Widget* child : page->children_mut()) {
        if (auto* scroll = dynamic_cast<vesk_ui::Scrollable*>(child))
            return {scroll, nullptr};
        if (auto* strip = dynamic_cast<widgets::MessageStrip*>(child))
            return {strip->scroll(), strip};
    }
    return {};
}

// Where a scroll area stood, and the room its page's message strip kept,
// for the ones built to replace them.
struct ScrollPlace {
    double offset = 0.0;
    double message_room = 0.0;

    static std::optional<ScrollPlace> of(vesk_ui::Widget* holder)
    {
        const auto parts = page_parts(holder);
        if (parts.scroll == nullptr)
            return std::nullopt;
        return ScrollPlace{parts.scroll->offset(), parts.strip != nullptr ? parts.strip->room() : 0.0};
    }
    void restore(vesk_ui::Widget* holder) const
    {
        const auto parts = page_parts(holder);
        if (parts.strip != nullptr)
            parts.strip->keep_room(message_room);
        if (parts.scroll != nullptr)
            parts.scroll->scroll_to(offset);
    }
};

} // namespace

void SettingsApp::rebuild()
{
    // Also when called between frames: the page built here shows the
    // window's last reading of settings.json.
    const prefs::ShownReading shown(stored_preferences());
    // Without a shell there is nothing to replace: the first layout builds
    // the sidebar and the pane from the current selection and query.
    if (!shell_)
        return;
    // The shown page built again while settings.json is being read (after
    // a change this window stored, most often) waits for that reading, so
    // it is built once, on what is stored, and keeps the keyboard meanwhile.
    if (auto* cache = stored_preferences(); cache != nullptr && built_section_ == current_pane_) {
        (void)cache->get_beside();
        if (cache->reading()) {
            rebuild_after_reading_ = true;
            return;
        }
    }
    rebuild_after_reading_ = false;
    rebuild_nav();
    // An action that rebuilds the page (an input source added, an account
    // removed) leaves it where the person scrolled it; another section
    // opens at its top.
    std::optional<ScrollPlace> kept;
    if (built_section_ == current_pane_)
        kept = ScrollPlace::of(content_slot_->child());
    release_shown_pane();
    retire(content_slot_->replace(build_pane()));
    shell_unsynced_ = true;
    if (kept)
        kept->restore(content_slot_->child());
}

void SettingsApp::rebuild_nav()
{
    if (!shell_)
        return;
    // The sidebar keeps where the person scrolled it; its active row then
    // scrolls into view only when it is out of view.
    const auto nav_place = ScrollPlace::of(nav_slot_->child());
    retire(nav_slot_->replace(sidebar::build_nav(current_pane_, query_, nav_cell_, scale_)));
    if (nav_place)
        nav_place->restore(nav_slot_->child());
}

void SettingsApp::release_shown_pane()
{
    if (pane_slot_ == nullptr)
        return;
    vesk_ui::WidgetBox pane = pane_slot_->replace(nullptr);
    pane_slot_ = nullptr;
    if (!pane)
        return;
    const auto owing = executor_ ? executor_->section_owing_outcome() : std::nullopt;
    if (owing && *owing == shown_section_) {
        working_panes_.push_back(WorkingPane{std::move(pane), shown_section_, executor_->operation_serial()});
        return;
    }
    retire(std::move(pane));
}

vesk_ui::WidgetBox SettingsApp::pane_for(PaneId section)
{
    auto working = std::ranges::find(working_panes_, section, &WorkingPane::section);
    if (working != working_panes_.end()) {
        vesk_ui::WidgetBox pane = std::move(working->pane);
        working_panes_.erase(working);
        return pane;
    }
    ++pane_builds_;
    return test_pane_factory_ ? test_pane_factory_(section) : build_section_pane(section);
}

void SettingsApp::sync_working_panes(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (working_panes_.empty())
        return;
    for (auto& working : working_panes_)
        working.pane->sync(context, frame);
    // Once its outcome is out (or the operation has ended otherwise) the
    // pane has nothing more to deliver.
    const auto owing = executor_->section_owing_outcome();
    const std::uint64_t serial = executor_->operation_serial();
    std::erase_if(working_panes_, [&](WorkingPane& working) {
        if (owing && *owing == working.section && serial == working.operation)
            return false;
        retire(std::move(working.pane));
        return true;
    });
}

vesk_ui::WidgetBox SettingsApp::build_section_pane(PaneId section)
{
    return settings::build_section_pane(section, PaneWiring{services_.get(), status_cell_, device_local_command_cell_,
                                                            accounts_command_cell_, device_mesh_command_cell_,
                                                            account_probe_, model_snapshots_, time_date_shown_});
}

vesk_ui::WidgetBox SettingsApp::build_pane()
{
    const PaneId section = current_pane_;
    // The file as it is now: a change (this window's own store included)
    // is read beside, and the page built now on the reading before is built
    // again once that reading is in (follow_reading).
    if (auto* cache = stored_preferences())
        (void)cache->get_beside();
    auto holder = std::make_unique<WidgetSlot>(pane_for(section), false);
    page_reading_.built(stored_preferences(), unread_preferences(section));
    pane_slot_ = holder.get();
    shown_section_ = section;
    built_section_ = section;
    vesk_ui::WidgetBox pane = std::move(holder);

    vesk_ui::Column column;
    column.stretch_children = true;
    // Fixed logical pixels around the header: they do not follow the scale,
    // which the toolkit applies to every size it is given.
    const float unscaled = 1.0f / (scale_ > 0.0f ? scale_ : 1.0f);
    column.push(widgets::vertical_spacer(14.0f * unscaled));
    column.push(widgets::page_header(section.title(), section.subtitle()));
    column.push(widgets::vertical_spacer(28.0f * unscaled));
    // A page whose preferences do not read says so, whichever page it is:
    // the notice is the frame's, not each pane's to remember.
    if (auto unread = unread_preferences(section)) {
        const auto& row = registry::row_of(section);
        column.push(panes::unreadable_banner(row.stored_words, *unread, {row.waiting_changes, row.kept_by_device}));
        column.push(widgets::vertical_spacer(20.0f * unscaled));
    }
    column.push(std::move(pane));

    vesk_ui::WidgetBox page = vesk_ui::boxed(std::move(column));
    if (section == sections::external_accounts) {
        auto capped = vesk_ui::Container::with_child(std::move(page));
        capped.max_width = 1040.0f;
        page = vesk_ui::boxed(std::move(capped));
    }
    // Every page header and its pane stand in the look's one column: never
    // stretched across a wide window, centred beside the sidebar.
    page = widgets::clamped_column(std::move(page));
    // The margins lie inside the scroll area, which spans the space beside
    // the sidebar: its bar runs in the margin at the window's edge, clear of
    // the cards, and the wheel over a margin scrolls the page.
    auto margins = vesk_ui::Container::with_child(std::move(page));
    margins.padding = vesk_ui::Edges{widgets::look::page_margin, 0.0f, widgets::look::page_margin, 0.0f};
    auto scroll = vesk_ui::boxed(vesk_ui::Scrollable::with_child(vesk_ui::boxed(std::move(margins))));
    // The page's messages show below its scroll area, never over the page.
    auto strip = vesk_ui::boxed(widgets::MessageStrip(std::move(scroll), message_times_));
    return vesk_ui::boxed(vesk_ui::Container::with_child(std::move(strip)));
}

void SettingsApp::build_shell(float scale)
{
    release_shown_pane();
    scale_ = scale;
    auto nav = std::make_unique<WidgetSlot>(sidebar::build_nav(current_pane_, query_, nav_cell_, scale_));
    auto content = std::make_unique<WidgetSlot>(build_pane());
    WidgetSlot* nav_slot = nav.get();
    WidgetSlot* content_slot = content.get();

    auto search = vesk_ui::TextInput()
                      .from_state(search_cell_)
                      .with_kind(vesk_ui::input_kind::Search)
                      .with_id("settings.search")
                      .with_placeholder("Search settings");
    search.text_size = 13.0;

    auto shell = std::make_unique<vesk_ui::AppShell>(
        vesk_ui::AppShell(std::move(nav), std::move(content))
            .with_search(std::move(search))
            .with_narrow_screen("\u2039 All settings"));
    // The shell multiplies its metrics by the scale it is laid out at; the
    // sidebar's own metrics follow the clamped scale, so they are handed
    // over in the shell's unscaled units.
    const ShellMetrics metrics = shell_metrics(scale_);
    const float unit = scale_ > 0.0f ? scale_ : 1.0f;
    shell->sidebar_width = metrics.sidebar_width / unit;
    shell->narrow_threshold = metrics.narrow_threshold / unit;
    // The page keeps its own margins inside its scroll area (build_pane).
    shell->content_margin = 0.0f;
    // A shell built again (at another scale) keeps the part it showed; the
    // first one shows the page when a section was asked for before it.
    if (shell_ ? shell_->content_in_front() : page_asked_before_shell_)
        shell->show_content();

    if (shell_) {
        if (operation_depth_ > 0)
            retired_shells_.push_back(std::move(shell_));
    }
    shell_ = std::move(shell);
    shell_unsynced_ = true;
    nav_slot_ = nav_slot;
    content_slot_ = content_slot;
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
    // reading once.
    stored_theme_.reset();
    const prefs::SettingsPrefs stored = preferences_ ? preferences_->current() : prefs::SettingsPrefs{};
    if (shell_ && preferences_ && preferences_->loaded() && preferences_->readings() != handed_readings_) {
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

panes::PreferenceForm* SettingsApp::open_preference_pane(std::string_view key)
{
    // Only the pane of the key's own section keeps it in its form.
    if (actions::section_of_key(key) != current_pane_)
        return nullptr;
    std::function<panes::PreferenceForm*(vesk_ui::Widget&)> visit = [&](vesk_ui::Widget& widget) -> panes::PreferenceForm* {
        if (auto* pane = dynamic_cast<panes::PreferenceForm*>(&widget); pane != nullptr && pane->preference_form(key))
            return pane;
        for (vesk_ui::Widget* child : widget.children_mut())
            if (auto* pane = visit(*child))
                return pane;
        return nullptr;
    };
    if (shell_)
        for (vesk_ui::Widget* part : shell_->all_parts())
            if (auto* pane = visit(*part))
                return pane;
    return nullptr;
}

vesk_ui::StartOutcome SettingsApp::apply_preference_change(std::string_view payload, vesk_ui::OperationHandle handle)
{
    auto decoded = actions::SettingsActionObject::decode_payload(payload);
    if (!decoded)
        return vesk_ui::StartOutcome::failed(std::move(decoded.error()));
    const auto action = decoded->action();
    const auto& change = std::get<actions::SettingsAction::SetSetting>(action.value);
    const std::string key = change.key;
    // A key nobody declared, or a value of the wrong kind, is refused here
    // and now: no store is asked.
    if (actions::preference_key(key) == nullptr || !actions::accepts_setting(key, change.value)) {
        std::string refusal = std::string(actions::invalid_target_prefix) + key;
        if (auto* pane = open_preference_pane(key))
            pane->preference_refused(key, preference_words::refused(key, refusal));
        return vesk_ui::StartOutcome::failed(std::move(refusal));
    }
    // The applications a default may name; for a rule of one application,
    // the name Notifications lists it by, for the answer. They are read with
    // the store, off the interface thread (the registry and the desktop
    // entries are files), and handed to the answer after the job.
    auto candidates = std::make_shared<std::vector<desktop_policy::AppCandidate>>();
    auto gather = [key, candidates] {
        if (actions::section_of_key(key) == sections::default_apps)
            *candidates = areas::default_apps::installed_gui_apps();
        constexpr std::string_view per_app = "notifications.app.";
        if (key.starts_with(per_app) && key.rfind('.') > per_app.size()) {
            const std::string id = key.substr(per_app.size(), key.rfind('.') - per_app.size());
            for (const auto& listed : areas::notifications::notification_apps({id}))
                if (listed.id == id)
                    candidates->push_back(desktop_policy::AppCandidate{listed.id, listed.name, {}});
        }
    };
    // Stored off the interface thread: the outcome is the store's.
    preference_runs_.start(
        handle,
        [action, gather, candidates] {
            gather();
            preference_changes::Stores stores;
            stores.candidates = *candidates;
            return preference_changes::store(action, stores);
        },
        [this, action, key, candidates](const PreferenceRuns::Answer& stored) {
            if (!stored) {
                // A control of the open pane (its own, or another
                // component's request for it) shows the value in force
                // again and says why.
                if (auto* pane = open_preference_pane(key))
                    pane->preference_refused(key, preference_words::refused(key, stored.error().text, *candidates));
                return;
            }
            if (key.starts_with("appearance.") || areas::accessibility::kept_in_appearance(key))
                follow_stored_appearance_ = true;
            // The open pane takes the new value from its form document in
            // its next synchronisation, as it takes any change from outside.
            if (auto* pane = open_preference_pane(key))
                pane->preference_stored(action);
            structure_dirty_ = true;
        });
    return vesk_ui::StartOutcome::started();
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

prefs::CachedPrefs* SettingsApp::stored_preferences()
{
    auto path = prefs::settings_path();
    if (!path)
        return nullptr;
    if (!preferences_ || preferences_->path() != *path) {
        preferences_.emplace(*path, preference_changes::section_value_sections());
        if (loop_wake_)
            preferences_->set_wake(loop_wake_);
    }
    return &*preferences_;
}

prefs::SettingsPrefs SettingsApp::current_preferences()
{
    auto* stored = stored_preferences();
    if (stored == nullptr)
        return prefs::SettingsPrefs{};
    // The file is read beside the interface thread: a caller's query waits
    // for a changed file and is answered again once it is read; at its
    // bound, and for a caller without one, it is answered from the reading
    // before.
    prefs::SettingsPrefs read = stored->get_beside();
    if (auto* query = vesk_ui::ResourceQuery::current(); query != nullptr && !query->at_bound() && stored->reading())
        query->await_reading();
    return read;
}

std::vector<vesk_actions::Resource> SettingsApp::resources()
{
    // A caller acts on what it reads: the accounts as they are now, also
    // when another program or pane changed them since (read beside this
    // thread, the query waiting for that reading).
    take_accounts();
    const prefs::ShownReading shown(stored_preferences());
    return actions::catalogue_root(*catalogue_form_, current_preferences(), account_summaries_, section_builder_);
}

std::optional<vesk_actions::Resource> SettingsApp::resolve_resource(std::string_view address)
{
    if (actions::owner_of_item(address) == sections::external_accounts ||
        address == actions::section_resource_id(sections::external_accounts))
        take_accounts();
    const prefs::ShownReading shown(stored_preferences());
    if (auto found = actions::resolve_resource(*catalogue_form_, [this] { return current_preferences(); },
                                               account_summaries_, address, section_builder_))
        return found;
    return section_actions::device::unlisted_bluetooth_device(address);
}

std::unique_ptr<vesk_ui::ActionAvailability> SettingsApp::action_availability()
{
    // Bound controls name the open pane's section (and its items); the other
    // sections are not built. Widgets of the shell may offer resources of
    // their own, as the toolkit's listing would find them.
    return std::make_unique<CatalogueAvailability>(
        [this](PaneId section) {
            const prefs::ShownReading shown(stored_preferences());
            return actions::section_resource(section, *catalogue_form_, current_preferences(), account_summaries_,
                                             section_builder_);
        },
        [this] {
            const prefs::ShownReading shown(stored_preferences());
            std::vector<vesk_actions::Resource> out;
            std::function<void(vesk_ui::Widget&)> visit = [&](vesk_ui::Widget& widget) {
                for (auto& resource : widget.resources())
                    out.push_back(std::move(resource));
                for (vesk_ui::Widget* child : widget.children_mut())
                    visit(*child);
            };
            if (shell_)
                visit(*shell_);
            return out;
        });
}

std::vector<std::shared_ptr<vesk_ui::SearchProvider>> SettingsApp::search_providers()
{
    return {std::make_shared<SettingsSearchProvider>(search_provider_->shared_name(), search_provider_->catalog())};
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

vesk_ui::InvokeResult SettingsApp::invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                             std::string_view payload)
{
    RootOperation operation(*this);
    auto answer = executor_->invoke(kind, action_id, payload);
    if (answer && !*answer)
        answer = Widget::invoke_resource_operation(kind, action_id, payload);
    page_outcome_.invoked(kind, answer, current_pane_);
    return answer;
}

vesk_ui::StartOutcome SettingsApp::start_resource_operation_with_document(
    std::uint8_t kind, std::string_view action_id, std::string_view payload, vesk_ui::OperationHandle handle,
    const vesk_ui::OperationCall& call, collab_doc::Document* document)
{
    RootOperation operation(*this);
    const PaneId asked_on = current_pane_;
    auto outcome = start_operation(kind, action_id, payload, handle, call, document);
    // A change the toolkit applies to a document of its own is the
    // document's, not the page's.
    if (document == nullptr)
        page_outcome_.started(kind, handle, outcome, asked_on, current_pane_);
    return outcome;
}

vesk_ui::StartOutcome SettingsApp::start_operation(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload, vesk_ui::OperationHandle handle,
                                                   const vesk_ui::OperationCall& call, collab_doc::Document* document)
{
    // The toolkit applies a preference change to a document it is given; one
    // that comes without (another desktop component, the action host's
    // socket) is the application's to store.
    // An open pane that takes such changes itself (its own form, its own
    // check) is asked first.
    if (action_id == actions::settings_action_id && document == nullptr) {
        auto taken = Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
        // A pane that took the change still answers with what it did.
        if (auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&taken.value);
            done != nullptr && (!done->result.message || done->result.message->empty()))
            if (auto decoded = actions::SettingsActionObject::decode_payload(payload))
                done->result.message = preference_changes::done_message(decoded->action());
        if (!taken.is_not_handled())
            return taken;
        return apply_preference_change(payload, handle);
    }
    if (action_id == actions::control_invoke_action_id && shell_)
        if (auto press = bound_press(*shell_, payload)) {
            if (!*press)
                return vesk_ui::StartOutcome::failed(std::move(press->error()));
            return start_bound_press(**press, handle, call, document);
        }
    auto outcome = executor_->start(kind, action_id, payload, handle);
    if (!outcome.is_not_handled())
        return outcome;
    return Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
}

vesk_ui::StartOutcome SettingsApp::start_bound_press(const BoundPress& press, vesk_ui::OperationHandle handle,
                                                     const vesk_ui::OperationCall& call,
                                                     collab_doc::Document* document)
{
    // The catalogue as it is now: the button was built from an older one.
    auto resource = resolve_resource(press.resource_id);
    const vesk_actions::ActionSpec* spec = resource ? resource->find_action(press.verb) : nullptr;
    if (spec == nullptr)
        return vesk_ui::StartOutcome::failed("the control is not available");
    auto encoded = spec->resolve(vesk_actions::ActionArgs{});
    if (encoded.operation_id.empty() || encoded.operation_id == actions::control_invoke_action_id)
        return vesk_ui::StartOutcome::failed("the control is not available");
    return start_operation(spec->kind, encoded.operation_id, encoded.payload, handle, call, document);
}

vesk_ui::PollOutcome SettingsApp::poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel)
{
    RootOperation operation(*this);
    // A preference change is stored whatever the caller does meanwhile: a
    // write begun cannot be taken back, and one queued was asked for.
    preference_runs_.collect();
    auto outcome = [&] {
        if (auto stored = preference_runs_.poll(handle))
            return *stored;
        auto executed = executor_->poll(handle, cancel);
        if (!executed.is_none() || !shell_)
            return executed;
        return Widget::poll_resource_operation(handle, cancel);
    }();
    page_outcome_.polled(handle, outcome, current_pane_);
    return outcome;
}

std::optional<std::string> SettingsApp::unread_preferences(PaneId section)
{
    const auto& row = registry::row_of(section);
    if (row.stored_words.empty())
        return std::nullopt;
    // As last read: every frame looks at the file (sync).
    if (stored_preferences() == nullptr)
        return std::nullopt;
    for (std::string_view name : row.stored_sections)
        if (!name.empty())
            if (auto why = preferences_->unreadable(name))
                return why;
    return std::nullopt;
}

bool SettingsApp::saving_preferences() const
{
    return own_change_on_its_way() || (preferences_ && preferences_->reading());
}

bool SettingsApp::own_change_on_its_way() const
{
    if (preference_runs_.storing() || executor_->awaiting_device())
        return true;
    std::function<bool(const vesk_ui::Widget&)> visit = [&](const vesk_ui::Widget& widget) {
        if (const auto* page = dynamic_cast<const panes::SavesPreferences*>(&widget);
            page != nullptr && page->saving_preferences())
            return true;
        for (const vesk_ui::Widget* child : widget.children())
            if (visit(*child))
                return true;
        return false;
    };
    if (shell_ && std::ranges::any_of(shell_->all_parts(), [&](const vesk_ui::Widget* part) { return visit(*part); }))
        return true;
    return std::ranges::any_of(working_panes_, [&](const WorkingPane& working) { return visit(*working.pane); });
}

bool SettingsApp::pane_performs_commands(PaneId section) const
{
    return section_performs_commands(section);
}

bool SettingsApp::layout_needs_measure() const { return shell_ && shell_->layout_needs_measure(); }

bool SettingsApp::wants_pointer_capture() const { return shell_ && shell_->wants_pointer_capture(); }

} // namespace settings
