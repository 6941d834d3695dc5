/*
 * Builds a message slot and five cards from a read-only model, keeping no state between builds.
 * The scan, the sync snapshot and the cleanup preview may each be missing, and the card that needs
 * one then says that work is running or that there is nothing to show. Buttons only carry keys
 * from storage_keys, so a press changes nothing here until the tree is built again from a changed
 * model. Category sizes come from the local scan, except synced files, which come from the sync
 * snapshot.
 */
#include "panes/storage/storage_view.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "panes/shared/setting_rows.hpp"
#include "panes/storage/storage_keys.hpp"
#include "panes/storage/storage_model.hpp"
#include "panes/storage/storage_texts.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::storage {

namespace {

using policy::StorageCategory;

// At most this many items are listed in a card.
constexpr std::size_t listed = 8;

constexpr StorageCategory categories[] = {StorageCategory::InstalledApps, StorageCategory::AppData,
                                          StorageCategory::Cache, StorageCategory::SyncedFiles};

vesk_ui::WidgetBox caption_content(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

vesk_ui::WidgetBox progress(vesk_ui::ProgressBar bar, std::string label)
{
    return widgets::card_content(vesk_ui::boxed(std::move(bar).with_label(std::move(label))));
}

// Adds up one field, chosen by the member pointer, over every usage record: with
// &StorageUsage::local and records of 300 and 200 bytes it gives 500. No records give 0.
std::uint64_t sum_usage(const sync_fs::SyncSnapshot& snapshot, std::uint64_t sync_fs::StorageUsage::*field)
{
    std::uint64_t total = 0;
    for (const auto& usage : snapshot.usage)
        total += usage.*field;
    return total;
}

vesk_ui::WidgetBox use_card(const StorageModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    const auto& scan = model.scan();
    // Progress and errors show only while there is no scan. As long as the model holds one, its
    // figures stay on the card, even if another scan is running or has failed.
    if (!scan && model.scanning()) {
        const std::size_t total = model.scan_total();
        // The two counts are read one after the other while a worker may be writing them, so done
        // is capped at total and the fraction cannot pass 1.
        const std::size_t done = std::min(model.scan_done(), total);
        // Total is 0 until the scan first reports, so the bar stays at 0 and nothing is divided by
        // zero; 3 of 12 gives 0.25.
        const float fraction = total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
        rows.push_back(progress(vesk_ui::ProgressBar(fraction),
                                total == 0 ? std::string("Measuring storage\u2026")
                                           : fmt::format("Measuring storage\u2026 {} of {} folders", done, total)));
    } else if (!scan && model.scan_error()) {
        rows.push_back(widgets::status_banner(*model.scan_error(), widgets::StatusTone::Error));
    }
    std::map<StorageCategory, std::uint64_t> totals;
    if (scan)
        totals = scan->totals();
    for (auto category : categories) {
        std::string value;
        if (category == StorageCategory::SyncedFiles) {
            const auto& snapshot = model.sync_snapshot();
            value = snapshot ? format_bytes(sum_usage(*snapshot, &sync_fs::StorageUsage::synced)) : "Not available";
        } else if (!scan) {
            value = model.scanning() ? "Measuring\u2026" : "Not available";
        } else if (std::ranges::find(scan->unmeasured, category) != scan->unmeasured.end()) {
            // An unmeasured category is not the same as an empty one: its size is unknown, while a
            // measured category missing from the totals reads "0 B".
            value = "Not available";
        } else {
            auto found = totals.find(category);
            value = format_bytes(found == totals.end() ? 0 : found->second);
        }
        rows.push_back(widgets::value_list_row(storage_category_label(category), value));
    }
    return widgets::list_card("Storage use", std::move(rows));
}

vesk_ui::WidgetBox synced_card(const StorageModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    const auto& snapshot = model.sync_snapshot();
    if (!snapshot) {
        // Without a snapshot there are no figures to add up, so the card ends here, with the
        // model's own explanation when it has one.
        rows.push_back(caption_content(model.status_text().value_or("Sync storage accounting is not available.")));
        return widgets::list_card("Synced storage", std::move(rows));
    }
    const std::uint64_t safe = sum_usage(*snapshot, &sync_fs::StorageUsage::safe_to_free);
    rows.push_back(widgets::value_list_row("On this device",
                                           format_bytes(sum_usage(*snapshot, &sync_fs::StorageUsage::local))));
    rows.push_back(widgets::value_list_row(
        "On other devices only", format_bytes(sum_usage(*snapshot, &sync_fs::StorageUsage::remote_only))));
    // The button is offered only with something to free and no eviction running, which keeps a
    // second one from being started here. The end of the card relies on this: when it is false and
    // nothing is evicting, safe is 0.
    const bool offer_free = safe != 0 && !model.evicting();
    if (offer_free) {
        const std::string label = "Free " + format_bytes(safe);
        rows.push_back(control_row(
            "Safe to free", {}, widgets::suggested_button(keys::free_button, label, std::string(keys::free_synced))));
    } else {
        rows.push_back(widgets::value_list_row("Safe to free", format_bytes(safe)));
    }
    std::size_t shown = 0;
    for (const auto& item : snapshot->items) {
        if (item.reclaimable == 0)
            continue;
        // Only reclaimable items are counted, since the others were skipped above. With listed at
        // 8, the ninth one finds shown equal to 8 and ends the loop before its row is added.
        if (shown++ == listed)
            break;
        rows.push_back(widgets::value_list_row(item.name, format_bytes(item.reclaimable)));
    }
    if (!offer_free) {
        if (model.evicting())
            rows.push_back(progress(vesk_ui::ProgressBar::indeterminate(),
                                    "Verifying remote copies and freeing local space\u2026"));
        else if (snapshot->online)
            rows.push_back(caption_content(
                "Nothing is safely reclaimable. Dirty, pinned, shared, and unverified content stays local."));
        else
            rows.push_back(
                caption_content("You are offline. Local synced content stays available and cannot be reclaimed."));
    }
    return widgets::list_card("Synced storage", std::move(rows));
}

vesk_ui::WidgetBox largest_card(const StorageModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    const auto& scan = model.scan();
    if (!scan) {
        rows.push_back(caption_content(model.scanning() ? "Measuring storage\u2026" : "Storage could not be measured."));
        return widgets::list_card("Largest items", std::move(rows));
    }
    if (scan->entries.empty()) {
        rows.push_back(caption_content("No Vesk application storage was found on this device."));
        return widgets::list_card("Largest items", std::move(rows));
    }
    std::vector<const policy::StorageEntry*> entries;
    for (const auto& entry : scan->entries)
        entries.push_back(&entry);
    // Sorts pointers, as the scan is const here. Largest first; entries of equal size keep the
    // order of the scan, so their rows do not swap places between builds.
    std::ranges::stable_sort(entries, std::ranges::greater(), &policy::StorageEntry::size);
    for (std::size_t i = 0; i < entries.size() && i < listed; ++i)
        rows.push_back(widgets::value_list_row(entries[i]->name, format_bytes(entries[i]->size) + " \u00b7 " +
                                                                     std::string(storage_category_label(
                                                                         entries[i]->category))));
    return widgets::list_card("Largest items", std::move(rows));
}

// File names on disk may hold arbitrary bytes, so this walks the name one sequence at a time and
// falls back to "Cache item" as soon as one is malformed. A path ending in a slash has an empty
// file name and gets the same text.
std::string item_label(const std::filesystem::path& path)
{
    auto name = path.filename().string();
    if (name.empty())
        return "Cache item";
    // Only a name that is valid UTF-8 is shown as it stands.
    std::size_t i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // The lead byte tells the length of the sequence: 0xC3 shifted right by 5 is 0x6, so two
        // bytes. A stray continuation byte such as 0xA9 matches no pattern and gives 0.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        // The length check has to come before the loop below, which would otherwise read past the
        // end of a name cut off in mid-character.
        if (length == 0 || i + length > name.size())
            return "Cache item";
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
                return "Cache item";
        i += length;
    }
    return name;
}

vesk_ui::WidgetBox cleanup_card(const StorageModel& model)
{
    std::vector<vesk_ui::WidgetBox> rows;
    const auto& preview = model.preview();
    if (!preview || preview->items.empty()) {
        rows.push_back(caption_content(model.scanning() ? "Looking for application caches\u2026"
                                                        : "There is no application cache to clean."));
        return widgets::list_card("Cache cleanup", std::move(rows));
    }
    // While a cleanup runs the button gives way to a progress bar, so another cannot be started
    // from this card; the item rows below stay in view.
    if (model.cleaning()) {
        rows.push_back(progress(vesk_ui::ProgressBar::indeterminate(), "Removing cache items\u2026"));
    } else {
        // Removing asks first, in place.
        rows.push_back(control_row(
            "Application caches", {},
            widgets::confirm_step(
                widgets::ConfirmStep(
                    {std::string(keys::cleanup_button), "Remove " + format_bytes(preview->total) + "\u2026",
                     std::string(keys::cleanup_ask)},
                    {std::string(keys::cleanup_confirm_button), "Remove caches", std::string(keys::cleanup)},
                    {std::string(keys::cleanup_keep_button), "Cancel", std::string(keys::cleanup_keep)}),
                model.cleanup_armed())));
    }
    rows.push_back(caption_content("Only the cache items listed below will be removed. App data, synced files, and "
                                   "installed packages are never part of this action."));
    for (std::size_t i = 0; i < preview->items.size() && i < listed; ++i)
        rows.push_back(
            widgets::value_list_row(item_label(preview->items[i].path), format_bytes(preview->items[i].size)));
    return widgets::list_card("Cache cleanup preview", std::move(rows));
}

// Reads nothing from the model: both rows are fixed, and their buttons only carry an action key.
vesk_ui::WidgetBox tools_card(const StorageModel&)
{
    std::vector<vesk_ui::WidgetBox> rows;
    rows.push_back(control_row("Disks", "Partitions, formatting, drive health, and removable media",
                               widgets::button(keys::disks_button, "Open Disks", std::string(keys::open_disks))));
    rows.push_back(control_row("Backups", "Backup history, schedules, retention, and restore",
                               widgets::button(keys::backups_button, "Open Backups", std::string(keys::open_backups))));
    rows.push_back(caption_content("These open the exact specialist workspace through the shell. Settings does not "
                                   "duplicate destructive disk or restore workflows."));
    return widgets::list_card("Storage tools", std::move(rows));
}

} // namespace

vesk_ui::WidgetBox build_storage_view(const StorageModel& model)
{
    std::vector<vesk_ui::WidgetBox> cards;
    // What a press came to shows in the page's message strip: nothing in
    // the cards moves when it comes.
    cards.push_back(widgets::message_slot(model.message()));
    cards.push_back(use_card(model));
    cards.push_back(synced_card(model));
    cards.push_back(largest_card(model));
    cards.push_back(cleanup_card(model));
    cards.push_back(tools_card(model));
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::storage
