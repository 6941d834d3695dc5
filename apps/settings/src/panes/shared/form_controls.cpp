#include "panes/shared/form_controls.hpp"

#include <utility>

#include "panes/shared/form_fields.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"

namespace settings::panes {

namespace {

void walk(vesk_ui::Widget& widget, std::vector<vesk_ui::Button*>& buttons,
          std::vector<vesk_ui::TextInput*>& inputs, std::vector<vesk_ui::VirtualList*>* lists)
{
    // A virtual list makes and drops its rows as it scrolls: its buttons
    // are looked for at each collection, not kept.
    if (auto* list = dynamic_cast<vesk_ui::VirtualList*>(&widget); list != nullptr && lists != nullptr) {
        lists->push_back(list);
        return;
    }
    if (auto* button = dynamic_cast<vesk_ui::Button*>(&widget); button != nullptr && button->key())
        buttons.push_back(button);
    if (auto* input = dynamic_cast<vesk_ui::TextInput*>(&widget); input != nullptr && input->on_change_path())
        inputs.push_back(input);
    for (vesk_ui::Widget* child : widget.children_mut())
        if (child != nullptr)
            walk(*child, buttons, inputs, lists);
}

} // namespace

vesk_ui::LocalState<bool> FormControls::toggle_cell(const std::string& key, bool initial)
{
    auto found = toggles_.find(key);
    if (found == toggles_.end())
        found = toggles_.emplace(key, BoundToggle{vesk_ui::LocalState<bool>(initial), initial}).first;
    return found->second.cell;
}

void FormControls::attach(vesk_ui::Widget& tree)
{
    detach();
    std::vector<vesk_ui::TextInput*> inputs;
    walk(tree, buttons_, inputs, &lists_);
    for (auto* input : inputs)
        fields_.push_back(BoundField{input, *input->on_change_path(), input->text()});
}

void FormControls::detach()
{
    buttons_.clear();
    fields_.clear();
    lists_.clear();
}

std::vector<std::string> FormControls::collect(collab_doc::Document& form)
{
    std::vector<std::string> written;
    for (auto& [key, toggle] : toggles_) {
        bool now = toggle.cell.get();
        if (now == toggle.shown)
            continue;
        toggle.shown = now;
        fields::put_bool(form, key, now);
        written.push_back(key);
    }
    std::vector<vesk_ui::Button*> buttons = buttons_;
    for (auto* list : lists_) {
        std::vector<vesk_ui::TextInput*> unbound;
        walk(*list, buttons, unbound, nullptr);
    }
    for (auto* button : buttons)
        if (button->take_pressed()) {
            fields::put_bool(form, *button->key(), true);
            written.push_back(*button->key());
        }
    for (auto& field : fields_) {
        const std::string& now = field.input->text();
        if (now == field.shown)
            continue;
        field.shown = now;
        fields::replace_text(form, field.path, now);
        written.push_back(field.path);
    }
    return written;
}

void FormControls::reflect(const collab_doc::Document& form)
{
    for (auto& [key, toggle] : toggles_) {
        auto value = fields::read_bool(form, key);
        if (!value || *value == toggle.shown)
            continue;
        toggle.shown = *value;
        (void)toggle.cell.publish(*value);
    }
    for (auto& field : fields_) {
        auto text = fields::read_text(form, field.path);
        if (!text || *text == field.shown)
            continue;
        field.shown = *text;
        field.input->set_text(*text);
    }
}

} // namespace settings::panes
