#include "settings_app.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>
#include <utility>

#include "page_parts.hpp"
#include "panes/shared/preference_frame.hpp"
#include "section_live.hpp"
#include "section_row.hpp"
#include "section_table.hpp"
#include "sidebar.hpp"
#include "vesk_ui/widgets/app_shell.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widget_slot.hpp"
#include "widgets/builders.hpp"
#include "widgets/message_strip.hpp"

// The shell and the pages it shows: building them, building them again
// while keeping where the person scrolled, and keeping what a rebuild
// replaced until no frame of it is left on the stack.

namespace settings {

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

void SettingsApp::retire(vesk_ui::WidgetBox widget)
{
    // Outside any operation of the tree nothing can still point into the
    // old widget; inside one, it waits for the outermost operation to end.
    if (operation_depth_ > 0)
        retired_.push_back(std::move(widget));
}

namespace {

// Around the page header, and under the notice of preferences that do not
// read: the header stands apart from the cards, more than cards from each
// other.
constexpr float page_header_above = 14.0f;
constexpr float page_header_below = 28.0f;
constexpr float page_banner_below = 20.0f;

// Whether the page built again keeps saying what its strip said.
enum class Words : std::uint8_t { Kept, Dropped };

// Where a scroll area stood, and the room its page's message strip kept
// (with what it said, where asked), for the ones built to replace them.
struct ScrollPlace {
    double offset = 0.0;
    double message_room = 0.0;
    std::vector<widgets::Message> words;

    static std::optional<ScrollPlace> of(vesk_ui::Widget* holder, Words words)
    {
        const auto parts = page_parts(holder);
        if (parts.scroll == nullptr)
            return std::nullopt;
        if (parts.strip == nullptr)
            return ScrollPlace{parts.scroll->offset(), 0.0, {}};
        return ScrollPlace{parts.scroll->offset(), parts.strip->room(),
                           words == Words::Kept ? parts.strip->words_to_keep() : std::vector<widgets::Message>{}};
    }
    void restore(vesk_ui::Widget* holder) const
    {
        const auto parts = page_parts(holder);
        if (parts.strip != nullptr) {
            parts.strip->keep_room(message_room);
            parts.strip->keep_words(words);
        }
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
    const bool for_reading = std::exchange(rebuild_for_reading_, false);
    rebuild_nav();
    // An action that rebuilds the page (an input source added, an account
    // removed) leaves it where the person scrolled it, and a new reading of
    // its file also still saying what it said; another section opens at
    // its top.
    std::optional<ScrollPlace> kept;
    if (built_section_ == current_pane_)
        kept = ScrollPlace::of(content_slot_->child(), for_reading ? Words::Kept : Words::Dropped);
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
    const auto nav_place = ScrollPlace::of(nav_slot_->child(), Words::Dropped);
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
    column.push(widgets::vertical_spacer(page_header_above * unscaled));
    column.push(widgets::page_header(section.title(), section.subtitle()));
    column.push(widgets::vertical_spacer(page_header_below * unscaled));
    // A page whose preferences do not read says so, whichever page it is:
    // the notice is the frame's, not each pane's to remember.
    if (auto unread = unread_preferences(section)) {
        const auto& row = registry::row_of(section);
        column.push(panes::unreadable_banner(row.stored_words, *unread, {row.waiting_changes, row.kept_by_device}));
        column.push(widgets::vertical_spacer(page_banner_below * unscaled));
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

} // namespace settings
