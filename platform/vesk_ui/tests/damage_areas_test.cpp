/*
 * Checks that a list of pixel rectangles shrinks by uniting those closer than a given distance,
 * and that one bounding box replaces the list when more than a given number remain. Cases with
 * results worked out by hand come first; then random lists go both to merged_areas and to a slow
 * reference that uses the same overlap and united helpers. Results are sorted before they are
 * compared, so merged_areas may return them in whatever order suits it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "damage_areas.hpp"

namespace vesk_ui {
namespace {

using detail::merged_areas;

std::vector<PixelRect> sorted(std::vector<PixelRect> rects)
{
    std::ranges::sort(rects, [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return rects;
}

// Merging each with each until nothing merges: slow, and plainly right.
std::vector<PixelRect> merged_pairwise(std::vector<PixelRect> rects, int distance)
{
    // A united rectangle can reach one that was passed over earlier, so passes repeat until one
    // changes nothing. A pass that changes something removes at least one rectangle, which bounds
    // the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size();) {
                if (detail::overlap(rects[i], rects[j], distance)) {
                    rects[i] = detail::united(rects[i], rects[j]);
                    // The following rectangle slides into index j, so j must not advance after an
                    // erase.
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                } else {
                    ++j;
                }
            }
    }
    return rects;
}

TEST(DamageAreas, RectanglesThatMeetBecomeOneAndOthersStayApart)
{
    struct Case {
        const char* what;
        std::vector<PixelRect> in;
        std::vector<PixelRect> out;
    };
    // The distance is 8 and the bound is strict: a start at x 17 leaves a gap of 7 and merges, a
    // start at 18 leaves exactly 8 and does not.
    const Case cases[] = {
        {"none", {}, {}},
        {"far apart", {{0, 0, 10, 10}, {100, 100, 10, 10}}, {{0, 0, 10, 10}, {100, 100, 10, 10}}},
        {"within the distance", {{0, 0, 10, 10}, {17, 0, 10, 10}}, {{0, 0, 27, 10}}},
        {"just past it", {{0, 0, 10, 10}, {18, 0, 10, 10}}, {{0, 0, 10, 10}, {18, 0, 10, 10}}},
        // The box of the first two reaches the third, which neither met.
        {"a merged box meets one passed by",
         {{0, 0, 10, 10}, {15, 15, 10, 10}, {19, -20, 5, 15}},
         {{0, -20, 25, 45}}},
        {"rows of a list", {{0, 0, 200, 28}, {0, 30, 200, 28}, {0, 60, 200, 28}}, {{0, 0, 200, 88}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(merged_areas(c.in, 32, 8)), sorted(c.out)) << c.what;
}

TEST(DamageAreas, TooManyLeftBecomeTheirBoundingBox)
{
    std::vector<PixelRect> apart;
    for (int i = 0; i < 5; ++i)
        apart.push_back(PixelRect{i * 100, 0, 10, 10});
    EXPECT_EQ(merged_areas(apart, 4, 8), (std::vector<PixelRect>{{0, 0, 410, 10}}));
    EXPECT_EQ(merged_areas(apart, 5, 8).size(), 5u);
}

TEST(DamageAreas, TheSweepLeavesWhatMergingEachWithEachLeaves)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> place(0, 1200);
    std::uniform_int_distribution<int> extent(1, 60);
    std::uniform_int_distribution<int> count(1, 250);
    for (int round = 0; round < 200; ++round) {
        std::vector<PixelRect> rects(static_cast<std::size_t>(count(random)));
        for (PixelRect& r : rects)
            r = PixelRect{place(random), place(random) / 2, extent(random), extent(random)};
        // A limit of 100000 is far above the 250 rectangles of the largest round, so the bounding
        // box cannot hide a difference.
        EXPECT_EQ(sorted(merged_areas(rects, 100000, 8)), sorted(merged_pairwise(rects, 8))) << "round " << round;
    }
}

} // namespace
} // namespace vesk_ui
