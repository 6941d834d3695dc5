// Opening a section on a fresh profile shows what is in force and changes
// none of it: every file of the profile and of the machine's system root
// stays byte for byte, the simulated machine's state stays as it was, and
// the window keeps its theme.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "panes/shared/personal_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Bookkeeping that holds no setting and applies nothing: a lock taken
// while a file is read, the note that the one-time import of older account
// files has been done (and its copy on the way, as the page's worker writes
// it while the page is drawn), and the machine's clock (its uptime, written anew,
// through a temporary file beside it, whenever the machine's files are, as
// by a download that goes on by itself).
bool bookkeeping(const fs::path& file)
{
    const std::string name = file.filename().string();
    return file.extension() == ".lock" || name == "legacy-settings-import-v1" ||
           name.starts_with(".legacy-settings-import-v1.tmp-") ||
           (file.parent_path().filename() == "proc" && (name == "uptime" || name.starts_with(".uptime.tmp-")));
}

void add_files(Files& files, const fs::path& folder)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error) && !bookkeeping(it->path()))
            files[it->path().string()] = personal_fixture::file_text(it->path());
    }
}

class OpeningASection : public personal_fixture::PersonalApp {
protected:
    // Everything opening a section could change.
    struct Snapshot {
        Files files;
        std::string machine_state;
        std::string theme;
        bool operator==(const Snapshot&) const = default;
    };

    // A download the machine has under way goes on by itself once the model
    // manager runs, whatever the window does: how far it got is left out.
    static sim::Json without_download_progress(sim::Json state)
    {
        if (!state.contains("models") || !state["models"].is_object() || !state["models"].contains("models") ||
            !state["models"]["models"].is_array())
            return state;
        for (auto& model : state["models"]["models"]) {
            if (!model.is_object() || !model.contains("phase") || !model["phase"].is_object() ||
                model["phase"].value("state", std::string()) != "downloading")
                continue;
            model.erase("job");
            model["phase"].erase("downloaded_bytes");
        }
        return state;
    }

    Snapshot snapshot()
    {
        Snapshot taken;
        // The cache may be filled (the scan of desktop entries); it is
        // never a setting.
        for (const char* folder : {"config", "data", "state"})
            add_files(taken.files, home.path() / folder);
        add_files(taken.files, stand_ins.root());
        EXPECT_TRUE(machine->read("test.snapshot", [&](const sim::Json& state) -> vesk::Status {
            taken.machine_state = without_download_progress(state).dump();
            return {};
        }));
        const auto& theme = app->runtime().theme();
        taken.theme = theme.name + (theme.is_high_contrast ? " high contrast" : "") + " " +
                      std::to_string(theme.text_scale);
        return taken;
    }
};

TEST_F(OpeningASection, OnAFreshProfileChangesNothing)
{
    // The window starts on About, a page with no settings of its own.
    app.emplace(
        [this]() -> vesk_ui::WidgetBox {
            auto made = settings::SettingsApp::create_over(machine);
            // As the launcher starts it: in the stored appearance.
            made->follow_stored_appearance_from_start();
            made->select_pane(settings::sections::about);
            return made;
        },
        settings::testing::AppHarness::default_options());
    app->run_until_settled(20);
    for (std::uint8_t value = 0; value < settings::PaneId::count; ++value) {
        const settings::PaneId section(value);
        if (section == settings::sections::about)
            continue;
        SCOPED_TRACE(section.slug());
        const Snapshot before = snapshot();
        open(section.slug());
        const Snapshot after = snapshot();
        for (const auto& [path, text] : after.files) {
            const auto was = before.files.find(path);
            EXPECT_TRUE(was != before.files.end() && was->second == text) << "opening wrote " << path;
        }
        for (const auto& [path, text] : before.files)
            EXPECT_TRUE(after.files.contains(path)) << "opening removed " << path;
        EXPECT_EQ(after.machine_state, before.machine_state) << "opening applied a change to the machine";
        EXPECT_EQ(after.theme, before.theme);
        // Back to the page with nothing to change, so each section is
        // opened from the same place.
        open("about");
    }
}

} // namespace
