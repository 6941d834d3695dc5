#include "panes/network/network_pane.hpp"

#include "section_actions/device/network_bluetooth_actions.hpp"

namespace settings::panes {

namespace {

NetworkBindings catalogue_bindings()
{
    NetworkBindings bindings;
    bindings.wifi = section_actions::device::network_unit_binding();
    // The section's resource is copied once per pane; the switches' verbs
    // follow their state at every rebuild of the view.
    auto section = std::make_shared<const vesk_actions::Resource>(section_actions::device::network_section());
    bindings.unit = [section](std::string_view thing, bool on) -> std::optional<vesk_actions::ActionBinding> {
        std::string verb = (on ? "disable-" : "enable-") + std::string(thing);
        auto binding = vesk_actions::ActionBinding::unit_for(*section, verb);
        if (!binding)
            return std::nullopt;
        return std::move(*binding);
    };
    return bindings;
}

} // namespace

NetworkPane::NetworkPane(NetworkServices services)
    : model_(std::make_unique<NetworkModel>(std::move(services))), choices_(std::make_unique<ChoiceControls>()),
      bindings_(catalogue_bindings())
{
}

NetworkPane NetworkPane::new_pane(const os_actions::Services* services)
{
    return NetworkPane(NetworkServices::over(services));
}

NetworkPane NetworkPane::over(NetworkServices services) { return NetworkPane(std::move(services)); }

void NetworkPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: a worker's
    // result brings the loop round to show it.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    auto control_keys = collect_control_input();
    auto chosen = choices_->collect(form_);
    control_keys.insert(control_keys.end(), chosen.begin(), chosen.end());
    model_->sync(form_, cells_, control_keys);
    sync_child(context, frame);
}

vesk_ui::WidgetBox NetworkPane::build_view()
{
    // A password row open now and not at the last build was opened by a
    // press since: it gets its wish to be seen, kept until it closes.
    if (model_->expanded_network() != expanded_shown_)
        join_wish_ = model_->expanded_network() ? std::make_shared<vesk_ui::RevealRequest>(true) : nullptr;
    expanded_shown_ = model_->expanded_network();
    return build_network_view(*model_, form_, controls_, *choices_, bindings_, wifi_place_, join_wish_);
}

} // namespace settings::panes
