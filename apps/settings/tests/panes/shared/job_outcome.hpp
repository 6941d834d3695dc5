#pragma once

// A success as only a job can say it: built on a service worker's thread
// from the scope the worker hands the job.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "panes/shared/outcome.hpp"
#include "panes/shared/service_worker.hpp"

namespace settings::testing {

using panes::JobScope;
using panes::Outcome;
using panes::ServiceWorker;

inline Outcome done_by_a_job(std::string message)
{
    ServiceWorker<> worker;
    std::optional<Outcome> said;
    worker.post([&said, message](const JobScope& job) -> ServiceWorker<>::Finish {
        return [&said, outcome = job.done(message)] { said = outcome; };
    });
    EXPECT_TRUE(worker.wait_idle(std::chrono::seconds(10)));
    worker.finish();
    return said.value_or(Outcome::failure("the job did not answer"));
}

} // namespace settings::testing
