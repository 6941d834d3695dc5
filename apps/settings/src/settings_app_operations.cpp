#include "settings_app.hpp"

#include <functional>
#include <utility>

#include "actions/operation_encoding.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "areas/default_apps/personal_apps.hpp"
#include "areas/notifications/notification_apps.hpp"
#include "bound_control.hpp"
#include "catalogue/control_invoke.hpp"
#include "catalogue/preference_action.hpp"
#include "catalogue/preference_keys.hpp"
#include "panes/shared/preference_changes.hpp"
#include "panes/shared/preference_form.hpp"
#include "panes/shared/preference_words.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

// The operations of the tree as they enter at the root: a preference
// change stored off the interface thread, a bound control's press, and the
// rest handed to the operation executor or the toolkit, each said in the
// page besides.

namespace settings {

vesk_ui::InvokeResult SettingsApp::invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                             std::string_view payload)
{
    RootOperation operation(*this);
    auto answer = executor_->invoke(kind, action_id, payload);
    if (answer && !*answer)
        answer = Widget::invoke_resource_operation(kind, action_id, payload);
    page_outcome_.invoked(kind, answer, current_pane_);
    return answer;
}

vesk_ui::StartOutcome SettingsApp::start_resource_operation_with_document(
    std::uint8_t kind, std::string_view action_id, std::string_view payload, vesk_ui::OperationHandle handle,
    const vesk_ui::OperationCall& call, collab_doc::Document* document)
{
    RootOperation operation(*this);
    const PaneId asked_on = current_pane_;
    auto outcome = start_operation(kind, action_id, payload, handle, call, document);
    // A change the toolkit applies to a document of its own is the
    // document's, not the page's.
    if (document == nullptr)
        page_outcome_.started(kind, handle, outcome, asked_on, current_pane_);
    return outcome;
}

vesk_ui::StartOutcome SettingsApp::start_operation(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload, vesk_ui::OperationHandle handle,
                                                   const vesk_ui::OperationCall& call, collab_doc::Document* document)
{
    // The toolkit applies a preference change to a document it is given; one
    // that comes without (another desktop component, the action host's
    // socket) is the application's to store.
    // An open pane that takes such changes itself (its own form, its own
    // check) is asked first.
    if (action_id == actions::settings_action_id && document == nullptr) {
        auto taken = Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
        // A pane that took the change still answers with what it did.
        if (auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&taken.value);
            done != nullptr && (!done->result.message || done->result.message->empty()))
            if (auto decoded = actions::SettingsActionObject::decode_payload(payload))
                done->result.message = preference_changes::done_message(decoded->action());
        if (!taken.is_not_handled())
            return taken;
        return apply_preference_change(payload, handle);
    }
    if (action_id == actions::control_invoke_action_id && shell_)
        if (auto press = bound_press(*shell_, payload)) {
            if (!*press)
                return vesk_ui::StartOutcome::failed(std::move(press->error()));
            return start_bound_press(**press, handle, call, document);
        }
    auto outcome = executor_->start(kind, action_id, payload, handle);
    if (!outcome.is_not_handled())
        return outcome;
    return Widget::start_resource_operation_with_document(kind, action_id, payload, handle, call, document);
}

vesk_ui::StartOutcome SettingsApp::start_bound_press(const BoundPress& press, vesk_ui::OperationHandle handle,
                                                     const vesk_ui::OperationCall& call,
                                                     collab_doc::Document* document)
{
    // The catalogue as it is now: the button was built from an older one.
    auto resource = resolve_resource(press.resource_id);
    const vesk_actions::ActionSpec* spec = resource ? resource->find_action(press.verb) : nullptr;
    if (spec == nullptr)
        return vesk_ui::StartOutcome::failed("the control is not available");
    auto encoded = spec->resolve(vesk_actions::ActionArgs{});
    if (encoded.operation_id.empty() || encoded.operation_id == actions::control_invoke_action_id)
        return vesk_ui::StartOutcome::failed("the control is not available");
    return start_operation(spec->kind, encoded.operation_id, encoded.payload, handle, call, document);
}

vesk_ui::PollOutcome SettingsApp::poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel)
{
    RootOperation operation(*this);
    // A preference change is stored whatever the caller does meanwhile: a
    // write begun cannot be taken back, and one queued was asked for.
    preference_runs_.collect();
    auto outcome = [&] {
        if (auto stored = preference_runs_.poll(handle))
            return *stored;
        auto executed = executor_->poll(handle, cancel);
        if (!executed.is_none() || !shell_)
            return executed;
        return Widget::poll_resource_operation(handle, cancel);
    }();
    page_outcome_.polled(handle, outcome, current_pane_);
    return outcome;
}

panes::PreferenceForm* SettingsApp::open_preference_pane(std::string_view key)
{
    // Only the pane of the key's own section keeps it in its form.
    if (actions::section_of_key(key) != current_pane_)
        return nullptr;
    std::function<panes::PreferenceForm*(vesk_ui::Widget&)> visit = [&](vesk_ui::Widget& widget) -> panes::PreferenceForm* {
        if (auto* pane = dynamic_cast<panes::PreferenceForm*>(&widget); pane != nullptr && pane->preference_form(key))
            return pane;
        for (vesk_ui::Widget* child : widget.children_mut())
            if (auto* pane = visit(*child))
                return pane;
        return nullptr;
    };
    if (shell_)
        for (vesk_ui::Widget* part : shell_->all_parts())
            if (auto* pane = visit(*part))
                return pane;
    return nullptr;
}

vesk_ui::StartOutcome SettingsApp::apply_preference_change(std::string_view payload, vesk_ui::OperationHandle handle)
{
    auto decoded = actions::SettingsActionObject::decode_payload(payload);
    if (!decoded)
        return vesk_ui::StartOutcome::failed(std::move(decoded.error()));
    const auto action = decoded->action();
    const auto& change = std::get<actions::SettingsAction::SetSetting>(action.value);
    const std::string key = change.key;
    // A key nobody declared, or a value of the wrong kind, is refused here
    // and now: no store is asked.
    if (actions::preference_key(key) == nullptr || !actions::accepts_setting(key, change.value)) {
        std::string refusal = std::string(actions::invalid_target_prefix) + key;
        if (auto* pane = open_preference_pane(key))
            pane->preference_refused(key, preference_words::refused(key, refusal));
        return vesk_ui::StartOutcome::failed(std::move(refusal));
    }
    // The applications a default may name; for a rule of one application,
    // the name Notifications lists it by, for the answer. They are read with
    // the store, off the interface thread (the registry and the desktop
    // entries are files), and handed to the answer after the job.
    auto candidates = std::make_shared<std::vector<desktop_policy::AppCandidate>>();
    auto gather = [key, candidates] {
        if (actions::section_of_key(key) == sections::default_apps)
            *candidates = areas::default_apps::installed_gui_apps();
        constexpr std::string_view per_app = "notifications.app.";
        if (key.starts_with(per_app) && key.rfind('.') > per_app.size()) {
            const std::string id = key.substr(per_app.size(), key.rfind('.') - per_app.size());
            for (const auto& listed : areas::notifications::notification_apps({id}))
                if (listed.id == id)
                    candidates->push_back(desktop_policy::AppCandidate{listed.id, listed.name, {}});
        }
    };
    // Stored off the interface thread: the outcome is the store's.
    preference_runs_.start(
        handle,
        [action, gather, candidates] {
            gather();
            preference_changes::Stores stores;
            stores.candidates = *candidates;
            return preference_changes::store(action, stores);
        },
        [this, action, key, candidates](const PreferenceRuns::Answer& stored) {
            if (!stored) {
                // A control of the open pane (its own, or another
                // component's request for it) shows the value in force
                // again and says why.
                if (auto* pane = open_preference_pane(key))
                    pane->preference_refused(key, preference_words::refused(key, stored.error().text, *candidates));
                return;
            }
            if (key.starts_with("appearance.") || areas::accessibility::kept_in_appearance(key))
                follow_stored_appearance_ = true;
            // The open pane takes the new value from its form document in
            // its next synchronisation, as it takes any change from outside.
            if (auto* pane = open_preference_pane(key))
                pane->preference_stored(action);
            structure_dirty_ = true;
        });
    return vesk_ui::StartOutcome::started();
}

} // namespace settings
