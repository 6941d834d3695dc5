#include "panes/displays/display_model.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "base/overloaded.hpp"
#include "base/service_failure.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/display.hpp"
#include "panes/displays/display_arrangement.hpp"
#include "panes/displays/display_form.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"

namespace settings::panes::display {

namespace {

namespace dev = section_actions::device;
namespace st = settings_store::hardware::transaction_state;

constexpr std::string_view action_id = actions::display_operation_id;

using vesk::Overloaded;

void warn(std::string message, std::string op, std::string error, std::optional<std::string> requested = {})
{
    vesk::log::warn({.message = std::move(message),
                     .error = std::move(error),
                     .op = std::move(op),
                     .requested = std::move(requested)});
}

void name_thread(std::thread& thread, const char* name)
{
    // Fifteen characters at most; a longer name is simply not set.
    (void)pthread_setname_np(thread.native_handle(), name);
}

std::string percent_text(double fraction) { return std::to_string(std::lround(fraction * 100.0)); }

std::string on_off(bool on) { return on ? "on" : "off"; }

// The sentence for a request whose value is already in force.
std::string in_force_message(const actions::DisplayOperation& operation, float brightness)
{
    using O = actions::DisplayOperation;
    return std::visit(
        Overloaded{
            [&](const O::SetBrightness&) { return "Brightness is already " + percent_text(brightness) + "%."; },
            [](const O::SetAutoBrightness& op) { return "Automatic brightness is already " + on_off(op.enabled) + "."; },
            [](const O::SetNightLight& op) { return "Night Light is already " + on_off(op.enabled) + "."; },
            [](const O::SetNightLightTemperature& op) { return "Night Light warmth is already " + op.label + "."; },
            [](const O::SetScale& op) { return "Display scale is already " + op.label + "."; },
            [](const auto&) { return std::string("That display setting is already in force; nothing was staged."); },
        },
        operation.value);
}

// Why a layout cannot be used, naming the outputs as the pane does.
std::string layout_refusal(const settings_store::hardware::DisplayValidationError& error,
                           const std::vector<LiveOutput>& outputs)
{
    using Kind = settings_store::hardware::DisplayValidationError::Kind;
    const auto name = [&](const std::string& connector) {
        for (const auto& output : outputs)
            if (output.connector == connector && !output.label.empty())
                return output.label;
        return connector;
    };
    const std::string output = name(error.output);
    const std::string target = name(error.target);
    switch (error.kind) {
    case Kind::NoEnabledOutput: return "at least one display has to stay in use";
    case Kind::MultiplePrimary: return "only one display can be the primary display";
    case Kind::UnknownMirrorTarget: return output + " cannot mirror " + target + ", which is not connected";
    case Kind::MirrorCycle: return output + " would end up mirroring itself";
    case Kind::IncompatibleMirrorModes:
        return output + " cannot mirror " + target + ": the two have no resolution in common";
    case Kind::UnsupportedMode: return output + " does not support the chosen resolution";
    case Kind::InvalidScale: return output + " cannot use that scale";
    case Kind::UnsupportedHdr: return output + " does not support HDR";
    case Kind::UnsupportedVrr: return output + " does not support variable refresh rate";
    case Kind::UnsupportedColorProfile: return output + " does not offer the chosen colour profile";
    }
    return error.display();
}

} // namespace

DisplayModel::DisplayModel(DisplayEnvironment environment) : env_(std::move(environment))
{
    prefs_worker_.set_wake([wake = wake_] { wake->wake(); });
    store_worker_.set_wake([wake = wake_] { wake->wake(); });
    if (env_.display) {
        auto [sender, receiver] = dev::make_channel<dev::ProbeMessage>([wake = wake_] { wake->wake(); });
        probe_.emplace(std::move(receiver));
        std::thread probe([sender = std::move(sender), display = env_.display]() mutable {
            dev::probe_worker(std::move(sender), *display);
        });
        name_thread(probe, "settings-display-probe");
        probe.detach();
    }
    if (env_.dispatcher) {
        auto [request_sender, request_receiver] = dev::make_channel<dev::BrightnessRequest>();
        auto [reply_sender, reply_receiver] =
            dev::make_channel<dev::BrightnessReply>([wake = wake_] { wake->wake(); });
        brightness_requests_.emplace(std::move(request_sender));
        brightness_replies_.emplace(std::move(reply_receiver));
        // Ends when the pane drops its request sender.
        std::thread worker([requests = std::move(request_receiver), replies = std::move(reply_sender),
                            dispatcher = env_.dispatcher, display = env_.display]() mutable {
            dev::brightness_apply_worker(std::move(requests), std::move(replies), std::move(dispatcher),
                                         std::move(display));
        });
        name_thread(worker, "settings-brightness-apply");
        worker.detach();
    }
    loaded_prefs_ = env_.load_prefs ? env_.load_prefs() : prefs::DisplayPrefs{};
    // The outputs, then where the store puts them: both read on the store
    // worker, which the first synchronisation waits a frame for.
    look_at_snapshot();
    look_at_store();
}

DisplayModel::~DisplayModel() = default;

DisplayConfig DisplayModel::layout_in_force() const
{
    // Outputs the stored layout does not name are where the compositor put
    // them, side by side; a change builds on that, not on the origin.
    return with_every_output_placed(outputs_, stored_layout_);
}

// What one look at the store found.
struct DisplayModel::StoreLook {
    // None when the store could not be read: the page keeps what it showed.
    std::optional<settings_store::hardware::TransactionStore::State> state;
};

// How a change asked of the store ended, read on its worker: refused (with
// the sentence), or asked (the transaction's end is reported when a look
// finds it), or already where it was asked to be (with the sentence).
struct DisplayModel::StoreAnswer {
    std::optional<Outcome> outcome;
    StoreLook look;
};

DisplayModel::StoreLook DisplayModel::look_at(settings_store::hardware::TransactionStore& store)
{
    DisplayModel::StoreLook look;
    if (auto state = store.state())
        look.state = std::move(*state);
    else
        warn("display transaction could not be read", "display_transaction_load", state.error().text);
    return look;
}

void DisplayModel::look_at_snapshot()
{
    if (snapshot_look_out_)
        return;
    snapshot_look_out_ = true;
    store_worker_.post([model = this, load = env_.load_snapshot, time_of = env_.snapshot_time,
                        seen = snapshot_time_, first = !first_snapshot_in_]() -> decltype(store_worker_)::Finish {
        // The time first: a snapshot written after it is seen by the next look.
        auto time = time_of ? time_of() : std::nullopt;
        std::optional<std::vector<LiveOutput>> outputs;
        if (first || time != seen)
            outputs = live_outputs(load ? load() : std::nullopt);
        return [model, time, outputs = std::move(outputs)](collab_doc::Document&, const FrameCells&) mutable {
            model->snapshot_look_out_ = false;
            model->snapshot_answered_ = true;
            model->snapshot_time_ = time;
            if (!outputs)
                return;
            model->first_snapshot_in_ = true;
            model->outputs_ = std::move(*outputs);
            model->layout_ = model->layout_in_force();
            model->refresh_form_ = true;
            model->rebuild_ = true;
        };
    });
}

void DisplayModel::look_at_store()
{
    if (!env_.store || look_out_)
        return;
    look_out_ = true;
    store_worker_.post([model = this, store = env_.store](const JobScope& read) -> decltype(store_worker_)::Finish {
        auto look = look_at(*store);
        return [model, read, look = std::move(look)](collab_doc::Document& form, const FrameCells& cells) {
            model->look_out_ = false;
            model->take_look(form, cells, look, read);
        };
    });
}

void DisplayModel::ask_store(const Key& key, std::string said, std::function<StoreAnswer(const JobScope&)> job)
{
    if (key)
        store_keys_.insert(*key);
    ++store_changes_out_;
    status_line_ = widgets::Message::progress(std::move(said));
    rebuild_ = true;
    store_worker_.post([model = this, key, job = std::move(job)](const JobScope& read) -> decltype(store_worker_)::Finish {
        auto answer = job(read);
        return [model, key, read, answer = std::move(answer)](collab_doc::Document& form, const FrameCells& cells) {
            model->take_store_answer(form, cells, key, answer, read);
        };
    });
}

void DisplayModel::judge_on_store_reading(const Operation& operation, const std::string& key)
{
    store_keys_.insert(key);
    store_worker_.post([model = this, store = env_.store, operation,
                        key](const JobScope& read) -> decltype(store_worker_)::Finish {
        std::optional<StoreLook> look;
        if (store)
            look = look_at(*store);
        return [model, read, operation, key, look = std::move(look)](collab_doc::Document& form,
                                                                     const FrameCells& cells) {
            model->store_keys_.erase(key);
            if (look)
                model->take_look(form, cells, *look, read);
            model->write_live_values(form);
            write_operation_value(form, model->outputs_, operation);
            model->apply_arrangement(form, cells, key, &read);
            if (cells.pending_with(key) && !model->awaiting(key))
                model->report(cells, key,
                              read.already(in_force_message(operation, model->current_brightness_.value_or(0.0f))));
        };
    });
}

void DisplayModel::take_store_answer(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                                     const StoreAnswer& answer, const JobScope& read)
{
    --store_changes_out_;
    if (key)
        store_keys_.erase(*key);
    rebuild_ = true;
    if (answer.outcome) {
        report(cells, key, *answer.outcome);
    } else {
        // Asked: its end comes with the look that finds it.
        if (key)
            transaction_keys_.insert(*key);
        last_transaction_look_.reset();
        if (store_changes_out_ == 0 && status_line_ && status_line_->kind() == widgets::MessageKind::Progress)
            status_line_.reset();
    }
    take_look(form, cells, answer.look, read);
}

std::uint64_t DisplayModel::seconds_left() const
{
    if (!transaction_ || transaction_->state != st::AwaitingConfirmation || !transaction_->deadline)
        return 0;
    const std::uint64_t now = env_.now_ms ? env_.now_ms() : settings_store::hardware::unix_ms();
    if (*transaction_->deadline <= now)
        return 0;
    return (*transaction_->deadline - now + 999) / 1000;
}

bool DisplayModel::wants_frames() const
{
    // The probe and the brightness worker wake the loop with their
    // replies; a transaction under way is read from the store.
    return (transaction_ && transaction_->state <= st::Restoring &&
            transaction_->state != st::AwaitingConfirmation);
}

std::optional<std::chrono::milliseconds> DisplayModel::until_next_tick() const
{
    if (!transaction_ || transaction_->state != st::AwaitingConfirmation || !transaction_->deadline)
        return std::nullopt;
    const std::uint64_t now = env_.now_ms ? env_.now_ms() : settings_store::hardware::unix_ms();
    // Past the deadline the store reverts on its own; look once more soon.
    if (*transaction_->deadline <= now)
        return std::chrono::milliseconds(250);
    const std::uint64_t into = (*transaction_->deadline - now) % 1000;
    return std::chrono::milliseconds(into == 0 ? 1000 : into);
}

void DisplayModel::report(const FrameCells& cells, const Key& key, const Outcome& outcome)
{
    status_line_ = widgets::Message::outcome(outcome.succeeded(), outcome.message());
    rebuild_ = true;
    if (key)
        (void)cells.report_outcome(*key, outcome);
}

bool DisplayModel::awaiting(const std::string& key) const
{
    const bool saving_for_key = std::ranges::any_of(saving_, [&](const auto& out) { return out.second == key; });
    return saving_for_key || brightness_key_ == key || transaction_keys_.contains(key) || store_keys_.contains(key) ||
           (waiting_for_probe_ && waiting_for_probe_->key == key) ||
           (queued_brightness_ && queued_brightness_->key == key);
}

void DisplayModel::sync(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now,
                        const std::vector<std::string>& control_keys)
{
    receive_brightness(form, cells);
    receive_probe(form, cells);
    prefs_worker_.finish(form, cells);
    store_worker_.finish(form, cells);
    if (auto read = std::exchange(read_prefs_, std::nullopt)) {
        loaded_prefs_ = *read;
        if (!refresh_form_) {
            applied_prefs_ = *read;
            show_stored_prefs(form);
            rebuild_ = true;
        }
    }
    check_snapshot(now);
    // Nothing is shown or carried out against outputs not read yet.
    if (!first_snapshot_in_)
        return;
    if (refresh_form_)
        refresh_form(form);

    if (auto command = cells.take_command(tag)) {
        const auto& operation = *command->get_if<Operation>();
        std::string key = actions::operation_key(action_id, operation);
        carried_out_ = key;
        carry_out(form, cells, operation, key);
    }

    if (cells.status_attached()) {
        std::optional<std::pair<Operation, std::string>> pending;
        const auto status = cells.status_cell().get();
        if (const auto* waiting = std::get_if<OperationStatus::Pending>(&status.value);
            waiting != nullptr && waiting->key.starts_with(std::string(action_id) + ":"))
            if (auto operation = actions::operation_from_key<Operation>(waiting->key))
                pending.emplace(std::move(*operation), waiting->key);
        if (pending && pending->second != carried_out_) {
            // An operation this pane did not take itself: read it back and
            // carry it out once.
            carried_out_ = pending->second;
            carry_out(form, cells, pending->first, pending->second);
        } else {
            write_live_values(form);
            // Night Light's switch and its warmth raise their operation, taken
            // in the next synchronisation: carried out here as well, that
            // operation would find its value in force and say nothing changed.
            // Until it comes the new value is left standing; one whose
            // operation never came (another was running) is carried out later.
            const bool just_chosen = std::ranges::any_of(control_keys, [](const std::string& written) {
                return written == keys::night_light || written == keys::night_light_temperature;
            });
            if (!pending && !just_chosen)
                apply_preferences(form, cells, std::nullopt, false);
        }
        if (carried_out_ && !cells.pending_with(*carried_out_))
            carried_out_.reset();
    } else {
        apply_brightness(form, cells, std::nullopt);
        apply_preferences(form, cells, std::nullopt, true);
        apply_arrangement(form, cells, std::nullopt, nullptr);
        apply_transaction_requests(form, cells, std::nullopt);
    }
    follow_stop_request(cells);
    follow_transaction(form, cells, now);
}

void DisplayModel::follow_stop_request(const FrameCells& cells)
{
    if (stopping_key_ || transaction_keys_.empty() || !env_.store)
        return;
    const auto status = cells.status_cell().get();
    const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
    if (pending == nullptr || !pending->stop_requested || !transaction_keys_.contains(pending->key))
        return;
    // Only a change on screen and waiting can be taken back; one still being
    // put in place is looked at again at the next synchronisation, and one
    // that has ended reports how. The store answers on its worker.
    stopping_key_ = pending->key;
    const std::string key = pending->key;
    store_worker_.post([model = this, store = env_.store, key](const JobScope& read) -> decltype(store_worker_)::Finish {
        bool asked = false;
        std::optional<std::string> refused;
        if (auto current = store->load(); current && current->state == st::AwaitingConfirmation) {
            if (auto reverted = store->request_revert(*current))
                asked = true;
            else
                refused = reverted.error().text;
        }
        auto look = look_at(*store);
        return [model, read, key, asked, refused, look = std::move(look)](collab_doc::Document& form,
                                                                        const FrameCells& cells) {
            if (refused)
                warn("failed to revert display configuration", "display_transaction_request", *refused);
            // Not taken back (yet): asked again at a later synchronisation.
            if (!asked && model->stopping_key_ == key)
                model->stopping_key_.reset();
            model->last_transaction_look_.reset();
            model->take_look(form, cells, look, read);
        };
    });
}

void DisplayModel::receive_brightness(collab_doc::Document& form, const FrameCells& cells)
{
    if (!brightness_replies_)
        return;
    auto answer = JobAnswers::try_recv(*brightness_replies_);
    if (!answer || !in_flight_)
        return;
    const auto* reply = &answer->value;
    in_flight_ = false;
    Key key = std::exchange(brightness_key_, std::nullopt);
    if (reply->level) {
        // The level the worker found or set is the one in force, whatever
        // this page showed before.
        current_brightness_ = *reply->level;
        put_number(form, keys::brightness, *reply->level);
        const std::string percent = percent_text(*reply->level);
        report(cells, key,
               reply->changed ? answer->scope.done("Brightness set to " + percent + "%.")
                              : answer->scope.already("Brightness is already " + percent + "%."));
    } else {
        current_brightness_ = brightness_before_;
        put_number(form, keys::brightness, brightness_before_);
        warn("display worker dispatch failed", "set_brightness", reply->level.error().text,
             std::to_string(brightness_requested_));
        // The service that refused (logind absent or stuck) would refuse
        // the next level too: the slider is disabled, the reason stays.
        brightness_refused_ = reply->level.error().text;
        report(cells, key, Outcome::failure("Brightness could not be changed: " + reply->level.error().text));
    }
    // The request that waited is judged against the level now in force.
    if (auto queued = std::exchange(queued_brightness_, std::nullopt))
        request_brightness(form, cells, queued->value, queued->key);
}

void DisplayModel::receive_probe(collab_doc::Document& form, const FrameCells& cells)
{
    if (!probe_)
        return;
    auto message = probe_->try_recv();
    if (!message)
        return;
    sensor_ = message->has_ambient_light_sensor;
    current_brightness_ = message->brightness;
    if (current_brightness_)
        put_number(form, keys::brightness, *current_brightness_);
    else
        remove_key(form, keys::brightness);
    probe_.reset();
    rebuild_ = true;
    if (auto waiting = std::exchange(waiting_for_probe_, std::nullopt))
        request_brightness(form, cells, waiting->value, waiting->key);
}

void DisplayModel::check_snapshot(Clock::time_point now)
{
    // Counted from the frame that took the last answer, so a look's own
    // answer never asks for the next one: the snapshot is looked at about
    // once a second while something wakes the window, never on a timer.
    if (std::exchange(snapshot_answered_, false))
        last_snapshot_check_ = now;
    if (snapshot_look_out_ || (last_snapshot_check_ && now - *last_snapshot_check_ < std::chrono::seconds(1)))
        return;
    last_snapshot_check_ = now;
    look_at_snapshot();
}

void DisplayModel::refresh_form(collab_doc::Document& form)
{
    if (current_brightness_)
        put_number(form, keys::brightness, *current_brightness_);
    put_switch(form, keys::auto_brightness, loaded_prefs_.auto_brightness);
    put_switch(form, keys::night_light, loaded_prefs_.night_light);
    put_label(form, keys::night_light_temperature, warmth_label(loaded_prefs_.night_light_temperature));
    put_label(form, keys::scale, scale_label(loaded_prefs_.scale));
    put_switch(form, keys::apply, false);
    put_switch(form, keys::keep, false);
    put_switch(form, keys::revert, false);
    for (std::size_t index = 0; index < outputs_.size(); ++index) {
        const auto& output = outputs_[index];
        const std::string& c = output.connector;
        const OutputConfig& entry = layout_.entry_or_insert(c, default_output_settings(index));
        put_switch(form, output_key(c, "primary"), entry.primary);
        put_switch(form, output_key(c, "enabled"), entry.enabled);
        put_label(form, output_key(c, "scale"), scale_label(entry.scale));
        put_label(form, output_key(c, "position"), automatic_position);
        put_label(form, output_key(c, "mirror"), mirror_choice(outputs_, entry));
        if (entry.mode)
            put_label(form, output_key(c, "mode"), entry.mode->label());
        put_label(form, output_key(c, "transform"), orientation_label(entry.transform));
        put_switch(form, output_key(c, "hdr"), entry.hdr);
        put_switch(form, output_key(c, "vrr"), entry.vrr);
        put_label(form, output_key(c, "color_profile"), profile_choice(output, entry));
    }
    refresh_form_ = false;
    applied_prefs_ = loaded_prefs_;
}

void DisplayModel::show_stored_prefs(collab_doc::Document& form)
{
    if (!saving(keys::auto_brightness))
        put_switch(form, keys::auto_brightness, applied_prefs_.auto_brightness);
    if (!saving(keys::night_light))
        put_switch(form, keys::night_light, applied_prefs_.night_light);
    if (!saving(keys::night_light_temperature))
        put_label(form, keys::night_light_temperature, warmth_label(applied_prefs_.night_light_temperature));
    if (!saving(keys::scale))
        put_label(form, keys::scale, scale_label(applied_prefs_.scale));
}

void DisplayModel::write_live_values(collab_doc::Document& form)
{
    // Staged edits are what the output controls show until they are
    // applied or dropped.
    write_output_keys(form, outputs_, shown_layout());
    if (current_brightness_)
        put_number(form, keys::brightness, *current_brightness_);
    else
        remove_key(form, keys::brightness);
    // A preference on its way to the document stays as asked meanwhile.
    if (!saving(keys::auto_brightness))
        put_switch(form, keys::auto_brightness, applied_prefs_.auto_brightness);
    if (!saving(keys::scale))
        put_label(form, keys::scale, scale_label(applied_prefs_.scale));
    put_switch(form, keys::apply, false);
    put_switch(form, keys::keep, false);
    put_switch(form, keys::revert, false);
}

bool DisplayModel::refuse_unknown_profile(const FrameCells& cells, const Operation& operation,
                                          const std::string& key)
{
    const auto* op = std::get_if<Operation::SetColorProfile>(&operation.value);
    if (op == nullptr || !op->profile)
        return false;
    for (const auto& output : outputs_)
        if (output.connector == op->connector)
            if (output.descriptor.color_profile_names.contains(*op->profile))
                return false;
    // A bare id would read as no profile and stage the system default.
    report(cells, key, Outcome::failure("colour profile is no longer available for that output"));
    return true;
}

void DisplayModel::carry_out(collab_doc::Document& form, const FrameCells& cells, const Operation& operation,
                             const std::string& key)
{
    const auto* connector = std::visit(
        [](const auto& op) -> const std::string* {
            if constexpr (requires { op.connector; })
                return &op.connector;
            else
                return nullptr;
        },
        operation.value);
    if (connector != nullptr && std::none_of(outputs_.begin(), outputs_.end(), [&](const LiveOutput& output) {
            return output.connector == *connector;
        })) {
        // Unplugged since the request was checked.
        report(cells, key, Outcome::failure("display output is no longer available"));
        return;
    }
    if (refuse_unknown_profile(cells, operation, key))
        return;
    const Key owner = key;
    // While a level is on its way the one in force is about to change: this
    // request waits for it rather than being judged against the old one.
    if (const auto* brightness = std::get_if<Operation::SetBrightness>(&operation.value); brightness && in_flight_) {
        queued_brightness_ = WaitingBrightness{brightness->value, owner};
        return;
    }
    write_live_values(form);
    write_operation_value(form, outputs_, operation);
    // Only a brightness request asks the backlight; the others find its
    // level as the page shows it.
    if (std::holds_alternative<Operation::SetBrightness>(operation.value))
        apply_brightness(form, cells, owner);
    apply_preferences(form, cells, owner, true, &operation);
    apply_transaction_requests(form, cells, owner);
    if (cells.pending_with(key) && !awaiting(key))
        judge_on_store_reading(operation, key);
}

void DisplayModel::apply_brightness(collab_doc::Document& form, const FrameCells& cells, const Key& key)
{
    auto value = read_number(form, keys::brightness);
    if (!value)
        return;
    if (in_flight_) {
        // The level in force is about to change: a request is judged only
        // once the call out has ended (an operation's level is queued where
        // it is taken). The control's own moves keep the latest; a control
        // moved back to the level on its way waits for nothing.
        if (key)
            return;
        if (std::abs(*value - brightness_requested_) <= 0.001) {
            if (queued_brightness_ && !queued_brightness_->key)
                queued_brightness_.reset();
            return;
        }
        if (!queued_brightness_ || !queued_brightness_->key)
            queued_brightness_ = WaitingBrightness{*value, key};
        return;
    }
    if (!key && current_brightness_ && std::abs(static_cast<float>(*value) - *current_brightness_) <= 0.001f)
        return;
    request_brightness(form, cells, *value, key);
}

void DisplayModel::request_brightness(collab_doc::Document& form, const FrameCells& cells, double value,
                                      const Key& key)
{
    if (!current_brightness_) {
        // The control shows no level until one is read.
        remove_key(form, keys::brightness);
        if (probe_) {
            waiting_for_probe_ = WaitingBrightness{value, key};
            return;
        }
        report(cells, key, Outcome::failure(std::string(brightness_unavailable_text) + "."));
        return;
    }
    const float level = *current_brightness_;
    // A request the page's controls made for the level they show asks
    // nothing; an operation's request is decided by the worker, on the
    // level the backlight has then.
    if (!key && std::abs(static_cast<float>(value) - level) <= 0.001f) {
        put_number(form, keys::brightness, level);
        return;
    }
    if (brightness_refused_ && !key) {
        put_number(form, keys::brightness, level);
        report(cells, key, Outcome::failure("Brightness could not be changed: " + *brightness_refused_));
        return;
    }
    // A refused backlight is not asked again; the worker still says when
    // the level asked for is the one in force.
    const float percent = static_cast<float>(std::clamp(value, 0.0, 1.0) * 100.0);
    if (!brightness_requests_ || !brightness_requests_->send({percent, brightness_refused_})) {
        put_number(form, keys::brightness, level);
        report(cells, key, Outcome::failure("Brightness worker is unavailable; the display was not changed."));
        return;
    }
    in_flight_ = true;
    brightness_before_ = level;
    brightness_requested_ = value;
    brightness_key_ = key;
}

// One display preference on its way to the document.
struct DisplayModel::PreferenceChange {
    std::string_view form_key;
    prefs::MemberChanges<prefs::DisplayPrefs> members;
    // Shows a record's value under the form key.
    std::function<void(collab_doc::Document&, const prefs::DisplayPrefs&)> show;
    // What a change made says, and what one the document held already says.
    std::string done;
    std::string already;
};

bool DisplayModel::saving(std::string_view form_key) const
{
    return std::ranges::any_of(saving_, [&](const auto& out) { return out.first == form_key; });
}

void DisplayModel::save_preference(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                                   PreferenceChange change)
{
    rebuild_ = true;
    // The control shows what was asked for until the answer comes.
    prefs::DisplayPrefs asked = applied_prefs_;
    change.members.put_into(asked);
    change.show(form, asked);
    if (!env_.write_prefs) {
        report(cells, key, Outcome::failure("Display preference could not be saved: no config dir"));
        change.show(form, applied_prefs_);
        return;
    }
    saving_.emplace_back(std::string(change.form_key), key);
    prefs_worker_.post([model = this, write = env_.write_prefs, key,
                        change = std::move(change)](const JobScope& job) -> decltype(prefs_worker_)::Finish {
        auto written = write(change.members);
        return [model, job, key, change, written](collab_doc::Document& form, const FrameCells& cells) {
            auto& out = model->saving_;
            if (auto at = std::ranges::find_if(out, [&](const auto& entry) {
                    return entry.first == change.form_key && entry.second == key;
                });
                at != out.end())
                out.erase(at);
            if (!written) {
                warn("failed to persist display prefs", "display_prefs_save", written.error().text);
                change.show(form, model->applied_prefs_);
                model->report(cells, key,
                              Outcome::failure("Display preference could not be saved: " + written.error().text));
                return;
            }
            // The section as the document holds it now is what the pane
            // shows from here on, whoever stored it.
            model->applied_prefs_ = written->stored;
            model->loaded_prefs_ = written->stored;
            change.show(form, model->applied_prefs_);
            // Every other preference too: a member another program changed
            // is shown as stored, never written back from what was shown.
            model->show_stored_prefs(form);
            model->report(cells, key, written->changed ? job.done(change.done) : job.already(change.already));
        };
    });
}

void DisplayModel::apply_preferences(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                                     bool apply, const Operation* asked)
{
    using D = prefs::DisplayPrefs;
    const auto commanded = [&]<typename Variant>() {
        return asked != nullptr && std::holds_alternative<Variant>(asked->value);
    };

    if (apply)
        if (auto on = read_switch(form, keys::auto_brightness);
            on && !saving(keys::auto_brightness) &&
            (*on != applied_prefs_.auto_brightness || commanded.template operator()<Operation::SetAutoBrightness>())) {
            if (*on && !sensor_.value_or(false)) {
                put_switch(form, keys::auto_brightness, applied_prefs_.auto_brightness);
                report(cells, key,
                       Outcome::failure(
                           sensor_ ? "Automatic brightness is unavailable because this device has no ambient-light "
                                     "sensor."
                                   : vesk::failure_sentence("Automatic brightness could not be turned on",
                                                            sensor_.error()) +
                                         "."));
            } else {
                save_preference(form, cells, key,
                                {keys::auto_brightness, prefs::MemberChanges<D>{}.set(&D::auto_brightness, *on),
                                 [](collab_doc::Document& doc, const D& record) {
                                     put_switch(doc, keys::auto_brightness, record.auto_brightness);
                                 },
                                 *on ? "Automatic brightness enabled." : "Automatic brightness disabled.",
                                 "Automatic brightness is already " + on_off(*on) + "."});
            }
        }

    // Night Light and its warmth: a value that could not be stored goes
    // back to the stored one, so the switch never shows what is not kept.
    if (auto on = read_switch(form, keys::night_light);
        on && !saving(keys::night_light) &&
        (*on != applied_prefs_.night_light || commanded.template operator()<Operation::SetNightLight>()))
        save_preference(form, cells, key,
                        {keys::night_light, prefs::MemberChanges<D>{}.set(&D::night_light, *on),
                         [](collab_doc::Document& doc, const D& record) {
                             put_switch(doc, keys::night_light, record.night_light);
                         },
                         *on ? "Night Light turned on." : "Night Light turned off.",
                         "Night Light is already " + on_off(*on) + "."});
    if (auto label = read_label(form, keys::night_light_temperature); label && !saving(keys::night_light_temperature))
        if (auto kelvin = warmth_value(*label);
            kelvin && (*kelvin != applied_prefs_.night_light_temperature ||
                       commanded.template operator()<Operation::SetNightLightTemperature>()))
            save_preference(form, cells, key,
                            {keys::night_light_temperature,
                             prefs::MemberChanges<D>{}.set(&D::night_light_temperature, *kelvin),
                             [](collab_doc::Document& doc, const D& record) {
                                 put_label(doc, keys::night_light_temperature,
                                           warmth_label(record.night_light_temperature));
                             },
                             "Night Light warmth set to " + *label + ".",
                             "Night Light warmth is already " + *label + "."});

    if (apply)
        if (auto label = read_label(form, keys::scale); label && !saving(keys::scale))
            if (auto scale = scale_value(*label);
                scale && (std::abs(*scale - applied_prefs_.scale) > scale_epsilon ||
                          commanded.template operator()<Operation::SetScale>()))
                save_preference(form, cells, key,
                                {keys::scale, prefs::MemberChanges<D>{}.set(&D::scale, *scale),
                                 [](collab_doc::Document& doc, const D& record) {
                                     put_label(doc, keys::scale, scale_label(record.scale));
                                 },
                                 "Display scale set to " + *label + ".", "Display scale is already " + *label + "."});
}

void DisplayModel::apply_arrangement(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                                     const JobScope* read)
{
    // Edits build on what is already staged, so several staged changes add
    // up instead of each replacing the last.
    auto candidate = build_candidate(form, outputs_, shown_layout());
    if (!candidate)
        return;
    std::vector<OutputDescriptor> connected;
    for (const auto& output : outputs_)
        if (output.connected)
            connected.push_back(output.descriptor);
    if (auto valid = candidate->validate_for(connected); !valid) {
        warn("rejected invalid display configuration", "display_config_validate",
             std::string(settings_store::hardware::kind_name(valid.error().kind)) + ": " + valid.error().display());
        write_output_keys(form, outputs_, shown_layout());
        report(cells, key,
               Outcome::failure("This display layout cannot be used: " + layout_refusal(valid.error(), outputs_) + "."));
        return;
    }
    if (!staged_)
        staged_from_ = layout_;
    staged_ = std::move(*candidate);
    if (read != nullptr) {
        report(cells, key, read->done("Display change staged. Apply it to preview the new configuration."));
        change_to_answer_ = true;
    }
}

void DisplayModel::apply_transaction_requests(collab_doc::Document& form, const FrameCells& cells, const Key& key)
{
    if (fields::take_flag(form, keys::apply)) {
        if (!staged_) {
            report(cells, key, Outcome::failure("There are no staged display changes to apply."));
        } else if (!env_.store) {
            report(cells, key, Outcome::failure("Display configuration could not be staged: no config dir"));
        } else {
            ask_store(key, "Applying the display change\u2026",
                      [store = env_.store, layout = *staged_, from = staged_from_](const JobScope&) {
                StoreAnswer answer;
                if (auto requested = store->request(layout, from); !requested) {
                    warn("failed to stage display configuration", "display_transaction_request",
                         requested.error().text);
                    answer.outcome =
                        Outcome::failure("Display configuration could not be staged: " + requested.error().text);
                }
                answer.look = look_at(*store);
                return answer;
            });
        }
    }
    struct Step {
        std::string_view form_key;
        std::uint8_t done_state;
        const char* none;
        const char* log;
        const char* refusal;
        const char* done;
        const char* said;
    };
    static constexpr Step steps[] = {
        {keys::keep, st::Kept, "There is no display transaction to keep.", "failed to confirm display configuration",
         "Display configuration could not be kept: ", "Display changes kept.", "Keeping the display change\u2026"},
        {keys::revert, st::Reverted, "There is no display transaction to revert.",
         "failed to revert display configuration", "Display configuration could not be reverted: ",
         "Display changes reverted.", "Reverting the display change\u2026"},
    };
    for (const auto& step : steps) {
        if (!fields::take_flag(form, step.form_key))
            continue;
        if (!env_.store) {
            report(cells, key, Outcome::failure(step.none));
            continue;
        }
        // Decided on the record as the store holds it when the job runs.
        ask_store(key, step.said, [store = env_.store, &step](const JobScope& job) {
            StoreAnswer answer;
            auto current = store->load();
            if (!current) {
                answer.outcome = Outcome::failure(step.none);
            } else if (current->state == step.done_state) {
                // Already where it was asked to be: nothing more will happen.
                answer.outcome = job.already(step.done);
            } else {
                auto asked = step.done_state == st::Kept ? store->request_confirmation(*current)
                                                         : store->request_revert(*current);
                if (!asked) {
                    warn(step.log, "display_transaction_request", asked.error().text);
                    answer.outcome = Outcome::failure(step.refusal + asked.error().text);
                }
            }
            answer.look = look_at(*store);
            return answer;
        });
    }
}

void DisplayModel::follow_transaction(collab_doc::Document&, const FrameCells&, Clock::time_point now)
{
    // The record is a file, read on the store worker: looked at often only
    // while another program is in the middle of a step, otherwise once a
    // second (a change of this page's own brings its look with it).
    const bool mid_step = transaction_ && transaction_->state <= st::Restoring &&
                          transaction_->state != st::AwaitingConfirmation;
    const auto period = mid_step ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (last_transaction_look_ && now - *last_transaction_look_ < period)
        return;
    if (const auto left = seconds_left(); left != shown_seconds_) {
        shown_seconds_ = left;
        rebuild_ = true;
    }
    if (look_out_ || store_changes_out_ > 0)
        return;
    last_transaction_look_ = now;
    look_at_store();
}

void DisplayModel::take_look(collab_doc::Document& form, const FrameCells& cells, const StoreLook& look,
                             const JobScope& read)
{
    if (!look.state)
        return;
    transaction_ = look.state->transaction;
    if (!(look.state->layout == stored_layout_)) {
        stored_layout_ = look.state->layout;
        layout_ = layout_in_force();
        if (!staged_)
            write_output_keys(form, outputs_, layout_);
        rebuild_ = true;
    }
    if (const auto left = seconds_left(); left != shown_seconds_) {
        shown_seconds_ = left;
        rebuild_ = true;
    }
    if (!transaction_)
        return;
    const std::pair<std::uint64_t, std::uint8_t> step{transaction_->id, transaction_->state};
    if (transaction_seen_ == step)
        return;
    transaction_seen_ = step;
    rebuild_ = true;
    // The question with its countdown is answered with Keep or Revert now.
    if (transaction_->state == st::AwaitingConfirmation)
        change_to_answer_ = true;
    if (transaction_->state <= st::Restoring)
        return;

    layout_ = layout_in_force();
    staged_.reset();
    staged_from_.reset();
    write_output_keys(form, outputs_, layout_);

    std::optional<Outcome> outcome;
    if (transaction_->state == st::Kept)
        outcome = read.done("Display changes kept.");
    else if (transaction_->state == st::Reverted)
        outcome = read.done("Display changes reverted.");
    else if (transaction_->state == st::Rejected)
        outcome = Outcome::failure(transaction_->message.value_or("Display configuration was rejected."));
    // Only an operation waiting for this transaction hears how it ended; an
    // ending seen by a freshly built pane belongs to nobody here.
    if (outcome && !transaction_keys_.empty()) {
        const auto status = cells.status_cell().get();
        Key owner;
        if (const auto* waiting = std::get_if<OperationStatus::Pending>(&status.value);
            waiting != nullptr && transaction_keys_.contains(waiting->key))
            owner = waiting->key;
        if (owner && owner == stopping_key_ && transaction_->state == st::Reverted) {
            // Stopped as asked: the previous layout is back, nothing stays
            // changed.
            std::string message = "Display change cancelled; the previous layout is back.";
            status_line_ = widgets::Message::info(message);
            (void)cells.report_cancelled(*owner, std::move(message));
        } else {
            report(cells, owner, *outcome);
        }
    }
    transaction_keys_.clear();
    stopping_key_.reset();
}

} // namespace settings::panes::display
