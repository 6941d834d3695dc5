/*
 * Turns the JSON text the model manager prints into a LocalModelSnapshot and answers yes-or-no
 * questions about the phases and states in it. The describe_json overloads tie struct members to
 * document keys and nest by type, so decoding the snapshot reaches its packages, phases and
 * accelerator setup through their own descriptions. The tests at the end look only at which
 * variant alternative is held, plus the running flag or the package id, and keep no state.
 */
#include "areas/agent_models/model_snapshot.hpp"

#include <algorithm>

#include "base/json/codec.hpp"

namespace settings::areas::agent_models {

using namespace vesk::json;

// Each record is described in the records' own namespace, where the JSON
// layer finds it.

constexpr auto describe_json(Tag<HardwareFit>)
{
    // The names are matched to the enumerators by position, so this list must keep the order of
    // HardwareFit: swapping two enumerators alone would make "good" read as a different fit.
    return unit_enum<HardwareFit>("HardwareFit", {"excellent", "good", "tight", "unsupported"});
}

constexpr auto describe_json(Tag<HardwareRecommendation>)
{
    using H = HardwareRecommendation;
    return record<H>("HardwareRecommendation", field("fit", &H::fit), field("memory_gib", &H::memory_gib),
                     field("accelerator", &H::accelerator),
                     field("accelerator_memory_gib", &H::accelerator_memory_gib),
                     field("free_storage_gib", &H::free_storage_gib), field("reason", &H::reason));
}

constexpr auto describe_json(Tag<LocalModelPackage>)
{
    using P = LocalModelPackage;
    // The two trailing flags are marked or_default, so a package that leaves them out reads as
    // false; the other keys carry no such mark.
    return record<P>("LocalModelPackage", field("id", &P::id), field("name", &P::name),
                     field("description", &P::description), field("source", &P::source),
                     field("revision", &P::revision), field("license", &P::license),
                     field("license_url", &P::license_url), field("download_bytes", &P::download_bytes),
                     field("installed_bytes", &P::installed_bytes), field("vision", &P::vision).or_default(),
                     field("face_recognition", &P::face_recognition).or_default());
}

constexpr auto describe_json(Tag<LocalModelEndpoint>)
{
    using E = LocalModelEndpoint;
    return record<E>("LocalModelEndpoint", field("url", &E::url), field("model_id", &E::model_id));
}

constexpr auto describe_json(Tag<LocalModelPhase>)
{
    using P = LocalModelPhase;
    // The "state" key picks the alternative, and that alternative's fields sit beside it in the
    // same object: a state of "installing" with percent 40 and a message fills Installing. The
    // strings here are the document's spelling, so renaming a struct needs no change to them,
    // while changing a string breaks reading.
    return internal_enum(
        "LocalModelPhase", "state", &P::value,
        struct_variant<P::Downloading>("downloading", field("downloaded_bytes", &P::Downloading::downloaded_bytes),
                                       field("total_bytes", &P::Downloading::total_bytes)),
        struct_variant<P::Installing>("installing", field("percent", &P::Installing::percent),
                                      field("message", &P::Installing::message)),
        struct_variant<P::Ready>("ready", field("running", &P::Ready::running),
                                 field("endpoint", &P::Ready::endpoint)),
        struct_variant<P::Error>("error", field("message", &P::Error::message)));
}

constexpr auto describe_json(Tag<InstalledLocalModel>)
{
    using M = InstalledLocalModel;
    return record<M>("InstalledLocalModel", field("package", &M::package), field("phase", &M::phase));
}

constexpr auto describe_json(Tag<AcceleratorSetupState>)
{
    using S = AcceleratorSetupState;
    // Five of the six states carry no data and are told apart by the "state" string alone; only
    // "error" brings a message with it.
    return internal_enum("AcceleratorSetupState", "state", &S::value, unit_variant<S::Available>("available"),
                         unit_variant<S::Queued>("queued"), unit_variant<S::Staging>("staging"),
                         unit_variant<S::RestartRequired>("restart_required"), unit_variant<S::Active>("active"),
                         struct_variant<S::Error>("error", field("message", &S::Error::message)));
}

constexpr auto describe_json(Tag<AcceleratorSetup>)
{
    using A = AcceleratorSetup;
    return record<A>("AcceleratorSetup", field("boot_pack_id", &A::boot_pack_id), field("status", &A::status));
}

constexpr auto describe_json(Tag<LocalModelSnapshot>)
{
    using S = LocalModelSnapshot;
    // A document without "models" gives an empty list, the same as a device that holds none.
    return record<S>("LocalModelSnapshot", field("hardware", &S::hardware),
                     field("recommendation", &S::recommendation), field("models", &S::models).or_default(),
                     field("accelerator_setup", &S::accelerator_setup));
}

vesk::Result<LocalModelSnapshot> read_local_model_snapshot(std::string_view text)
{
    return decode<LocalModelSnapshot>(text);
}

bool is_ready(const LocalModelPhase& phase) { return std::holds_alternative<LocalModelPhase::Ready>(phase.value); }

bool is_running(const LocalModelPhase& phase)
{
    // get_if gives null for every phase but Ready, so the null test must come before the flag is
    // read. A phase of Downloading answers false, as does Ready with running false.
    const auto* ready = std::get_if<LocalModelPhase::Ready>(&phase.value);
    return ready != nullptr && ready->running;
}

bool is_in_progress(const LocalModelPhase& phase)
{
    return std::holds_alternative<LocalModelPhase::Downloading>(phase.value) ||
           std::holds_alternative<LocalModelPhase::Installing>(phase.value);
}

bool is_set_up(const LocalModelSnapshot& snapshot, std::string_view id)
{
    // A failed entry does not hide another with the same id: one in Error and one in Ready still
    // answer true. An empty list answers false.
    return std::ranges::any_of(snapshot.models, [&](const InstalledLocalModel& model) {
        return model.package.id == id && !std::holds_alternative<LocalModelPhase::Error>(model.phase.value);
    });
}

bool accelerator_in_progress(const AcceleratorSetupState& state)
{
    // RestartRequired is not counted as progress, nor as active below: in that state both tests
    // answer false.
    return std::holds_alternative<AcceleratorSetupState::Queued>(state.value) ||
           std::holds_alternative<AcceleratorSetupState::Staging>(state.value);
}

bool accelerator_active(const AcceleratorSetupState& state)
{
    return std::holds_alternative<AcceleratorSetupState::Active>(state.value);
}

} // namespace settings::areas::agent_models

// The describe_json functions have deduced return types, so they must be defined before the codec
// that uses them; keep this after the last of them.
VESK_JSON_DEFINE_CODEC(settings::areas::agent_models::LocalModelSnapshot);
