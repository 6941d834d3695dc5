#include "shaped_runs.hpp"

#include <algorithm>

namespace vesk_ui::detail {

namespace {
// About a window's worth of runs (a frame shows one to two hundred): those
// of the frame being laid out and painted, without holding every text ever
// shown.
constexpr std::size_t default_limit = 256;
} // namespace

ShapedRuns::ShapedRuns() : context_(new_text_context()), limit_(default_limit) {}

ShapedRuns::~ShapedRuns()
{
    for (Entry& entry : order_)
        g_object_unref(entry.run.layout);
    g_object_unref(context_);
}

std::size_t ShapedRuns::KeyHash::operator()(const Key& key) const { return layout_hash(key.text, *key.style); }

bool ShapedRuns::KeyEqual::operator()(const Key& a, const Key& b) const
{
    return a.text == b.text && same_layout(*a.style, *b.style);
}

ShapedRuns::Run ShapedRuns::get(std::string_view text, const TextStyle& style)
{
    if (auto it = index_.find(Key{text, &style}); it != index_.end()) {
        order_.splice(order_.begin(), order_, it->second);
        return it->second->run;
    }
    if (order_.size() >= limit_) {
        // The least recently used entry takes the new run, layout and all:
        // configuring sets every property a layout here is given.
        auto last = std::prev(order_.end());
        index_.erase(Key{last->text, &last->style});
        order_.splice(order_.begin(), order_, last);
    } else {
        order_.push_front(Entry{{}, {}, Run{pango_layout_new(context_), 0.0}});
    }
    Entry& entry = order_.front();
    entry.text.assign(text);
    entry.style = style;
    entry.run.top = configure_layout(entry.run.layout, text, style, &line_heights_);
    index_.emplace(Key{entry.text, &entry.style}, order_.begin());
    return entry.run;
}

void ShapedRuns::set_limit(std::size_t limit)
{
    limit_ = std::max<std::size_t>(limit, 1);
    while (order_.size() > limit_) {
        Entry& last = order_.back();
        index_.erase(Key{last.text, &last.style});
        g_object_unref(last.run.layout);
        order_.pop_back();
    }
}

} // namespace vesk_ui::detail
