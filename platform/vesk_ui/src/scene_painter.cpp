#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "damage_areas.hpp"
#include "painter.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/text.hpp"

// Repaints only what changed between two scenes. Each drawing command of a
// scene becomes an item: the command with the transform group and clip it
// is drawn under and the device rectangle it can touch. Items of the old and
// the new scene are matched in order (a shortest edit script); a pixel that
// no unmatched item can touch is drawn by the same matched items in the same
// order in both scenes, so it keeps its value, and only the rectangles of
// unmatched items are painted again.
namespace vesk_ui {

namespace {

// Glyphs drawn at another device scale than they were measured at move by
// a fraction of a pixel. Shapes cover no pixel outside their outline's box.
constexpr double text_margin = 2.0;
// Shortest edit scripts longer than this are not worth finding: so much
// changed that repainting the span between the first and last change costs
// about the same.
constexpr int longest_edit_script = 256;
// More separate rectangles than this are painted as their bounding box.
constexpr std::size_t most_rectangles = 32;
// Rectangles this close to each other are painted as one.
constexpr int merge_distance = 8;

using detail::contains;
using detail::overlap;
using detail::united;

struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ULL;

    void raw(std::uint64_t v)
    {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    void add(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        raw(bits);
    }
    void add(float v) { add(static_cast<double>(v)); }
    void add(const Point& p)
    {
        add(p.x);
        add(p.y);
    }
    void add(const Rect& r)
    {
        add(r.left);
        add(r.top);
        add(r.right);
        add(r.bottom);
    }
    void add(const Affine& a)
    {
        add(a.xx);
        add(a.yx);
        add(a.xy);
        add(a.yy);
        add(a.x0);
        add(a.y0);
    }
    void add(const Color& c)
    {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
    void add(const std::string& s) { raw(std::hash<std::string>{}(s)); }
    void add(const Path& path)
    {
        for (const PathElement& e : path.elements()) {
            raw(static_cast<std::uint64_t>(e.kind));
            add(e.point);
            add(e.radius);
            add(e.from);
            add(e.to);
        }
    }
    void add(const TextStyle& s)
    {
        add(s.size);
        raw(static_cast<std::uint64_t>(s.weight));
        add(s.color);
        add(s.max_width.value_or(-1.0));
        add(s.line_height);
        raw(static_cast<std::uint64_t>(s.align) * 2 + (s.monospace ? 1 : 0));
    }
};

std::uint64_t hash_of(const DrawCommand& command)
{
    Hasher hasher;
    hasher.raw(command.index());
    std::visit(
        [&hasher](const auto& c) {
            // Every field the command carries, in one order for all kinds.
            if constexpr (requires { c.transform; })
                hasher.add(c.transform);
            if constexpr (requires { c.rect; })
                hasher.add(c.rect);
            if constexpr (requires { c.from; }) {
                hasher.add(c.from);
                hasher.add(c.to);
            }
            if constexpr (requires { c.center; })
                hasher.add(c.center);
            if constexpr (requires { c.path; })
                hasher.add(c.path);
            if constexpr (requires { c.origin; }) {
                hasher.add(c.origin);
                hasher.add(c.text);
                hasher.add(c.style);
            }
            if constexpr (requires { c.dest; }) {
                hasher.add(c.dest);
                hasher.raw(reinterpret_cast<std::uintptr_t>(c.image.get()));
            }
            if constexpr (requires { c.radius; })
                hasher.add(c.radius);
            if constexpr (requires { c.width; })
                hasher.add(c.width);
            if constexpr (requires { c.color; })
                hasher.add(c.color);
            if constexpr (requires { c.cap; })
                hasher.raw(static_cast<std::uint64_t>(c.cap));
        },
        command);
    return hasher.h;
}

bool is_drawing(const DrawCommand& command)
{
    return !std::holds_alternative<draw::PushClip>(command) && !std::holds_alternative<draw::PopClip>(command) &&
           !std::holds_alternative<draw::PushTransform>(command) &&
           !std::holds_alternative<draw::PopTransform>(command);
}

bool axis_aligned(const Affine& a) { return a.xy == 0.0 && a.yx == 0.0; }

Rect device_box(const Affine& a, const Rect& r)
{
    Point corners[] = {a.apply(Point{r.left, r.top}), a.apply(Point{r.right, r.top}),
                       a.apply(Point{r.left, r.bottom}), a.apply(Point{r.right, r.bottom})};
    Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners)
        box = box.united(Rect{p.x, p.y, p.x, p.y});
    return box;
}

Rect around(Point center, double radius)
{
    radius = std::max(radius, 0.0);
    return Rect{center.x - radius, center.y - radius, center.x + radius, center.y + radius};
}

Rect path_box(const Path& path)
{
    std::optional<Rect> box;
    auto take = [&box](const Rect& r) { box = box ? box->united(r) : r; };
    for (const PathElement& e : path.elements()) {
        if (e.kind == PathElement::Kind::Arc)
            take(around(e.point, e.radius));
        else if (e.kind != PathElement::Kind::Close)
            take(Rect{e.point.x, e.point.y, e.point.x, e.point.y});
    }
    return box.value_or(Rect{});
}

// Strokes reach half their width beyond the outline; square caps and joins
// reach further, so the whole width is allowed.
Rect widened(const Rect& r, double width)
{
    double w = std::abs(width);
    return r.inset(-w, -w);
}

// The command's own box before any transform.
Rect local_box(const DrawCommand& command, detail::TextExtents& extents)
{
    return std::visit(
        [&extents](const auto& c) -> Rect {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, draw::FillRect> || std::is_same_v<T, draw::FillRoundedRect>)
                return c.rect;
            else if constexpr (std::is_same_v<T, draw::StrokeRoundedRect>)
                return widened(c.rect, c.width);
            else if constexpr (std::is_same_v<T, draw::Line>)
                return widened(Rect{std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y), std::max(c.from.x, c.to.x),
                                    std::max(c.from.y, c.to.y)},
                               c.width);
            else if constexpr (std::is_same_v<T, draw::FillCircle>)
                return around(c.center, c.radius);
            else if constexpr (std::is_same_v<T, draw::StrokeCircle>)
                return widened(around(c.center, c.radius), c.width);
            else if constexpr (std::is_same_v<T, draw::StrokePath>)
                return widened(path_box(c.path), c.width);
            else if constexpr (std::is_same_v<T, draw::FillPath>)
                return path_box(c.path);
            else if constexpr (std::is_same_v<T, draw::Text>)
                return extents.of(c).translated(c.origin.x, c.origin.y).inset(-1.0, -1.0);
            else if constexpr (std::is_same_v<T, draw::DrawImage>)
                return c.dest;
            else
                return Rect{};
        },
        command);
}

const Affine& own_transform(const DrawCommand& command)
{
    static const Affine none{};
    return std::visit(
        [](const auto& c) -> const Affine& {
            if constexpr (requires { c.transform; })
                return c.transform;
            else
                return none;
        },
        command);
}

// The pixels a box touches within a target of `width` x `height`. A box
// without area (outside the target, or clipped away) touches none, wherever
// its empty overlap lies.
PixelRect pixels_of(const Rect& r, int width, int height)
{
    if (!r.has_area())
        return PixelRect{};
    auto clamp = [](double v, int most) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(most))); };
    int left = clamp(std::floor(r.left), width);
    int top = clamp(std::floor(r.top), height);
    int right = clamp(std::ceil(r.right), width);
    int bottom = clamp(std::ceil(r.bottom), height);
    return PixelRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// A drawing command as it is drawn: under which group transform and clip,
// with which stroke settings left by the commands before it, and what it
// can touch.
struct Item {
    std::uint32_t command = 0;
    std::uint64_t hash = 0;
    Affine group;
    std::optional<Rect> clip;
    // Only stroked circles pick up the cap and join in force.
    std::uint8_t cap = 0;
    std::uint8_t join = 0;
    PixelRect bounds;
    // Where the edge of a repainted rectangle must not cut the item: cut
    // there, cairo rasterises its slanted and curved outline with other
    // rounding than when it lies whole in the surface, and strokes cut
    // anywhere change their joins. Straight vertical and horizontal
    // outline and glyphs come out the same either way, so filled
    // rectangles have no such place and filled rounded rectangles only
    // their corners.
    std::array<PixelRect, 4> uncut{};
    std::uint8_t uncut_count = 0;
};

struct Flattened {
    std::vector<Item> items;
    std::size_t command_count = 0;
    // A clip under a rotation or shear: not a rectangle, so items under it
    // cannot be compared by their clip rectangle.
    bool complex = false;
};

// The four corners of a rounded rectangle: `reach` around its outline's
// corner squares of side `radius`.
void set_corners(Item& item, const Affine& full, const Rect& r, double radius, double reach, const Rect& box, int width,
                 int height)
{
    double rad = std::clamp(radius, 0.0, std::min(std::max(r.width(), 0.0), std::max(r.height(), 0.0)) / 2.0);
    const Rect corners[] = {
        Rect{r.left - reach, r.top - reach, r.left + rad + reach, r.top + rad + reach},
        Rect{r.right - rad - reach, r.top - reach, r.right + reach, r.top + rad + reach},
        Rect{r.left - reach, r.bottom - rad - reach, r.left + rad + reach, r.bottom + reach},
        Rect{r.right - rad - reach, r.bottom - rad - reach, r.right + reach, r.bottom + reach},
    };
    for (const Rect& corner : corners) {
        PixelRect p = pixels_of(device_box(full, corner).inset(-1.0, -1.0).intersect(box), width, height);
        if (!p.empty())
            item.uncut[item.uncut_count++] = p;
    }
}

void set_uncut(Item& item, const DrawCommand& command, const Affine& full, const Rect& box, int width, int height)
{
    if (std::holds_alternative<draw::Text>(command))
        return;
    if (axis_aligned(full)) {
        if (std::holds_alternative<draw::FillRect>(command))
            return;
        if (const auto* fill = std::get_if<draw::FillRoundedRect>(&command)) {
            if (fill->radius > 0.0)
                set_corners(item, full, fill->rect, fill->radius, 0.0, box, width, height);
            return;
        }
    }
    PixelRect whole = pixels_of(box, width, height);
    if (!whole.empty())
        item.uncut[item.uncut_count++] = whole;
}

Flattened flatten(const Scene& scene, int width, int height, detail::TextExtents& extents)
{
    struct Saved {
        std::optional<Rect> clip;
        std::uint8_t cap;
        std::uint8_t join;
    };
    Flattened out;
    const auto& commands = scene.commands();
    out.command_count = commands.size();
    out.items.reserve(commands.size());
    std::vector<Affine> groups{Affine::identity()};
    std::vector<Saved> clips;
    std::optional<Rect> clip;
    // cairo starts with butt caps and mitre joins.
    std::uint8_t cap = static_cast<std::uint8_t>(LineCap::Butt);
    std::uint8_t join = 0;
    const Rect target{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand& command = commands[i];
        if (const auto* push = std::get_if<draw::PushTransform>(&command)) {
            groups.push_back(groups.back() * push->transform);
            continue;
        }
        if (std::holds_alternative<draw::PopTransform>(command)) {
            if (groups.size() > 1)
                groups.pop_back();
            continue;
        }
        if (const auto* push = std::get_if<draw::PushClip>(&command)) {
            clips.push_back(Saved{clip, cap, join});
            Affine t = groups.back() * push->transform;
            if (!axis_aligned(t))
                out.complex = true;
            Rect box = device_box(t, push->rect);
            clip = clip ? clip->intersect(box) : box;
            continue;
        }
        if (std::holds_alternative<draw::PopClip>(command)) {
            if (!clips.empty()) {
                clip = clips.back().clip;
                cap = clips.back().cap;
                join = clips.back().join;
                clips.pop_back();
            }
            continue;
        }
        Item item;
        item.command = static_cast<std::uint32_t>(i);
        item.hash = hash_of(command);
        item.group = groups.back();
        item.clip = clip;
        if (std::holds_alternative<draw::StrokeCircle>(command)) {
            item.cap = cap;
            item.join = join;
        }
        const Affine full = groups.back() * own_transform(command);
        const bool text = std::holds_alternative<draw::Text>(command);
        const double margin = text ? text_margin : 0.0;
        Rect box = device_box(full, local_box(command, extents)).inset(-margin, -margin).intersect(target);
        if (clip)
            box = box.intersect(clip->inset(-1.0, -1.0));
        item.bounds = pixels_of(box, width, height);
        set_uncut(item, command, full, box, width, height);
        out.items.push_back(std::move(item));

        if (const auto* line = std::get_if<draw::Line>(&command)) {
            cap = static_cast<std::uint8_t>(line->cap);
        } else if (const auto* path = std::get_if<draw::StrokePath>(&command)) {
            cap = static_cast<std::uint8_t>(path->cap);
            join = 1;
        } else if (std::holds_alternative<draw::StrokeRoundedRect>(command)) {
            join = 1;
        }
    }
    return out;
}

// Hands `keep` each pair of items the shortest edit script between the two
// sequences keeps, or answers false when the script is longer than the limit.
template <typename Same, typename Keep>
bool match_items(std::size_t n, std::size_t m, Same same, Keep keep)
{
    const int limit = static_cast<int>(std::min<std::size_t>(n + m, longest_edit_script));
    const int offset = limit + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::vector<int>> trace;
    const int ni = static_cast<int>(n);
    const int mi = static_cast<int>(m);
    for (int d = 0; d <= limit; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                  : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < ni && y < mi && same(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= ni && y >= mi) {
                // Walk back through the script, marking the diagonals.
                int bx = ni;
                int by = mi;
                for (int e = d; e > 0; --e) {
                    const std::vector<int>& w = trace[static_cast<std::size_t>(e)];
                    int bk = bx - by;
                    int prev_k = (bk == -e || (bk != e && w[offset + bk - 1] < w[offset + bk + 1])) ? bk + 1 : bk - 1;
                    int prev_x = w[offset + prev_k];
                    int prev_y = prev_x - prev_k;
                    while (bx > prev_x && by > prev_y) {
                        --bx;
                        --by;
                        keep(static_cast<std::size_t>(bx), static_cast<std::size_t>(by));
                    }
                    bx = prev_x;
                    by = prev_y;
                }
                while (bx > 0 && by > 0) {
                    --bx;
                    --by;
                    keep(static_cast<std::size_t>(bx), static_cast<std::size_t>(by));
                }
                return true;
            }
        }
    }
    return false;
}

std::vector<PixelRect> merged(std::vector<PixelRect> rects)
{
    return detail::merged_areas(std::move(rects), most_rectangles, merge_distance);
}

// Grows the rectangles until no item that must be drawn whole is cut by
// one's edge.
std::vector<PixelRect> whole_items(std::vector<PixelRect> areas, const Flattened& scene)
{
    for (;;) {
        bool grown = false;
        for (PixelRect& area : areas)
            for (const Item& item : scene.items)
                for (std::uint8_t i = 0; i < item.uncut_count; ++i)
                    if (overlap(item.uncut[i], area) && !contains(area, item.uncut[i])) {
                        area = united(area, item.uncut[i]);
                        grown = true;
                    }
        if (!grown)
            return areas;
        areas = merged(std::move(areas));
    }
}

} // namespace

struct ScenePainter::Impl {
    Impl() = default;
    explicit Impl(std::shared_ptr<detail::ShapedRuns> measured) : extents(std::move(measured)) {}

    detail::TextExtents extents;
    detail::StrokeMasks masks;
    bool painted = false;
    int width = 0;
    int height = 0;
    Color background;
    // The items of the scene painted last; empty until a partial repaint
    // needs them, so the first frame does not wait for them.
    std::optional<Flattened> last;

    std::vector<PixelRect> paint_all(const Scene& scene, PixelBuffer& target, const Color& bg)
    {
        paint_scene_with(scene, target, bg);
        return {PixelRect{0, 0, target.width(), target.height()}};
    }

    void paint_scene_with(const Scene& scene, PixelBuffer& target, const Color& bg)
    {
        detail::SurfaceOnBuffer s(target);
        cairo_set_operator(s.cr(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(s.cr(), bg.r, bg.g, bg.b, bg.a);
        cairo_paint(s.cr());
        cairo_set_operator(s.cr(), CAIRO_OPERATOR_OVER);
        detail::Painter painter(s, &extents, &masks);
        for (const auto& command : scene.commands())
            painter.paint(command);
    }

    void paint_areas(const Scene& scene, const Flattened& items, const std::vector<PixelRect>& areas,
                     PixelBuffer& target, const Color& bg)
    {
        // The surfaces are made straight on the buffer's memory: a rectangle
        // must never reach beyond it.
        const PixelRect whole{0, 0, target.width(), target.height()};
        for (const PixelRect& area : areas)
            if (!area.empty() && contains(whole, area))
                paint_area(scene, items, area, target, bg);
    }

    // The last item that paints every pixel of the area in an opaque
    // colour, or none. What lies under it there (the background, the items
    // before it) never shows, so it is not painted: a side bar's own
    // background fills its rectangles whole.
    static std::optional<std::size_t> covering_item(const Scene& scene, const Flattened& items,
                                                    const PixelRect& area)
    {
        // A clip under a rotation is no rectangle: its box may hold the
        // area while the clip itself does not.
        if (items.complex)
            return std::nullopt;
        const Rect wanted{static_cast<double>(area.x), static_cast<double>(area.y),
                          static_cast<double>(area.x + area.width), static_cast<double>(area.y + area.height)};
        auto holds = [&](const Rect& r) {
            return r.left <= wanted.left && r.top <= wanted.top && r.right >= wanted.right &&
                   r.bottom >= wanted.bottom;
        };
        for (std::size_t k = items.items.size(); k-- > 0;) {
            const Item& item = items.items[k];
            if (!overlap(item.bounds, area))
                continue;
            const auto* fill = std::get_if<draw::FillRect>(&scene.commands()[item.command]);
            if (fill == nullptr || fill->color.a < 1.0f)
                continue;
            const Affine full = item.group * fill->transform;
            if (!axis_aligned(full) || !holds(device_box(full, fill->rect)) || (item.clip && !holds(*item.clip)))
                continue;
            return k;
        }
        return std::nullopt;
    }

    void paint_area(const Scene& scene, const Flattened& items, const PixelRect& area, PixelBuffer& target,
                    const Color& bg)
    {
        detail::SurfaceOnBuffer s(target, area);
        const std::optional<std::size_t> covering = covering_item(scene, items, area);
        if (!covering) {
            cairo_set_operator(s.cr(), CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(s.cr(), bg.r, bg.g, bg.b, bg.a);
            cairo_paint(s.cr());
            cairo_set_operator(s.cr(), CAIRO_OPERATOR_OVER);
        }
        detail::Painter painter(s, &extents, &masks);
        const auto& commands = scene.commands();
        std::size_t next_item = 0;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (!is_drawing(commands[i])) {
                painter.paint(commands[i]);
                continue;
            }
            const std::size_t item = next_item++;
            if ((!covering || item >= *covering) && overlap(items.items[item].bounds, area))
                painter.paint(commands[i]);
            else
                painter.pass_over(commands[i]);
        }
    }
};

ScenePainter::ScenePainter() : impl_(std::make_unique<Impl>()) {}
ScenePainter::ScenePainter(const TextRenderer& text) : impl_(std::make_unique<Impl>(text.shaped_runs())) {}
ScenePainter::~ScenePainter() = default;
ScenePainter::ScenePainter(ScenePainter&&) noexcept = default;
ScenePainter& ScenePainter::operator=(ScenePainter&&) noexcept = default;

void ScenePainter::forget()
{
    impl_->painted = false;
    impl_->last.reset();
}

std::vector<PixelRect> ScenePainter::paint(const Scene& scene, const Scene* painted, PixelBuffer& target,
                                           const Color& background)
{
    Impl& s = *impl_;
    const int w = target.width();
    const int h = target.height();
    if (w <= 0 || h <= 0)
        return {};
    const bool same_target = s.painted && painted != nullptr && s.width == w && s.height == h &&
                             s.background == background;
    s.painted = true;
    s.width = w;
    s.height = h;
    s.background = background;
    if (!same_target) {
        s.last.reset();
        return s.paint_all(scene, target, background);
    }

    if (!s.last || s.last->command_count != painted->commands().size())
        s.last = flatten(*painted, w, h, s.extents);
    Flattened now = flatten(scene, w, h, s.extents);
    if (s.last->complex || now.complex) {
        s.last = std::move(now);
        return s.paint_all(scene, target, background);
    }

    const auto& before = s.last->items;
    const auto& after = now.items;
    const auto& old_commands = painted->commands();
    const auto& new_commands = scene.commands();
    auto same = [&](std::size_t i, std::size_t j) {
        const Item& a = before[i];
        const Item& b = after[j];
        return a.hash == b.hash && a.group == b.group && a.clip == b.clip && a.cap == b.cap && a.join == b.join &&
               old_commands[a.command] == new_commands[b.command];
    };
    std::vector<bool> kept_before(before.size(), false);
    std::vector<bool> kept_after(after.size(), false);
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && same(head, head)) {
        kept_before[head] = kept_after[head] = true;
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           same(before.size() - 1 - tail, after.size() - 1 - tail)) {
        kept_before[before.size() - 1 - tail] = kept_after[after.size() - 1 - tail] = true;
        ++tail;
    }
    // An item of the changed span whose hash the other span lacks can never
    // be kept: it is left out of the search, which then costs the square of
    // what may still match instead of everything that changed (a sidebar
    // list replaced by search results was most of a keystroke's diff), and
    // stays within its limit more often.
    auto candidates = [head](const std::vector<Item>& items, std::size_t end, const std::vector<Item>& others,
                             std::size_t others_end) {
        // Sorted and searched: a few hundred hashes, one allocation.
        std::vector<std::uint64_t> hashes;
        hashes.reserve(others_end - head);
        for (std::size_t i = head; i < others_end; ++i)
            hashes.push_back(others[i].hash);
        std::sort(hashes.begin(), hashes.end());
        std::vector<std::size_t> kept;
        for (std::size_t i = head; i < end; ++i)
            if (std::binary_search(hashes.begin(), hashes.end(), items[i].hash))
                kept.push_back(i);
        return kept;
    };
    if (head + tail < before.size() && head + tail < after.size()) {
        const std::vector<std::size_t> from = candidates(before, before.size() - tail, after, after.size() - tail);
        const std::vector<std::size_t> to = candidates(after, after.size() - tail, before, before.size() - tail);
        if (!from.empty() && !to.empty())
            match_items(
                from.size(), to.size(), [&](std::size_t i, std::size_t j) { return same(from[i], to[j]); },
                [&](std::size_t i, std::size_t j) { kept_before[from[i]] = kept_after[to[j]] = true; });
    }

    std::vector<PixelRect> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!kept_before[i] && !before[i].bounds.empty())
            changed.push_back(before[i].bounds);
    for (std::size_t j = 0; j < after.size(); ++j)
        if (!kept_after[j] && !after[j].bounds.empty())
            changed.push_back(after[j].bounds);
    if (changed.empty()) {
        s.last = std::move(now);
        return {};
    }
    std::vector<PixelRect> areas = whole_items(merged(std::move(changed)), now);
    s.paint_areas(scene, now, areas, target, background);
    s.last = std::move(now);
    return areas;
}

} // namespace vesk_ui
