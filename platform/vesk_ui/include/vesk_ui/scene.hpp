#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_ui/geometry.hpp"

// A frame's drawing, recorded by the widgets and painted afterwards by the
// rasteriser. Coordinates are logical pixels; each command carries the
// transform to device pixels it was recorded with.
namespace vesk_ui {

enum class FontWeight : std::uint16_t { Regular = 400, Medium = 500, Semibold = 600, Bold = 700 };
enum class TextAlign : std::uint8_t { Start, Center, End };

struct TextStyle {
    // Font size in logical pixels.
    double size = 14.0;
    FontWeight weight = FontWeight::Regular;
    Color color{0, 0, 0, 1};
    // Lines wrap at this width; absent means one unwrapped line.
    std::optional<double> max_width;
    // Line height as a multiple of the size.
    double line_height = 1.25;
    TextAlign align = TextAlign::Start;
    bool monospace = false;
    // Drawn from a kept mask of its glyphs, made the first time: for a text
    // repainted in place frame after frame (a side bar's titles), which
    // cairo would lay glyph by glyph every time. It moves no ink.
    bool kept = false;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// An RGBA image with straight alpha, 8 bits per channel, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };

// One piece of a path. Angles are radians, measured clockwise on screen from
// the positive x axis.
struct PathElement {
    enum class Kind : std::uint8_t { Move, Line, Arc, Close };
    Kind kind = Kind::Move;
    // The target of Move and Line; the centre of Arc.
    Point point;
    double radius = 0.0;
    // The arc sweeps from `from` to `to`: clockwise when `to` is larger,
    // anticlockwise when it is smaller.
    double from = 0.0;
    double to = 0.0;
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

// An outline of straight and circular pieces, for line art such as icons,
// so that curves stay smooth at every scale and overlapping pieces of one
// stroke do not darken a translucent colour.
class Path {
public:
    Path& move_to(Point point);
    Path& line_to(Point point);
    // Joins the current point, if any, to the arc's start with a straight piece.
    Path& arc(Point center, double radius, double from, double to);
    Path& close();

    const std::vector<PathElement>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    friend bool operator==(const Path&, const Path&) = default;

private:
    void add(const PathElement& e);

    std::vector<PathElement> elements_;
};

namespace draw {

struct FillRect {
    Affine transform;
    Rect rect;
    Color color;
    friend bool operator==(const FillRect&, const FillRect&) = default;
};
struct FillRoundedRect {
    Affine transform;
    Rect rect;
    double radius = 0.0;
    Color color;
    friend bool operator==(const FillRoundedRect&, const FillRoundedRect&) = default;
};
// Stroked centred on the rectangle's outline, round joins.
struct StrokeRoundedRect {
    Affine transform;
    Rect rect;
    double radius = 0.0;
    double width = 1.0;
    Color color;
    friend bool operator==(const StrokeRoundedRect&, const StrokeRoundedRect&) = default;
};
struct Line {
    Affine transform;
    Point from;
    Point to;
    double width = 1.0;
    Color color;
    LineCap cap = LineCap::Round;
    friend bool operator==(const Line&, const Line&) = default;
};
struct FillCircle {
    Affine transform;
    Point center;
    double radius = 0.0;
    Color color;
    friend bool operator==(const FillCircle&, const FillCircle&) = default;
};
struct StrokeCircle {
    Affine transform;
    Point center;
    double radius = 0.0;
    double width = 1.0;
    Color color;
    friend bool operator==(const StrokeCircle&, const StrokeCircle&) = default;
};
// Stroked with round joins.
struct StrokePath {
    Affine transform;
    Path path;
    double width = 1.0;
    Color color;
    LineCap cap = LineCap::Round;
    friend bool operator==(const StrokePath&, const StrokePath&) = default;
};
// Filled by the non-zero winding rule.
struct FillPath {
    Affine transform;
    Path path;
    Color color;
    friend bool operator==(const FillPath&, const FillPath&) = default;
};
// Text whose layout box starts at `origin` (top-left).
struct Text {
    Affine transform;
    Point origin;
    std::string text;
    TextStyle style;
    friend bool operator==(const Text&, const Text&) = default;
};
struct DrawImage {
    Affine transform;
    Rect dest;
    std::shared_ptr<const Image> image;
    friend bool operator==(const DrawImage&, const DrawImage&) = default;
};
// Everything until the matching PopClip is clipped to the rectangle.
struct PushClip {
    Affine transform;
    Rect rect;
    friend bool operator==(const PushClip&, const PushClip&) = default;
};
struct PopClip {
    friend bool operator==(const PopClip&, const PopClip&) = default;
};
// Everything until the matching PopTransform is drawn through `transform`
// after its own (for scrolled or moved groups of widgets).
struct PushTransform {
    Affine transform;
    friend bool operator==(const PushTransform&, const PushTransform&) = default;
};
struct PopTransform {
    friend bool operator==(const PopTransform&, const PopTransform&) = default;
};

} // namespace draw

using DrawCommand = std::variant<draw::FillRect, draw::FillRoundedRect, draw::StrokeRoundedRect, draw::Line,
                                 draw::FillCircle, draw::StrokeCircle, draw::Text, draw::DrawImage, draw::PushClip,
                                 draw::PopClip, draw::PushTransform, draw::PopTransform, draw::StrokePath,
                                 draw::FillPath>;

class Scene {
public:
    void fill_rect(const Affine& t, const Rect& rect, const Color& color);
    void fill_rounded_rect(const Affine& t, const Rect& rect, double radius, const Color& color);
    void stroke_rounded_rect(const Affine& t, const Rect& rect, double radius, double width, const Color& color);
    void line(const Affine& t, Point from, Point to, double width, const Color& color, LineCap cap = LineCap::Round);
    void fill_circle(const Affine& t, Point center, double radius, const Color& color);
    void stroke_circle(const Affine& t, Point center, double radius, double width, const Color& color);
    void stroke_path(const Affine& t, Path path, double width, const Color& color, LineCap cap = LineCap::Round);
    void fill_path(const Affine& t, Path path, const Color& color);
    void text(const Affine& t, Point origin, std::string text, const TextStyle& style);
    void image(const Affine& t, const Rect& dest, std::shared_ptr<const Image> image);
    void push_clip(const Affine& t, const Rect& rect);
    void pop_clip();
    void push_transform(const Affine& t);
    void pop_transform();

    void append(DrawCommand command) { commands_.push_back(std::move(command)); }
    void append(const Scene& other);

    const std::vector<DrawCommand>& commands() const { return commands_; }
    // Two scenes are equal when they draw the same commands (images by identity).
    friend bool operator==(const Scene&, const Scene&) = default;
    bool empty() const { return commands_.empty(); }
    void clear() { commands_.clear(); }

private:
    std::vector<DrawCommand> commands_;
};

} // namespace vesk_ui
