// What a person sees in the real window: nothing moves under the pointer
// when a message comes, the side bar keeps its place, every confirmation can
// be left, a double-click lands on one control only, and Ctrl+F replaces the
// query.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "panes/printers/printer_keys.hpp"
#include "panes/users/users_model.hpp"
#include "real_window.hpp"
#include "runtime/identity.hpp"
#include "settings_store/hardware/display.hpp"
#include "sim/machine_mode.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/status_banner.hpp"

namespace settings {
namespace {

using namespace real_window;
using vesk_ui::Key;
using vesk_ui::Rect;

class SteadyWindowTest : public RealWindowTest {
protected:
    void open(std::string_view section)
    {
        // The row may lie below the window's end: the side bar is turned to it.
        auto row = loop_->centre_of(section);
        for (int turn = 0; turn < 40 && row && row->y > size_.second - 30.0; ++turn) {
            loop_->wheel(Point{100, size_.second / 2.0}, -1);
            row = loop_->centre_of(section);
        }
        ASSERT_TRUE(row) << section;
        loop_->click(*row);
        ASSERT_TRUE(eventually([&](Runtime& runtime) { return current_title(runtime) == section; }))
            << section << " at " << row->x << "," << row->y;
    }
    void begin(vesk_ui::launch::WindowSize size, std::shared_ptr<sim::Machine> machine = nullptr)
    {
        size_ = size;
        start(size, std::move(machine));
    }
    // The seeded machine with its own pace (a check takes its time), whose
    // system programs (the update service, bootc) are its stand-ins.
    void begin_with_tools(vesk_ui::launch::WindowSize size)
    {
        paced_machine_.emplace(std::string(sim::Machine::seed_text()));
        begin(size, paced_machine_->machine());
    }
    // Turns the wheel over the page, as a person does, until the widget
    // stands well inside the page's view, above its lower part; answers its
    // rectangle then.
    std::optional<Rect> shown(std::string_view id, double room_below = 60.0)
    {
        const Point page{size_.first - 150.0, size_.second / 2.0};
        // The page reads its machine first.
        if (!eventually([&](Runtime& runtime) {
                Widget* widget = with_id(runtime, id);
                return widget != nullptr && widget->get_rect().has_area();
            }))
            return std::nullopt;
        for (int turn = 0; turn < 80; ++turn) {
            auto r = rect_of(id);
            const Rect view = page_view();
            if (!r || !r->has_area())
                continue;
            const bool above = r->top < std::max(60.0, view.top + 8.0);
            // With room below it for what a press opens there.
            if (!above && r->bottom <= view.bottom - room_below)
                return r;
            loop_->wheel(page, above ? 1 : -1);
        }
        return std::nullopt;
    }
    // Where the page shows: its scroll area, which ends above the strip of
    // its messages.
    Rect page_view()
    {
        Rect view;
        loop_->on_loop([&](Runtime& runtime) {
            if (auto* strip = message_strip(runtime))
                view = strip->scroll()->get_rect();
        });
        return view;
    }
    // The widget's rectangle where it already stands whole in the window
    // (a box pinned to the window's edge stays there whatever the wheel
    // does), else as shown() brings it.
    std::optional<Rect> reachable(std::string_view id)
    {
        // The page reads its machine first.
        if (!eventually([&](Runtime& runtime) {
                Widget* widget = with_id(runtime, id);
                return widget != nullptr && widget->get_rect().has_area();
            }))
            return std::nullopt;
        auto r = rect_of(id);
        if (r && r->has_area() && in_view(*r))
            return r;
        return shown(id);
    }
    std::optional<Rect> rect_of(std::string_view id)
    {
        std::optional<Rect> rect;
        loop_->on_loop([&](Runtime& runtime) {
            if (Widget* widget = with_id(runtime, id))
                rect = widget->get_rect();
        });
        return rect;
    }
    // The text of the message in the page's strip, when one shows.
    static std::optional<std::string> message(Runtime& runtime)
    {
        Widget* banner = find_widget(runtime.root(), [](Widget& w) { return w.type_name() == "StatusBanner"; });
        if (banner == nullptr)
            return std::nullopt;
        return static_cast<widgets::StatusBanner*>(banner)->text();
    }
    // Whether a rectangle lies inside the window.
    bool in_view(const Rect& r) const
    {
        return r.top >= 0 && r.left >= 0 && r.bottom <= size_.second && r.right <= size_.first;
    }

    std::string current_title_now()
    {
        std::string title;
        loop_->on_loop([&](Runtime& runtime) { title = std::string(current_title(runtime)); });
        return title;
    }

    vesk_ui::launch::WindowSize size_{1280, 800};
    std::optional<testing::StandInMachine> paced_machine_;
};

TEST_F(SteadyWindowTest, CheckForUpdatesStaysUnderThePointerAndItsResultShowsInView)
{
    begin_with_tools({800, 600});
    if (!loop_)
        return;
    open("Updates");
    const std::string check = "settings.updates.check";
    auto before = shown(check);
    ASSERT_TRUE(before);
    loop_->click(before->center());
    // The check ends, with what it found said: the seeded machine has an
    // update staged by then.
    auto outcome = [](Runtime& runtime) -> Widget* {
        return find_widget(runtime.root(), [](Widget& w) {
            auto* text = dynamic_cast<vesk_ui::Text*>(&w);
            return text != nullptr && text->text.starts_with("Update ready: ");
        });
    };
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        auto* button = dynamic_cast<vesk_ui::Button*>(with_id(runtime, check));
        return outcome(runtime) != nullptr && button != nullptr && button->is_enabled() &&
               button->label() == "Check for updates";
    })) << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
    EXPECT_EQ(rect_of(check), before) << "the button moved under the pointer";
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
        Widget* said = outcome(runtime);
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(in_view(said->get_rect())) << "the result is out of view";
    }));
}

TEST_F(SteadyWindowTest, ArmingARemovalMovesNoRowOfTheUsers)
{
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
    vesk::testing::ScopedEnv user("USER", "ada");
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    ASSERT_TRUE(machine->publish_system_root(root.path()));
    begin({1280, 800}, machine);
    if (!loop_)
        return;
    open("Users");
    const std::string remove = panes::users::key_of(panes::users::keys::remove, "sam");
    auto arm = shown(remove);
    auto below = rect_of("settings.users.account.milo");
    ASSERT_TRUE(arm && below);
    loop_->click(arm->center());
    const std::string keep = panes::users::key_of(panes::users::keys::keep, "sam");
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return with_id(runtime, keep) != nullptr; }));
    EXPECT_EQ(rect_of("settings.users.account.milo"), below);
    // Cancel and Escape each back out, the account stays, and the keyboard
    // goes back to "Remove…".
    loop_->click(*loop_->centre_of(keep));
    EXPECT_TRUE(eventually([&](Runtime& runtime) { return focused_id(runtime) == remove; }));
    loop_->click(*loop_->centre_of(remove));
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return with_id(runtime, keep) != nullptr; }));
    loop_->key(Key::Escape);
    EXPECT_TRUE(eventually([&](Runtime& runtime) {
        return with_id(runtime, keep) == nullptr && with_id(runtime, "settings.users.account.sam") != nullptr;
    }));
}

TEST_F(SteadyWindowTest, TheAccountFormOpensBelowWhatWasDrawnAndItsRefusalLeavesSaveWhereItWas)
{
    begin({1280, 800});
    if (!loop_)
        return;
    open("External Accounts");
    const std::string add = "settings.accounts.add.webdav";
    const std::string add_mail = "settings.accounts.add.mail";
    ASSERT_TRUE(reachable(add_mail));
    auto at = loop_->centre_of(add);
    ASSERT_TRUE(at);
    auto place_of = [&](std::string_view id) {
        // In the page, not in the window: the page may scroll to show the form.
        std::optional<double> top;
        loop_->on_loop([&](Runtime& runtime) {
            auto* strip = message_strip(runtime);
            Widget* widget = with_id(runtime, id);
            if (strip != nullptr && widget != nullptr)
                top = widget->get_rect().top + strip->scroll()->offset();
        });
        return top;
    };
    const auto mail_in_page = place_of(add_mail);
    loop_->click(*at);
    auto save = shown("settings.accounts.form.save", 8.0);
    ASSERT_TRUE(save);
    // No "Add account" moved in the page for the form.
    EXPECT_EQ(place_of(add_mail), mail_in_page) << "the form pushed Add account";
    // Nothing filled in: the form is refused at once.
    loop_->click(save->center());
    ASSERT_TRUE(eventually([](Runtime& runtime) {
        auto said = message(runtime);
        return said && said->starts_with("Could not save");
    }));
    EXPECT_EQ(rect_of("settings.accounts.form.save"), save);
    const Rect view = page_view();
    EXPECT_TRUE(save->top >= view.top && save->bottom <= view.bottom) << "Save went out of the page's view";
}

TEST_F(SteadyWindowTest, APageBuiltAgainWhileTheWheelTurnsStaysWhereTheWheelTookIt)
{
    begin({800, 600});
    if (!loop_)
        return;
    open("Devices & Sync");
    const std::string clipboard = "device_mesh.continuity.clipboard";
    auto at = shown(clipboard);
    ASSERT_TRUE(at);
    loop_->click(at->center());
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return focused_id(runtime) == clipboard; }));
    const Point margin{page_view().left + 6.0, size_.second / 2.0};
    auto offset = [&] {
        double now = 0.0;
        loop_->on_loop([&](Runtime& runtime) {
            if (auto* strip = message_strip(runtime))
                now = strip->scroll()->offset();
        });
        return now;
    };
    // The switch turned out of view, towards the trusted devices.
    for (int turn = 0; turn < 40; ++turn) {
        auto r = rect_of(clipboard);
        if (!r || r->bottom < page_view().top)
            break;
        loop_->wheel(margin, -2);
    }
    ASSERT_LT(rect_of(clipboard)->bottom, page_view().top);
    // The page is built again, as a page that reads its service again is:
    // the switch's successor keeps the keyboard, and the page stays where
    // the wheel took it.
    const double before = offset();
    ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).rebuild(); }));
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return focused_id(runtime) == clipboard; }));
    EXPECT_EQ(offset(), before) << "the page went back to the switch that has the keyboard";
    // And the wheel takes it on to the trusted devices. The page built
    // again reads its machine again and may grow while the wheel turns, so
    // the wheel turns until it stands at the end, as a person's would.
    bool at_end = false;
    for (int turn = 0; turn < 200 && !at_end; ++turn) {
        loop_->wheel(margin, -4);
        loop_->on_loop([&](Runtime& runtime) {
            if (auto* strip = message_strip(runtime))
                at_end = strip->scroll()->offset() == strip->scroll()->max_offset();
        });
    }
    EXPECT_TRUE(at_end) << "the wheel did not reach the page's end";
}

TEST_F(SteadyWindowTest, FindPrintersStaysUnderThePointer)
{
    begin({1280, 800});
    if (!loop_)
        return;
    open("Printers");
    const std::string find(panes::printer_keys::discover);
    auto before = shown(find);
    ASSERT_TRUE(before);
    loop_->click(before->center());
    // The search starts and ends, perhaps between two looks: the button
    // stays where it was at every look, and what it found comes below it.
    auto found_below = [](Runtime& runtime) {
        return find_widget(runtime.root(), [](Widget& w) {
                   const auto id = w.widget_id();
                   return id && id->starts_with("settings.printers.add.");
               }) != nullptr;
    };
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        auto* button = dynamic_cast<vesk_ui::Button*>(with_id(runtime, find));
        if (button != nullptr) {
            EXPECT_EQ(button->get_rect(), *before) << "the button moved under the pointer (" << button->label() << ")";
        }
        return button != nullptr && button->label() == "Find printers" && found_below(runtime);
    }));
    EXPECT_EQ(rect_of(find), before);
}

TEST_F(SteadyWindowTest, AJoinedNetworkStaysUnderThePointerUntilThePointerLeavesTheList)
{
    begin({1280, 800});
    if (!loop_)
        return;
    // An open network, below the one in use.
    const std::string connect = "settings.network.connect.Corner Cafe Guest";
    auto before = shown(connect);
    ASSERT_TRUE(before);
    loop_->move(before->center());
    loop_->click(before->center());
    auto label_of = [&](Runtime& runtime) {
        auto* button = dynamic_cast<vesk_ui::Button*>(with_id(runtime, connect));
        return button != nullptr ? button->label() : std::string();
    };
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return label_of(runtime) == "Connected"; }));
    EXPECT_EQ(rect_of(connect), before) << "the joined network moved under the pointer";
    // Once the pointer is elsewhere (on the side bar, outside the page's
    // scroll area), the network in use comes first.
    loop_->move(Point{100.0, before->center().y});
    EXPECT_TRUE(eventually([&](Runtime& runtime) {
        Widget* button = with_id(runtime, connect);
        return button != nullptr && button->get_rect().top < before->top;
    })) << "the list kept its order after the pointer left";
}

TEST_F(SteadyWindowTest, TheSideBarKeepsItsScrollAndShowsTheChosenRow)
{
    begin({800, 600});
    if (!loop_)
        return;
    const Point in_sidebar{120, 400};
    loop_->wheel(in_sidebar, -10);
    double scrolled = 0;
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        scrolled = scroll_view_at(runtime, in_sidebar)->offset();
        return scrolled > 0;
    }));
    open("Storage");
    double now = -1;
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) { now = scroll_view_at(runtime, in_sidebar)->offset(); }));
    EXPECT_EQ(now, scrolled) << "choosing a section moved the side bar";

    // Chosen by search, from the top: the row shows once the list is back.
    loop_->wheel(in_sidebar, 20);
    ASSERT_TRUE(eventually([&](Runtime& runtime) { return scroll_view_at(runtime, in_sidebar)->offset() == 0; }));
    loop_->key(Key::Character, vesk_ui::Modifiers{.ctrl = true}, 'f');
    loop_->type("about");
    loop_->key(Key::Enter);
    ASSERT_TRUE(eventually([](Runtime& runtime) { return current_title(runtime) == "About"; }));
    loop_->key(Key::Escape);
    EXPECT_TRUE(eventually([&](Runtime& runtime) {
        Widget* row = with_id(runtime, "About");
        return row != nullptr && row->get_rect().top >= 0 && row->get_rect().bottom <= 600 &&
               dynamic_cast<SettingsApp&>(runtime.root()).query().empty();
    })) << "the chosen row is out of view: " << [&] {
        std::string said;
        loop_->on_loop([&](Runtime& runtime) {
            Widget* row = with_id(runtime, "About");
            said = row ? fmt::format("{} {} query '{}'", row->get_rect().top, row->get_rect().bottom,
                                     dynamic_cast<SettingsApp&>(runtime.root()).query())
                       : "no row";
        });
        return said;
    }();
}

TEST_F(SteadyWindowTest, TheRollbackConfirmationHasCancelAndEscapeAndGivesTheKeyboardBack)
{
    // The previous image is read through the machine's own tools.
    begin_with_tools({1280, 800});
    if (!loop_)
        return;
    open("Updates");
    struct Case {
        const char* what;
        std::function<void()> back_out;
    };
    const Case cases[] = {
        {"Cancel", [&] { loop_->click(shown("settings.updates.rollback.cancel")->center()); }},
        {"Escape", [&] { loop_->key(Key::Escape); }},
    };
    for (const auto& c : cases) {
        auto arm = shown("settings.updates.rollback");
        ASSERT_TRUE(arm) << c.what << ": " << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
        loop_->click(arm->center());
        // The question is painted without anything else waking the window.
        ASSERT_TRUE(loop_->wait_for_text("Roll back and restart later")) << c.what;
        ASSERT_TRUE(eventually(
            [](Runtime& runtime) { return with_id(runtime, "settings.updates.rollback.confirm") != nullptr; }))
            << c.what;
        c.back_out();
        EXPECT_TRUE(eventually([](Runtime& runtime) {
            return with_id(runtime, "settings.updates.rollback.confirm") == nullptr &&
                   focused_id(runtime) == "settings.updates.rollback";
        })) << c.what;
    }
}

// The id of the first usable button whose id starts with `prefix`.
std::optional<std::string> button_with_prefix(Runtime& runtime, std::string_view prefix)
{
    Widget* found = find_widget(runtime.root(), [&](Widget& w) {
        auto* button = dynamic_cast<vesk_ui::Button*>(&w);
        return button != nullptr && button->is_enabled() && w.widget_id() && w.widget_id()->starts_with(prefix);
    });
    return found != nullptr ? found->widget_id() : std::nullopt;
}

TEST_F(SteadyWindowTest, EveryConfirmationBacksOutByCancelAndByEscapeAndGivesTheKeyboardBack)
{
    // The machine with what every confirmation asks about: the previous
    // image read through the machine's own tools, a session user beside
    // the others, a second identity, and an account in the store.
    testing::StandInMachine stand_ins(std::string(sim::Machine::seed_text()));
    const auto& machine = stand_ins.machine();
    // The identity root the machine's mesh keeps its fleet in.
    const auto identities = stand_ins.root() / "var/lib/vesk";
    vesk::testing::ScopedEnv identity_root("VESK_IDENTITY_ROOT", identities.string());
    vesk::testing::ScopedEnv user("USER", "ada");
    // The outputs the compositor reports.
    ASSERT_TRUE(machine->publish_display_snapshot(*settings_store::hardware::display_snapshot_path()));
    // Beside the seed's own identity, which stays the active one.
    ASSERT_TRUE(runtime_identity::unix::create_identity(identities, "work", "Work"));
    {
        // Something to clean in the user's cache.
        std::filesystem::create_directories(home_.path() / "cache" / "thumbnails");
        std::ofstream(home_.path() / "cache" / "thumbnails" / "1.png") << std::string(1300, 'x');
    }
    {
        auto store = accounts::AccountStore::load();
        auto account = accounts::Account::new_account("files", "webdav");
        account.display_name = "Files";
        account.config = {{"id", "files"}, {"label", "Files"}, {"base_url", "https://files.example.net/"},
                          {"username", "ada"}};
        store.upsert(account);
        ASSERT_TRUE(store.save());
    }
    begin({1280, 800}, machine);
    if (!loop_)
        return;

    struct Case {
        const char* section;
        // Pressed first where the step stands in a row's details.
        std::string_view open = {};
        // The arming button: the first whose id starts so.
        std::string_view arm;
        // The Cancel's id, from the rest of the arming button's id.
        std::function<std::string(std::string_view rest)> cancel;
        // What makes the question possible, done before each arming; where
        // it is, backing out undoes it, and the arming button goes with it.
        std::function<void()> prepare = {};
    };
    // A staged display change: its Apply asks whether to keep it.
    auto stage_rotation = [&] {
        ASSERT_TRUE(eventually(
            [](Runtime& runtime) { return with_id(runtime, "display.output.DP-3.transform") != nullptr; }));
        ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) {
            auto* rotation = dynamic_cast<vesk_ui::Dropdown*>(with_id(runtime, "display.output.DP-3.transform"));
            ASSERT_NE(rotation, nullptr);
            ASSERT_TRUE(rotation->select(rotation->selected() == 1 ? 0 : 1));
        }));
        // Apply stands there from the first frame: it is usable once the
        // change is staged.
        ASSERT_TRUE(eventually([](Runtime& runtime) {
            Widget* apply = with_id(runtime, "settings.display.apply");
            return apply != nullptr && apply->is_enabled();
        }));
    };
    auto same_rest = [](std::string_view prefix) {
        return [prefix](std::string_view rest) { return std::string(prefix) + std::string(rest); };
    };
    auto fixed = [](std::string_view id) { return [id](std::string_view) { return std::string(id); }; };
    const Case cases[] = {
        {"Network", {}, "settings.network.profile.forget.", same_rest("settings.network.profile.keep.")},
        {"Bluetooth", "settings.bluetooth.details.", "settings.bluetooth.forget.",
         same_rest("settings.bluetooth.keep.")},
        {"Devices & Sync", {}, "device_mesh.personal_device.revoke.", same_rest("device_mesh.personal_device.cancel.")},
        {"Devices & Sync", {}, "device_mesh.home_peer.remove.", same_rest("device_mesh.home_peer.cancel_remove.")},
        {"Printers", {}, "settings.printers.remove.", same_rest("settings.printers.keep.")},
        {"Storage", {}, "storage.clean", fixed("storage.clean.keep")},
        {"Users", {}, "settings.users.remove.", same_rest("settings.users.keep.")},
        {"Users", {}, "settings.users.identity.remove.", same_rest("settings.users.identity.keep.")},
        {"External Accounts", {}, "settings.accounts.remove.", fixed("settings.accounts.remove.cancel")},
        {"Agent Models", {}, "agent-models-remove-", same_rest("agent-models-keep-")},
        {"Updates", {}, "settings.updates.rollback", fixed("settings.updates.rollback.cancel")},
        {"Displays", {}, "settings.display.apply", fixed("settings.display.revert"), stage_rotation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}: {}", c.section, c.arm));
        if (current_title_now() != c.section)
            open(c.section);
        if (!c.open.empty()) {
            std::optional<std::string> opener;
            ASSERT_TRUE(eventually([&](Runtime& runtime) {
                return (opener = button_with_prefix(runtime, c.open)).has_value();
            }));
            auto place = shown(*opener);
            ASSERT_TRUE(place) << *opener;
            loop_->click(place->center());
        }
        if (c.prepare)
            c.prepare();
        std::optional<std::string> arm;
        ASSERT_TRUE(
            eventually([&](Runtime& runtime) { return (arm = button_with_prefix(runtime, c.arm)).has_value(); }))
            << "nothing to confirm: " << fmt::format("{}", fmt::join(loop_->last_frame().texts, " | "));
        const std::string cancel = c.cancel(std::string_view(*arm).substr(c.arm.size()));
        struct BackOut {
            const char* what;
            std::function<void()> act;
        };
        const BackOut ways[] = {
            {"Cancel", [&] { loop_->click(reachable(cancel)->center()); }},
            {"Escape", [&] { loop_->key(Key::Escape); }},
        };
        for (const auto& way : ways) {
            if (c.prepare && &way != &ways[0])
                c.prepare();
            auto place = reachable(*arm);
            ASSERT_TRUE(place) << way.what;
            loop_->click(place->center());
            ASSERT_TRUE(eventually([&](Runtime& runtime) { return with_id(runtime, cancel) != nullptr; }))
                << way.what << ": no " << cancel;
            way.act();
            // The keyboard goes back to the arming button, unless backing
            // out took that away with what it armed.
            EXPECT_TRUE(eventually([&](Runtime& runtime) {
                return with_id(runtime, cancel) == nullptr &&
                       (c.prepare ? !button_with_prefix(runtime, c.arm) : focused_id(runtime) == *arm);
            })) << way.what << ": the step is still open, or the keyboard is on "
                << [&] {
                       std::string on;
                       loop_->on_loop([&](Runtime& runtime) { on = focused_id(runtime).value_or("nothing"); });
                       return on;
                   }();
        }
    }
}

TEST_F(SteadyWindowTest, ADoubleClickOnRemoveRemovesOneLayoutAndOpensNothing)
{
    begin({1280, 800});
    if (!loop_)
        return;
    open("Mouse & Keyboard");
    // Two layouts more, by keys in the picker.
    for (int added = 0; added < 2; ++added) {
        ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) { runtime.focus(with_id(runtime, "input.source.add_picker")); }));
        loop_->key(Key::Enter);
        loop_->key(Key::End);
        loop_->key(Key::Enter);
        const std::string remove = "input.source." + std::to_string(added + 1) + ".remove";
        ASSERT_TRUE(eventually([&](Runtime& runtime) { return with_id(runtime, remove) != nullptr; }));
    }
    auto remove = shown("input.source.2.remove");
    ASSERT_TRUE(remove);
    loop_->click(remove->center());
    loop_->click(remove->center());
    ASSERT_TRUE(eventually([](Runtime& runtime) { return with_id(runtime, "input.source.2.remove") == nullptr; }));
    // Give the loop its turns for a second removal or an opened list.
    for (int turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(loop_->on_loop([](Runtime&) {}));
    ASSERT_TRUE(loop_->on_loop([](Runtime& runtime) {
        EXPECT_NE(with_id(runtime, "input.source.1.remove"), nullptr) << "the second click removed another layout";
        auto* picker = dynamic_cast<vesk_ui::SearchableDropdown*>(with_id(runtime, "input.source.add_picker"));
        ASSERT_NE(picker, nullptr);
        EXPECT_FALSE(picker->is_open()) << "the second click opened the layout picker";
    }));
}

TEST_F(SteadyWindowTest, CtrlFSelectsTheQuerySoTypingReplacesIt)
{
    begin({1280, 800});
    if (!loop_)
        return;
    loop_->key(Key::Character, vesk_ui::Modifiers{.ctrl = true}, 'f');
    loop_->type("sound");
    ASSERT_TRUE(eventually([](Runtime& runtime) { return dynamic_cast<SettingsApp&>(runtime.root()).query() == "sound"; }));
    // From the page, and from the field itself.
    open("Sound");
    for (int from_field = 0; from_field < 2; ++from_field) {
        loop_->key(Key::Character, vesk_ui::Modifiers{.ctrl = true}, 'f');
        loop_->type(from_field ? "power" : "network");
        const std::string wanted = from_field ? "power" : "network";
        EXPECT_TRUE(eventually([&](Runtime& runtime) {
            return dynamic_cast<SettingsApp&>(runtime.root()).query() == wanted;
        })) << wanted;
    }
}

// settings.json cut short: a switch near the window's bottom and a
// drop-down, changed as a person changes them, show the value in force again;
// the message that says why is painted naming settings.json in the error
// colour, over the control's column and clear of the control, which has not
// moved.
TEST_F(SteadyWindowTest, AChangeThatWasNotStoredGoesBackAndSaysWhyBelowThePage)
{
    const auto config = home_.path() / "config" / "vesk";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << R"({"version": 1, "appearance": {"theme": "Light", "high_contr)";
    begin({1280, 800});
    if (!loop_)
        return;
    open("Accessibility");

    // The message as painted (looked at before anything wakes the loop
    // again) and as laid out.
    auto said_beside = [&](const vesk_ui::testing::PaintedFrame& painted, std::string_view sentence,
                           std::string_view id, const Rect& control) {
        const auto* run = painted.run_with(sentence);
        ASSERT_NE(run, nullptr) << sentence;
        EXPECT_NE(run->text.find("settings.json"), std::string::npos) << run->text;
        // One line's height: the message's first line lies wholly above the
        // control or below it.
        EXPECT_TRUE(run->at.y + 16.0 < control.top || run->at.y > control.bottom)
            << id << ": the message is painted over the control at " << run->at.y;
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
            EXPECT_EQ(run->color, runtime.theme().colors.danger) << id << ": not in the error colour";
            Widget* widget = find_widget(runtime.root(), [&](Widget& w) {
                auto* banner = dynamic_cast<widgets::StatusBanner*>(&w);
                return banner != nullptr && banner->text().starts_with(sentence);
            });
            ASSERT_NE(widget, nullptr) << id;
            auto* banner = static_cast<widgets::StatusBanner*>(widget);
            const Rect r = banner->get_rect();
            EXPECT_EQ(banner->tone(), widgets::StatusTone::Error) << id;
            EXPECT_TRUE(in_view(r)) << id;
            EXPECT_TRUE(r.left <= control.left && r.right >= control.right) << id << ": not over its column";
            EXPECT_FALSE(r.intersect(control).has_area()) << id << ": the message covers the control";
            EXPECT_EQ(with_id(runtime, id)->get_rect(), control) << id << " moved";
            auto* strip = message_strip(runtime);
            ASSERT_NE(strip, nullptr);
            const Rect view = strip->scroll()->get_rect();
            EXPECT_GE(r.top, view.bottom) << id << ": the message is not below the page";
            EXPECT_TRUE(control.top >= view.top && control.bottom <= view.bottom) << id << " went out of view";
        }));
    };

    // The switch at the bottom of the page's view, where a message over
    // the page would cover it: the page turned back towards its top brings
    // it down, 40 pixels a notch.
    const std::string sticky = "a11y.sticky_keys";
    auto before = shown(sticky);
    ASSERT_TRUE(before);
    const Point page{size_.first - 150.0, size_.second / 2.0};
    const double view_bottom = page_view().bottom;
    for (int turn = 0; turn < 40 && before->bottom < view_bottom - 45.0; ++turn) {
        loop_->wheel(page, 1);
        before = rect_of(sticky);
        ASSERT_TRUE(before);
    }
    ASSERT_TRUE(before->bottom >= view_bottom - 45.0 && before->bottom <= view_bottom)
        << before->top << ".." << before->bottom << " in a view ending at " << view_bottom;
    loop_->click(before->center());
    auto painted = loop_->wait_for_text("Could not change sticky keys");
    ASSERT_TRUE(painted);
    said_beside(*painted, "Could not change sticky keys", sticky, *before);
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(with_id(runtime, sticky));
        ASSERT_NE(toggle, nullptr);
        EXPECT_FALSE(toggle->value()) << "the switch shows a change that was not stored";
    }));

    // A choice picked from the drop-down's list by the keyboard.
    const std::string filter = "a11y.color_filter";
    auto picker = shown(filter);
    ASSERT_TRUE(picker);
    loop_->click(picker->center());
    ASSERT_TRUE(eventually([&](Runtime& runtime) {
        auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(with_id(runtime, filter));
        return dropdown != nullptr && dropdown->is_open();
    }));
    loop_->key(Key::ArrowDown);
    loop_->key(Key::Enter);
    painted = loop_->wait_for_text("Could not change colour filter");
    ASSERT_TRUE(painted);
    EXPECT_FALSE(painted->shows("Grayscale")) << "the drop-down shows the choice that was not stored";
    said_beside(*painted, "Could not change colour filter", filter, *picker);
    ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
        auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(with_id(runtime, filter));
        ASSERT_NE(dropdown, nullptr);
        EXPECT_FALSE(dropdown->is_open());
        EXPECT_EQ(dropdown->accessibility()->value, "Off");
    }));
}

} // namespace
} // namespace settings
