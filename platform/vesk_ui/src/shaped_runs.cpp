#include "shaped_runs.hpp"

#include <algorithm>
#include <functional>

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

std::size_t ShapedRuns::KeyHash::operator()(const Key& key) const
{
    const TextStyle& s = *key.style;
    std::size_t h = std::hash<std::string_view>{}(key.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>{}(s.size));
    mix(static_cast<std::size_t>(s.weight));
    mix(std::hash<double>{}(s.max_width.value_or(-1.0)));
    mix(std::hash<double>{}(s.line_height));
    mix(static_cast<std::size_t>(s.align) * 2 + (s.monospace ? 1 : 0));
    return h;
}

bool ShapedRuns::KeyEqual::operator()(const Key& a, const Key& b) const
{
    // The colour moves no glyph.
    const TextStyle& x = *a.style;
    const TextStyle& y = *b.style;
    return a.text == b.text && x.size == y.size && x.weight == y.weight && x.max_width == y.max_width &&
           x.line_height == y.line_height && x.align == y.align && x.monospace == y.monospace;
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
