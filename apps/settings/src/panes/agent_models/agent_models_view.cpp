/*
 * Builds the widget page of the Agent Models pane from the model's current state, and updates a
 * page already on screen when only download or install figures have moved. build_agent_models_view
 * picks the cards by service state, and the helpers above it turn the snapshot and the provider
 * reading into rows. A button that can be pressed carries either a form key, which reaches the
 * model through a shared press callback, or a catalogue action binding. Cards of running transfers
 * leave raw pointers to their bar and caption in a LiveProgress list, which refresh_progress
 * writes through. Those pointers hold only while the page that filled the list exists, so the list
 * is cleared at the start of each build.
 */
#include "panes/agent_models/agent_models_view.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "agent/provider_config.hpp"
#include "base/overloaded.hpp"
#include "catalogue/control_invoke.hpp"
#include "panes/agent_models/catalogue_snapshot.hpp"
#include "panes/agent_models/provider_keys.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/text_input.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::agent_models {

using areas::agent_models::AcceleratorSetup;
using areas::agent_models::AcceleratorSetupState;
using areas::agent_models::HardwareFit;
using areas::agent_models::InstalledLocalModel;
using areas::agent_models::LocalModelPhase;
using areas::agent_models::LocalModelSnapshot;
using areas::agent_models::accelerator_active;
using vesk::Overloaded;

namespace {

constexpr std::string_view reading_providers = "Reading your model providers\u2026";

namespace apc = agent_provider_config;
using Rows = std::vector<vesk_ui::WidgetBox>;

// Collects widgets into a Rows vector by moving them in one at a time, in argument order. A braced
// initializer list would copy its elements instead, which a move-only widget box does not allow.
template <typename... Ws>
Rows rows_of(Ws&&... widgets)
{
    Rows rows;
    (rows.push_back(std::forward<Ws>(widgets)), ...);
    return rows;
}

vesk_ui::WidgetBox caption_row(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// A button that leaves its form key for the model; pressed through the
// action host, `press` does the same at once and answers how it went.
vesk_ui::WidgetBox styled_button(const ControlPress& press, std::string id, std::string label,
                                 std::optional<std::string> key, vesk_ui::ButtonStyle style,
                                 std::optional<std::string> accessible_name = {}, bool enabled = true)
{
    // Stays empty for a button without a key or when no press handler was given; the button is
    // still offered as a control, but with no callback behind it.
    vesk_ui::Button::ControlCallback callback;
    // The callback takes its own copy of the key here, because the key itself is moved into the
    // button just below. Swapping the two steps would leave the callback with a moved-from string.
    if (key && press)
        callback = [press, key = *key] { return press(key); };
    auto button = vesk_ui::Button(std::move(id), std::move(label), std::move(key)).with_style(style).with_enabled(enabled);
    if (accessible_name)
        button = std::move(button).with_accessible_name(std::move(*accessible_name));
    return vesk_ui::boxed(actions::offer_as_control(std::move(button), std::move(callback)));
}

// Buttons side by side, 8 px apart, at the start of the row.
vesk_ui::WidgetBox button_row(Rows buttons)
{
    vesk_ui::Row row;
    // Gaps go before every button but the first, so three buttons get two gaps and an empty list
    // gets none.
    bool first = true;
    for (auto& button : buttons) {
        if (!first)
            row.push(widgets::horizontal_spacer(widgets::look::button_gap));
        first = false;
        row.push(std::move(button));
    }
    // The spacer comes last and takes up the rest of the row, which is what holds the buttons at
    // its start.
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    return widgets::card_content(vesk_ui::boxed(std::move(row)));
}

// No fraction gives an indeterminate bar; a fraction is held to the range 0 to 1, so 1.2 is drawn
// as a full bar. A caller that wants to move the bar later passes `kept` and receives a pointer
// that the page's widget tree owns.
vesk_ui::WidgetBox progress_row(std::optional<float> fraction, std::string label,
                                vesk_ui::ProgressBar** kept = nullptr)
{
    auto bar = fraction ? vesk_ui::ProgressBar(std::clamp(*fraction, 0.0f, 1.0f)) : vesk_ui::ProgressBar::indeterminate();
    auto box = vesk_ui::boxed(std::move(bar).with_label(std::move(label)));
    // The pointer is taken before the box is moved into the card, and stays good because the move
    // hands over ownership without moving the widget. The cast is unchecked: it relies on the box
    // holding the ProgressBar made just above.
    if (kept != nullptr)
        *kept = static_cast<vesk_ui::ProgressBar*>(box.get());
    return widgets::card_content(std::move(box));
}

// The caption counterpart of progress_row's `kept`, except that `kept` must not be null here. The
// checked cast leaves null in it should the caption be some other widget than a Text, and
// refresh_progress passes over a null caption.
vesk_ui::WidgetBox kept_caption_row(std::string_view text, vesk_ui::Text** kept)
{
    auto box = widgets::caption(text);
    *kept = dynamic_cast<vesk_ui::Text*>(box.get());
    return widgets::card_content(std::move(box));
}

// Used both when the page is built and when refresh_progress rewrites the caption, so the words
// stay the same and only the figures change between polls.
std::string download_caption(const LocalModelPhase::Downloading& download)
{
    return format_gib(download.downloaded_bytes) + " of " + format_gib(download.total_bytes) +
           " downloaded \u00b7 safe to leave this page";
}

// Fixed text that reads nothing from the model, so the card looks the same in all three service
// states.
vesk_ui::WidgetBox privacy_card()
{
    Rows rows;
    rows.push_back(caption_row("Models configured here supply inference only. They do not grant an agent access to "
                               "a workspace, app, file, message, or device."));
    rows.push_back(widgets::value_list_row("Local inference", "Loopback-only Vesk model gateway"));
    rows.push_back(widgets::value_list_row("Downloads", "Explicit, pinned, and visible here"));
    return widgets::list_card("Private by design", std::move(rows));
}

// Needs a running request: the optional is dereferenced unchecked, and build_agent_models_view
// tests it before calling. The bar is indeterminate because a request carries labels and outcome
// sentences but no fraction.
vesk_ui::WidgetBox request_card(const AgentModelsModel& model, const ControlPress& press)
{
    const auto& request = *model.running_request();
    Rows rows;
    rows.push_back(progress_row(std::nullopt, request.progress_label + "\u2026"));
    rows.push_back(caption_row(model.request_cancelling()
                                   ? "Cancelling\u2026"
                                   : "The local model manager is answering. Settings keeps working meanwhile."));
    // Cancelling only asks the worker to stop, so the card stays until the call has answered.
    // Until then the button is disabled and the caption above changes, which shows that the press
    // was taken.
    rows.push_back(button_row(rows_of(styled_button(press, "agent-models-cancel-request", "Cancel", std::string(keys::request_cancel),
                                                 vesk_ui::ButtonStyle::Standard, "Cancel: " + request.progress_label,
                                                 !model.request_cancelling()))));
    return widgets::list_card("Local model service", std::move(rows));
}

// The accelerator card's texts, one for each state but an error's.
constexpr std::string_view accelerator_available =
    "Vesk found a signed accelerator stack matched to this device. Setup stages a new immutable system image; it "
    "does not install a driver into the running system.";
constexpr std::string_view accelerator_queued =
    "The request is queued. You can leave Settings while Vesk verifies and stages the signed system image.";
constexpr std::string_view accelerator_staging =
    "Vesk is building the next boot deployment. The current desktop keeps running normally.";
constexpr std::string_view accelerator_restart =
    "Accelerator support is ready for the next boot. Restart from the system power menu when convenient; Vesk will "
    "verify the booted deployment before calling it active.";
constexpr std::string_view accelerator_active_text =
    "The signed accelerator stack is active and local model setup can use it.";

// The card keeps one height through the setup: a slot that holds the
// button, or the progress once it is pressed, over one line of words that
// keeps the room of the longest, so the cards under it never move as the
// setup goes on.
vesk_ui::WidgetBox accelerator_slot(vesk_ui::WidgetBox part)
{
    auto slot = vesk_ui::Container::with_child(std::move(part));
    slot.height = 36.0f;
    return widgets::card_content(vesk_ui::boxed(std::move(slot)));
}

// First setup and retry share one form key, so the model receives the same command from both; only
// the widget id and the label differ. The key is held in a local because the button and the
// callback each need a copy.
vesk_ui::WidgetBox accelerator_button(const ControlPress& press, std::string id, std::string label)
{
    const std::string key(keys::accelerator_setup);
    vesk_ui::Row row;
    row.push(vesk_ui::boxed(actions::offer_as_control(
        vesk_ui::Button(std::move(id), std::move(label), key), [press, key] { return press(key); })));
    row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    return vesk_ui::boxed(std::move(row));
}

// Returns the bare bar without card padding, unlike progress_row, because accelerator_slot adds
// the padding around its fixed height. The fraction is not clamped here; the callers pass either
// none or exactly 1.0.
vesk_ui::WidgetBox accelerator_progress(std::optional<float> fraction, std::string label)
{
    auto bar = fraction ? vesk_ui::ProgressBar(*fraction) : vesk_ui::ProgressBar::indeterminate();
    return vesk_ui::boxed(std::move(bar).with_label(std::move(label)));
}

// Produces four rows in every state: status, hardware match, slot and one line of text. Each
// branch of the visit must therefore push exactly one slot and set the text, or the card would
// change height between states.
vesk_ui::WidgetBox accelerator_card(const AcceleratorSetup& setup, const ControlPress& press)
{
    using S = AcceleratorSetupState;
    Rows rows;
    rows.push_back(widgets::value_list_row("Status", accelerator_state_text(setup.status)));
    rows.push_back(widgets::value_list_row("Signed hardware match", setup.boot_pack_id));
    // An owned string rather than a view, since the error branch composes its sentence from the
    // state's message while the other branches copy a constant.
    std::string said;
    std::visit(
        [&](const auto& state) {
            using V = std::decay_t<decltype(state)>;
            // With if constexpr a branch is compiled only for its own state type, which lets the
            // last one read `message` without the other states needing such a member.
            if constexpr (std::is_same_v<V, S::Available>) {
                rows.push_back(accelerator_slot(
                    accelerator_button(press, "agent-models-accelerator-setup", "Set up accelerator")));
                said = accelerator_available;
            } else if constexpr (std::is_same_v<V, S::Queued>) {
                rows.push_back(accelerator_slot(accelerator_progress(std::nullopt, "Preparing accelerator support")));
                said = accelerator_queued;
            } else if constexpr (std::is_same_v<V, S::Staging>) {
                rows.push_back(accelerator_slot(accelerator_progress(std::nullopt, "Staging accelerator support")));
                said = accelerator_staging;
            } else if constexpr (std::is_same_v<V, S::RestartRequired>) {
                rows.push_back(accelerator_slot(accelerator_progress(1.0f, "Ready for the next boot")));
                said = accelerator_restart;
            } else if constexpr (std::is_same_v<V, S::Active>) {
                rows.push_back(accelerator_slot(accelerator_progress(1.0f, "Accelerator support active")));
                said = accelerator_active_text;
            } else {
                // The last branch takes whatever is not named above, which is the error state. A
                // new state that has no `message` would stop the build here rather than silently
                // show the retry button.
                rows.push_back(accelerator_slot(
                    accelerator_button(press, "agent-models-accelerator-retry", "Retry accelerator setup")));
                said = state.message + " Nothing was installed into the running system. Retry rechecks this device "
                                       "against the signed hardware policy.";
            }
        },
        setup.status.value);
    vesk_ui::Text line{std::move(said)};
    line.size = 12.0;
    line.treatment = vesk_ui::TextTreatment::Secondary;
    // Lists the fixed texts whose room the line reserves, whichever of them is shown. A new fixed
    // state text has to be added here too, or the cards below could shift when it appears. The
    // error sentence is built at run time and so has no entry.
    line.keeps_room_for = {std::string(accelerator_available), std::string(accelerator_queued),
                           std::string(accelerator_staging), std::string(accelerator_restart),
                           std::string(accelerator_active_text)};
    rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(line))));
    return widgets::list_card("Accelerator support", std::move(rows));
}

} // namespace

// Says why local setup cannot start now, or returns nothing when it can. Hardware fit is judged
// first and wins: an Unsupported device gets the memory sentence even if its accelerator is
// Active, since no accelerator step would change that.
std::optional<std::string> local_setup_blocker(HardwareFit fit, const std::optional<AcceleratorSetup>& setup)
{
    using S = AcceleratorSetupState;
    if (fit == HardwareFit::Unsupported)
        return "This device does not have enough memory to run it.";
    // Without an accelerator setup in the snapshot there is no stage to wait for, so hardware fit
    // alone decides.
    if (!setup)
        return std::nullopt;
    // There is one handler for each state and no catch-all, so a new state fails to compile until
    // it is given an answer. The return types are spelled out because std::visit needs the same
    // type from every handler, and a literal and nullopt would otherwise differ.
    return std::visit(
        Overloaded{
            [](const S::Available&) -> std::optional<std::string> { return "Set up accelerator support first."; },
            [](const S::Queued&) -> std::optional<std::string> {
                return "Available once accelerator support is staged.";
            },
            [](const S::Staging&) -> std::optional<std::string> {
                return "Available once accelerator support is staged.";
            },
            [](const S::RestartRequired&) -> std::optional<std::string> {
                return "Available after a restart finishes accelerator support.";
            },
            [](const S::Active&) -> std::optional<std::string> { return std::nullopt; },
            [](const S::Error&) -> std::optional<std::string> {
                return "Accelerator support needs attention first.";
            },
        },
        setup->status.value);
}

namespace {

// Shows the hardware rows and then one of four endings: no recommendation, a model already held,
// the license confirmation, or the setup button. The first two return early, so the code after
// them can rely on a recommended package that is not yet set up.
vesk_ui::WidgetBox recommendation_card(const AgentModelsModel& model, const ControlPress& press)
{
    const auto& snapshot = model.snapshot();
    const auto& hardware = snapshot.hardware;
    Rows rows;
    rows.push_back(widgets::value_list_row("Hardware fit", fit_label(hardware.fit)));
    rows.push_back(widgets::value_list_row("System memory", whole_gib(hardware.memory_gib)));
    rows.push_back(widgets::value_list_row("Accelerator", hardware.accelerator));
    // Accelerator memory and free storage are optional in the snapshot; a missing figure leaves
    // its row out instead of showing a misleading zero.
    if (hardware.accelerator_memory_gib)
        rows.push_back(widgets::value_list_row("Accelerator memory", whole_gib(*hardware.accelerator_memory_gib)));
    if (hardware.free_storage_gib)
        rows.push_back(widgets::value_list_row("Storage available", whole_gib(*hardware.free_storage_gib)));
    rows.push_back(caption_row(hardware.reason));
    if (!snapshot.recommendation) {
        rows.push_back(widgets::value_list_row("Recommended model", "Waiting for signed model catalog"));
        rows.push_back(caption_row("Setup stays disabled until the local model service reports a verified, "
                                   "immutable model release."));
        // The button has no form key, so styled_button gives it no callback, and it is disabled as
        // well. It only marks the place where setup will be offered.
        rows.push_back(button_row(rows_of(styled_button(press, "agent-models-setup-unavailable", "Set up unavailable",
                                                     std::nullopt, vesk_ui::ButtonStyle::Standard, std::nullopt,
                                                     false))));
        return widgets::list_card("Recommended for this device", std::move(rows));
    }
    const auto& package = *snapshot.recommendation;
    // A model already on this device, running or not, is not offered again:
    // its own card below holds what can be done with it.
    if (areas::agent_models::is_set_up(snapshot, package.id)) {
        // A model that counts as set up may still be on its way, so its phase is looked up again
        // to choose the wording. Only the entry with the recommended package's id matters; other
        // transfers under way do not make this one read "Being set up".
        const bool arriving = std::ranges::any_of(snapshot.models, [&](const InstalledLocalModel& held) {
            return held.package.id == package.id && areas::agent_models::is_in_progress(held.phase);
        });
        rows.push_back(widgets::value_list_row("Recommended model", arriving ? "Being set up" : "Already set up"));
        rows.push_back(caption_row(package.name +
                                   (arriving ? " is being set up on this device" : " is already set up on this device") +
                                   "; it is listed below."));
        return widgets::list_card("This device \u00b7 " + std::string(fit_label(hardware.fit)), std::move(rows));
    }
    rows.push_back(widgets::value_list_row("Recommended model", package.name));
    rows.push_back(caption_row(package.description));
    // Compares an optional with an id, so no pending install never matches. If the confirmation
    // was opened for one model and the recommendation has since changed to another, the ids differ
    // and the setup button shows again, so a license is never accepted for a package whose details
    // were not on the page.
    if (model.pending_install() == package.id) {
        rows.push_back(widgets::value_list_row("Download", format_gib(package.download_bytes)));
        rows.push_back(widgets::value_list_row("Storage after install", format_gib(package.installed_bytes)));
        rows.push_back(widgets::value_list_row("Source", package.source));
        rows.push_back(widgets::value_list_row("Pinned revision", package.revision));
        rows.push_back(widgets::value_list_row("License", package.license));
        rows.push_back(caption_row("By continuing, you accept the model license at " + package.license_url +
                                   ". Vesk downloads the pinned snapshot once and keeps inference on this device."));
        // Both answers carry the package name in their accessible names, since "Cancel" read on
        // its own would not say what is being cancelled.
        rows.push_back(button_row(rows_of(
            styled_button(press, "agent-models-confirm-install", "Accept license & download",
                          std::string(keys::local_confirm), vesk_ui::ButtonStyle::Suggested,
                          "Accept license & download " + package.name),
            styled_button(press, "agent-models-cancel-install", "Cancel", std::string(keys::local_cancel),
                          vesk_ui::ButtonStyle::Flat, "Cancel installing " + package.name))));
    } else {
        // A button that cannot be pressed says why: on a line of its own
        // under it, where no row squeezes the words away, and in its
        // tooltip.
        const auto blocker = local_setup_blocker(hardware.fit, snapshot.accelerator_setup);
        const std::string key(keys::local_setup);
        // Whether the button is enabled, its tooltip and the line under it all come from the same
        // `blocker`, so a disabled button always has its reason beside it and an enabled one has
        // none.
        auto setup = vesk_ui::Button("agent-models-setup-local", "Set up on this device", key)
                         .with_style(vesk_ui::ButtonStyle::Suggested)
                         .with_accessible_name("Set up " + package.name + " on this device")
                         .with_enabled(!blocker);
        if (blocker)
            setup = std::move(setup).with_tooltip(*blocker);
        rows.push_back(button_row(rows_of(
            vesk_ui::boxed(actions::offer_as_control(std::move(setup), [press, key] { return press(key); })))));
        if (blocker)
            rows.push_back(caption_row(*blocker));
    }
    return widgets::list_card("Recommended for this device \u00b7 " + std::string(fit_label(hardware.fit)),
                              std::move(rows));
}

// Builds one card for a model in the snapshot, with buttons that follow from its phase. Only the
// Downloading and Installing phases add an entry to `live`; the other phases have no figures to
// refresh, so that list can be shorter than the list of models.
vesk_ui::WidgetBox model_card(const InstalledLocalModel& installed, const AgentModelsModel& model,
                              std::vector<LiveProgress>& live, const ControlPress& press)
{
    const auto& package = installed.package;
    const auto& phase = installed.phase;
    Rows rows;
    rows.push_back(widgets::value_list_row("Status", phase_label(phase)));
    rows.push_back(widgets::value_list_row("Storage", format_gib(package.installed_bytes)));
    rows.push_back(widgets::value_list_row("License", package.license));
    Rows buttons;
    for (LocalModelAction action : model_actions(phase)) {
        const bool remove = action == LocalModelAction::Remove;
        // Only the Remove button of the model whose removal is pending turns into "Confirm
        // remove". With models A and B on the page and A pending, B still shows its ordinary
        // Remove.
        const bool confirming = remove && model.pending_remove() == package.id;
        std::string label = confirming ? "Confirm remove" : std::string(action_label(action));
        const auto style = remove ? vesk_ui::ButtonStyle::Destructive : vesk_ui::ButtonStyle::Standard;
        // The key joins the package id and the action, so the same action on two cards reaches the
        // model as two different commands. The confirming press uses the same key as the first
        // one; the model's pending removal tells them apart.
        const std::string key = local_action_key(package.id, action);
        // A request that runs on in the manager is the catalogue's action:
        // pressed here or through the action host, it ends with the
        // manager's own answer, not with the line that it began.
        std::optional<vesk_actions::ActionBinding> binding;
        if (action == LocalModelAction::Start || action == LocalModelAction::Stop || action == LocalModelAction::Retry)
            binding = section_actions::personal::local_model_binding(catalogue_model(installed), action_verb(action));
        // A bound button is built without the form key, so one press takes one route: either the
        // catalogue action or the model's press, not both. Remove and CancelDownload have no
        // binding and always use the key.
        auto button = (binding ? vesk_ui::Button(local_action_button_id(package.id, action), label)
                               : vesk_ui::Button(local_action_button_id(package.id, action), label, key))
                          .with_style(style)
                          .with_accessible_name(label + " " + package.name);
        // The removal asks first: the asking button keeps the room of the
        // confirming one, which ignores the rest of a double-click, and a
        // Cancel (or Escape) backs out.
        if (remove)
            button = std::move(button).with_reserved_labels({std::string(action_label(action)), "Confirm remove"});
        // Start, Stop and Retry install take each other's place: one width,
        // so Remove beside them stays put.
        if (action == LocalModelAction::Start || action == LocalModelAction::Stop || action == LocalModelAction::Retry)
            button = std::move(button).with_reserved_labels({"Start", "Stop", "Retry install"});
        if (confirming || action == LocalModelAction::CancelDownload)
            button = std::move(button).with_press_guard();
        if (binding) {
            // Leaving the loop body here skips the press callback below, which would be a second
            // route for the same button. The Cancel beside a confirmation is not lost by it,
            // because only Remove can be confirming and Remove is never bound.
            buttons.push_back(vesk_ui::boxed(actions::offer_as_control(std::move(button).on_action(std::move(*binding)))));
            continue;
        }
        buttons.push_back(
            vesk_ui::boxed(actions::offer_as_control(std::move(button), [press, key] { return press(key); })));
        if (confirming) {
            // Backing out has a key of its own, separate from the removal's, so that it can never
            // be taken for the confirming press.
            const std::string keep = local_keep_key(package.id);
            buttons.push_back(vesk_ui::boxed(actions::offer_as_control(
                vesk_ui::Button("agent-models-keep-" + key, "Cancel", keep)
                    .with_style(vesk_ui::ButtonStyle::Flat)
                    .with_accessible_name("Keep " + package.name)
                    .with_cancel(),
                [press, keep] { return press(keep); })));
        }
    }
    // A download's Cancel stands at the row's end, clear of where Retry
    // install and Start were: the press that began it never lands on it.
    if (!buttons.empty() && model_actions(phase) == std::vector<LocalModelAction>{LocalModelAction::CancelDownload}) {
        // The spacer goes in first and pushes the button to the end, the reverse of button_row.
        // Taking only the front button loses nothing: the phase's single action is CancelDownload,
        // which adds exactly one button.
        vesk_ui::Row row;
        row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
        row.push(std::move(buttons.front()));
        rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(row))));
    } else if (!buttons.empty()) {
        rows.push_back(button_row(std::move(buttons)));
    }
    // What the phase says stands under the buttons: its lines come and go
    // with the phase, and the buttons a person just pressed stay put.
    if (const auto* download = std::get_if<LocalModelPhase::Downloading>(&phase.value)) {
        // The reference is good only until `live` grows again, so both pointers are filled in
        // right away. The pointers stored in the entry are not affected when the vector later
        // moves its entries.
        LiveProgress& kept = live.emplace_back(LiveProgress{package.id});
        // A missing fraction is drawn as 0 so that the bar is determinate from the start.
        // refresh_progress leaves indeterminate bars alone, so one made without a fraction would
        // stay that way until the next build.
        rows.push_back(progress_row(phase_progress(phase).value_or(0.0f), "Downloading " + package.name, &kept.bar));
        rows.push_back(kept_caption_row(download_caption(*download), &kept.caption));
    } else if (const auto* install = std::get_if<LocalModelPhase::Installing>(&phase.value)) {
        LiveProgress& kept = live.emplace_back(LiveProgress{package.id});
        // Here a missing fraction is passed on as it is: an install that reports none gets an
        // indeterminate bar, and only its caption changes on later polls.
        rows.push_back(progress_row(phase_progress(phase), "Installing " + package.name, &kept.bar));
        rows.push_back(kept_caption_row(install->message, &kept.caption));
    } else if (const auto* ready = std::get_if<LocalModelPhase::Ready>(&phase.value)) {
        rows.push_back(caption_row(ready->running ? "Available to agents through the local Vesk gateway. Workspace "
                                                    "permissions still apply to every task."
                                                  : "Installed and verified. Start it when you want agents to use "
                                                    "it; stopped models consume no accelerator memory."));
    } else if (const auto* error = std::get_if<LocalModelPhase::Error>(&phase.value)) {
        rows.push_back(caption_row(error->message));
        rows.push_back(
            caption_row("Retry resumes verified files where possible. Remove clears this model's local snapshot."));
    }
    return widgets::list_card(package.name + " \u00b7 " + std::string(phase_label(phase)), std::move(rows));
}

// `reserved`: the labels the button takes in turn, whose widest it keeps,
// so the buttons beside it stay put when it turns.
vesk_ui::WidgetBox bound_button(const vesk_actions::Resource& section, std::string id, std::string label,
                                std::string accessible_name, std::vector<std::string> reserved = {})
{
    // The widget id doubles as the name under which the action is looked up, so renaming a
    // button's id also changes which action it finds. The lookup must come before the id is moved
    // into the button.
    auto binding = section_actions::personal::agent_provider_binding(section, id);
    auto button = vesk_ui::Button(std::move(id), std::move(label))
                      .with_accessible_name(std::move(accessible_name))
                      .with_reserved_labels(std::move(reserved));
    if (binding)
        button = std::move(button).on_action(std::move(*binding));
    else
        button = std::move(button).with_enabled(false);
    // An id with no binding in the section still gives a button in its usual place, only disabled,
    // so the row keeps its layout. No press callback is passed: these buttons act through their
    // binding alone.
    return vesk_ui::boxed(actions::offer_as_control(std::move(button)));
}

// The field works on a state cell from the provider's buffers, not on the saved profile. Typed
// text is therefore a draft, and the profile changes only through a separate save.
vesk_ui::WidgetBox provider_field(std::string id, vesk_ui::LocalState<std::string> cell, std::string label,
                                  std::string placeholder, std::uint8_t kind)
{
    return widgets::card_content(vesk_ui::boxed(vesk_ui::TextInput()
                                                    .with_id(std::move(id))
                                                    .from_state(std::move(cell))
                                                    .with_kind(kind)
                                                    .with_label(label)
                                                    .with_placeholder(std::move(placeholder))));
}

// Adds the rows of one provider. Saved values come from `profile` and drafts from `buffers`;
// labels use the saved name, so they do not change while a new name is being typed. Widget ids end
// in the profile id, which keeps the fields and buttons of two providers apart.
void provider_rows(Rows& rows, const ProviderReading& reading, const apc::ProviderProfile& profile,
                   ProviderBuffers& buffers, const vesk_actions::Resource& section, const ControlPress& press)
{
    const std::string& id = profile.id;
    const std::string name = profile.display_label();
    rows.push_back(widgets::value_list_row(name, locality_text(profile.locality)));
    rows.push_back(provider_field("agent-models-label-" + id, buffers.name, "Provider name for " + name,
                                  "Provider name", vesk_ui::input_kind::Name));
    rows.push_back(provider_field("agent-models-url-" + id, buffers.endpoint, "Endpoint for " + name,
                                  "https://api.example.com/v1", vesk_ui::input_kind::Url));
    rows.push_back(provider_field("agent-models-model-" + id, buffers.model, "Model ID for " + name, "Model ID",
                                  vesk_ui::input_kind::Plain));
    // The button offers the protocol not in use: an Anthropic profile gets the compatible one, and
    // any other profile gets Anthropic. The current protocol is shown in its own row further down.
    const auto other = profile.protocol == apc::ProviderProtocol::Anthropic ? apc::ProviderProtocol::OpenAiCompatible
                                                                             : apc::ProviderProtocol::Anthropic;
    const std::string use_other = "Use " + std::string(apc::protocol_display_name(other));
    const std::string toggle = profile.enabled ? "Disable" : "Enable";
    // Two routes meet in this row. Saving details goes to the pane's model, which holds the typed
    // drafts, while protocol, enabling and removal are catalogue actions that need nothing from
    // the fields.
    rows.push_back(button_row(rows_of(
        styled_button(press, "agent-models-save-provider-" + id, "Save details",
                      provider_key(id, ProviderButton::SaveDetails), vesk_ui::ButtonStyle::Standard,
                      "Save details of " + name),
        bound_button(section, "agent-models-protocol-" + id, use_other, use_other + " for " + name,
                     {"Use " + std::string(apc::protocol_display_name(apc::ProviderProtocol::Anthropic)),
                      "Use " + std::string(apc::protocol_display_name(apc::ProviderProtocol::OpenAiCompatible))}),
        bound_button(section, "agent-models-enabled-" + id, toggle, toggle + " " + name, {"Disable", "Enable"}),
        bound_button(section, "agent-models-remove-provider-" + id, "Remove provider", "Remove provider " + name))));
    rows.push_back(widgets::value_list_row("Protocol", apc::protocol_display_name(profile.protocol)));

    const apc::ProviderConfig& config = reading.config;
    // Only tells whether the vault holds a key for this provider. The key's text is not part of
    // what is shown; this flag chooses between "Save key" and "Replace key" and the caption under
    // the row.
    const bool stored = reading.keys_stored.contains(id);
    vesk_ui::Row key_row;
    // The key field writes into the secret buffer kept for this provider instead of an ordinary
    // state cell like the other fields, and a stored key is not put back into it.
    auto key_field = vesk_ui::TextInput()
                         .with_id("agent-models-api-key-" + id)
                         .with_kind(vesk_ui::input_kind::Password)
                         .with_label("API key for " + name)
                         .with_placeholder("API key (stored in Vesk vault)")
                         .with_external_buffer(buffers.api_key);
    key_row.push(widgets::fixed_width(vesk_ui::boxed(std::move(key_field)), 320.0f));
    key_row.push(widgets::horizontal_spacer(widgets::look::button_gap));
    key_row.push(styled_button(press, "agent-models-set-api-key-" + id, stored ? "Replace key" : "Save key",
                               provider_key(id, ProviderButton::SaveKey), vesk_ui::ButtonStyle::Standard,
                               (stored ? "Replace API key of " : "Save API key of ") + name));
    key_row.push(widgets::horizontal_spacer(widgets::look::button_gap));
    key_row.push(styled_button(press, "agent-models-remove-api-key-" + id, "Remove key",
                               provider_key(id, ProviderButton::RemoveKey), vesk_ui::ButtonStyle::Flat,
                               "Remove API key of " + name));
    key_row.push(vesk_ui::boxed(vesk_ui::Spacer{}));
    rows.push_back(widgets::card_content(vesk_ui::boxed(std::move(key_row))));
    rows.push_back(caption_row(stored ? "API key is stored in the Vesk vault." : "No API key stored."));
    // A provider can be made the default only once it has a default model, as a new task would
    // otherwise have no model to use; without one the row is left out.
    if (profile.default_model) {
        // With no default provider set the comparison is false for each profile, so every one of
        // them offers "Use by default".
        const bool is_default = config.default_provider == id;
        rows.push_back(button_row(rows_of(bound_button(section, "agent-models-default-" + id,
                                                    is_default ? "Default for new tasks" : "Use by default",
                                                    (is_default ? "Default for new tasks: " : "Use by default: ") +
                                                        name))));
    }
}

} // namespace

// Works in every service state, as hosted providers do not depend on the local manager. `snapshot`
// is null while there is none to show; without a `reading` the card is a single placeholder line
// and no field is built, so nothing can be typed over values not yet read.
vesk_ui::WidgetBox build_provider_card(ProviderBufferMap& buffers, const std::optional<ProviderReading>& reading,
                                       const LocalModelSnapshot* snapshot, const ControlPress& press)
{
    if (!reading)
        return widgets::list_card("Hosted and compatible providers",
                                  rows_of(caption_row(std::string(reading_providers))));
    const auto& config = reading->config;
    // The section is what bound_button looks its actions up in. A missing snapshot is handed over
    // as a failure rather than as an empty snapshot, which would claim that the device holds no
    // local models.
    const auto section = section_actions::personal::agent_models_section(
        config, snapshot != nullptr ? vesk::Result<section_actions::personal::LocalModelSnapshot>(
                                          catalogue_snapshot(*snapshot))
                                    : vesk::fail("the local model service has not answered yet"));
    Rows rows;
    rows.push_back(caption_row("Hosted and compatible endpoints are personal to this device. Credentials remain "
                               "references in the system vault."));
    rows.push_back(button_row(rows_of(
        bound_button(section, "agent-models-add-anthropic", "Add Anthropic", "Add Anthropic provider"),
        bound_button(section, "agent-models-add-openai", "Add compatible API", "Add compatible API provider"))));
    // Profiles located on this device are passed over, since local models have cards of their own.
    // The validation problems after the loop are those of the whole configuration, so they may
    // concern a profile that is not listed here.
    for (const auto& profile : config.profiles) {
        if (profile.locality == apc::ProviderLocality::ThisDevice)
            continue;
        // The buffers belong to the model, not to the page, so a rebuild made while someone is
        // typing finds the draft again.
        provider_rows(rows, *reading, profile, buffers.for_profile(profile), section, press);
    }
    for (const auto& problem : config.validation_errors())
        rows.push_back(caption_row("Provider configuration: " + problem.display()));
    return widgets::list_card("Hosted and compatible providers", std::move(rows));
}

// Moves the bars and captions of the page on screen without rebuilding it. `live` must come from
// that same page, as its pointers lead straight into the widgets; the pane calls this only when no
// rebuild is pending.
void refresh_progress(const AgentModelsModel& model, const std::vector<LiveProgress>& live)
{
    for (const auto& kept : live) {
        const auto& models = model.snapshot().models;
        // Entries are matched by package id, not by position, because `live` holds only the models
        // that were in transfer when the page was built. A model no longer in the snapshot is
        // passed over and keeps its last figures until the next build.
        auto found = std::ranges::find_if(models, [&](const auto& m) { return m.package.id == kept.model_id; });
        if (found == models.end())
            continue;
        const auto& phase = found->phase;
        // An indeterminate bar is left as it is; turning it into a measured one takes a rebuild.
        // For a determinate bar a phase without a fraction sets it to 0.
        if (kept.bar != nullptr && !kept.bar->is_indeterminate())
            kept.bar->set_fraction(phase_progress(phase).value_or(0.0f));
        if (kept.caption == nullptr)
            continue;
        // In a phase other than these two the caption keeps its last words; the buttons and texts
        // of such a phase come with the next build.
        if (const auto* download = std::get_if<LocalModelPhase::Downloading>(&phase.value))
            kept.caption->set_text(download_caption(*download));
        else if (const auto* install = std::get_if<LocalModelPhase::Installing>(&phase.value))
            kept.caption->set_text(install->message);
    }
}

// Builds the whole page anew. `live` is filled for later calls to refresh_progress, and `model`
// must outlive the returned widgets because their callbacks hold its address.
vesk_ui::WidgetBox build_agent_models_view(AgentModelsModel& model, FormControls& controls,
                                          std::vector<LiveProgress>& live)
{
    (void)controls;
    // The old entries point into the page being replaced. They are dropped before anything else so
    // that the two early returns below also leave no pointers to widgets that are gone.
    live.clear();
    // The model outlives every button of the page it builds.
    const ControlPress press = [model = &model](std::string_view key) { return model->press(key); };
    Rows page;
    // What a press came to shows in the page's message strip: the buttons
    // stay put when it comes.
    page.push_back(widgets::message_slot(model.message()));
    page.push_back(privacy_card());
    // Reading and Unavailable return from inside the switch with a null snapshot for the provider
    // card. The code after the switch thus runs only for Available, the one state in which the
    // snapshot's contents are shown.
    switch (model.service_state()) {
    case ServiceState::Reading:
        page.push_back(widgets::list_card(
            "Local model service", rows_of(progress_row(std::nullopt, "Reading the local model service"))));
        page.push_back(build_provider_card(model.provider_buffers(), model.provider_reading(), nullptr, press));
        return widgets::content_column(std::move(page));
    case ServiceState::Unavailable:
        page.push_back(widgets::list_card(
            "Local model service unavailable",
            rows_of(caption_row("Install or start vesk-model-manager to inspect hardware, install models, or manage "
                             "local model lifecycle. Existing hosted providers remain available below."))));
        page.push_back(build_provider_card(model.provider_buffers(), model.provider_reading(), nullptr, press));
        return widgets::content_column(std::move(page));
    case ServiceState::Available:
        break;
    }
    const auto& snapshot = model.snapshot();
    // A device for which no accelerator setup is reported gets no such card, in line with
    // local_setup_blocker, which then sees nothing to wait for.
    if (snapshot.accelerator_setup)
        page.push_back(accelerator_card(*snapshot.accelerator_setup, press));
    page.push_back(recommendation_card(model, press));
    for (const auto& installed : snapshot.models)
        page.push_back(model_card(installed, model, live, press));
    if (snapshot.models.empty())
        page.push_back(widgets::list_card(
            "Models on this device",
            rows_of(caption_row("No local models are installed. Setup shows the download, storage, source, revision, "
                             "and license before anything changes."))));
    // A request to the manager shows under every card that starts one: it
    // comes and goes below the pressed button and moves nothing above it.
    if (model.running_request())
        page.push_back(request_card(model, press));
    // Here the provider card gets the real snapshot, so its section is built with the local models
    // instead of the failure used in the other two states.
    page.push_back(build_provider_card(model.provider_buffers(), model.provider_reading(), &snapshot, press));
    return widgets::content_column(std::move(page));
}

} // namespace settings::panes::agent_models
