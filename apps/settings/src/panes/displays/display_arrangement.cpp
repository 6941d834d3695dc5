/*
 * Turns the values held in the display form into a candidate layout, or answers none when they
 * change nothing in the base. build_candidate copies the base, applies the keys of each connected
 * output in list order, settles the primary output, gives mirrored pairs a common mode and finally
 * moves the neighbours of resized outputs. Each step reads what the earlier ones left in the
 * candidate, so their order matters. The form is also written to: the primary switches are set to
 * match the output chosen.
 */
#include "panes/displays/display_arrangement.hpp"

#include <algorithm>
#include <cmath>

#include "panes/displays/display_form.hpp"

namespace settings::panes::display {

namespace {

// A blank entry for an output the base layout does not know.
OutputConfig candidate_default()
{
    OutputConfig entry;
    entry.enabled = true;
    entry.primary = false;
    return entry;
}

// The form holds the shown text, so each profile's label is rebuilt for the comparison and its id
// returned. No value stands for the system default, and is also the answer for a label that
// matches no profile.
std::optional<std::string> parse_profile(const LiveOutput& output, std::string_view label)
{
    if (label == system_default_profile)
        return std::nullopt;
    for (const auto& [id, name] : output.descriptor.color_profile_names)
        if (label == profile_label(name, id))
            return id;
    return std::nullopt;
}

// Answers with the connector, which is what the layout stores, although the text after the prefix
// is the output's label or name. A label without the prefix means no mirroring.
std::optional<std::string> parse_mirror(const std::vector<LiveOutput>& outputs, std::string_view label)
{
    constexpr std::string_view prefix = "Mirror ";
    if (!label.starts_with(prefix))
        return std::nullopt;
    if (const auto* target = output_named(outputs, label.substr(prefix.size())))
        return target->connector;
    return std::nullopt;
}

// A top-left corner in layout pixels. It can be negative, as when an output goes to the left of
// one at the origin.
struct Placement {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// "<direction> of <label>" placed beside that output; none for anything
// else ("Automatic" among them).
std::optional<Placement> parse_position(const std::vector<LiveOutput>& outputs, const DisplayConfig& candidate,
                                        const LiveOutput& self, const OutputConfig& entry, std::string_view label)
{
    for (std::string_view direction : directions) {
        // The 4 added below is the length of " of ": "Left of DP-1" leaves "DP-1" to look up.
        if (!label.starts_with(direction) || !label.substr(direction.size()).starts_with(" of "))
            continue;
        const auto* target = output_named(outputs, label.substr(direction.size() + 4));
        if (target == nullptr)
            return std::nullopt;
        // Read from the candidate and not the base, so edits already applied to outputs earlier in
        // the list count. A target without an entry is taken to be at the origin.
        const OutputConfig* target_entry = candidate.find(target->connector);
        const std::int32_t tx = target_entry != nullptr ? target_entry->x : 0;
        const std::int32_t ty = target_entry != nullptr ? target_entry->y : 0;
        // Sizes in layout pixels, after this change's own mode, rotation
        // and scale: placing by the raw mode would overlap or leave a gap.
        const Footprint mine = footprint(&self, &entry);
        const Footprint theirs = footprint(target, target_entry);
        // Left and Above step back by this output's own size; the other two step forward by the
        // target's. The second coordinate is copied, so edges line up. Beside a 1920×1080 target
        // at 0, 0, a 1280×720 output lands at x = -1280 for Left and x = 1920 for Right.
        if (direction == "Left")
            return Placement{tx - mine.width, ty};
        if (direction == "Right")
            return Placement{tx + theirs.width, ty};
        if (direction == "Above")
            return Placement{tx, ty - mine.height};
        return Placement{tx, ty + theirs.height};
    }
    return std::nullopt;
}

// Searches by connector, the key of the layout's entries, whereas output_named searches by shown
// text. An output that is listed but not connected counts as absent.
const LiveOutput* connected(const std::vector<LiveOutput>& outputs, std::string_view connector)
{
    for (const auto& output : outputs)
        if (output.connector == connector && output.connected)
            return &output;
    return nullptr;
}

// Spans that merely meet do not overlap: 0 to 1080 and 1080 to 2160 give false. Outputs that touch
// only at a corner are therefore not neighbours.
bool overlap(std::int32_t a, std::int32_t a_size, std::int32_t b, std::int32_t b_size)
{
    return a < b + b_size && b < a + a_size;
}

// Outputs that touched in `base` touch in `candidate`: one whose size
// changed (scale, mode, rotation) takes the outputs that stood against its
// right or bottom edge along, unless this change placed them itself. Walked
// from the left (then the top), so a row of outputs follows as one.
bool keep_adjacent(const std::vector<LiveOutput>& outputs, const DisplayConfig& base, DisplayConfig& candidate)
{
    // Pairs an output's base entry with its candidate entry. `after` points into the candidate's
    // own map, so writing through it moves the output there, and the entry must stay in the map
    // while the list is in use.
    struct Placed {
        const LiveOutput* output;
        const OutputConfig* before;
        OutputConfig* after;
        // Moved by the person in this change: its neighbours keep their own
        // place rather than follow it.
        bool placed_by_change;
    };
    std::vector<Placed> placed;
    for (const auto& output : outputs) {
        const OutputConfig* before = base.find(output.connector);
        auto after = candidate.outputs.find(output.connector);
        if (!output.connected || before == nullptr || after == candidate.outputs.end() || !before->enabled ||
            !after->second.enabled || before->mirror_target || after->second.mirror_target)
            continue;
        // The flag is fixed before anything is moved. The loops below write to `after`, so a later
        // comparison could not tell a requested move from one that merely followed a neighbour.
        placed.push_back({&output, before, &after->second,
                          after->second.x != before->x || after->second.y != before->y});
    }
    bool moved = false;
    for (bool horizontal : {true, false}) {
        // Sorting by base position settles an anchor before the neighbour after it reads its
        // place. With three 1920-wide outputs at 0, 1920 and 3840, scaling the first to a width of
        // 1280 moves the second to 1280, and the third then follows to 3200.
        std::ranges::sort(placed, [&](const Placed& a, const Placed& b) {
            return horizontal ? a.before->x < b.before->x : a.before->y < b.before->y;
        });
        for (const Placed& next : placed) {
            // Placed by this very change: its place is the person's.
            if (next.after->x != next.before->x || next.after->y != next.before->y)
                continue;
            for (const Placed& anchor : placed) {
                if (anchor.output == next.output || anchor.placed_by_change)
                    continue;
                const Footprint was = footprint(anchor.output, anchor.before);
                const Footprint now = footprint(anchor.output, anchor.after);
                // Contact is judged on base positions and base sizes alone: the edges must
                // coincide exactly and the spans across them overlap. Outputs that stood apart by
                // even one pixel are left where they are.
                if (horizontal && next.before->x == anchor.before->x + was.width &&
                    overlap(next.before->y, footprint(next.output, next.before).height, anchor.before->y,
                            was.height)) {
                    const std::int32_t x = anchor.after->x + now.width;
                    moved = moved || x != next.after->x;
                    next.after->x = x;
                    // The first touching anchor in sorted order decides the place; further ones
                    // are not consulted.
                    break;
                }
                if (!horizontal && next.before->y == anchor.before->y + was.height &&
                    overlap(next.before->x, footprint(next.output, next.before).width, anchor.before->x,
                            was.width)) {
                    const std::int32_t y = anchor.after->y + now.height;
                    moved = moved || y != next.after->y;
                    next.after->y = y;
                    break;
                }
            }
        }
    }
    return moved;
}

// Outputs whose form asks them to become primary. The other primary keys
// still hold the layout's value, which is no request.
std::vector<const LiveOutput*> asking_primary(const collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                                              const DisplayConfig& base)
{
    std::vector<const LiveOutput*> asking;
    for (const auto& output : outputs) {
        const OutputConfig* entry = base.find(output.connector);
        // Comparing the optional with true also rules out a missing value. An output without a
        // base entry counts as asking, as it was not primary before.
        if (output.connected && read_switch(form, output_key(output.connector, "primary")) == true &&
            (entry == nullptr || !entry->primary))
            asking.push_back(&output);
    }
    return asking;
}

// The output's keys of the form applied to its entry in `candidate`;
// answers whether any changed it.
bool apply_output_keys(const collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                       const LiveOutput& output, DisplayConfig& candidate)
{
    bool changed = false;
    const std::string& c = output.connector;
    const OutputConfig* known = candidate.find(c);
    // Edits are gathered in a copy, and the candidate keeps the old entry until the end. That is
    // why parse_position is handed `entry` instead of finding this output in the candidate.
    OutputConfig entry = known != nullptr ? *known : candidate_default();

    if (auto enabled = read_switch(form, output_key(c, "enabled")); enabled && *enabled != entry.enabled) {
        entry.enabled = *enabled;
        if (!entry.enabled)
            entry.primary = false;
        changed = true;
    }
    // The result is provisional. If A is primary and B is newly switched on, both switches read
    // true; when B comes first in the list, B takes the flag and A then takes it back.
    // choose_primary settles this afterwards from the list of requests.
    if (auto primary = read_switch(form, output_key(c, "primary")); primary && *primary != entry.primary) {
        if (*primary)
            for (auto& [connector, other] : candidate.outputs)
                other.primary = false;
        entry.primary = *primary;
        changed = true;
    }
    // A difference within scale_epsilon is no change, so a value parsed from a label may be
    // slightly off the stored one without counting as an edit.
    if (auto label = read_label(form, output_key(c, "scale")))
        if (auto scale = scale_value(*label); scale && std::abs(*scale - entry.scale) > scale_epsilon) {
            entry.scale = *scale;
            changed = true;
        }
    if (auto label = read_label(form, output_key(c, "mode")))
        for (const auto& mode : output.modes())
            if (mode.label() == *label) {
                // No mode of its own means the output's current one:
                // naming that one again changes nothing.
                const auto in_effect = entry.mode ? entry.mode : output.current_mode();
                if (in_effect != mode) {
                    entry.mode = mode;
                    changed = true;
                }
                break;
            }
    if (auto label = read_label(form, output_key(c, "transform")))
        if (auto transform = orientation_value(*label); transform && *transform != entry.transform) {
            entry.transform = *transform;
            changed = true;
        }
    // The switch is read only if the output supports the feature, so a value left in the form
    // cannot turn it on elsewhere. The same holds for vrr below.
    if (output.descriptor.hdr_supported)
        if (auto hdr = read_switch(form, output_key(c, "hdr")); hdr && *hdr != entry.hdr) {
            entry.hdr = *hdr;
            changed = true;
        }
    if (output.descriptor.vrr_supported)
        if (auto vrr = read_switch(form, output_key(c, "vrr")); vrr && *vrr != entry.vrr) {
            entry.vrr = *vrr;
            changed = true;
        }
    // An empty result is compared too, unlike for scale and transform, where it is skipped: here
    // it means the system default, and choosing that must clear a stored profile. The mirror key
    // works the same way.
    if (auto label = read_label(form, output_key(c, "color_profile")))
        if (auto profile = parse_profile(output, *label); profile != entry.color_profile) {
            entry.color_profile = std::move(profile);
            changed = true;
        }
    if (auto label = read_label(form, output_key(c, "mirror")))
        if (auto target = parse_mirror(outputs, *label); target != entry.mirror_target) {
            entry.mirror_target = std::move(target);
            changed = true;
        }
    // Comes after mode, scale and transform because the placement is computed from the footprint
    // of the edited entry. A label that names no place leaves the coordinates as they are.
    if (auto label = read_label(form, output_key(c, "position")))
        if (auto place = parse_position(outputs, candidate, output, entry, *label);
            place && (place->x != entry.x || place->y != entry.y)) {
            entry.x = place->x;
            entry.y = place->y;
            changed = true;
        }
    // Stored even when nothing changed, so that each connected output has an entry by the time
    // choose_primary and make_primary look for it. Adding a blank entry alone is not reported as a
    // change.
    candidate.outputs.insert_or_assign(c, std::move(entry));
    return changed;
}

// The one primary output: the one newly asked for, else the one that is
// primary, else the first in use; none when no output is in use.
const LiveOutput* choose_primary(const std::vector<LiveOutput>& outputs, const std::vector<const LiveOutput*>& asking,
                                 const DisplayConfig& candidate)
{
    // Catches a request whose flag was taken back by an output later in the list. One that kept
    // its flag is passed over here and found by the next loop.
    for (const LiveOutput* output : asking) {
        const OutputConfig* entry = candidate.find(output->connector);
        if (entry == nullptr || (!entry->primary && entry->enabled))
            return output;
    }
    for (const auto& output : outputs) {
        const OutputConfig* entry = candidate.find(output.connector);
        if (output.connected && entry != nullptr && entry->enabled && entry->primary)
            return &output;
    }
    // Reached when no enabled output holds the flag, for example after the primary one was
    // switched off.
    for (const auto& output : outputs) {
        const OutputConfig* entry = candidate.find(output.connector);
        if (output.connected && entry != nullptr && entry->enabled)
            return &output;
    }
    return nullptr;
}

// `chosen` made the only primary output, in the candidate and in the form's
// primary keys; answers whether the candidate changed.
bool make_primary(collab_doc::Document& form, const std::vector<LiveOutput>& outputs, const LiveOutput& chosen,
                  DisplayConfig& candidate)
{
    bool changed = false;
    for (const auto& output : outputs) {
        if (!output.connected)
            continue;
        // Compares addresses, so `chosen` must be an element of `outputs` and not a copy; the
        // pointer from choose_primary is one.
        const bool primary = &output == &chosen;
        if (auto found = candidate.outputs.find(output.connector);
            found != candidate.outputs.end() && found->second.primary != primary) {
            found->second.primary = primary;
            changed = true;
        }
        // Written even where the candidate was already right. The former primary's switch would
        // otherwise stay on and be read as a new request once the base has another primary.
        put_switch(form, output_key(output.connector, "primary"), primary);
    }
    return changed;
}

// The largest mode both outputs offer, then the fastest; the later of two
// equal modes wins.
std::optional<OutputMode> best_shared_mode(const LiveOutput& self, const LiveOutput& target)
{
    std::optional<OutputMode> best;
    for (const auto& mode : self.modes()) {
        bool shared = false;
        for (const auto& other : target.modes())
            shared = shared || other == mode;
        if (!shared)
            continue;
        // Widening the first factor makes the multiplication run in 64 bits.
        const auto area = static_cast<std::uint64_t>(mode.width) * mode.height;
        const auto best_area = best ? static_cast<std::uint64_t>(best->width) * best->height : 0;
        // Refresh rate counts only between equal areas: among shared modes, 2560×1440 at 60 Hz
        // beats 1920×1080 at 144 Hz, which in turn beats 1920×1080 at 60 Hz.
        if (!best || area > best_area || (area == best_area && mode.refresh_mhz >= best->refresh_mhz))
            best = mode;
    }
    return best;
}

// Mirrored outputs share the best mode both offer; answers whether the
// candidate changed.
bool share_mirror_modes(const std::vector<LiveOutput>& outputs, DisplayConfig& candidate)
{
    bool changed = false;
    for (auto& [connector, entry] : candidate.outputs) {
        if (!entry.mirror_target)
            continue;
        const LiveOutput* self = connected(outputs, connector);
        const LiveOutput* target = connected(outputs, *entry.mirror_target);
        if (self == nullptr || target == nullptr)
            continue;
        // Without a common mode the pair is skipped and both keep the modes they had.
        const std::optional<OutputMode> best = best_shared_mode(*self, *target);
        if (!best)
            continue;
        if (entry.mode != best) {
            entry.mode = best;
            changed = true;
        }
        // The target's entry is changed as well, since both sides must run the shared mode. It is
        // looked up with find, so no entry is added to the map while the loop walks it.
        if (auto found = candidate.outputs.find(*entry.mirror_target);
            found != candidate.outputs.end() && found->second.mode != best) {
            found->second.mode = best;
            changed = true;
        }
    }
    return changed;
}

} // namespace

// Labels are tried on all outputs before names, so an output whose name equals another's label
// does not win. The pointer refers into `outputs` and lasts only as long as that vector is left
// unchanged.
const LiveOutput* output_named(const std::vector<LiveOutput>& outputs, std::string_view label)
{
    for (const auto& output : outputs)
        if (output.connected && output.label == label)
            return &output;
    for (const auto& output : outputs)
        if (output.connected && output.name == label)
            return &output;
    return nullptr;
}

std::optional<DisplayConfig> build_candidate(collab_doc::Document& form, const std::vector<LiveOutput>& outputs,
                                             const DisplayConfig& base)
{
    DisplayConfig candidate = base;
    bool changed = false;
    // Must be gathered before make_primary rewrites the switches it reads.
    const std::vector<const LiveOutput*> asking = asking_primary(form, outputs, base);
    for (const auto& output : outputs)
        if (output.connected && apply_output_keys(form, outputs, output, candidate))
            changed = true;
    if (const LiveOutput* chosen = choose_primary(outputs, asking, candidate))
        if (make_primary(form, outputs, *chosen, candidate))
            changed = true;
    if (share_mirror_modes(outputs, candidate))
        changed = true;
    if (!changed)
        return std::nullopt;
    // Runs last because mode sharing can still change a footprint. Its answer is not needed: the
    // candidate is already known to differ from the base.
    keep_adjacent(outputs, base, candidate);
    return candidate;
}

} // namespace settings::panes::display
