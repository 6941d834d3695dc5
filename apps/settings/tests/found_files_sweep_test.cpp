// Every file Settings writes under the configuration and state folders is
// shared with other programs, so every verb of the catalogue must keep what
// they stored there. The files are found in the folders, not listed: every
// verb of a section is asked once so Settings writes its files; then every
// JSON or TOML file found gets a member of another program in each of its
// objects, the top level included, the first file the verbs wrote is moved
// to another folder and linked back, and every verb is asked again with
// the other value. A planted member is still there after each verb unless
// the verb removed the very entry that held it, and no verb is refused for
// one; the link stays a link and its target holds the change. Last, each
// file a verb wrote is cut short in turn: every verb that wrote it leaves
// it as it was, byte for byte, and one whose whole change lies in that
// file refuses, in words.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "catalogue_sweep.hpp"
#include "host_answer.hpp"
#include "settings_app.hpp"
#include "settings_store/document_lock.hpp"
#include "stored_documents.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Pointer = ordered_json::json_pointer;
using testing::ListedVerb;

constexpr std::string_view planted_prefix = "zz.planted.";

std::string bytes_of(const fs::path& file)
{
    return vesk::read_file(file).value_or("");
}

// Written as another program that follows the file's lock writes it, so a
// writer of Settings (or the machine, by its own clock) never writes back a
// copy read before. The sweep waits for the lock as long as a busy machine
// may hold it.
std::optional<settings_store::DocumentLock> locked(const fs::path& file)
{
    auto held = settings_store::lock_document(file, std::chrono::minutes(1));
    if (!held) {
        ADD_FAILURE() << "the sweep could not take the lock of " << file << ": " << held.error().text;
        return std::nullopt;
    }
    return std::move(*held);
}

// Under the lock the caller holds.
void write_held(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void write_bytes(const fs::path& file, const std::string& bytes)
{
    const auto held = locked(file);
    write_held(file, bytes);
}

// A writer's temporary file, there only while it writes.
bool is_temporary(const fs::path& file)
{
    const auto name = file.filename().string();
    return name.starts_with('.') && name.find(".tmp-") != std::string::npos;
}

// The files another program may read: every file under the configuration
// and state folders that reads as a JSON or TOML document, in a fixed
// order. The simulated machine's system root, kept there too, stands for
// the machine's own folders (/etc, /usr, /var), which the machine writes
// from its state: it is not the user's.
std::vector<fs::path> found_files(const fs::path& home, const fs::path& system_root)
{
    std::vector<fs::path> found;
    for (const auto* folder : {"config", "state"}) {
        if (!fs::exists(home / folder))
            continue;
        for (auto entry = fs::recursive_directory_iterator(home / folder); entry != fs::recursive_directory_iterator();
             ++entry) {
            if (entry->path() == system_root) {
                entry.disable_recursion_pending();
                continue;
            }
            if (!fs::is_regular_file(entry->path()) || is_temporary(entry->path()))
                continue;
            if (testing::document_of(entry->path(), bytes_of(entry->path())))
                found.push_back(entry->path());
        }
    }
    std::ranges::sort(found);
    return found;
}

std::map<fs::path, std::string> texts_of(const std::vector<fs::path>& files)
{
    std::map<fs::path, std::string> texts;
    for (const auto& file : files)
        texts[file] = bytes_of(file);
    return texts;
}

// Every planted member of the document, by name, with the object holding it.
void planted_in(const ordered_json& value, const Pointer& at, std::map<std::string, Pointer>& found)
{
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (name.starts_with(planted_prefix))
                found.emplace(name, at);
            planted_in(member, at / name, found);
        }
    } else if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index)
            planted_in(value[index], at / index, found);
    }
}

std::map<std::string, Pointer> planted_in(const ordered_json& document)
{
    std::map<std::string, Pointer> found;
    planted_in(document, Pointer(), found);
    return found;
}

bool holds(const ordered_json& document, const Pointer& at)
{
    try {
        return document.contains(at);
    } catch (const ordered_json::exception&) {
        return false;
    }
}

// Whether the object at `at` after the change is another entry put in the
// place of the one there before: it holds a member planted in another object.
bool replaced_by_another(const ordered_json& after, const Pointer& at, const std::map<std::string, Pointer>& planted)
{
    const auto& now = after.at(at);
    if (!now.is_object())
        return false;
    for (const auto& [name, member] : now.items()) {
        const auto found = planted.find(name);
        if (found != planted.end() && found->second != at)
            return true;
    }
    return false;
}

// Whether the record at `at` was made anew (a job's phase that moved on):
// of the two or more members it held, it keeps none as it was.
bool made_anew(const ordered_json& before, const ordered_json& after, const Pointer& at)
{
    const auto& was = before.at(at);
    const auto& now = after.at(at);
    if (!was.is_object() || !now.is_object())
        return false;
    int own = 0;
    for (const auto& [name, member] : was.items()) {
        if (name.starts_with(planted_prefix))
            continue;
        ++own;
        if (const auto kept = now.find(name); kept != now.end() && *kept == member)
            return false;
    }
    return own >= 2;
}

// Whether the change removed the entry that held a member, or an entry
// around it: its place is gone, a list it stood in got shorter, another
// entry was put in its place, or it was made anew.
bool entry_removed(const ordered_json& before, const ordered_json& after, Pointer holder,
                   const std::map<std::string, Pointer>& planted)
{
    for (;;) {
        if (!holds(after, holder))
            return true;
        if (replaced_by_another(after, holder, planted) || made_anew(before, after, holder))
            return true;
        if (holder.empty())
            return false;
        const auto parent = holder.parent_pointer();
        const auto& was = before.at(parent);
        const auto& is = after.at(parent);
        if (was.is_array() && is.is_array() && is.size() < was.size())
            return true;
        holder = parent;
    }
}

// Each section on a machine and in a home of its own, so the sections run
// beside each other.
class FoundFilesSweep : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        fs::create_directories(home.path() / "state" / "vesk");
        // The machine where the program keeps it, so its file is found too.
        machine = std::make_unique<testing::StandInMachine>(sim::testing::seed_text_without_delays(),
                                                            home.path() / "state" / "vesk" / "sim-machine.json");
        app = testing::instance_over(machine->machine(), section());
    }

    PaneId section() const { return PaneId(static_cast<std::uint8_t>(GetParam())); }
    SettingsApp& settings_app() { return dynamic_cast<SettingsApp&>(app->root()); }

    // Asks the verb with the arguments of the round, when it is still
    // offered; a verb that takes a free text with each kind of text until
    // one is taken (the kind taken before first). Back on the section
    // afterwards, whatever the verb opened.
    std::optional<testing::HostAnswer> ask(const ListedVerb& listed, int round)
    {
        const auto current = app->action_host().resolve(app->root(), listed.resource);
        if (!current || current->find_action(listed.verb) == nullptr)
            return std::nullopt;
        const auto& spec = *current->find_action(listed.verb);
        const int kinds = testing::takes_free_text(spec) ? testing::text_kinds : 1;
        int& taken = text_kind_taken[where(listed)];
        std::optional<testing::HostAnswer> answer;
        for (int tried = 0; tried < kinds && !(answer && answer->succeeded); ++tried) {
            const int kind = (taken + tried) % kinds;
            const auto args = testing::arguments_in_round(spec, round, kind);
            answer = testing::answer_of(*app, listed.resource, listed.verb, args);
            EXPECT_TRUE(answer->ended) << where(listed) << " (" << testing::shown(args)
                                       << ") did not end: " << answer->text;
            EXPECT_TRUE(testing::settle_executor(*app, settings_app())) << where(listed);
            if (answer->succeeded)
                taken = kind;
        }
        if (settings_app().current_pane() != section()) {
            EXPECT_TRUE(app->start_action("settings.section:" + std::string(section().slug()), "open").has_value());
            app->run_until_settled(20);
        }
        return answer;
    }

    static std::string where(const ListedVerb& listed) { return listed.resource + " " + listed.verb; }
    std::string name_of(const fs::path& file) const { return file.lexically_relative(home.path()).string(); }

    // What another program keeps in a file: a member in each of its
    // objects.
    static void plant_in(const fs::path& file)
    {
        const auto held = locked(file);
        auto planted = testing::with_members_planted(file, bytes_of(file), planted_prefix);
        ASSERT_TRUE(planted) << file;
        write_held(file, *planted);
    }

    // The members of other programs a verb's change of the file dropped,
    // other than with an entry the verb removed.
    void expect_kept(const ListedVerb& listed, const fs::path& file, const std::string& before_text,
                     const std::string& after_text)
    {
        const auto before = testing::document_of(file, before_text);
        if (!before)
            return;
        const auto after = testing::document_of(file, after_text);
        if (!after) {
            ADD_FAILURE() << where(listed) << " left " << name_of(file) << " unreadable:\n" << after_text;
            return;
        }
        const auto kept = planted_in(*after);
        const auto planted = planted_in(*before);
        for (const auto& [name, holder] : planted)
            if (!kept.contains(name) && !entry_removed(*before, *after, holder, planted))
                ADD_FAILURE() << where(listed) << " dropped the member " << name << " of another program from "
                              << (holder.empty() ? std::string("the top level") : holder.to_string()) << " of "
                              << name_of(file);
    }

    std::map<std::string, int> text_kind_taken;
    testing::IsolatedHome home;
    std::unique_ptr<testing::StandInMachine> machine;
    std::unique_ptr<vesk_ui::testing::Harness> app;
};

TEST_P(FoundFilesSweep, EveryVerbKeepsWhatOtherProgramsStoredInEveryFileFound)
{
    const auto verbs = testing::section_verbs(*app, section());
    const auto at_start = texts_of(found_files(home.path(), machine->root()));
    // What each verb wrote, by its name: the machine also writes its file by
    // its own clock, so a verb counts as writing a file only when the file
    // changed under it in both rounds.
    std::map<std::string, std::set<fs::path>> written_first;
    for (const auto& listed : verbs) {
        const auto before = texts_of(found_files(home.path(), machine->root()));
        const auto answer = ask(listed, 0);
        const auto after = texts_of(found_files(home.path(), machine->root()));
        if (!answer || !answer->succeeded || testing::says_already(*answer))
            continue;
        for (const auto& [file, text] : after)
            if (const auto then = before.find(file); then == before.end() || then->second != text)
                written_first[where(listed)].insert(file);
    }

    // Another program's members in every file found; the first file the
    // verbs wrote (else the first found) is kept in another folder and
    // linked into place.
    const auto files = found_files(home.path(), machine->root());
    std::optional<fs::path> linked;
    for (const auto& file : files) {
        const auto then = at_start.find(file);
        if (then == at_start.end() || then->second != bytes_of(file)) {
            linked = file;
            break;
        }
    }
    if (!linked && !files.empty())
        linked = files.front();
    for (const auto& file : files)
        plant_in(file);
    fs::path link_target;
    if (linked) {
        link_target = home.path() / "dotfiles" / linked->lexically_relative(home.path());
        fs::create_directories(link_target.parent_path());
        const auto held = locked(*linked);
        fs::rename(*linked, link_target);
        fs::create_symlink(link_target, *linked);
    }
    const auto planted_texts = texts_of(files);

    // Every verb again, with the other value where it takes one: each
    // change of a file keeps what others stored there.
    std::map<fs::path, std::vector<ListedVerb>> writers;
    std::map<std::string, std::set<fs::path>> written_by;
    for (const auto& listed : verbs) {
        const auto before = texts_of(files);
        const auto answer = ask(listed, 1);
        if (!answer)
            continue;
        // Another program's members are no reason to refuse a change.
        EXPECT_EQ(answer->text.find(planted_prefix), std::string::npos) << where(listed) << ": " << answer->text;
        const auto after = texts_of(files);
        // A file the machine changed meanwhile by its own clock is not
        // written by a verb that was refused or found the value in force.
        const bool made_a_change = answer->succeeded && !testing::says_already(*answer);
        for (const auto& file : files)
            if (before.at(file) != after.at(file)) {
                if (made_a_change && written_first[where(listed)].contains(file)) {
                    writers[file].push_back(listed);
                    written_by[where(listed)].insert(file);
                }
                expect_kept(listed, file, before.at(file), after.at(file));
            }
    }
    std::cout << "[ sweep ] " << verbs.size() << " verbs; files found:";
    for (const auto& file : files)
        std::cout << " " << name_of(file) << (linked && file == *linked ? " (linked)" : "");
    std::cout << "\n[ sweep ] written by the verbs:";
    for (const auto& [file, wrote] : writers)
        std::cout << " " << name_of(file) << " (" << wrote.size() << ")";
    std::cout << "\n";
    if (linked) {
        SCOPED_TRACE("the linked " + name_of(*linked));
        EXPECT_TRUE(fs::is_symlink(*linked));
        if (fs::is_symlink(*linked)) {
            EXPECT_EQ(fs::read_symlink(*linked), link_target);
        }
        if (writers.contains(*linked)) {
            EXPECT_NE(bytes_of(link_target), planted_texts.at(*linked)) << "the link's target does not hold the change";
        }
    }

    // Cut short, each file in turn is left as it was by every verb that
    // wrote it; a verb whose whole change lies in that file refuses, in
    // words. (A verb that also changes the device makes that change; the
    // file it cannot read it leaves alone.)
    for (const auto& [file, wrote] : writers) {
        SCOPED_TRACE("cut short: " + name_of(file));
        std::string whole;
        std::string cut;
        {
            const auto held = locked(file);
            whole = bytes_of(file);
            cut = whole.substr(0, whole.size() / 2);
            write_held(file, cut);
        }
        for (const auto& listed : wrote) {
            const auto current = app->action_host().resolve(app->root(), listed.resource);
            if (!current || current->find_action(listed.verb) == nullptr)
                continue;
            const auto& spec = *current->find_action(listed.verb);
            const bool two_valued = testing::two_values(spec).has_value();
            // Opening a page or a tool changes no stored file of its own
            // asking, whatever Settings wrote meanwhile.
            const bool a_change = spec.kind != static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface);
            // A change, not a request for the value in force: the other
            // value when the first is already so. A verb of one value
            // asked for the value in force changes nothing.
            auto answer = ask(listed, 0);
            if (answer && answer->succeeded && testing::says_already(*answer)) {
                if (!two_valued)
                    answer.reset();
                else
                    answer = ask(listed, 1);
            }
            if (answer && a_change && written_by[where(listed)] == std::set<fs::path>{file}) {
                EXPECT_FALSE(answer->succeeded) << where(listed) << " answered: " << answer->text;
            }
            if (answer && !answer->succeeded) {
                EXPECT_FALSE(answer->text.empty()) << where(listed) << " refused without a word";
            }
            EXPECT_EQ(bytes_of(file), cut) << where(listed) << " changed the file cut short";
            if (bytes_of(file) != cut)
                write_bytes(file, cut);
        }
        write_bytes(file, whole);
        if (linked && file == *linked) {
            EXPECT_TRUE(fs::is_symlink(file));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FoundFilesSweep, ::testing::Range(0, int{PaneId::count}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name(PaneId(static_cast<std::uint8_t>(info.param)).slug());
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace settings
