#include "vesk_ui/widgets/icon_widget.hpp"

#include <cmath>
#include <numbers>

namespace vesk_ui {

namespace {

// Draws in a 24-unit box mapped onto the icon's square.
struct Pen {
    Scene& scene;
    const Affine& transform;
    Rect box;
    double width;
    Color color;

    Point at(double x, double y) const
    {
        return Point{box.left + x * box.width() / 24.0, box.top + y * box.height() / 24.0};
    }
    double len(double v) const { return v * box.width() / 24.0; }
    void line(double x1, double y1, double x2, double y2) const
    {
        scene.line(transform, at(x1, y1), at(x2, y2), width, color);
    }
    void circle(double x, double y, double r) const { scene.stroke_circle(transform, at(x, y), len(r), width, color); }
    void dot(double x, double y, double r) const { scene.fill_circle(transform, at(x, y), len(r), color); }
    void rect(double x1, double y1, double x2, double y2, double r) const
    {
        scene.stroke_rounded_rect(transform, Rect{at(x1, y1).x, at(x1, y1).y, at(x2, y2).x, at(x2, y2).y}, len(r),
                                  width, color);
    }
    // An arc from angle a to b (degrees, 0 = right, clockwise on screen).
    void arc(double x, double y, double r, double a, double b) const
    {
        constexpr int Steps = 12;
        for (int i = 0; i < Steps; ++i) {
            double t0 = (a + (b - a) * i / Steps) * std::numbers::pi / 180.0;
            double t1 = (a + (b - a) * (i + 1) / Steps) * std::numbers::pi / 180.0;
            line(x + r * std::cos(t0), y + r * std::sin(t0), x + r * std::cos(t1), y + r * std::sin(t1));
        }
    }
};

void draw_glyph(const Pen& p, std::uint8_t code)
{
    switch (code % 12) {
    case icon::Settings:
        p.circle(12, 12, 3);
        for (int i = 0; i < 8; ++i) {
            double t = i * std::numbers::pi / 4.0;
            p.line(12 + 6 * std::cos(t), 12 + 6 * std::sin(t), 12 + 9 * std::cos(t), 12 + 9 * std::sin(t));
        }
        p.circle(12, 12, 6);
        break;
    case icon::Display:
        p.rect(3, 4, 21, 16, 2);
        p.line(12, 16, 12, 20);
        p.line(8, 20, 16, 20);
        break;
    case icon::Sound:
        p.line(4, 9, 4, 15);
        p.line(4, 9, 8, 9);
        p.line(4, 15, 8, 15);
        p.line(8, 9, 13, 5);
        p.line(8, 15, 13, 19);
        p.line(13, 5, 13, 19);
        p.arc(13, 12, 4, -45, 45);
        p.arc(13, 12, 7.5, -45, 45);
        break;
    case icon::Network:
        p.arc(12, 19, 14, 225, 315);
        p.arc(12, 19, 9.5, 225, 315);
        p.arc(12, 19, 5, 225, 315);
        p.dot(12, 19, 1.5);
        break;
    case icon::Bluetooth:
        p.line(11, 3, 11, 21);
        p.line(11, 3, 17, 8);
        p.line(17, 8, 6, 16);
        p.line(11, 21, 17, 16);
        p.line(17, 16, 6, 8);
        break;
    case icon::Power:
        p.arc(12, 13, 8, -60, 240);
        p.line(12, 3, 12, 12);
        break;
    case icon::Person:
        p.circle(12, 8, 4);
        p.arc(12, 21, 8, 180, 360);
        break;
    case icon::Lock:
        p.rect(5, 11, 19, 21, 2);
        p.arc(12, 11, 4, 180, 360);
        p.line(8, 11, 8, 11);
        p.dot(12, 16, 1.3);
        break;
    case icon::Bell:
        p.arc(12, 11, 6, 180, 360);
        p.line(6, 11, 6, 16);
        p.line(18, 11, 18, 16);
        p.line(4, 17, 20, 17);
        p.dot(12, 20, 1.5);
        break;
    case icon::Devices:
        p.rect(2, 5, 16, 15, 1.5);
        p.line(6, 19, 12, 19);
        p.rect(17, 8, 22, 19, 1.5);
        break;
    case icon::Globe:
        p.circle(12, 12, 9);
        p.line(3, 12, 21, 12);
        p.arc(12, 12, 9, 0, 0);
        p.line(12, 3, 12, 21);
        p.arc(4, 12, 9.6, -70, 70);
        p.arc(20, 12, 9.6, 110, 250);
        break;
    case icon::Keyboard:
        p.rect(2, 6, 22, 18, 2);
        for (int i = 0; i < 5; ++i)
            p.dot(5.5 + i * 3.25, 10, 0.9);
        p.line(7, 14.5, 17, 14.5);
        break;
    }
}

} // namespace

IconWidget::IconWidget(std::uint8_t icon_code, float icon_size) : code(icon_code), size(icon_size) {}

NodeId IconWidget::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    LayoutStyle style;
    style.width = Dimension::points(size * context.scale);
    style.height = Dimension::points(size * context.scale);
    style.shrink = 0.0f;
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void IconWidget::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void IconWidget::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer&,
                      const Theme& theme)
{
    double side = std::min(rect_.width(), rect_.height());
    Rect box = Rect::from_origin_size(rect_.left + (rect_.width() - side) / 2.0,
                                      rect_.top + (rect_.height() - side) / 2.0, side, side);
    Color ink = color.value_or(style == 0 ? theme.colors.text : theme.colors.accent);
    if (style == 1)
        scene.fill_rounded_rect(transform, box, side * 0.25, ink.with_alpha(0.14f));
    else if (style == 2)
        scene.fill_circle(transform, box.center(), side / 2.0, ink.with_alpha(0.14f));
    if (style != 0)
        box = box.inset(side * 0.2, side * 0.2);
    Pen pen{scene, transform, box, stroke_width * scale_ * (style != 0 ? 1.0 : box.width() / 24.0), ink};
    draw_glyph(pen, code);
}

} // namespace vesk_ui
