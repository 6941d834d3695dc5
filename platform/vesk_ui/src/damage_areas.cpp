#include "damage_areas.hpp"

#include <algorithm>

namespace vesk_ui::detail {

bool contains(const PixelRect& outer, const PixelRect& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const PixelRect& a, const PixelRect& b, int slack)
{
    return a.x < b.x + b.width + slack && b.x < a.x + a.width + slack && a.y < b.y + b.height + slack &&
           b.y < a.y + a.height + slack;
}

PixelRect united(const PixelRect& a, const PixelRect& b)
{
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return PixelRect{left, top, right - left, bottom - top};
}

namespace {

PixelRect bounding(const std::vector<PixelRect>& rects)
{
    PixelRect all = rects.front();
    for (const PixelRect& r : rects)
        all = united(all, r);
    return all;
}

} // namespace

std::vector<PixelRect> merged_areas(std::vector<PixelRect> rects, std::size_t most, int distance)
{
    if (rects.empty())
        return rects;
    if (rects.size() > 8 * most)
        return {bounding(rects)};
    // Swept from the top: a rectangle is compared only with the merged ones
    // that reach down to it, not with every other (a frame that changed a
    // few hundred items compared each with each). A merge can make a
    // rectangle meet one it passed, so passes repeat until none merges.
    std::vector<PixelRect> out;
    std::vector<std::size_t> reaching;
    for (bool changed = true; changed;) {
        changed = false;
        std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) { return a.y < b.y; });
        out.clear();
        reaching.clear();
        for (const PixelRect& r : rects) {
            // Those that end above this one (with the distance) end above
            // every later one too.
            std::erase_if(reaching, [&](std::size_t i) { return out[i].y + out[i].height + distance <= r.y; });
            auto meets = std::ranges::find_if(reaching, [&](std::size_t i) { return overlap(out[i], r, distance); });
            if (meets == reaching.end()) {
                reaching.push_back(out.size());
                out.push_back(r);
                continue;
            }
            out[*meets] = united(out[*meets], r);
            changed = true;
        }
        rects.swap(out);
    }
    if (rects.size() > most)
        return {bounding(rects)};
    return rects;
}

} // namespace vesk_ui::detail
