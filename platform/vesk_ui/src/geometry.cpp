/*
 * Computes the relative luminance of a colour and the contrast ratio of two, by the WCAG formulas.
 */
#include "vesk_ui/geometry.hpp"

#include <cmath>

namespace vesk_ui {

namespace {

double linear(float channel)
{
    double c = channel;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double Color::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

double Color::contrast(const Color& a, const Color& b)
{
    double la = a.luminance();
    double lb = b.luminance();
    // The lighter goes on top, so argument order does not matter: black and white give 1.05 / 0.05
    // = 21.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

} // namespace vesk_ui
