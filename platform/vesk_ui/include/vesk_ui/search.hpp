#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/resource.hpp"

// The shell's search: providers that widgets contribute, each over a
// catalogue of entries.
namespace vesk_ui {

struct SearchEntry {
    std::string provider;
    std::string title;
    // What choosing the entry does, as the provider encodes it.
    std::string link;
    std::string subtitle;
    std::uint8_t icon = 0;
    // The text queries are matched against.
    std::string search_text;

    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

struct SearchStats {
    std::size_t entries = 0;
    // Raised by every change of the catalogue.
    std::uint64_t generation = 0;

    friend bool operator==(const SearchStats&, const SearchStats&) = default;
};

// Where a paged query stands; stale once the catalogue changes.
struct SearchCursor {
    std::uint64_t generation = 0;
    std::size_t position = 0;

    friend bool operator==(const SearchCursor&, const SearchCursor&) = default;
};

struct SearchPage {
    std::vector<SearchEntry> results;
    // Present when more results follow.
    std::optional<SearchCursor> next;
};

// A list of entries shared between a provider and its owner; every
// operation takes the catalogue's own lock.
class SearchCatalog {
public:
    void add(SearchEntry entry);
    void clear();

    SearchStats stats() const;
    bool cursor_is_current(const SearchCursor& cursor) const;

    // Entries whose search text contains the query (ASCII letters compared
    // without case; an empty query matches all), skipping `start` matches,
    // at most min(page_size, count) of them.
    SearchPage query_page(std::string_view query, std::size_t start, std::size_t page_size,
                          std::size_t count) const;

private:
    mutable std::mutex lock_;
    std::vector<SearchEntry> entries_;
    std::uint64_t generation_ = 0;
};

// A source of search results, in the order the shell calls on it.
class SearchProvider {
public:
    virtual ~SearchProvider() = default;

    // A direct answer shown above the results (a calculator would give one).
    virtual std::optional<std::string> answer(std::string_view query) const;
    virtual std::string name() const = 0;
    virtual SearchStats stats() const = 0;
    virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
    // The first results: count_query with 256.
    virtual std::vector<SearchEntry> first_results(std::string_view query);
    virtual std::vector<SearchEntry> count_query(std::string_view query, std::size_t count) = 0;
    virtual SearchPage page_query(std::string_view query, std::size_t start, std::size_t page_size,
                                  std::size_t count) = 0;
    // The resource a chosen result opens, from its resource id and action.
    virtual std::optional<vesk_actions::Resource> resolve(std::string_view resource_id, std::string_view action) = 0;
};

} // namespace vesk_ui
