/*
 * Builds the list of keyboard layouts to choose from. The first rules file that yields entries is
 * used, with a built-in list behind them. XML events drive a small reader that gathers one layout
 * at a time and writes it out with its variants when the layout closes. The entries are then freed
 * of duplicates, sorted by label, and given their id where labels clash.
 */
#include "areas/mouse_keyboard/keyboard_layouts.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include <glib.h>

#include "base/read_file.hpp"
#include "base/trimmed.hpp"
#include "areas/mouse_keyboard/rules_xml.hpp"
#include "settings_store/hardware/input.hpp"

namespace settings::areas::mouse_keyboard {

namespace {

constexpr std::string_view dash = " \u2014 ";
constexpr std::string_view middle_dot = " \u00B7 ";

std::string lower_case(const std::string& text)
{
    // Full Unicode lower-casing; a label that is not valid UTF-8 (the reader
    // refuses such files, but a label may come from elsewhere) sorts by its
    // bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    // GLib allocates the lowered text, so it has to be released with g_free.
    std::unique_ptr<gchar, decltype(&g_free)> lowered(
        g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return lowered ? std::string(lowered.get()) : text;
}

struct Variant {
    std::string name;
    std::string description;
};

// The state of one pass over a rules file.
class RulesReader {
public:
    void start(std::string_view element)
    {
        // Remembers the element opened last, which is how text() knows whether it is reading a
        // name, a description or something to ignore.
        element_ = element;
        // A new layout clears whatever the one before left, so a layout without a description does
        // not inherit one.
        if (element == "layout") {
            layout_name_.clear();
            layout_description_.clear();
            variants_.clear();
            in_layout_ = true;
            in_variant_ = false;
        } else if (element == "variant" && in_layout_) {
            variant_ = {};
            in_variant_ = true;
        }
    }

    void text(std::string_view text)
    {
        if (!in_layout_)
            return;
        // Indentation between elements also arrives as text; trimmed to nothing, it must not
        // overwrite a value.
        std::string value(vesk::trimmed(text));
        if (value.empty())
            return;
        // The same element names occur in layouts and in variants; the variant flag decides which
        // of the two gets the value.
        if (element_ == "name")
            (in_variant_ ? variant_.name : layout_name_) = std::move(value);
        else if (element_ == "description")
            (in_variant_ ? variant_.description : layout_description_) = std::move(value);
    }

    void end(std::string_view element)
    {
        // The element's text is over: text after a child's end belongs to
        // no name or description.
        element_.clear();
        if (element == "variant" && in_variant_) {
            // A variant without a name could form no id and is dropped.
            if (!variant_.name.empty())
                variants_.push_back(std::move(variant_));
            variant_ = {};
            in_variant_ = false;
        } else if (element == "layout" && in_layout_) {
            // Waiting for the layout's end means its name and description are known before the
            // variant labels are made from them. The layout goes in ahead of its variants, as "us"
            // and then "us:dvorak".
            add(layout_name_, layout_description_);
            for (const auto& variant : variants_)
                add(layout_name_ + ":" + variant.name, variant_label(variant));
            variants_.clear();
            in_layout_ = false;
        }
    }

    // Moves the entries out, so it is meant to be called once, after the pass.
    std::vector<LayoutEntry> take() { return std::move(entries_); }

private:
    // Most rules files describe a variant whole ("French (AZERTY)" under
    // "French"): such a description stands alone, where joining it to its
    // layout's would say the language twice. A short one ("Dvorak") or a
    // bare name is said after its layout.
    std::string variant_label(const Variant& variant) const
    {
        if (variant.description.empty())
            return layout_description_ + std::string(dash) + variant.name;
        const std::string_view layout(layout_description_);
        // Cuts the layout's description at " (": "English (US)" gives "English", and "French"
        // stays whole because substr accepts npos as a length. "English (Dvorak)" then stands
        // alone, while a plain "Dvorak" becomes "English (US) — Dvorak".
        const std::string_view language = layout.substr(0, layout.find(" ("));
        // Every text starts with an empty one, so without the first test a layout lacking a
        // description would pass for a match.
        if (!language.empty() && variant.description.starts_with(language))
            return variant.description;
        return layout_description_ + std::string(dash) + variant.description;
    }

    void add(const std::string& id_text, std::string_view label_text)
    {
        // An id the settings store cannot parse is left out, so each entry offered can be read
        // back by it. The id kept is the parsed source's own spelling, and a blank label falls
        // back to the id text.
        auto source = settings_store::hardware::KeyboardInputSource::parse(id_text);
        if (!source)
            return;
        std::string label(vesk::trimmed(label_text));
        entries_.push_back({source->identifier(), label.empty() ? id_text : std::move(label)});
    }

    std::string element_;
    bool in_layout_ = false;
    bool in_variant_ = false;
    std::string layout_name_;
    std::string layout_description_;
    Variant variant_;
    std::vector<Variant> variants_;
    std::vector<LayoutEntry> entries_;
};

} // namespace

std::vector<LayoutEntry> built_in_layouts()
{
    return {
        {"us", "English (US)"},
        {"gb", "English (UK)"},
        {"us:colemak", "English (US) \u2014 Colemak"},
        {"us:dvorak", "English (US) \u2014 Dvorak"},
        {"de", "German"},
        {"fr", "French"},
        {"nl", "Dutch"},
        {"es", "Spanish"},
        {"it", "Italian"},
        {"pt", "Portuguese"},
        {"br", "Portuguese (Brazil)"},
        {"pl", "Polish"},
        {"ru", "Russian"},
        {"se", "Swedish"},
        {"no", "Norwegian"},
        {"dk", "Danish"},
    };
}

// A file that cannot be read, is larger than 32 MiB, does not parse or holds no usable layout
// gives none in each case, which lets the caller go on to the next source.
std::optional<std::vector<LayoutEntry>> read_rules_file(const std::filesystem::path& file)
{
    // The installed rules are a quarter of a megabyte; a file a hundred
    // times that is no rules file.
    constexpr std::size_t largest_rules_file = 32u << 20;
    auto text = vesk::read_file(file, largest_rules_file);
    if (!text)
        return std::nullopt;
    RulesReader rules;
    // The handlers refer to `rules`, which therefore has to outlive the parse.
    const XmlHandlers handlers{
        .start = [&](std::string_view name) { rules.start(name); },
        .end = [&](std::string_view name) { rules.end(name); },
        .text = [&](std::string_view value) { rules.text(value); },
    };
    // Entries gathered before a parse error are discarded, so half a list is not offered as a
    // whole one.
    if (!read_xml(*text, handlers))
        return std::nullopt;
    auto entries = rules.take();
    if (entries.empty())
        return std::nullopt;
    return entries;
}

std::vector<LayoutEntry> arrange_layouts(std::vector<LayoutEntry> entries)
{
    std::unordered_set<std::string> seen;
    std::vector<LayoutEntry> unique;
    unique.reserve(entries.size());
    // The first entry with an id wins and later ones are dropped, label and all.
    for (auto& entry : entries)
        if (seen.insert(entry.id).second)
            unique.push_back(std::move(entry));

    if (unique.size() >= 2) {
        std::vector<std::pair<std::string, LayoutEntry>> keyed;
        keyed.reserve(unique.size());
        // The lowered label is made once per entry and kept as the sort key, not worked out again
        // in each comparison.
        for (auto& entry : unique)
            keyed.emplace_back(lower_case(entry.label), std::move(entry));
        // Being stable, the sort leaves entries with equal keys in the order of the file.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        unique.clear();
        for (auto& [key, entry] : keyed)
            unique.push_back(std::move(entry));
    }

    // All labels are counted before one is changed; in a single pass the first of two equal labels
    // would not yet be known as a duplicate. Two entries called "German" with the ids "de" and
    // "at" become "German · de" and "German · at".
    std::map<std::string, int, std::less<>> counts;
    for (const auto& entry : unique)
        ++counts[entry.label];
    for (auto& entry : unique)
        if (counts[entry.label] >= 2)
            entry.label = entry.label + std::string(middle_dot) + entry.id;
    return unique;
}

std::vector<LayoutEntry> installed_keyboard_layouts(const vesk::SystemPaths& paths)
{
    // The files are alternatives and are not merged: the base rules are read when the evdev rules
    // give nothing.
    for (std::string_view rules : {evdev_rules, base_rules})
        if (auto entries = read_rules_file(paths.resolve(rules)))
            return arrange_layouts(std::move(*entries));
    return built_in_layouts();
}

std::vector<LayoutEntry> installed_keyboard_layouts()
{
    return installed_keyboard_layouts(vesk::SystemPaths::from_environment());
}

std::string label_of(const std::vector<LayoutEntry>& layouts, std::string_view id)
{
    // An id that is not in the list, such as a stored layout no longer installed, is shown as the
    // id itself.
    auto found = std::find_if(layouts.begin(), layouts.end(), [&](const LayoutEntry& e) { return e.id == id; });
    return found == layouts.end() ? std::string(id) : found->label;
}

} // namespace settings::areas::mouse_keyboard
