#pragma once

// A model manager in the test's hands: it reports the snapshot the test
// gives it, records each request, and answers a request only when the test
// lets it (or when the request is stopped), so a test can look at the pane
// while the manager is still answering.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "areas/agent_models/model_service.hpp"

namespace agent_models_fixture {

class FakeModelService final : public settings::areas::agent_models::LocalModelService {
public:
    using Snapshot = settings::areas::agent_models::LocalModelSnapshot;

    explicit FakeModelService(Snapshot snapshot) : snapshot_(std::move(snapshot)) {}

    void hold_requests()
    {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // What the next snapshot reports.
    void set_snapshot(Snapshot snapshot)
    {
        std::lock_guard guard(mutex_);
        snapshot_ = std::move(snapshot);
    }
    std::vector<std::string> requests() const
    {
        std::lock_guard guard(mutex_);
        return requests_;
    }
    // Waits until `count` requests have reached the manager: the pane makes
    // them on a worker of its own. False when they do not come in 10 s.
    bool wait_for_requests(std::size_t count) const
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
    }

    vesk::Result<Snapshot> snapshot(std::stop_token) const override
    {
        std::lock_guard guard(mutex_);
        return snapshot_;
    }
    vesk::Status install(const settings::areas::agent_models::LocalModelPackage& package,
                         std::stop_token stop) const override
    {
        return request("install " + package.id, stop);
    }
    vesk::Status start(std::string_view id, std::stop_token stop) const override
    {
        return request("start " + std::string(id), stop);
    }
    vesk::Status stop(std::string_view id, std::stop_token stop) const override
    {
        return request("stop " + std::string(id), stop);
    }
    vesk::Status remove(std::string_view id, std::stop_token stop) const override
    {
        return request("remove " + std::string(id), stop);
    }
    vesk::Status stage_accelerator(std::stop_token stop) const override { return request("stage-accelerator", stop); }

private:
    vesk::Status request(std::string what, std::stop_token stop) const
    {
        std::unique_lock guard(mutex_);
        requests_.push_back(std::move(what));
        changed_.notify_all();
        if (!changed_.wait(guard, stop, [&] { return !held_; }))
            return vesk::fail(std::string(settings::areas::agent_models::stopped_text));
        return {};
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Snapshot snapshot_;
    mutable std::vector<std::string> requests_;
    bool held_ = false;
};

} // namespace agent_models_fixture
