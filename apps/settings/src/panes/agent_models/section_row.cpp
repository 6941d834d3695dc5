// The agent_models section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace agent_models_words {
using namespace std::string_view_literals;
// The element type and count are deduced, so each entry needs the sv suffix; a bare literal among
// them would not compile. The entries are lower case, and a phrase such as "api key" is one entry.
constexpr std::array keywords{
    "agent"sv, "ai"sv, "model"sv, "models"sv, "provider"sv, "openai"sv, "anthropic"sv, "api key"sv, "vllm"sv,
    "local model"sv, "ollama"sv, "llm"sv, "tool calling"sv, "download"sv, "license"sv, "hardware fit"sv,
    "recommended model"sv, "local inference"sv, "accelerator"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "accelerator memory"sv, "accelerator support"sv, "downloads"sv, "hosted and compatible providers"sv,
    "local model service"sv, "pinned revision"sv, "private by design"sv, "protocol"sv,
    "recommended for this device"sv, "signed hardware match"sv, "source"sv, "status"sv, "storage"sv,
    "storage after install"sv, "storage available"sv, "system memory"sv};
} // namespace agent_models_words

// Describes the section as constant data. The initializers must keep the order of SectionRow's
// members. Each item prefix ends in a colon, which keeps "settings.agent-model:" from also
// matching ids that begin with "settings.agent-model-recommendation:", so the order of the
// prefixes does not matter.
constexpr SectionRow agent_models_row{
    .slug = "agent_models",
    .title = "Agent Models",
    .subtitle = "Providers, local models, and the model agents use",
    .icon = vesk_ui::icon::Palette,
    .group = SectionGroup::accounts_permissions,
    .keywords = agent_models_words::keywords,
    .labels = agent_models_words::labels,
    .operations = {actions::agent_model_operation_id},
    .item_prefixes = {"settings.agent-model-recommendation:", "settings.agent-model:", "settings.agent-provider:"},
    .catalogue_kind = "settings.agent-models",
};

} // namespace settings::registry
