#pragma once

// The local model manager, "vesk-model-manager", reached only as a bounded
// external command with a fixed argument list. Each call runs one command
// and blocks its caller until the command ends, its limit is reached or the
// caller asks it to stop; the pane makes these calls on a worker thread.

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bounded_command/bounded_command.hpp"
#include "areas/agent_models/model_snapshot.hpp"

namespace settings::areas::agent_models {

inline constexpr std::string_view model_manager_program = "vesk-model-manager";
inline constexpr std::chrono::seconds snapshot_limit{10};
inline constexpr std::chrono::seconds long_work_limit{1800};
inline constexpr std::chrono::seconds model_verb_limit{600};
inline constexpr std::size_t stderr_text_limit = 512;

// What a stopped call answers.
inline constexpr std::string_view stopped_text = "the request was cancelled";

class LocalModelService {
public:
    virtual ~LocalModelService() = default;

    // A stop requested through `stop` ends the running command and the call
    // answers `stopped_text`.
    virtual vesk::Result<LocalModelSnapshot> snapshot(std::stop_token cancel) const = 0;
    virtual vesk::Status install(const LocalModelPackage& package, std::stop_token cancel) const = 0;
    virtual vesk::Status start(std::string_view id, std::stop_token cancel) const = 0;
    virtual vesk::Status stop(std::string_view id, std::stop_token cancel) const = 0;
    virtual vesk::Status remove(std::string_view id, std::stop_token cancel) const = 0;
    virtual vesk::Status stage_accelerator(std::stop_token cancel) const = 0;
};

using SharedModelService = std::shared_ptr<const LocalModelService>;

class ModelManagerService final : public LocalModelService {
public:
    vesk::Result<LocalModelSnapshot> snapshot(std::stop_token cancel) const override;
    vesk::Status install(const LocalModelPackage& package, std::stop_token cancel) const override;
    vesk::Status start(std::string_view id, std::stop_token cancel) const override;
    vesk::Status stop(std::string_view id, std::stop_token cancel) const override;
    vesk::Status remove(std::string_view id, std::stop_token cancel) const override;
    vesk::Status stage_accelerator(std::stop_token cancel) const override;
};

// Runs the manager once with `arguments`; the error is "model service is
// unavailable: " and the process facility's text.
vesk::Result<bounded_command::Output> run_model_manager(const std::vector<std::string>& arguments,
                                                        std::chrono::seconds limit, std::stop_token cancel = {});

// `verb` "--model" `id` within 600 s; a refusal is "model service refused "
// followed by the verb.
vesk::Status run_model_verb(std::string_view verb, std::string_view id, std::stop_token cancel = {});

// The snapshot as the action catalogue reads it, on the calling thread.
vesk::Result<LocalModelSnapshot> load_local_model_snapshot();

// A snapshot command's output as the service judges it: the sanitised
// standard error on a non-zero status, else the document.
vesk::Result<LocalModelSnapshot> snapshot_from_output(const bounded_command::Output& output);

} // namespace settings::areas::agent_models
