#pragma once

#include <vector>

#include "vesk_ui/widgets/row_column.hpp"

namespace vesk_ui {

// A vertical group of a page: its children take the full width, with a
// fixed gap between them.
class Section final : public FlexBox {
public:
    static Section with_gap(std::vector<WidgetBox> children, float gap);

    std::string_view type_name() const override { return "Section"; }
    Size measure(Size available) const override;

protected:
    LayoutStyle node_style(float scale) const override;

private:
    Section();
};

} // namespace vesk_ui
