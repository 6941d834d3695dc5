#pragma once

// The desktop search provider "Personal Settings": one entry per section
// over the toolkit's search catalogue, and a chosen result resolved to the
// section's "open" resource.

#include <memory>
#include <string>

#include "vesk_ui/search.hpp"

namespace settings {

inline constexpr std::string_view search_provider_name = "Personal Settings";
// The most results one query or page answers.
inline constexpr std::size_t search_page_limit = 256;

class SettingsSearchProvider final : public vesk_ui::SearchProvider {
public:
    SettingsSearchProvider(std::shared_ptr<const std::string> name, std::shared_ptr<vesk_ui::SearchCatalog> catalog);

    std::string name() const override { return *name_; }
    vesk_ui::SearchStats stats() const override;
    bool cursor_is_current(const vesk_ui::SearchCursor& cursor) const override;
    std::vector<vesk_ui::SearchEntry> count_query(std::string_view query, std::size_t count) override;
    vesk_ui::SearchPage page_query(std::string_view query, std::size_t start, std::size_t page_size,
                                   std::size_t count) override;
    std::optional<vesk_actions::Resource> resolve(std::string_view resource_id, std::string_view action) override;

    // Shared with the application object and every other copy.
    const std::shared_ptr<vesk_ui::SearchCatalog>& catalog() const { return catalog_; }
    const std::shared_ptr<const std::string>& shared_name() const { return name_; }

private:
    std::shared_ptr<const std::string> name_;
    std::shared_ptr<vesk_ui::SearchCatalog> catalog_;
};

// The entry of one section and the text queries match: title, subtitle and
// keywords joined by single spaces.
vesk_ui::SearchEntry section_search_entry(std::uint8_t section);

// The provider over a fresh catalogue holding the twenty-two sections in
// sidebar order.
std::shared_ptr<SettingsSearchProvider> build_search_catalogue();

} // namespace settings
