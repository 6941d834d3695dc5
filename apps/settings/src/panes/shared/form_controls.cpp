/*
 * Carries values both ways between a pane's widgets and its form document. Attaching walks a built
 * tree once and keeps raw pointers to the controls found; collecting writes what differs from the
 * value last shown, and reflecting brings differing document values back. Both directions update
 * that remembered value, so what one moves is not taken for a change by the other. Collect before
 * reflecting, or a changed document value replaces an edit not yet collected.
 */
#include "panes/shared/form_controls.hpp"

#include <utility>

#include "panes/shared/form_fields.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "vesk_ui/widgets/virtual_list.hpp"

namespace settings::panes {

namespace {

// A null `owners` or `lists` makes the walk go through such widgets like any other instead of
// stopping at them.
struct Found {
    std::vector<ControlsOwner*>* owners = nullptr;
    std::vector<vesk_ui::Button*>& buttons;
    std::vector<vesk_ui::TextInput*>& inputs;
    std::vector<vesk_ui::VirtualList*>* lists = nullptr;
};

void walk(vesk_ui::Widget& widget, Found& found, bool top = false)
{
    // The root is exempt: an owner that attaches its own tree would otherwise record itself, and
    // collect() would call itself without end.
    if (auto* owner = dynamic_cast<ControlsOwner*>(&widget); owner != nullptr && !top && found.owners != nullptr) {
        found.owners->push_back(owner);
        return;
    }
    // A virtual list makes and drops its rows as it scrolls: its buttons
    // are looked for at each collection, not kept.
    if (auto* list = vesk_ui::as_final<vesk_ui::VirtualList>(widget); list != nullptr && !top && found.lists != nullptr) {
        found.lists->push_back(list);
        return;
    }
    if (auto* button = vesk_ui::as_final<vesk_ui::Button>(widget); button != nullptr && button->key())
        found.buttons.push_back(button);
    if (auto* input = vesk_ui::as_final<vesk_ui::TextInput>(widget); input != nullptr && input->on_change_path())
        found.inputs.push_back(input);
    widget.for_each_child_mut([&](vesk_ui::Widget& child) { walk(child, found); });
}

} // namespace

vesk_ui::LocalState<bool> FormControls::toggle_cell(const std::string& key, bool initial)
{
    // The remembered value starts equal to the cell's, so creating a toggle is not collected as a
    // flip.
    auto found = toggles_.find(key);
    if (found == toggles_.end())
        found = toggles_.emplace(key, BoundToggle{vesk_ui::LocalState<bool>(initial), initial}).first;
    return found->second.cell;
}

void FormControls::attach(vesk_ui::Widget& tree)
{
    detach();
    std::vector<vesk_ui::TextInput*> inputs;
    Found found{.owners = &owners_, .buttons = buttons_, .inputs = inputs, .lists = &lists_};
    walk(tree, found, true);
    // The text at binding is the baseline: only later edits count as the user's.
    for (auto* input : inputs)
        fields_.push_back(BoundField{input, *input->on_change_path(), input->text()});
}

// toggles_ is left out on purpose, since its cells must outlive the tree; everything cleared here
// points into it.
void FormControls::detach()
{
    owners_.clear();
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
        // Updated even if the document refuses the write. A flip from false to true that is
        // refused leaves false in the form, and reflect() then sees the difference and turns the
        // toggle back.
        toggle.shown = now;
        fields::put_bool(form, key, now);
        written.push_back(key);
    }
    // A copy, so that buttons of list rows, which may be gone by the next call, never enter
    // buttons_. Text inputs found in the rows are dropped with `unbound`.
    std::vector<vesk_ui::Button*> buttons = buttons_;
    for (auto* list : lists_) {
        std::vector<vesk_ui::TextInput*> unbound;
        Found in_list{.buttons = buttons, .inputs = unbound};
        walk(*list, in_list, true);
    }
    for (auto* button : buttons)
        if (button->take_pressed()) {
            // The key is reported even when it already holds true and put_bool writes nothing.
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
    for (auto* owner : owners_)
        for (auto& key : owner->own_controls().collect(form))
            written.push_back(std::move(key));
    return written;
}

void FormControls::reflect(const collab_doc::Document& form)
{
    for (auto& [key, toggle] : toggles_) {
        // A key without a boolean leaves the toggle as it is.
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
    for (auto* owner : owners_)
        owner->own_controls().reflect(form);
}

} // namespace settings::panes
