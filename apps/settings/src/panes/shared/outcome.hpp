#pragma once

// How an operation a pane took ended. A failure or refusal may be said by
// anyone who finds the request cannot be carried out; a success, "already"
// included, only by the job that makes the change, from what it read while
// running: its `JobScope` is the one way to build one, and a job runner is
// the one way to get a scope, so a page's own code that answers a change as
// done does not compile.

#include <string>
#include <utility>

#include "base/result.hpp"

namespace settings::panes {

class JobScope;

class Outcome {
public:
    static Outcome failure(std::string message) { return Outcome(false, std::move(message)); }

    bool succeeded() const { return succeeded_; }
    const std::string& message() const { return message_; }

    friend bool operator==(const Outcome&, const Outcome&) = default;

private:
    friend class JobScope;
    Outcome(bool succeeded, std::string message) : succeeded_(succeeded), message_(std::move(message)) {}

    bool succeeded_ = false;
    std::string message_;
};

// Held by a job while it runs off the interface thread, and by the answer it
// hands back: what the job read decides the success it says.
class JobScope {
public:
    // The change was made.
    Outcome done(std::string message) const { return Outcome(true, std::move(message)); }
    // What was asked for was in force when the job read it.
    Outcome already(std::string message) const { return Outcome(true, std::move(message)); }
    // The sentence the job's result holds: done, or the failure's text.
    Outcome answer(const vesk::Result<std::string>& result) const
    {
        return result ? done(*result) : Outcome::failure(result.error().text);
    }

private:
    friend class JobRunner;
    JobScope() = default;
};

// What runs a page's jobs beside the interface thread (a service worker, a
// channel a job answers through) derives from this to hand each job its
// scope. A page or its checks never does.
class JobRunner {
protected:
    static JobScope issue_scope() { return JobScope(); }
};

} // namespace settings::panes
