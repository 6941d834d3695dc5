/*
 * Encodes text as a QR code with libqrencode and paints the modules as black rectangles on white.
 * set_payload does the encoding and leaves either a module grid with its width or an error with
 * width 0; layout and draw branch on that width. build_layout picks a preferred size, but draw
 * fits the symbol to the rectangle it finally got. modules holds width times width entries, row by
 * row.
 */
#include "vesk_ui/widgets/qr_widget.hpp"

#include <qrencode.h>

#include <cerrno>
#include <cmath>
#include <memory>

#include "support.hpp"

namespace vesk_ui {

namespace {

constexpr double PreferredModule = 5.0;

// Memory from the encoder must go back through QRcode_free, not delete.
struct CodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

QRecLevel level_of(std::uint8_t level)
{
    switch (level) {
    case 0:
        return QR_ECLEVEL_L;
    case 2:
        return QR_ECLEVEL_Q;
    case 3:
        return QR_ECLEVEL_H;
    default:
        return QR_ECLEVEL_M;
    }
}

// The encoder reports failures through errno; these are its own words for
// them.
std::string encoder_message(int code)
{
    switch (code) {
    case ERANGE:
        return "input data is too large";
    case EINVAL:
        return "invalid input object";
    case ENOMEM:
        return "unable to allocate memory for input objects";
    default:
        return "the QR code could not be encoded";
    }
}

} // namespace

QrWidget::QrWidget(std::string_view text) { set_payload(text); }

// error_correction is read here, so a later change to it takes effect at the next set_payload
// call.
void QrWidget::set_payload(std::string_view text)
{
    payload = std::string(text);
    // Old results go first, so a failed encode leaves no stale symbol behind.
    modules.clear();
    width = 0;
    // Clears any earlier errno, which could otherwise be blamed for this call.
    errno = 0;
    std::unique_ptr<QRcode, CodeFree> code;
    // A NUL byte would end the encoder's C string early and encode a
    // different text than the one shown; refuse it instead.
    if (payload.find('\0') == std::string::npos)
        code.reset(QRcode_encodeString(payload.c_str(), 0, level_of(error_correction), QR_MODE_8, 1));
    else
        errno = EINVAL;
    if (!code) {
        error = encoder_message(errno);
        return;
    }
    width = static_cast<std::uint64_t>(code->width);
    modules.resize(width * width);
    // The low bit says dark or light; the encoder keeps other facts about the module in the higher
    // bits.
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = static_cast<std::uint8_t>(code->data[i] & 1);
    error.reset();
}

// Anything outside the symbol counts as light, so callers need no bounds check.
bool QrWidget::is_dark(std::uint64_t x, std::uint64_t y) const
{
    if (x >= width || y >= width)
        return false;
    return modules[y * width + x] != 0;
}

NodeId QrWidget::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    // The margin is counted on both sides: a symbol 21 wide with a margin of 4 asks for 29 * 5 =
    // 145 units at scale 1. Without a symbol the box is 21 modules wide.
    double side = static_cast<double>(width == 0 ? 21 : width + 2 * margin) * PreferredModule * context.scale;
    LayoutStyle style;
    style.width = Dimension::points(static_cast<float>(side));
    style.height = Dimension::points(static_cast<float>(side));
    style.shrink = 0.0f;
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void QrWidget::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void QrWidget::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer& text,
                    const Theme& theme)
{
    double side = std::min(rect_.width(), rect_.height());
    if (width == 0) {
        scene.stroke_rounded_rect(transform, rect_, theme.corner_radius, 1.0, theme.colors.border);
        TextStyle style = support::text_style(theme, 12.0, scale_, true);
        style.max_width = rect_.width() - 16.0;
        text.draw_text(scene, transform, error.value_or("No code"), style, Point{rect_.left + 8.0, rect_.top + 8.0});
        return;
    }
    // Whole device pixels per module, and the symbol's corner on a device
    // pixel, so no module edge is blurred.
    double device_scale = std::max(transform.xx, 1e-6);
    auto total = static_cast<double>(width + 2 * margin);
    // With side 200, device_scale 1.5 and 29 modules in total, 300 / 29 = 10.3 becomes 10 device
    // pixels per module, and the leftover is split around the symbol. Below one pixel the fraction
    // is kept, since rounding down would give 0.
    double module_device = std::floor(side * device_scale / total);
    if (module_device < 1.0)
        module_device = side * device_scale / total;
    double module = module_device / device_scale;
    double symbol = module * total;
    double left = std::round((rect_.left + (rect_.width() - symbol) / 2.0) * device_scale) / device_scale;
    double top = std::round((rect_.top + (rect_.height() - symbol) / 2.0) * device_scale) / device_scale;
    // Light modules are white whatever the theme: readers expect dark on
    // light.
    scene.fill_rect(transform, Rect::from_origin_size(left, top, symbol, symbol), Color{1, 1, 1, 1});
    Color dark{0, 0, 0, 1};
    double origin = static_cast<double>(margin);
    // Neighboring dark modules in a row merge into one rectangle, which means fewer shapes and no
    // seams between them.
    for (std::uint64_t y = 0; y < width; ++y) {
        std::uint64_t x = 0;
        while (x < width) {
            if (!is_dark(x, y)) {
                ++x;
                continue;
            }
            std::uint64_t run = x;
            while (run < width && is_dark(run, y))
                ++run;
            scene.fill_rect(transform,
                            Rect::from_origin_size(left + (origin + static_cast<double>(x)) * module,
                                                   top + (origin + static_cast<double>(y)) * module,
                                                   static_cast<double>(run - x) * module, module),
                            dark);
            x = run;
        }
    }
}

std::optional<AccessibilityNode> QrWidget::accessibility() const
{
    AccessibilityNode node = AccessibilityNode{}.with_id(id).with_label(label);
    if (error)
        node = std::move(node).with_description(*error);
    node.role = role::Image;
    return node;
}

} // namespace vesk_ui
