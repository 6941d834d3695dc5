/*
 * Answers desktop searches over the settings sections. build_search_catalogue turns each id in
 * sidebar_order into an entry and hands the filled catalogue to the provider, whose query, stats
 * and cursor calls forward to it. resolve does not consult the catalogue: it walks sidebar_order
 * again, so both sides depend on that one list.
 */
#include "search_provider.hpp"

#include <algorithm>

#include "pane_id.hpp"
#include "catalogue/catalogue.hpp"

namespace settings {

SettingsSearchProvider::SettingsSearchProvider(std::shared_ptr<const std::string> name,
                                               std::shared_ptr<vesk_ui::SearchCatalog> catalog)
    : name_(std::move(name)), catalog_(std::move(catalog))
{
}

vesk_ui::SearchStats SettingsSearchProvider::stats() const { return catalog_->stats(); }

bool SettingsSearchProvider::cursor_is_current(const vesk_ui::SearchCursor& cursor) const
{
    return catalog_->cursor_is_current(cursor);
}

std::vector<vesk_ui::SearchEntry> SettingsSearchProvider::count_query(std::string_view query, std::size_t count)
{
    // The page starts at 0 and the wanted count is capped: a count of 1000 asks for 256, a count
    // of 5 for 5.
    return catalog_->query_page(query, 0, search_page_limit, std::min(count, search_page_limit)).results;
}

vesk_ui::SearchPage SettingsSearchProvider::page_query(std::string_view query, std::size_t start,
                                                       std::size_t page_size, std::size_t count)
{
    return catalog_->query_page(query, start, page_size, count);
}

std::optional<vesk_actions::Resource> SettingsSearchProvider::resolve(std::string_view resource_id,
                                                                      std::string_view action)
{
    // The first section whose resource id matches settles the answer, so a known section with an
    // action other than "open" gives none, just as an unknown id does.
    for (std::uint8_t id : sidebar_order) {
        PaneId section(id);
        if (actions::section_resource_id(section) != resource_id)
            continue;
        if (action != "open")
            return std::nullopt;
        return actions::open_pane_resource(section);
    }
    return std::nullopt;
}

vesk_ui::SearchEntry section_search_entry(std::uint8_t id)
{
    PaneId section(id);
    std::string text(section.title());
    text += ' ';
    text += section.subtitle();
    for (std::string_view keyword : section.keywords()) {
        text += ' ';
        text += keyword;
    }
    vesk_ui::SearchEntry entry;
    entry.provider = std::string(search_provider_name);
    entry.title = std::string(section.title());
    // The literal is split because a hex escape takes every hex digit after it: joined up,
    // "\x01action" would read the a and c as part of the escape.
    entry.link = "\x01" "action" "\x1f" + actions::section_open_address(section).encode();
    entry.subtitle = std::string(section.subtitle());
    entry.icon = section.icon();
    entry.search_text = std::move(text);
    return entry;
}

std::shared_ptr<SettingsSearchProvider> build_search_catalogue()
{
    auto name = std::make_shared<const std::string>(search_provider_name);
    auto catalog = std::make_shared<vesk_ui::SearchCatalog>();
    // Every section goes into the catalogue with its search text; without
    // them the provider would answer every query with nothing.
    for (std::uint8_t id : sidebar_order)
        catalog->add(section_search_entry(id));
    return std::make_shared<SettingsSearchProvider>(std::move(name), std::move(catalog));
}

} // namespace settings
