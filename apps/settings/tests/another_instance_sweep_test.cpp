// A page's copy of a value goes stale when another Settings instance on the
// same machine and folders changes it. For every verb the catalogue lists
// that takes a boolean, a choice or a number: with its page open, the first
// instance sets a value, a second instance sets another, and the first asks
// again for the value its page still shows. What the first instance then
// leaves (the machine and every stored file) and whether it says "already"
// must be what a fresh instance asking the same on that state leaves and
// says; the request ends, and so does the one asked right after it.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/testing/scoped_env.hpp"
#include "catalogue_sweep.hpp"
#include "host_answer.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "test_support.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings {
namespace {

using testing::HostAnswer;
using testing::instance_over;
using testing::says_already;
using testing::shown;
using testing::two_values;

std::string text_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// What an instance leaves: every file under the home's folders and the
// machine's state, with the folders' own paths written alike so two homes
// compare.
struct Left {
    std::map<std::string, std::string> files;
    std::string machine;

    friend bool operator==(const Left&, const Left&) = default;
};

// Members the simulated machine moves on by its own clock, whoever asks
// what: a model's download or set-up and the job behind it, with the
// moment it started.
void drop_clocked_members(nlohmann::ordered_json& machine)
{
    auto models = machine.find("models");
    if (models == machine.end() || !models->is_object())
        return;
    if (auto listed = models->find("models"); listed != models->end() && listed->is_array())
        for (auto& model : *listed)
            if (model.is_object()) {
                model.erase("phase");
                model.erase("job");
            }
    if (auto setup = models->find("accelerator_setup"); setup != models->end() && setup->is_object()) {
        setup->erase("status");
        setup->erase("job");
    }
}

// A stored file with the moments it records taken out (when an audit
// entry was made): two instances asked the same a second apart write
// different ones.
std::string without_moments(std::string text)
{
    auto stored = nlohmann::ordered_json::parse(text, nullptr, false);
    if (stored.is_discarded())
        return text;
    bool dropped = false;
    const auto drop = [&](auto& self, nlohmann::ordered_json& value) -> void {
        if (value.is_object()) {
            dropped = value.erase("recorded_at_secs") > 0 || dropped;
        }
        if (value.is_structured())
            for (auto& member : value)
                self(self, member);
    };
    drop(drop, stored);
    return dropped ? stored.dump(1) : text;
}

Left left_in(const std::filesystem::path& home, const std::filesystem::path& state_file)
{
    Left left;
    const std::string home_text = home.string();
    const std::string machine_folder = state_file.parent_path().string();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        // The cache folder holds what is rebuilt from the stores and names
        // the folders it was read from: nothing of it is stored.
        if (!entry.is_regular_file() || entry.path().lexically_relative(home).begin()->string() == "cache")
            continue;
        std::string content = without_moments(text_of(entry.path()));
        replace_all(content, home_text, "<home>");
        replace_all(content, machine_folder, "<machine>");
        left.files.emplace(std::filesystem::relative(entry.path(), home).string(), std::move(content));
    }
    auto machine = nlohmann::ordered_json::parse(text_of(state_file), nullptr, false);
    drop_clocked_members(machine);
    left.machine = machine.dump(1);
    replace_all(left.machine, home_text, "<home>");
    replace_all(left.machine, machine_folder, "<machine>");
    return left;
}

// The differences, for the failure's message.
std::string differences(const Left& got, const Left& fresh)
{
    std::string out;
    for (const auto& [name, content] : got.files) {
        auto found = fresh.files.find(name);
        if (found == fresh.files.end())
            out += "  only here: " + name + "\n";
        else if (found->second != content)
            out += "  differs: " + name + "\n    here:  " + content + "\n    fresh: " + found->second + "\n";
    }
    for (const auto& [name, content] : fresh.files)
        if (!got.files.contains(name))
            out += "  only in the fresh instance's: " + name + "\n";
    if (got.machine != fresh.machine) {
        const auto here = nlohmann::ordered_json::parse(got.machine);
        const auto there = nlohmann::ordered_json::parse(fresh.machine);
        out += "  the machine differs: " + nlohmann::ordered_json::diff(there, here).dump() + "\n";
    }
    return out;
}

// A fresh instance on a copy of the folders and the machine as they stood:
// its own home and machine file, so what it leaves is compared, not mixed.
struct FreshInstance {
    FreshInstance(const std::filesystem::path& home_then, const std::string& machine_then, PaneId section)
    {
        std::filesystem::copy(home_then, home.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        stand_ins.emplace(machine_then);
        app = instance_over(stand_ins->machine(), section);
    }

    // The stand-in machine fences PATH off when it goes; the first instance
    // keeps its own.
    vesk::testing::ScopedEnv kept_path{"PATH", std::getenv("PATH")};
    vesk::testing::ScopedEnv kept_machine{"VESK_SIM_STATE", std::getenv("VESK_SIM_STATE")};
    testing::IsolatedHome home;
    std::optional<testing::StandInMachine> stand_ins;
    std::unique_ptr<vesk_ui::testing::Harness> app;
};

// Each section on a machine and in a home of its own, so the sections run
// beside each other.
class AnotherInstance : public ::testing::TestWithParam<int> {
protected:
    PaneId section() const { return PaneId(static_cast<std::uint8_t>(GetParam())); }

    const std::filesystem::path& state_file() const { return *stand_ins.machine()->state_file(); }

    // The verbs of the section's catalogue resource and its items that take
    // a boolean, a choice or a number, as the first instance lists them now.
    std::vector<std::pair<std::string, std::string>> settable_verbs()
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& listed : testing::section_verbs(*first, section())) {
            const auto resource = first->action_host().resolve(first->root(), listed.resource);
            if (resource && resource->find_action(listed.verb) != nullptr && two_values(*resource->find_action(listed.verb)))
                found.emplace_back(listed.resource, listed.verb);
        }
        return found;
    }

    void sweep(const std::string& resource, const std::string& verb)
    {
        const std::string where = resource + " " + verb;
        SCOPED_TRACE(where);
        // The verb as the first instance offers it now: an earlier verb may
        // have taken it away.
        auto current = first->action_host().resolve(first->root(), resource);
        if (!current || current->find_action(verb) == nullptr)
            return;
        // Nor does it always still take two values (a stream with one
        // route left).
        auto values = two_values(*current->find_action(verb));
        if (!values)
            return;
        // The page shows the value it set; when the machine refuses that
        // one, the other.
        auto [page_value, other_value] = std::move(*values);
        if (!testing::answer_of(*first, resource, verb, page_value).succeeded) {
            std::swap(page_value, other_value);
            const auto set = testing::answer_of(*first, resource, verb, page_value);
            if (!set.succeeded) {
                std::cout << "[ sweep ] " << where << ": neither value is taken here: " << set.text << "\n";
                return;
            }
        }
        ASSERT_TRUE(testing::settle_executor(*first, first_app()));
        const auto other_set = testing::answer_of(*second, resource, verb, other_value);
        EXPECT_TRUE(other_set.ended) << other_set.text;
        ASSERT_TRUE(testing::settle_executor(*second, second_app()));

        const std::string machine_then = text_of(state_file());
        const auto home_then = copy_of_home();

        const auto asked = testing::answer_of(*first, resource, verb, page_value);
        EXPECT_TRUE(asked.ended) << "asking " << shown(page_value) << " did not end: " << asked.text;
        ASSERT_TRUE(testing::settle_executor(*first, first_app()));
        const Left left = left_in(home.path(), state_file());

        HostAnswer fresh_answer;
        Left fresh_left;
        {
            FreshInstance fresh(home_then->path(), machine_then, section());
            fresh_answer = testing::answer_of(*fresh.app, resource, verb, page_value);
            EXPECT_TRUE(testing::settle_executor(
                *fresh.app, dynamic_cast<SettingsApp&>(fresh.app->root())));
            fresh_left = left_in(fresh.home.path(), *fresh.stand_ins->machine()->state_file());
        }
        EXPECT_EQ(says_already(asked), says_already(fresh_answer))
            << "asking " << shown(page_value) << " after another instance set " << shown(other_value)
            << "\n  answered: " << asked.text << "\n  a fresh instance: " << fresh_answer.text;
        EXPECT_EQ(asked.succeeded, fresh_answer.succeeded)
            << "answered: " << asked.text << "\n  a fresh instance: " << fresh_answer.text;
        EXPECT_TRUE(left == fresh_left) << "asking " << shown(page_value) << " left another state than a fresh "
                                        << "instance:\n" << differences(left, fresh_left);

        // Asked again at once, the same value ends too and changes nothing.
        const auto again = testing::answer_of(*first, resource, verb, page_value);
        EXPECT_TRUE(again.ended) << again.text;
        ASSERT_TRUE(testing::settle_executor(*first, first_app()));
        EXPECT_TRUE(left_in(home.path(), state_file()) == left)
            << "asking the value in force changed:\n" << differences(left_in(home.path(), state_file()), left);
    }

    // The home as it stands, in a folder of its own.
    std::unique_ptr<vesk::testing::TempDir> copy_of_home()
    {
        auto copy = std::make_unique<vesk::testing::TempDir>();
        std::filesystem::copy(home.path(), copy->path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        return copy;
    }

    SettingsApp& first_app() { return dynamic_cast<SettingsApp&>(first->root()); }
    SettingsApp& second_app() { return dynamic_cast<SettingsApp&>(second->root()); }

    testing::IsolatedHome home;
    testing::StandInMachine stand_ins;
    std::unique_ptr<vesk_ui::testing::Harness> first;
    std::unique_ptr<vesk_ui::testing::Harness> second;
};

TEST_P(AnotherInstance, AStalePageAsksAsAFreshInstanceWould)
{
    first = instance_over(stand_ins.machine(), section());
    // The second instance reads the same machine file through a machine of
    // its own, as another process does; its account changes reach the same
    // account files.
    auto other_machine = sim::Machine::open(state_file());
    ASSERT_TRUE(other_machine) << other_machine.error().text;
    ASSERT_TRUE((*other_machine)->publish_system_root(stand_ins.root()));
    second = instance_over(*other_machine, section());

    const auto verbs = settable_verbs();
    for (const auto& [resource, verb] : verbs)
        sweep(resource, verb);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AnotherInstance, ::testing::Range(0, int{PaneId::count}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name(PaneId(static_cast<std::uint8_t>(info.param)).slug());
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace settings
