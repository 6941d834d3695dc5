/*
 * Records drawing as an ordered list of commands instead of touching pixels. Each Scene call
 * appends one command with the transform it was given, and paths are built up first and then
 * handed over whole. The runtime clears and refills a scene on every draw, then gives it to the
 * painter together with the scene last painted, so the two can be compared.
 */
#include "vesk_ui/scene.hpp"

namespace vesk_ui {

namespace {

PathElement element(PathElement::Kind kind, Point point = {})
{
    PathElement e;
    e.kind = kind;
    e.point = point;
    return e;
}

} // namespace

// All the path builders end here. A closed box made of one move, three lines and a close takes
// five elements and fits the first reservation.
void Path::add(const PathElement& e)
{
    // An icon's path has a handful of pieces and is made anew each time it
    // is drawn: room for them at once instead of growing one by one.
    if (elements_.empty())
        elements_.reserve(6);
    elements_.push_back(e);
}

Path& Path::move_to(Point point)
{
    add(element(PathElement::Kind::Move, point));
    return *this;
}

Path& Path::line_to(Point point)
{
    add(element(PathElement::Kind::Line, point));
    return *this;
}

Path& Path::arc(Point center, double radius, double from, double to)
{
    // The arc's center travels in the element's point; no line or move to the arc's start is added
    // here.
    PathElement e = element(PathElement::Kind::Arc, center);
    e.radius = radius;
    e.from = from;
    e.to = to;
    add(e);
    return *this;
}

Path& Path::close()
{
    add(element(PathElement::Kind::Close));
    return *this;
}

void Scene::fill_rect(const Affine& t, const Rect& rect, const Color& color)
{
    commands_.emplace_back(draw::FillRect{t, rect, color});
}

void Scene::fill_rounded_rect(const Affine& t, const Rect& rect, double radius, const Color& color)
{
    commands_.emplace_back(draw::FillRoundedRect{t, rect, radius, color});
}

void Scene::stroke_rounded_rect(const Affine& t, const Rect& rect, double radius, double width, const Color& color)
{
    commands_.emplace_back(draw::StrokeRoundedRect{t, rect, radius, width, color});
}

void Scene::line(const Affine& t, Point from, Point to, double width, const Color& color, LineCap cap)
{
    commands_.emplace_back(draw::Line{t, from, to, width, color, cap});
}

void Scene::fill_circle(const Affine& t, Point center, double radius, const Color& color)
{
    commands_.emplace_back(draw::FillCircle{t, center, radius, color});
}

void Scene::stroke_circle(const Affine& t, Point center, double radius, double width, const Color& color)
{
    commands_.emplace_back(draw::StrokeCircle{t, center, radius, width, color});
}

void Scene::stroke_path(const Affine& t, Path path, double width, const Color& color, LineCap cap)
{
    // The path is taken by value and moved on, so a caller done with its path can move it in and
    // spare a copy.
    commands_.emplace_back(draw::StrokePath{t, std::move(path), width, color, cap});
}

void Scene::fill_path(const Affine& t, Path path, const Color& color)
{
    commands_.emplace_back(draw::FillPath{t, std::move(path), color});
}

void Scene::text(const Affine& t, Point origin, std::string text, const TextStyle& style)
{
    commands_.emplace_back(draw::Text{t, origin, std::move(text), style});
}

void Scene::image(const Affine& t, const Rect& dest, std::shared_ptr<const Image> image)
{
    // The command shares ownership of the image, which therefore outlives the caller's own pointer
    // for as long as the command is kept.
    commands_.emplace_back(draw::DrawImage{t, dest, std::move(image)});
}

void Scene::push_clip(const Affine& t, const Rect& rect) { commands_.emplace_back(draw::PushClip{t, rect}); }

// No depth is kept here, for clips or transforms: the caller must match every push with its pop,
// in nested order.
void Scene::pop_clip() { commands_.emplace_back(draw::PopClip{}); }

void Scene::push_transform(const Affine& t) { commands_.emplace_back(draw::PushTransform{t}); }

void Scene::pop_transform() { commands_.emplace_back(draw::PopTransform{}); }

void Scene::append(const Scene& other)
{
    // Commands keep their order and the transforms they were recorded with; the other scene is
    // left unchanged.
    commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
}

} // namespace vesk_ui
