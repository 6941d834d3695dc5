/*
 * Completes an action context from a fallback: each field already set is kept, and only empty
 * texts or an absent resource are taken over.
 */
#include "vesk_actions/context.hpp"

namespace vesk_actions {

ActionContext ActionContext::enriched_by(const ActionContext& fallback) const
{
    ActionContext out = *this;
    if (out.label.empty())
        out.label = fallback.label;
    if (out.app_id.empty())
        out.app_id = fallback.app_id;
    if (out.app_name.empty())
        out.app_name = fallback.app_name;
    if (!out.resource)
        out.resource = fallback.resource;
    return out;
}

} // namespace vesk_actions
