// Every stored value a page shows follows another program's change while
// the page is open, with no input: the change wakes the window's own loop,
// the page paints the new value, and the answer to asking for that value
// again is that it is in force already. The cases come from the
// declarations, so a value declared later is covered too.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/preference_keys.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_words.hpp"
#include "real_window.hpp"
#include "vesk_ui/widgets/dropdown.hpp"

namespace settings {
namespace {

using namespace real_window;
using actions::PreferenceType;
using actions::SettingValue;

// What the open page's form holds at the key: what its control shows.
std::optional<SettingValue> shown_value(Runtime& runtime, std::string_view key)
{
    std::optional<SettingValue> shown;
    find_widget(runtime.root(), [&](Widget& widget) {
        auto* page = dynamic_cast<panes::PreferenceForm*>(&widget);
        auto* form = page != nullptr ? page->preference_form(key) : nullptr;
        if (form == nullptr)
            return false;
        auto value = form->get(collab_doc::ObjId{}, key);
        if (!value || !*value)
            return false;
        if (const bool* on = std::get_if<bool>(&**value))
            shown = SettingValue(*on);
        else if (const std::string* text = std::get_if<std::string>(&**value))
            shown = SettingValue(*text);
        return shown.has_value();
    });
    return shown;
}

// The texts the page offers for a text key: its declared choices, else the
// options of the page's control for it.
std::vector<std::string> offered_texts(Runtime& runtime, const actions::PreferenceKey& declaration)
{
    std::vector<std::string> texts(declaration.choices.begin(), declaration.choices.end());
    if (!texts.empty())
        return texts;
    const std::string key(declaration.key);
    find_widget(runtime.root(), [&](Widget& widget) {
        auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(&widget);
        if (dropdown == nullptr || (dropdown->key() != key && !dropdown->key().starts_with(key + ".")))
            return false;
        texts = dropdown->options();
        return true;
    });
    return texts;
}

std::string text_of(const SettingValue& value)
{
    if (const bool* on = std::get_if<bool>(&value.value))
        return *on ? "on" : "off";
    return std::get<std::string>(value.value);
}

class FollowedPreferences : public RealWindowTest {};

TEST_F(FollowedPreferences, EveryShownValueFollowsAnotherProgramsChangeWithoutInput)
{
    start({1280, 1400});
    if (!loop_)
        return;
    std::size_t followed = 0;
    for (const auto& declaration : actions::preference_keys()) {
        // A family's values belong to items the page lists (an application,
        // a kind of file); the exact keys are the page's own.
        if (declaration.match != actions::KeyMatch::Exact)
            continue;
        const std::string key(declaration.key);
        SCOPED_TRACE(key);
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) {
            dynamic_cast<SettingsApp&>(runtime.root()).select_pane(declaration.section);
        }));
        std::optional<SettingValue> before;
        std::vector<std::string> texts;
        ASSERT_TRUE(eventually([&](Runtime& runtime) {
            before = shown_value(runtime, key);
            if (before && declaration.type == PreferenceType::Text)
                texts = offered_texts(runtime, declaration);
            return before.has_value();
        })) << "the page shows no value for the key";

        // Another program stores a different value through the store's own
        // write path, while the window rests.
        std::vector<SettingValue> candidates;
        if (declaration.type == PreferenceType::Bool)
            candidates.emplace_back(!std::get<bool>(before->value));
        for (const auto& text : texts)
            if (text != text_of(*before))
                candidates.emplace_back(text);
        ASSERT_FALSE(candidates.empty()) << "no other value is offered";
        ASSERT_TRUE(loop_->on_loop([](Runtime&) {}));
        const auto rested = loop_->last_frame().number;
        std::optional<SettingValue> stored;
        for (const auto& candidate : candidates) {
            auto answer = preference_changes::store(actions::SettingsAction::SetSetting{key, candidate}, {});
            if (answer && *answer != preference_words::unchanged(key, candidate)) {
                stored = candidate;
                break;
            }
        }
        ASSERT_TRUE(stored) << "the store took none of the other values";

        // Waiting never wakes the loop: only the change itself can paint.
        const auto painted = loop_->wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
            return frame.number > rested && (declaration.type == PreferenceType::Bool || frame.shows(text_of(*stored)));
        });
        ASSERT_TRUE(painted) << "nothing was painted after another program stored " << text_of(*stored);
        EXPECT_TRUE(eventually([&](Runtime& runtime) { return shown_value(runtime, key) == stored; }))
            << "the page does not show " << text_of(*stored);

        // Asked for what the page shows, the answer is that it is in force.
        std::optional<SettingValue> shown;
        ASSERT_TRUE(loop_->on_loop([&](Runtime& runtime) { shown = shown_value(runtime, key); }));
        ASSERT_TRUE(shown);
        auto again = preference_changes::store(actions::SettingsAction::SetSetting{key, *shown}, {});
        ASSERT_TRUE(again) << again.error().text;
        EXPECT_EQ(*again, preference_words::unchanged(key, *shown));
        ++followed;
    }
    EXPECT_GT(followed, 0u);
}

} // namespace
} // namespace settings
