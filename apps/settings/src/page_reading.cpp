#include "page_reading.hpp"

#include <utility>

namespace settings {

void PageReading::built(const prefs::CachedPrefs* cache, std::optional<std::string> unread)
{
    if (cache == nullptr) {
        *this = {};
        return;
    }
    readings_ = cache->readings();
    awaits_ = !cache->loaded() || cache->reading();
    record_ = cache->current();
    members_.clear();
    for (std::string_view name : cache->kept())
        members_.push_back(cache->member_text(name));
    unread_ = std::move(unread);
}

bool PageReading::shows_same(const prefs::CachedPrefs& cache, std::span<const std::string_view> stored_sections,
                             const std::optional<std::string>& unread, Members members) const
{
    if (!prefs::same_sections(record_, cache.current(), stored_sections) || unread_ != unread)
        return false;
    if (members == Members::Skip)
        return true;
    std::size_t at = 0;
    for (std::string_view name : cache.kept())
        if (at >= members_.size() || members_[at++] != cache.member_text(name))
            return false;
    return true;
}

PageReading::Step PageReading::follow(const prefs::CachedPrefs& cache, std::span<const std::string_view> stored_sections,
                                      const std::optional<std::string>& unread, PageFollows follows, OwnChange own)
{
    // Noted also while a reading is out: the change may be stored, and its
    // reading taken, before this window looks again.
    if (own == OwnChange::OnItsWay)
        own_write_ = true;
    if (cache.reading() || own == OwnChange::OnItsWay)
        return Step::Keep;
    if (cache.readings() == readings_) {
        // The change asked for is stored and the file looked at since: it
        // wrote nothing ("already"), or its reading was taken.
        own_write_ = false;
        awaits_ = false;
        return Step::Keep;
    }
    const bool awaited = std::exchange(awaits_, false);
    const bool own_write = std::exchange(own_write_, false);
    // The members kept outside the record belong to the pages that show
    // them, which take readings themselves; for the page built before a
    // reading they are looked at too, as that page may show any of them.
    const bool same = shows_same(cache, stored_sections, unread, awaited ? Members::Compare : Members::Skip);
    // Whether the sections read is the frame's to say, above every page.
    const bool unread_changed = unread != unread_;
    built(&cache, unread);
    awaits_ = false;
    if (same)
        return Step::Keep;
    if (awaited || unread_changed)
        return Step::Rebuild;
    if (own_write || follows == PageFollows::Itself)
        return Step::Keep;
    return Step::Rebuild;
}

} // namespace settings
