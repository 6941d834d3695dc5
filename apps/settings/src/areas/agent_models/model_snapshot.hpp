#pragma once

// What the local model manager reports about this device and its models:
// the document "vesk-model-manager snapshot --format json" prints. The
// application only reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/codec_fwd.hpp"
#include "base/result.hpp"

namespace settings::areas::agent_models {

enum class HardwareFit : std::uint8_t { Excellent, Good, Tight, Unsupported };

struct HardwareRecommendation {
    HardwareFit fit = HardwareFit::Good;
    std::uint16_t memory_gib = 0;
    std::string accelerator;
    std::optional<std::uint16_t> accelerator_memory_gib;
    std::optional<std::uint16_t> free_storage_gib;
    std::string reason;

    friend bool operator==(const HardwareRecommendation&, const HardwareRecommendation&) = default;
};

struct LocalModelPackage {
    std::string id;
    std::string name;
    std::string description;
    std::string source;
    std::string revision;
    std::string license;
    std::string license_url;
    std::uint64_t download_bytes = 0;
    std::uint64_t installed_bytes = 0;
    bool vision = false;
    bool face_recognition = false;

    friend bool operator==(const LocalModelPackage&, const LocalModelPackage&) = default;
};

struct LocalModelEndpoint {
    std::string url;
    std::string model_id;

    friend bool operator==(const LocalModelEndpoint&, const LocalModelEndpoint&) = default;
};

struct LocalModelPhase {
    struct Downloading {
        std::uint64_t downloaded_bytes;
        std::uint64_t total_bytes;
        bool operator==(const Downloading&) const = default;
    };
    struct Installing {
        std::optional<std::uint8_t> percent;
        std::string message;
        bool operator==(const Installing&) const = default;
    };
    struct Ready {
        bool running;
        std::optional<LocalModelEndpoint> endpoint;
        bool operator==(const Ready&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    std::variant<Downloading, Installing, Ready, Error> value;

    friend bool operator==(const LocalModelPhase&, const LocalModelPhase&) = default;
};

struct InstalledLocalModel {
    LocalModelPackage package;
    LocalModelPhase phase;

    friend bool operator==(const InstalledLocalModel&, const InstalledLocalModel&) = default;
};

struct AcceleratorSetupState {
    struct Available {
        bool operator==(const Available&) const = default;
    };
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct Staging {
        bool operator==(const Staging&) const = default;
    };
    struct RestartRequired {
        bool operator==(const RestartRequired&) const = default;
    };
    struct Active {
        bool operator==(const Active&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    std::variant<Available, Queued, Staging, RestartRequired, Active, Error> value;

    friend bool operator==(const AcceleratorSetupState&, const AcceleratorSetupState&) = default;
};

struct AcceleratorSetup {
    std::string boot_pack_id;
    AcceleratorSetupState status;

    friend bool operator==(const AcceleratorSetup&, const AcceleratorSetup&) = default;
};

struct LocalModelSnapshot {
    HardwareRecommendation hardware;
    std::optional<LocalModelPackage> recommendation;
    std::vector<InstalledLocalModel> models;
    std::optional<AcceleratorSetup> accelerator_setup;

    friend bool operator==(const LocalModelSnapshot&, const LocalModelSnapshot&) = default;
};

// Reads the whole of the manager's standard output as one document; the
// error is the JSON reader's text.
vesk::Result<LocalModelSnapshot> read_local_model_snapshot(std::string_view text);

// Phase and state tests the pane and the catalogue share.
bool is_ready(const LocalModelPhase& phase);
bool is_running(const LocalModelPhase& phase);
// Downloading or installing: the manager is still at work on it.
bool is_in_progress(const LocalModelPhase& phase);
// The package is on this device, or on its way there: held in any phase but
// a failed one. Such a package is not offered for setup again.
bool is_set_up(const LocalModelSnapshot& snapshot, std::string_view id);
bool accelerator_in_progress(const AcceleratorSetupState& state);
bool accelerator_active(const AcceleratorSetupState& state);

} // namespace settings::areas::agent_models

VESK_JSON_DECLARE_CODEC(settings::areas::agent_models::LocalModelSnapshot);
