/*
 * Keeps search entries in insertion order and finds those containing a query, ignoring ASCII case,
 * one page at a time. Every add or clear raises a generation that next-page cursors carry, so a
 * cursor made before a change no longer matches.
 */
#include "vesk_ui/search.hpp"

#include <algorithm>

namespace vesk_ui {

namespace {

// Bytes outside A to Z pass through unchanged, so UTF-8 sequences stay intact.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return out;
}

} // namespace

void SearchCatalog::add(SearchEntry entry)
{
    std::lock_guard guard(lock_);
    entries_.push_back(std::move(entry));
    ++generation_;
}

void SearchCatalog::clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
    ++generation_;
}

SearchStats SearchCatalog::stats() const
{
    std::lock_guard guard(lock_);
    return SearchStats{entries_.size(), generation_};
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const
{
    std::lock_guard guard(lock_);
    return cursor.generation == generation_;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::size_t start, std::size_t page_size,
                                     std::size_t count) const
{
    std::lock_guard guard(lock_);
    const std::string needle = ascii_lower(query);
    const std::size_t limit = std::min(page_size, count);
    SearchPage page;
    std::size_t matched = 0;
    for (const auto& entry : entries_) {
        // An empty needle matches every entry.
        if (!needle.empty() && ascii_lower(entry.search_text).find(needle) == std::string::npos)
            continue;
        if (matched++ < start)
            continue;
        // Checked only once a further match turns up, so a cursor is given only when more remains:
        // with five matches, start 2 and limit 2, matches 2 and 3 are returned and match 4 sets
        // the next start to 4.
        if (page.results.size() == limit) {
            page.next = SearchCursor{generation_, start + limit};
            break;
        }
        page.results.push_back(entry);
    }
    return page;
}

std::optional<std::string> SearchProvider::answer(std::string_view) const { return std::nullopt; }

std::vector<SearchEntry> SearchProvider::first_results(std::string_view query) { return count_query(query, 256); }

} // namespace vesk_ui
