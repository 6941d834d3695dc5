#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "font_setup.hpp"
#include "vesk_ui/scene.hpp"

namespace vesk_ui::detail {

// Text runs laid out on one context, kept for the runs used most recently.
// Shaping is the costly part of measuring, bounding and painting text; a run
// measured for layout comes back to be bounded and painted in the same
// frame, and a window shows the same runs frame after frame. Runs are kept
// by their text and every style field that changes the layout (all but the
// colour), so two runs that share a layout configure it alike. User-interface
// thread only.
class ShapedRuns {
public:
    // On a new text context of its own.
    ShapedRuns();
    ~ShapedRuns();
    ShapedRuns(const ShapedRuns&) = delete;
    ShapedRuns& operator=(const ShapedRuns&) = delete;

    struct Run {
        PangoLayout* layout = nullptr;
        // From the run's origin to pango's first line.
        double top = 0.0;
    };
    // The run laid out, shaped now unless it is kept. The layout stays
    // valid until the next call.
    Run get(std::string_view text, const TextStyle& style);

    PangoContext* context() const { return context_; }

    std::size_t size() const { return order_.size(); }
    std::size_t limit() const { return limit_; }
    // Keeps at most this many runs (never fewer than one), dropping the
    // least recently used at once.
    void set_limit(std::size_t limit);

private:
    struct Entry {
        std::string text;
        TextStyle style;
        Run run;
    };
    // Points into an entry, or at a caller's text and style for a look-up.
    struct Key {
        std::string_view text;
        const TextStyle* style = nullptr;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const;
    };

    PangoContext* context_ = nullptr;
    LineHeights line_heights_;
    // Most recently used first.
    std::list<Entry> order_;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash, KeyEqual> index_;
    std::size_t limit_;
};

} // namespace vesk_ui::detail
