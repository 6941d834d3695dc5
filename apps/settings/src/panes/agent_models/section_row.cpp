// The agent_models section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace agent_models_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "agent"sv, "ai"sv, "model"sv, "models"sv, "provider"sv, "openai"sv, "anthropic"sv, "api key"sv, "vllm"sv,
    "local model"sv, "ollama"sv, "llm"sv, "tool calling"sv, "download"sv, "license"sv, "hardware fit"sv,
    "recommended model"sv, "local inference"sv, "accelerator"sv};
} // namespace agent_models_words

constexpr SectionRow agent_models_row{
    .slug = "agent_models",
    .title = "Agent Models",
    .subtitle = "Providers, local models, and the model agents use",
    .icon = vesk_ui::icon::Palette,
    .group = SectionGroup::accounts_permissions,
    .keywords = agent_models_words::keywords,
    .operations = {actions::agent_model_operation_id},
    .item_prefixes = {"settings.agent-model-recommendation:", "settings.agent-model:", "settings.agent-provider:"},
    .catalogue_kind = "settings.agent-models",
};

} // namespace settings::registry
