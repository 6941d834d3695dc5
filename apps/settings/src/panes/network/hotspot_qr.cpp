/*
 * Encodes the payload as a QR symbol and paints it as dark runs on a white square. Layout and
 * drawing each ask the source afresh: layout keeps only the symbol's width to size the widget, and
 * drawing works out its own module size from the rectangle it was given. Without a usable payload
 * the widget still takes up room but paints nothing.
 */
#include "panes/network/hotspot_qr.hpp"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "vesk_ui/scene.hpp"

namespace settings::panes {

namespace {

constexpr double preferred_module = 5.0;
constexpr std::uint64_t quiet_zone = 4;

void wipe(std::vector<std::uint8_t>& bytes)
{
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores. It must come before clear, which sets the size to 0 and leaves the old bytes in the
    // buffer.
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

// The modules of the code, one byte each (1 dark), row by row; empty when
// there is no text or it cannot be encoded.
struct Modules {
    std::uint64_t width = 0;
    std::vector<std::uint8_t> dark;

    Modules() = default;
    // A copy would be a second set of modules to wipe, so callers pass one object by reference and
    // its destructor wipes it on every way out, early returns included.
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;
    ~Modules() { wipe(dark); }
};

// Leaves out untouched on every failure, so a fresh Modules keeps width 0, which both callers read
// as no code.
void encode(const HotspotQrCode::PayloadSource& source, Modules& out)
{
    if (!source)
        return;
    auto payload = source();
    if (!payload || payload->empty())
        return;
    // The encoder reads a C string; a text with a NUL byte would encode
    // something else than asked.
    std::string_view text = payload->expose();
    if (text.find('\0') != std::string_view::npos)
        return;
    std::string owned(text);
    // Version 0 lets the library pick the smallest symbol that fits, at error correction level M.
    // Byte mode with case sensitivity on keeps the text exactly as given.
    QRcode* code = QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // The working copy is zeroed before the null check, so a failed encoding wipes it too.
    volatile char* p = owned.data();
    for (std::size_t i = 0; i < owned.size(); ++i)
        p[i] = 0;
    if (code == nullptr)
        return;
    auto width = static_cast<std::uint64_t>(code->width);
    out.width = width;
    out.dark.resize(width * width);
    for (std::size_t i = 0; i < out.dark.size(); ++i) {
        // Only the lowest bit of a libqrencode byte says dark or light; the others describe the
        // module's role. The library's buffer is zeroed as it is read, because QRcode_free only
        // releases it.
        out.dark[i] = static_cast<std::uint8_t>(code->data[i] & 1);
        code->data[i] = 0;
    }
    QRcode_free(code);
}

} // namespace

HotspotQrCode::HotspotQrCode(PayloadSource source) : source_(std::move(source)) {}

vesk_ui::NodeId HotspotQrCode::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                            vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    Modules modules;
    encode(source_, modules);
    width_ = modules.width;
    // The quiet zone counts on both sides: 21 modules give (21 + 8) * 5 = 145 points at scale 1.
    // With no code, 21, the smallest QR width, stands in, so the widget keeps a sensible size.
    double side = static_cast<double>((width_ == 0 ? 21 : width_) + 2 * quiet_zone) * preferred_module * context.scale;
    vesk_ui::LayoutStyle style;
    style.width = vesk_ui::Dimension::points(static_cast<float>(side));
    style.height = vesk_ui::Dimension::points(static_cast<float>(side));
    style.shrink = 0.0f;
    vesk_ui::NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void HotspotQrCode::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void HotspotQrCode::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>&,
                         vesk_ui::TextRenderer&, const vesk_ui::Theme&)
{
    Modules modules;
    encode(source_, modules);
    if (modules.width == 0)
        return;
    const double side = std::min(rect_.width(), rect_.height());
    // Whole device pixels per module, so no module edge is blurred.
    const double device_scale = std::max(transform.xx, 1e-6);
    const auto total = static_cast<double>(modules.width + 2 * quiet_zone);
    // With a side of 150, device scale 1 and 29 modules in total, 5.17 becomes 5 and the symbol is
    // 145 wide. If not even one pixel fits per module, the fractional size is kept, since 0 would
    // draw nothing.
    double module_device = std::floor(side * device_scale / total);
    if (module_device < 1.0)
        module_device = side * device_scale / total;
    const double module = module_device / device_scale;
    const double symbol = module * total;
    // The leftover space is split evenly, then the corner is snapped to a device pixel; otherwise
    // whole-pixel modules would still start between pixels.
    const double left = std::round((rect_.left + (rect_.width() - symbol) / 2.0) * device_scale) / device_scale;
    const double top = std::round((rect_.top + (rect_.height() - symbol) / 2.0) * device_scale) / device_scale;
    // Dark on white whatever the theme: readers expect it.
    scene.fill_rect(transform, vesk_ui::Rect::from_origin_size(left, top, symbol, symbol),
                    vesk_ui::Color{1, 1, 1, 1});
    const vesk_ui::Color dark{0, 0, 0, 1};
    const auto origin = static_cast<double>(quiet_zone);
    for (std::uint64_t y = 0; y < modules.width; ++y) {
        std::uint64_t x = 0;
        while (x < modules.width) {
            if (modules.dark[y * modules.width + x] == 0) {
                ++x;
                continue;
            }
            // Neighbouring dark modules in a row are drawn as one rectangle, which saves fills and
            // leaves no seams between them. Dark modules at 3, 4 and 5 give x = 3, run = 6 and a
            // width of 3 modules.
            std::uint64_t run = x;
            while (run < modules.width && modules.dark[y * modules.width + run] != 0)
                ++run;
            scene.fill_rect(transform,
                            vesk_ui::Rect::from_origin_size(left + (origin + static_cast<double>(x)) * module,
                                                            top + (origin + static_cast<double>(y)) * module,
                                                            static_cast<double>(run - x) * module, module),
                            dark);
            x = run;
        }
    }
}

std::optional<vesk_ui::AccessibilityNode> HotspotQrCode::accessibility() const
{
    auto node = vesk_ui::AccessibilityNode{}.with_id("network.hotspot.qr_code").with_label("Hotspot QR code");
    node.role = vesk_ui::role::Image;
    return node;
}

} // namespace settings::panes
