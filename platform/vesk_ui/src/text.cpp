#include "vesk_ui/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <unordered_map>

#include "font_setup.hpp"
#include "shaped_runs.hpp"

namespace vesk_ui {

struct TextRenderer::Impl {
    // A new text is shaped here for its size and, when the painter would
    // shape it alike, painted from the same layout.
    std::shared_ptr<detail::ShapedRuns> shaped = std::make_shared<detail::ShapedRuns>();
    // For positions(), whose one-line runs are seldom painted.
    PangoLayout* layout = nullptr;
    // Layout asks for the same texts every frame; measuring through pango
    // is the expensive part of a frame without this cache. When it is full,
    // in entries or in bytes of its keys, what was not asked for since the
    // last sweep goes; when most of it was, the texts on screen need more
    // room and the limit grows. So a window showing more texts than the
    // limit never measures them all again each frame (20,000 Wi-Fi networks
    // in range did), and a label that follows a long typed text, a new key
    // with every keystroke, does not pile up.
    struct Entry {
        Size size;
        bool used = true;
    };
    mutable std::unordered_map<std::string, Entry> cache;
    // The key of the latest look-up, kept so that a look-up that finds its
    // text allocates nothing.
    mutable std::string key;
    mutable std::size_t limit = 4096;
    mutable std::size_t bytes = 0; // of its keys
    mutable std::size_t byte_limit = std::size_t{1} << 20;

    void sweep() const
    {
        std::erase_if(cache, [this](const auto& item) {
            if (item.second.used)
                return false;
            bytes -= item.first.size();
            return true;
        });
        for (auto& [_, entry] : cache)
            entry.used = false;
        if (cache.size() > limit / 2)
            limit *= 2;
        if (bytes > byte_limit / 2)
            byte_limit *= 2;
    }

    Impl() : layout(pango_layout_new(shaped->context())) {}
    ~Impl() { g_object_unref(layout); }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}

TextRenderer::~TextRenderer() = default;

Size TextRenderer::measure(std::string_view text, const TextStyle& style) const
{
    // The style's fields as their bytes, then the text: formatting the
    // numbers as text cost more than the look-up itself.
    std::string& key = impl_->key;
    key.clear();
    auto append_bytes = [&key](const auto& value) {
        key.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    append_bytes(style.size);
    append_bytes(static_cast<int>(style.weight));
    append_bytes(style.max_width.value_or(-1.0));
    append_bytes(style.line_height);
    key.push_back(style.monospace ? 'm' : 'p');
    key.append(text);
    if (auto it = impl_->cache.find(key); it != impl_->cache.end()) {
        it->second.used = true;
        return it->second.size;
    }
    if (impl_->cache.size() >= impl_->limit || impl_->bytes + key.size() > impl_->byte_limit)
        impl_->sweep();
    impl_->bytes += key.size();
    // Only the layouts are shared: the sizes of many thousands of texts
    // stay here, their layouts only while they are among the latest used.
    Size size = detail::layout_box(impl_->shaped->get(text, style).layout, style);
    impl_->cache.emplace(key, Impl::Entry{size});
    return size;
}

std::vector<double> TextRenderer::positions(std::string_view text, const TextStyle& style,
                                            std::span<const std::size_t> offsets) const
{
    TextStyle line = style;
    line.max_width.reset();
    detail::configure_layout(impl_->layout, text, line);
    // One walk over the clusters: asking pango for each offset on its own
    // walks the line every time.
    std::vector<std::pair<std::size_t, double>> starts;
    PangoLayoutIter* iter = pango_layout_get_iter(impl_->layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
        starts.emplace_back(static_cast<std::size_t>(pango_layout_iter_get_index(iter)),
                            static_cast<double>(logical.x) / PANGO_SCALE);
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    std::sort(starts.begin(), starts.end());
    PangoRectangle whole;
    pango_layout_get_extents(impl_->layout, nullptr, &whole);
    const double end = static_cast<double>(whole.x + whole.width) / PANGO_SCALE;

    std::vector<double> out;
    out.reserve(offsets.size());
    for (std::size_t offset : offsets) {
        if (offset >= text.size()) {
            out.push_back(std::ceil(end));
            continue;
        }
        // The cluster the offset starts or falls in.
        auto after = std::upper_bound(starts.begin(), starts.end(), std::pair{offset, std::numeric_limits<double>::max()});
        out.push_back(after == starts.begin() ? 0.0 : std::ceil(std::prev(after)->second));
    }
    return out;
}

std::shared_ptr<detail::ShapedRuns> TextRenderer::shaped_runs() const { return impl_->shaped; }

void TextRenderer::draw_text(Scene& scene, const Affine& transform, std::string_view text, const TextStyle& style,
                             Point origin) const
{
    scene.text(transform, origin, std::string(text), style);
}

} // namespace vesk_ui

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font cache for the life of the process on purpose;
// the leak checker would report it in every program that draws text.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
