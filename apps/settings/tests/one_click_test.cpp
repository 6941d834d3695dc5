// What a person meets with a quick hand: a double-click on a step that asks
// before it removes only asks, and Escape backs out; "Add user…" opens the
// form and submits nothing; an outcome appearing moves nothing under the
// pointer; an action that builds the page again keeps it scrolled where it
// was. Every section of the seed machine, through the application's loop.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "panes/bluetooth/bluetooth_backend.hpp"
#include "panes/printers/printer_keys.hpp"
#include "panes/shared/personal_fixture.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "widgets/confirm_step.hpp"

namespace one_click {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

void add_profile_files(Files& files, const fs::path& folder)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error) && it->path().extension() != ".lock")
            files[it->path().string()] = personal_fixture::file_text(it->path());
    }
}

class OneClick : public personal_fixture::PersonalApp {
protected:
    // What a removal or a submitted form would change: the profile's files
    // and the machine.
    struct Snapshot {
        Files files;
        std::string machine_state;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot snapshot()
    {
        Snapshot taken;
        for (const char* folder : {"config", "data", "state"})
            add_profile_files(taken.files, home.path() / folder);
        EXPECT_TRUE(machine->read("test.snapshot", [&](const sim::Json& state) -> vesk::Status {
            taken.machine_state = state.dump();
            return {};
        }));
        return taken;
    }

    std::vector<settings::widgets::ConfirmSlot*> slots()
    {
        std::vector<settings::widgets::ConfirmSlot*> found;
        for (auto* widget : app->find_by_type("ConfirmSlot"))
            found.push_back(dynamic_cast<settings::widgets::ConfirmSlot*>(widget));
        return found;
    }

    std::size_t armed()
    {
        std::size_t count = 0;
        for (auto* slot : slots())
            count += slot->armed() ? 1 : 0;
        return count;
    }

    // A question shows: a Cancel that Escape would press is on the page.
    bool asking()
    {
        for (auto* widget : app->all_widgets())
            if (auto* button = dynamic_cast<vesk_ui::Button*>(widget);
                button && button->is_cancel() && button->get_rect().has_area())
                return true;
        return false;
    }

    // Whether the page still says that it reads its service ("Reading
    // printers\u2026", "Loading synced storage\u2026"): its worker has not
    // answered yet, and what it offers is still to come.
    bool still_reading()
    {
        for (const auto& command : app->runtime().scene().commands())
            if (const auto* run = std::get_if<vesk_ui::draw::Text>(&command))
                for (std::string_view word : {"Reading ", "Loading ", "Measuring", "Looking for "})
                    if (run->text.starts_with(word) && run->text.ends_with("\u2026"))
                        return true;
        return false;
    }

    // Opens the section and waits, however busy the machine, until its page
    // has read what it shows.
    void open_read(std::string_view slug)
    {
        open(slug);
        ASSERT_TRUE(app->run_until([&] { return !still_reading(); })) << slug << " never finished reading";
        app->run_until_settled(20);
    }

    // Scrolls the page until the widget is in the window, as a person would.
    vesk_ui::Widget* in_view(const std::string& id)
    {
        if (auto* widget = app->find_by_id(id))
            for (auto* area : app->find_by_type("Scrollable"))
                dynamic_cast<vesk_ui::Scrollable*>(area)->reveal_descendant(*widget);
        app->run_until_settled(20);
        return app->find_by_id(id);
    }

    // Two clicks at one place, a frame apart, as a quick hand makes them.
    void double_click(const std::string& id)
    {
        auto* widget = in_view(id);
        ASSERT_NE(widget, nullptr) << id;
        const vesk_ui::Point at = widget->get_rect().center();
        app->click_at(at);
        app->click_at(at);
        app->run_until_settled(40);
    }

    // Lets whatever a press started finish, then a moment passes, so the
    // next click is no double-click.
    void pause()
    {
        app->run_until_settled(40);
        app->advance(vesk_ui::double_click_time);
        app->frame();
    }

    // The buttons that open a row's details.
    std::vector<std::string> details_buttons()
    {
        std::vector<std::string> ids;
        for (auto* widget : app->all_widgets())
            if (auto* button = dynamic_cast<vesk_ui::Button*>(widget); button && button->label() == "Details")
                ids.push_back(button->id());
        return ids;
    }

    // Double-clicks every step that asks first, and every other button in
    // the destructive colour, not yet in `done`: nothing may change, a
    // question with a Cancel must show, and Escape must take it away.
    void sweep(std::set<std::string>& done)
    {
        std::vector<std::string> ids;
        for (auto* slot : slots())
            if (!slot->armed())
                ids.push_back(*slot->children().front()->widget_id());
        for (auto* widget : app->all_widgets())
            if (auto* button = dynamic_cast<vesk_ui::Button*>(widget);
                button && button->style() == vesk_ui::ButtonStyle::Destructive && button->is_enabled() &&
                std::ranges::find(ids, button->id()) == ids.end())
                ids.push_back(button->id());
        for (const auto& id : ids) {
            if (!done.insert(id).second)
                continue;
            SCOPED_TRACE(id);
            const Snapshot before = snapshot();
            double_click(id);
            EXPECT_TRUE(snapshot() == before) << "a double-click removed something";
            EXPECT_TRUE(asking()) << "the double-click did not stop at a question with a Cancel";
            app->press_key(vesk_ui::Key::Escape);
            app->run_until_settled(40);
            EXPECT_FALSE(asking()) << "Escape left the step armed";
            EXPECT_EQ(armed(), 0u);
            EXPECT_TRUE(snapshot() == before) << "backing out removed something";
            pause();
        }
    }
};

TEST_F(OneClick, ADoubleClickOnAStepThatAsksOnlyAsksAndEscapeBacksOut)
{
    std::map<std::string, std::set<std::string>> swept;
    // An application's cache, for Storage to offer to clean.
    std::filesystem::create_directories(home.path() / "cache" / "org.example.Browser");
    std::ofstream(home.path() / "cache" / "org.example.Browser" / "pages.bin") << std::string(4096, 'c');
    start();
    for (std::uint8_t value = 0; value < settings::PaneId::count; ++value) {
        const settings::PaneId section(value);
        SCOPED_TRACE(section.slug());
        open_read(section.slug());
        auto& done = swept[std::string(section.slug())];
        // The page as it opens, then with each row's details open in turn.
        sweep(done);
        for (const auto& details : details_buttons())
            if (auto* button = in_view(details)) {
                app->click(*button);
                pause();
                ASSERT_TRUE(app->run_until([&] { return !still_reading(); })) << details << " never finished reading";
                sweep(done);
            }
    }
    // The seed machine has something to remove in each of these.
    for (const char* slug : {"network", "bluetooth", "printers", "users", "storage"})
        EXPECT_FALSE(swept[slug].empty()) << slug << " offered no step to sweep";
}

TEST_F(OneClick, ADoubleClickOnAddUserOpensTheFormAndSubmitsNothing)
{
    open("users");
    // "Add user…" is offered once the account files were read.
    ASSERT_TRUE(app->run_until([&] { return app->find_by_id("settings.users.add") != nullptr; }));
    app->run_until_settled(20);
    const Snapshot before = snapshot();
    // Where the accounts' heading stands in the page, whichever way the
    // page is scrolled to bring the form into view.
    auto accounts_in_page = [&]() -> std::optional<double> {
        auto* heading = app->find_by_label("Login accounts");
        if (heading == nullptr)
            return std::nullopt;
        std::function<bool(vesk_ui::Widget&)> holds = [&](vesk_ui::Widget& widget) {
            for (auto* child : widget.children_mut())
                if (child == heading || holds(*child))
                    return true;
            return false;
        };
        double offset = 0.0;
        for (auto* widget : app->find_by_type("Scrollable"))
            if (holds(*widget))
                offset += dynamic_cast<vesk_ui::Scrollable*>(widget)->offset();
        return heading->get_rect().top + offset;
    };
    const auto accounts_before = accounts_in_page();
    double_click("settings.users.add");
    EXPECT_NE(app->find_by_id("settings.users.save"), nullptr) << "the form did not open";
    EXPECT_TRUE(snapshot() == before) << "the empty form was submitted";
    // The form opened below the accounts: nothing above it moved.
    EXPECT_EQ(accounts_in_page(), accounts_before);
}

// The control just pressed, and its neighbours, stay where they were when
// the page answers (a status line, an armed step, opened details).
TEST_F(OneClick, AnAnswerMovesNothingUnderThePointer)
{
    namespace printer_keys = settings::panes::printer_keys;
    const std::string mouse = settings::panes::bluetooth_device_id("/org/bluez/hci0/dev_E4_17_D8_90_3B_02");
    struct Case {
        const char* section;
        std::string press;
        std::vector<std::string> still;
    };
    const Case cases[] = {
        {"updates", "settings.updates.check", {"settings.updates.check"}},
        {"printers",
         printer_keys::queue_key("remove", "Home_Inkjet"),
         {printer_keys::queue_key("default", "Home_Inkjet"), printer_keys::queue_key("pause", "Home_Inkjet")}},
        // Details turning into "Less" leaves Connect where it was.
        {"bluetooth", "settings.bluetooth.details." + mouse, {"settings.bluetooth.connect." + mouse}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        open(c.section);
        // The page reads its service first.
        ASSERT_TRUE(app->run_until([&] { return app->find_by_id(c.press) != nullptr; }));
        ASSERT_NE(in_view(c.press), nullptr);
        std::map<std::string, vesk_ui::Rect> was;
        for (const auto& id : c.still) {
            auto* widget = app->find_by_id(id);
            ASSERT_NE(widget, nullptr) << id;
            was[id] = widget->get_rect();
        }
        ASSERT_TRUE(app->click_id(c.press));
        pause();
        for (const auto& id : c.still) {
            auto* widget = app->find_by_id(id);
            ASSERT_NE(widget, nullptr) << id;
            EXPECT_EQ(widget->get_rect().top, was[id].top) << id << " moved";
            EXPECT_EQ(widget->get_rect().left, was[id].left) << id << " moved";
        }
    }
}

TEST_F(OneClick, AddingAnInputSourceKeepsThePageWhereItWasScrolled)
{
    open("mouse_keyboard");
    // The page's scroll area: the one around the source picker.
    auto page = [&]() -> vesk_ui::Scrollable* {
        auto* picker = app->find_by_id("input.source.add_picker");
        std::function<bool(vesk_ui::Widget&)> holds = [&](vesk_ui::Widget& widget) {
            for (auto* child : widget.children_mut())
                if (child == picker || holds(*child))
                    return true;
            return false;
        };
        for (auto* widget : app->find_by_type("Scrollable"))
            if (picker != nullptr && holds(*widget))
                return dynamic_cast<vesk_ui::Scrollable*>(widget);
        return nullptr;
    };
    ASSERT_NE(page(), nullptr);
    page()->scroll_to(page()->max_offset());
    app->run_until_settled(20);
    const double offset = page()->offset();
    ASSERT_GT(offset, 0.0);
    auto* picker = dynamic_cast<vesk_ui::SearchableDropdown*>(app->find_by_id("input.source.add_picker"));
    ASSERT_NE(picker, nullptr);
    const auto sources_before = stored().input.keyboard_layouts.size();
    ASSERT_TRUE(picker->select(0));
    // The source is stored on the executor's worker: waited for, not counted
    // in frames.
    settle();
    EXPECT_EQ(stored().input.keyboard_layouts.size(), sources_before + 1) << "no source was added";
    ASSERT_NE(page(), nullptr);
    EXPECT_NEAR(page()->offset(), offset, 1.0) << "the page went back to its top";
}

} // namespace one_click
