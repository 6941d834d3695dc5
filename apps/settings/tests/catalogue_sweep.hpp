#pragma once

// What the sweeps over the action catalogue share: the verbs a section's
// catalogue resource and its items offer, the arguments they are asked
// with, and an instance of the application with the section's page open.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_answer.hpp"
#include "pane_id.hpp"
#include "sim/machine.hpp"
#include "vesk_actions/args.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::testing {

// A verb as the catalogue lists it: the resource (the section or one of its
// items) and the verb's name.
struct ListedVerb {
    std::string resource;
    std::string verb;
};

// Every verb of the section's catalogue resource and its items, as the
// instance lists them now.
std::vector<ListedVerb> section_verbs(vesk_ui::testing::Harness& app, PaneId section);

// Two different values of the verb's first boolean, choice or number
// parameter; every other parameter must have a choice or be optional, else
// the verb takes something this cannot make up.
std::optional<std::pair<vesk_actions::ActionArgs, vesk_actions::ActionArgs>>
two_values(const vesk_actions::ActionSpec& spec);

// The kinds of free text a verb may take, tried in turn: a name, a key
// chord, an address.
inline constexpr int text_kinds = 3;

// Arguments for any verb, one set per round: the two values of
// `two_values` where the verb has them, else a value for each parameter
// (a choice, a boolean, a number inside its range, a text of the kind
// `text_kind`) that differs between the rounds where the parameter allows
// it.
vesk_actions::ActionArgs arguments_in_round(const vesk_actions::ActionSpec& spec, int round, int text_kind = 0);

// Whether the verb takes a free text, so another kind may be tried.
bool takes_free_text(const vesk_actions::ActionSpec& spec);

// The arguments in words, for a failure's message.
std::string shown(const vesk_actions::ActionArgs& args);

// Whether the answer says the value asked for was already in force.
bool says_already(const HostAnswer& answer);

// An instance of the application over `machine`, in the folders the
// environment names now, with the section's page open and read.
std::unique_ptr<vesk_ui::testing::Harness> instance_over(std::shared_ptr<sim::Machine> machine, PaneId section);

} // namespace settings::testing
