#pragma once

#include <cstddef>
#include <vector>

#include "vesk_ui/raster.hpp"

// The rectangles a repaint covers, made from the rectangles of what changed.
namespace vesk_ui::detail {

bool contains(const PixelRect& outer, const PixelRect& inner);
// Whether the two overlap, or come within `slack` pixels of each other.
bool overlap(const PixelRect& a, const PixelRect& b, int slack = 0);
PixelRect united(const PixelRect& a, const PixelRect& b);

// Rectangles that overlap or lie within `distance` of each other become
// their bounding box, until no two do; more than `most` left become one.
// The rectangles left are the same whatever the order of the input (each
// merge is one that every order of merging makes); their order is not
// kept.
std::vector<PixelRect> merged_areas(std::vector<PixelRect> rects, std::size_t most, int distance);

} // namespace vesk_ui::detail
