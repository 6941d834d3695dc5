#pragma once

#include <algorithm>
#include <cstdint>

// Plain geometry in logical pixels (64-bit floats, as widgets store them).
namespace vesk_ui {

struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const Size&, const Size&) = default;
};

// Left, top, right, bottom. Four zeros mean "not laid out yet".
struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    static constexpr Rect from_origin_size(double x, double y, double width, double height)
    {
        return Rect{x, y, x + width, y + height};
    }

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr Point center() const { return Point{(left + right) / 2.0, (top + bottom) / 2.0}; }

    // The inside rule: the left and top edges belong to the rectangle, the
    // right and bottom edges to its neighbours.
    constexpr bool contains(double x, double y) const { return left <= x && x < right && top <= y && y < bottom; }
    constexpr bool contains(Point p) const { return contains(p.x, p.y); }

    constexpr bool is_zero() const { return left == 0.0 && top == 0.0 && right == 0.0 && bottom == 0.0; }

    // The overlap; an empty overlap has zero (never negative) width or height.
    constexpr Rect intersect(const Rect& other) const
    {
        Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
               std::min(bottom, other.bottom)};
        if (r.right < r.left)
            r.right = r.left;
        if (r.bottom < r.top)
            r.bottom = r.top;
        return r;
    }
    constexpr bool has_area() const { return width() > 0.0 && height() > 0.0; }

    constexpr Rect inset(double dx, double dy) const { return Rect{left + dx, top + dy, right - dx, bottom - dy}; }
    constexpr Rect translated(double dx, double dy) const
    {
        return Rect{left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr Rect united(const Rect& o) const
    {
        return Rect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                    std::max(bottom, o.bottom)};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2D affine transform: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Affine {
    double xx = 1.0;
    double yx = 0.0;
    double xy = 0.0;
    double yy = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;

    static constexpr Affine identity() { return Affine{}; }
    static constexpr Affine translate(double dx, double dy) { return Affine{1, 0, 0, 1, dx, dy}; }
    static constexpr Affine scale(double s) { return Affine{s, 0, 0, s, 0, 0}; }

    // (a * b)(p) == a(b(p)): b is applied first.
    friend constexpr Affine operator*(const Affine& a, const Affine& b)
    {
        return Affine{a.xx * b.xx + a.xy * b.yx, a.yx * b.xx + a.yy * b.yx, a.xx * b.xy + a.xy * b.yy,
                      a.yx * b.xy + a.yy * b.yy, a.xx * b.x0 + a.xy * b.y0 + a.x0, a.yx * b.x0 + a.yy * b.y0 + a.y0};
    }
    // Translate in the local (pre-transform) space, then apply this.
    constexpr Affine pre_translate(double dx, double dy) const { return *this * Affine::translate(dx, dy); }
    constexpr Point apply(Point p) const { return Point{xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }

    friend bool operator==(const Affine&, const Affine&) = default;
};

// sRGB colour with straight alpha, each channel 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
    {
        return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    constexpr Color with_alpha(float alpha) const { return Color{r, g, b, alpha}; }

    // WCAG relative luminance and contrast ratio.
    double luminance() const;
    static double contrast(const Color& a, const Color& b);

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace vesk_ui
