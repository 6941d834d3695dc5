/*
 * Holds the arrival time, deadline and wake handle of a query, and lets code running on the same
 * thread reach it through current() while a Scope is open.
 */
#include "vesk_ui/resource_query.hpp"

#include <utility>

namespace vesk_ui {

namespace {

thread_local ResourceQuery* current_query = nullptr;

} // namespace

ResourceQuery::ResourceQuery(Clock::time_point arrived, Clock::time_point deadline, WakeHandle wake,
                             Clock::time_point now)
    : arrived_(arrived), deadline_(deadline), wake_(std::move(wake)), at_bound_(now >= deadline)
{
}

ResourceQuery::ResourceQuery(Clock::time_point now) : arrived_(now), deadline_(now), at_bound_(true) {}

ResourceQuery ResourceQuery::at_once() { return ResourceQuery(Clock::now()); }

std::function<void()> ResourceQuery::waker() const
{
    if (!wake_)
        return [] {};
    // The callback holds its own copy of the handle, so it does not depend on this query staying
    // alive.
    return [wake = *wake_] { wake.wake(); };
}

ResourceQuery* ResourceQuery::current() { return current_query; }

ResourceQuery::Scope::Scope(ResourceQuery& query) : outer_(std::exchange(current_query, &query)) {}

// Nested scopes must close innermost first, since each one puts back the pointer it replaced.
ResourceQuery::Scope::~Scope() { current_query = outer_; }

} // namespace vesk_ui
