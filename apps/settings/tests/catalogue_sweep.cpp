/*
 * Helpers for tests that work through a section's verbs with made-up arguments. section_verbs
 * lists what there is to call, and arguments_in_round supplies a request for each round, so that
 * successive rounds differ where the parameters allow it. It prefers the pair from two_values,
 * whose halves differ in one parameter, and otherwise fills in every parameter. instance_over
 * starts an app on a given machine with the section already open.
 */
#include "catalogue_sweep.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_answer.hpp"
#include "test_support.hpp"

namespace settings::testing {

using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;

namespace {

std::pair<double, double> range_of(const vesk_actions::ActionParam& param)
{
    // The range stays 0 to 1 when there is no schema or it is not a JSON object; a schema with
    // only one bound keeps the default for the other.
    double low = 0.0;
    double high = 1.0;
    if (param.schema) {
        // The false turns exceptions off: text that does not parse gives a discarded value, which
        // then fails the is_object() test.
        const auto schema = nlohmann::json::parse(*param.schema, nullptr, false);
        if (schema.is_object()) {
            low = schema.value("minimum", low);
            high = schema.value("maximum", high);
        }
    }
    return {low, high};
}

} // namespace

std::vector<ListedVerb> section_verbs(vesk_ui::testing::Harness& app, PaneId section)
{
    const std::string section_resource = "settings.section:" + std::string(section.slug());
    std::vector<ListedVerb> found;
    for (const auto& listed : app.action_host().list_resources(app.root()))
        for (const auto& resource : flattened(listed)) {
            if (resource.id != section_resource)
                continue;
            // The section is searched for at any depth; flattening it again brings in the items
            // below it, each verb recorded under the id of its own item.
            for (const auto& item : flattened(resource))
                for (const auto& action : item.actions)
                    found.push_back({item.id, action.verb});
        }
    return found;
}

// Gives two argument sets that differ in exactly one parameter, the first that has choices or is a
// Boolean or a Number. There is no pair when a required parameter is free text, when that first
// parameter has a single choice, or when nothing can vary.
std::optional<std::pair<ActionArgs, ActionArgs>> two_values(const ActionSpec& spec)
{
    ActionArgs first;
    ActionArgs second;
    bool varied = false;
    for (const auto& param : spec.params) {
        const bool settable = !param.choices.empty() || param.value_kind == vesk_actions::ValueKind::Boolean ||
                              param.value_kind == vesk_actions::ValueKind::Number;
        if (!settable) {
            if (param.required != 0)
                return std::nullopt;
            continue;
        }
        // One parameter already differs, so later ones must not: optional ones are left out of
        // both sets.
        if (varied) {
            if (param.required == 0)
                continue;
            // Held alike in both requests.
            if (!param.choices.empty()) {
                first.set(param.name, param.choices.front());
                second.set(param.name, param.choices.front());
            } else if (param.value_kind == vesk_actions::ValueKind::Boolean) {
                first.set(param.name, true);
                second.set(param.name, true);
            } else {
                first.set(param.name, 0.5);
                second.set(param.name, 0.5);
            }
            continue;
        }
        // Choices are looked at before the kind, so a parameter that lists them gets a listed
        // value whatever its kind.
        if (!param.choices.empty()) {
            if (param.choices.size() < 2)
                return std::nullopt;
            first.set(param.name, param.choices[0]);
            second.set(param.name, param.choices[1]);
        } else if (param.value_kind == vesk_actions::ValueKind::Boolean) {
            first.set(param.name, true);
            second.set(param.name, false);
        } else {
            // Both values keep clear of the ends of the range: 0 to 1 gives 0.3 and 0.7, and 0 to
            // 150 would give 45 and 105.
            const auto [low, high] = range_of(param);
            first.set(param.name, low + (high - low) * 0.3);
            second.set(param.name, low + (high - low) * 0.7);
        }
        varied = true;
    }
    if (!varied)
        return std::nullopt;
    return std::pair{std::move(first), std::move(second)};
}

bool takes_free_text(const ActionSpec& spec)
{
    // A spec that has a pair does not count, even with an optional text parameter, because
    // two_values leaves that text out.
    return !two_values(spec) && std::ranges::any_of(spec.params, [](const vesk_actions::ActionParam& param) {
        return param.choices.empty() && param.value_kind == vesk_actions::ValueKind::Text;
    });
}

ActionArgs arguments_in_round(const ActionSpec& spec, int round, int text_kind)
{
    if (auto values = two_values(spec))
        return round % 2 == 0 ? std::move(values->first) : std::move(values->second);
    // Without a pair, each parameter is filled in, required or not. Choices go round in turn, so
    // three of them give 0, 1, 2 and then 0 again; the rest alternate between even and odd rounds.
    // For text, text_kind picks a key combination at 1 and a URL at 2, but a parameter named
    // endpoint gets the URL regardless.
    ActionArgs args;
    const bool even = round % 2 == 0;
    for (const auto& param : spec.params) {
        if (!param.choices.empty())
            args.set(param.name, param.choices[static_cast<std::size_t>(round) % param.choices.size()]);
        else if (param.value_kind == vesk_actions::ValueKind::Boolean)
            args.set(param.name, even);
        else if (param.value_kind == vesk_actions::ValueKind::Number) {
            const auto [low, high] = range_of(param);
            args.set(param.name, low + (high - low) * (even ? 0.3 : 0.7));
        } else if (param.name == "endpoint" || text_kind == 2)
            args.set(param.name, std::string(even ? "https://api.example.com/v1" : "https://api.example.com/v2"));
        else if (text_kind == 1)
            args.set(param.name, std::string(even ? "Super+Alt+K" : "Super+Alt+J"));
        else
            args.set(param.name, std::string(even ? "Sweep" : "Sweep again"));
    }
    return args;
}

std::string shown(const ActionArgs& args)
{
    std::string out;
    for (const auto& [name, value] : args.values()) {
        out += (out.empty() ? "" : ", ") + name + "=";
        // std::to_string prints six decimals, so 0.3 is shown as 0.300000.
        if (const auto* flag = std::get_if<bool>(&value))
            out += *flag ? "true" : "false";
        else if (const auto* number = std::get_if<double>(&value))
            out += std::to_string(*number);
        else
            out += std::get<std::string>(value);
    }
    return out;
}

bool says_already(const HostAnswer& answer)
{
    std::string lower = answer.text;
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes outside ASCII can have as plain char.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("already") != std::string::npos;
}

std::unique_ptr<vesk_ui::testing::Harness> instance_over(std::shared_ptr<sim::Machine> machine, PaneId section)
{
    auto app = std::make_unique<vesk_ui::testing::Harness>(application_over(std::move(machine)),
                                                           AppHarness::default_options());
    app->run_until_settled(20);
    auto opened = app->start_action("settings.section:" + std::string(section.slug()), "open");
    // An EXPECT only records the failure, so the caller still gets an app, with the section
    // perhaps not open. The conditional keeps error() from being read after a success.
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().text);
    app->run_until_settled(20);
    // A page reads the person's own files beside the window and says so
    // until the reading is in.
    app->run_until([&] { return app->accessibility_json().find("Reading your") == std::string::npos; },
                   std::chrono::seconds(20));
    return app;
}

} // namespace settings::testing
