/*
 * Draws icons as strokes and filled shapes on a grid of 24 units. Icon::draw fits a centred square
 * into the given rectangle, builds a Pen for it and looks the code up in the glyph table, with a
 * plain rounded square for unknown codes. The glyph functions work in grid units alone; the Pen
 * turns these into scene coordinates and supplies stroke width and colour. A new picture therefore
 * needs a drawing function and a table entry.
 */
#include "vesk_ui/widgets/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace vesk_ui {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Draws in a 24-unit grid mapped onto the icon's square. Every glyph keeps
// its strokes at least 2 units away from the grid's edge, so a stroke of up
// to 2 units never leaves the square.
class Pen {
public:
    // The scale comes from the width alone, so the rectangle has to be square. The stroke is in
    // grid units too: in a square 48 wide a unit is 2, and a stroke of 1.5 is drawn 3 wide.
    Pen(Scene& scene, const Affine& transform, const Rect& square, double stroke, const Color& color)
        : scene_(scene), transform_(transform), square_(square), unit_(square.width() / 24.0),
          width_(stroke * unit_), color_(color)
    {
    }

    // With the left edge at 100 and a unit of 2, a grid x of 12 lands at 124.
    Point at(double x, double y) const { return Point{square_.left + x * unit_, square_.top + y * unit_}; }

    void line(double x1, double y1, double x2, double y2) const { polyline({{x1, y1}, {x2, y2}}); }
    void polyline(std::initializer_list<Point> points, bool closed = false) const
    {
        Path path;
        bool first = true;
        for (Point p : points) {
            if (first)
                path.move_to(at(p.x, p.y));
            else
                path.line_to(at(p.x, p.y));
            first = false;
        }
        if (closed)
            path.close();
        stroke(std::move(path));
    }
    void circle(double x, double y, double r) const
    {
        scene_.stroke_circle(transform_, at(x, y), r * unit_, width_, color_);
    }
    void dot(double x, double y, double r) const { scene_.fill_circle(transform_, at(x, y), r * unit_, color_); }
    void rect(double x1, double y1, double x2, double y2, double r) const
    {
        // The corners are given as left, top, right, bottom, and the radius is scaled like the
        // coordinates.
        scene_.stroke_rounded_rect(transform_, Rect{at(x1, y1).x, at(x1, y1).y, at(x2, y2).x, at(x2, y2).y},
                                   r * unit_, width_, color_);
    }
    void filled_rect(double x1, double y1, double x2, double y2, double r) const
    {
        scene_.fill_rounded_rect(transform_, Rect{at(x1, y1).x, at(x1, y1).y, at(x2, y2).x, at(x2, y2).y},
                                 r * unit_, color_);
    }
    // An arc from angle a to b in degrees (0 = right, clockwise on screen;
    // b below a runs anticlockwise).
    void arc(double x, double y, double r, double a, double b) const
    {
        stroke(Path().arc(at(x, y), r * unit_, radians(a), radians(b)));
    }

    // Path pieces in grid units, for outlines that mix lines and arcs.
    Path& move(Path& path, double x, double y) const { return path.move_to(at(x, y)); }
    Path& to(Path& path, double x, double y) const { return path.line_to(at(x, y)); }
    // Here x and y are the centre of the arc, not its end point as in the line helper. For an
    // unbroken outline, the previous piece has to end where angle a begins.
    Path& arc_to(Path& path, double x, double y, double r, double a, double b) const
    {
        return path.arc(at(x, y), r * unit_, radians(a), radians(b));
    }
    void stroke(Path path) const { scene_.stroke_path(transform_, std::move(path), width_, color_); }
    void fill(Path path) const { scene_.fill_path(transform_, std::move(path), color_); }

    // The same pen in a faint version of its colour, for the unlit parts of
    // a level glyph.
    Pen faint() const
    {
        Pen pen = *this;
        // Scales the existing alpha rather than replacing it, so a colour at 0.5 drops to 0.15.
        pen.color_ = color_.with_alpha(color_.a * 0.3f);
        return pen;
    }

private:
    // The scene and transform are held by reference, so a Pen must not outlive them.
    Scene& scene_;
    const Affine& transform_;
    Rect square_;
    // Has to stay declared before width_, whose initialiser multiplies by it: members are
    // initialised in order of declaration.
    double unit_;
    double width_;
    Color color_;
};

void apps_grid(const Pen& p)
{
    p.rect(3.5, 3.5, 10.5, 10.5, 1.75);
    p.rect(13.5, 3.5, 20.5, 10.5, 1.75);
    p.rect(3.5, 13.5, 10.5, 20.5, 1.75);
    p.rect(13.5, 13.5, 20.5, 20.5, 1.75);
}

void settings_gear(const Pen& p)
{
    p.circle(12, 12, 3);
    // Eight teeth, 45 degrees apart, run from radius 6 to 9. For i = 2 the line goes from (12, 18)
    // to (12, 21). The circle of radius 6 below joins their inner ends.
    for (int i = 0; i < 8; ++i) {
        double t = i * std::numbers::pi / 4.0;
        p.line(12 + 6 * std::cos(t), 12 + 6 * std::sin(t), 12 + 9 * std::cos(t), 12 + 9 * std::sin(t));
    }
    p.circle(12, 12, 6);
}

void mouse(const Pen& p)
{
    p.rect(6.5, 3, 17.5, 21, 5.5);
    p.line(12, 6.5, 12, 9.5);
}

void keyboard(const Pen& p)
{
    p.rect(2.5, 6, 21.5, 18, 2);
    for (int i = 0; i < 5; ++i)
        p.dot(6 + i * 3, 10, 1.1);
    p.line(7.5, 14.25, 16.5, 14.25);
}

void users(const Pen& p)
{
    // One person in front, a second behind at the right.
    p.circle(9, 8.5, 3.5);
    // The shoulders are the upper half of a circle: y grows downwards, so 180 to 360 passes over
    // the top, here at y 14.5.
    p.arc(9, 21, 6.5, 180, 360);
    p.circle(16.5, 7.5, 2.75);
    // Starts at 285 degrees, about x 17.8, which keeps it clear of the front person's shoulders
    // ending at x 15.5.
    p.arc(16.5, 20, 5, 285, 360);
}

void printer(const Pen& p)
{
    Path body;
    p.move(body, 6.5, 17);
    p.to(body, 5, 17);
    // Each corner arc begins where the line before it ends: this one runs from (5, 17) to (3, 15).
    // The outline stays open at the bottom between x 6.5 and 17.5, where the paper is drawn.
    p.arc_to(body, 5, 15, 2, 90, 180);
    p.to(body, 3, 10);
    p.arc_to(body, 5, 10, 2, 180, 270);
    p.to(body, 19, 8);
    p.arc_to(body, 19, 10, 2, 270, 360);
    p.to(body, 21, 15);
    p.arc_to(body, 19, 15, 2, 0, 90);
    p.to(body, 17.5, 17);
    p.stroke(std::move(body));
    p.polyline({{6.5, 8}, {6.5, 3}, {17.5, 3}, {17.5, 8}});
    p.rect(6.5, 13.5, 17.5, 21, 0.5);
    p.dot(17.5, 11, 1);
}

void globe(const Pen& p)
{
    p.circle(12, 12, 9);
    p.line(3, 12, 21, 12);
    // The meridians: two arcs through the poles, 4 units either side of
    // the middle at the equator.
    const double half = 47.9;
    // The right edge of this circle is at 3.875 + 12.125 = 16, which is 4 units from the middle.
    // At x 12 it is 9 units above and below the centre, at about 47.9 degrees, so the ends meet
    // the outline's poles. The second arc mirrors it.
    p.arc(3.875, 12, 12.125, -half, half);
    p.arc(20.125, 12, 12.125, 180 - half, 180 + half);
}

void network(const Pen& p)
{
    // The arcs share the dot's centre and span 90 degrees around 270, which is straight up.
    p.arc(12, 19, 4, 225, 315);
    p.arc(12, 19, 8.5, 225, 315);
    p.arc(12, 19, 13, 225, 315);
    p.dot(12, 19, 1.5);
}

void bluetooth(const Pen& p) { p.polyline({{7, 7.5}, {17, 16}, {12, 20.5}, {12, 3.5}, {17, 8}, {7, 16.5}}); }

void display(const Pen& p)
{
    p.rect(3, 4, 21, 16, 2);
    p.line(12, 16, 12, 20);
    p.line(8, 20, 16, 20);
}

void battery(const Pen& p)
{
    p.rect(2.5, 7, 19, 17, 2);
    p.line(21.25, 10.5, 21.25, 13.5);
    p.filled_rect(5, 9.5, 12, 14.5, 0.75);
}

void shield_lock(const Pen& p)
{
    // The shield's sides run straight, then curve into the point at the
    // bottom along arcs that meet the sides tangentially.
    const double end = 71.08;
    Path shield;
    p.move(shield, 12, 2.5);
    p.to(shield, 19.5, 5.5);
    p.to(shield, 19.5, 11);
    // The arc starts at 8.4 + 11.1 = 19.5, the end of the right side, and reaches about (12, 21.5)
    // at 71.08 degrees. The next arc starts from that point and climbs to (4.5, 11), so changing a
    // radius or centre means working out the angle again.
    p.arc_to(shield, 8.4, 11, 11.1, 0, end);
    p.arc_to(shield, 15.6, 11, 11.1, 180 - end, 180);
    p.to(shield, 4.5, 5.5);
    shield.close();
    p.stroke(std::move(shield));
    Path shackle;
    p.move(shackle, 10, 11.5);
    p.to(shackle, 10, 10);
    p.arc_to(shackle, 12, 10, 2, 180, 360);
    p.to(shackle, 14, 11.5);
    p.stroke(std::move(shackle));
    p.filled_rect(8.75, 11.5, 15.25, 16.5, 1);
}

void storage(const Pen& p)
{
    p.rect(3, 13, 21, 20, 2);
    p.polyline({{3.5, 13.5}, {6.5, 5}, {17.5, 5}, {20.5, 13.5}});
    p.line(6.5, 16.5, 10.5, 16.5);
    p.dot(17.5, 16.5, 1);
}

void palette(const Pen& p)
{
    // A round board with a bite for the thumb at the lower right.
    Path board;
    // Sweeps 310 degrees and leaves a gap from 20 to 70 degrees for the bite.
    p.arc_to(board, 12, 12, 9, 70, 380);
    // Runs anticlockwise so that it curves into the board. It starts near (20.46, 15.08), where
    // the large arc ends, and finishes near (15.08, 20.46), where that arc began; the angles
    // depend on both circles.
    p.arc_to(board, 17.5, 17.5, 3.82, -39.3, -230.7);
    board.close();
    p.stroke(std::move(board));
    p.dot(7.75, 12, 1.4);
    p.dot(9.5, 7.75, 1.4);
    p.dot(14, 6.75, 1.4);
    p.dot(17, 10.25, 1.4);
}

void accessibility(const Pen& p)
{
    p.circle(12, 12, 9.5);
    p.dot(12, 7, 1.5);
    p.line(7.5, 10, 16.5, 10);
    p.polyline({{9, 18}, {12, 14}, {15, 18}});
    p.line(12, 10, 12, 14);
}

void info(const Pen& p)
{
    p.circle(12, 12, 9);
    p.dot(12, 7.75, 1.25);
    p.line(12, 11, 12, 16.5);
}

void devices(const Pen& p)
{
    p.rect(2.5, 5, 15, 15, 1.5);
    p.line(8.75, 15, 8.75, 18.5);
    p.line(5.5, 18.5, 12, 18.5);
    p.rect(17, 8.5, 21.5, 19, 1.25);
}

void bell(const Pen& p)
{
    Path body;
    p.move(body, 4.5, 17);
    p.to(body, 6, 15);
    p.to(body, 6, 10.5);
    // The dome goes from (6, 10.5) over (12, 4.5) to (18, 10.5), and its top touches the short
    // line drawn last.
    p.arc_to(body, 12, 10.5, 6, 180, 360);
    p.to(body, 18, 15);
    p.to(body, 19.5, 17);
    body.close();
    p.stroke(std::move(body));
    // From 20 to 160 degrees the arc passes through 90, the lowest point, so the clapper hangs
    // down.
    p.arc(12, 18.5, 2.25, 20, 160);
    p.line(12, 3, 12, 4.5);
}

// An arrowhead at the end of a clockwise arc on the circle (x, y, r).
void arrow_head(const Pen& p, double x, double y, double r, double angle)
{
    const double t = radians(angle);
    const Point tip{x + r * std::cos(t), y + r * std::sin(t)};
    // Along the arc (clockwise) and outward from the centre.
    const Point along{-std::sin(t), std::cos(t)};
    const Point out{std::cos(t), std::sin(t)};
    const double h = 3.25;
    const double spread = radians(40);
    // Each wing goes back from the tip along the arc and 40 degrees to one side, with side
    // choosing outward or inward. At angle 0 the arc is heading down, so both wings end about 2.49
    // above the tip and 2.09 to its left or right.
    auto wing = [&](double side) {
        return Point{tip.x - h * (along.x * std::cos(spread) + side * out.x * std::sin(spread)),
                     tip.y - h * (along.y * std::cos(spread) + side * out.y * std::sin(spread))};
    };
    const Point a = wing(1);
    const Point b = wing(-1);
    p.polyline({a, tip, b});
}

void updates(const Pen& p)
{
    // The two arcs are the same 135 degree sweep turned by half a circle, with gaps of 45 degrees
    // between them. Each arrow head takes the end angle of its arc, so the two values must change
    // together.
    p.arc(12, 12, 7.75, 200, 335);
    arrow_head(p, 12, 12, 7.75, 335);
    p.arc(12, 12, 7.75, 20, 155);
    arrow_head(p, 12, 12, 7.75, 155);
}

void clock(const Pen& p)
{
    p.circle(12, 12, 9);
    p.polyline({{12, 6.5}, {12, 12}, {15.5, 14}});
}

void speaker(const Pen& p)
{
    // Closed, so the last point is joined back to the first along the left side.
    p.polyline({{3.5, 9.5}, {7.5, 9.5}, {12.5, 5}, {12.5, 19}, {7.5, 14.5}, {3.5, 14.5}}, true);
    // Both waves are centred on the speaker's front edge at x 12.5 and open to the right, reaching
    // x 16.5 and 20.
    p.arc(12.5, 12, 4, -45, 45);
    p.arc(12.5, 12, 7.5, -50, 50);
}

void headset(const Pen& p)
{
    // The band ends at x 4 and 20 on the line y 13.5, which is the top edge of both ear pieces.
    p.arc(12, 13.5, 8, 180, 360);
    p.rect(3.5, 13.5, 7.5, 20.5, 1.5);
    p.rect(16.5, 13.5, 20.5, 20.5, 1.5);
}

void phone(const Pen& p)
{
    p.rect(6.5, 2.5, 17.5, 21.5, 2.5);
    p.line(10.5, 18.25, 13.5, 18.25);
}

void computer(const Pen& p)
{
    p.rect(4.5, 5, 19.5, 15.5, 1.5);
    p.polyline({{4.5, 15.5}, {2.5, 19}, {21.5, 19}, {19.5, 15.5}});
}

void user(const Pen& p)
{
    p.circle(12, 8.5, 4);
    p.arc(12, 21, 7.5, 180, 360);
}

// An envelope with its flap.
void mail(const Pen& p)
{
    p.rect(3.5, 6, 20.5, 18, 2);
    p.polyline({{4.5, 7.5}, {12, 13}, {19.5, 7.5}});
}

void app(const Pen& p)
{
    p.rect(4, 4, 20, 20, 5);
    p.circle(12, 12, 3.25);
}

// The network glyph with `lit` of its four parts (dot, then the arcs from
// the inside out) in full colour and the rest faint.
void wifi_signal(const Pen& p, int lit)
{
    const Pen faint = p.faint();
    (lit >= 1 ? p : faint).dot(12, 19, 1.5);
    const double radii[] = {4, 8.5, 13};
    // The dot counts as the first part, so arc i needs a level of i + 2. At level 3 the dot and
    // the two inner arcs are full and the outer one is faint.
    for (int i = 0; i < 3; ++i)
        (lit >= i + 2 ? p : faint).arc(12, 19, radii[i], 225, 315);
}

// One function per level, because the table stores plain function pointers that take nothing but a
// Pen.
void wifi_signal_0(const Pen& p) { wifi_signal(p, 0); }
void wifi_signal_1(const Pen& p) { wifi_signal(p, 1); }
void wifi_signal_2(const Pen& p) { wifi_signal(p, 2); }
void wifi_signal_3(const Pen& p) { wifi_signal(p, 3); }
void wifi_signal_4(const Pen& p) { wifi_signal(p, 4); }

void chevron_right(const Pen& p) { p.polyline({{9.5, 6}, {15.5, 12}, {9.5, 18}}); }
void chevron_down(const Pen& p) { p.polyline({{6, 9.5}, {12, 15.5}, {18, 9.5}}); }
void chevron_up(const Pen& p) { p.polyline({{6, 14.5}, {12, 8.5}, {18, 14.5}}); }

void warning(const Pen& p)
{
    p.polyline({{12, 3.5}, {21.5, 20}, {2.5, 20}}, true);
    p.line(12, 9.5, 12, 13.5);
    p.dot(12, 16.75, 1.1);
}

void check_circle(const Pen& p)
{
    p.circle(12, 12, 9);
    p.polyline({{8, 12.5}, {11, 15.5}, {16.5, 9}});
}

// Codes the toolkit has no picture for.
void fallback(const Pen& p) { p.rect(7, 7, 17, 17, 2.5); }

struct Glyph {
    std::uint8_t code;
    void (*draw)(const Pen&);
};

// The array takes its size from the entries, and their order does not matter as long as no code
// appears twice; the search stops at the first match.
constexpr std::array glyphs{
    Glyph{icon::AppsGrid, apps_grid},
    Glyph{icon::Settings, settings_gear},
    Glyph{icon::Mouse, mouse},
    Glyph{icon::Keyboard, keyboard},
    Glyph{icon::Users, users},
    Glyph{icon::Printer, printer},
    Glyph{icon::Globe, globe},
    Glyph{icon::Network, network},
    Glyph{icon::Bluetooth, bluetooth},
    Glyph{icon::Display, display},
    Glyph{icon::Battery, battery},
    Glyph{icon::ShieldLock, shield_lock},
    Glyph{icon::Storage, storage},
    Glyph{icon::Palette, palette},
    Glyph{icon::Accessibility, accessibility},
    Glyph{icon::Info, info},
    Glyph{icon::Devices, devices},
    Glyph{icon::Bell, bell},
    Glyph{icon::Updates, updates},
    Glyph{icon::Clock, clock},
    Glyph{icon::Speaker, speaker},
    Glyph{icon::Headset, headset},
    Glyph{icon::Phone, phone},
    Glyph{icon::Computer, computer},
    Glyph{icon::User, user},
    Glyph{icon::App, app},
    Glyph{icon::Mail, mail},
    Glyph{icon::WifiSignal0, wifi_signal_0},
    Glyph{icon::WifiSignal1, wifi_signal_1},
    Glyph{icon::WifiSignal2, wifi_signal_2},
    Glyph{icon::WifiSignal3, wifi_signal_3},
    Glyph{icon::WifiSignal4, wifi_signal_4},
    Glyph{icon::ChevronRight, chevron_right},
    Glyph{icon::ChevronDown, chevron_down},
    Glyph{icon::ChevronUp, chevron_up},
    Glyph{icon::Warning, warning},
    Glyph{icon::CheckCircle, check_circle},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// code without an entry.
const Glyph* find_glyph(std::uint8_t code)
{
    auto it = std::ranges::find(glyphs, code, &Glyph::code);
    return it == glyphs.end() ? nullptr : &*it;
}

} // namespace

void Icon::draw(Scene& scene, const Affine& transform, std::uint8_t code, const Rect& square, const Color& color,
                double stroke)
{
    // The shorter side sets the size, so the picture is not stretched: a rectangle 40 by 24 gives
    // a square of 24, placed 8 in from the left. An empty or inverted rectangle draws nothing.
    const double side = std::max(0.0, std::min(square.width(), square.height()));
    if (side <= 0.0)
        return;
    const Rect box = Rect::from_origin_size(square.left + (square.width() - side) / 2.0,
                                            square.top + (square.height() - side) / 2.0, side, side);
    const Pen pen(scene, transform, box, stroke, color);
    if (const Glyph* glyph = find_glyph(code))
        glyph->draw(pen);
    else
        fallback(pen);
}

// Tells a real picture from the fallback, which draw uses without reporting it.
bool Icon::has_glyph(std::uint8_t code) { return find_glyph(code) != nullptr; }

} // namespace vesk_ui
