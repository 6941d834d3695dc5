#include "users_now.hpp"

#include <mutex>
#include <utility>

#include "last_known_reading.hpp"
#include "panes/users/local_users.hpp"

namespace settings {

namespace personal = section_actions::personal;

namespace {

using Reading = vesk::Result<std::vector<personal::LocalUser>>;

Reading catalogue_users(const panes::users::LocalUserSources& sources)
{
    auto list = panes::users::read_local_users(sources);
    if (!list)
        return vesk::fail(panes::users::unreadable_accounts_text(list.error().text));
    std::vector<personal::LocalUser> out;
    for (auto& user : list->users)
        out.push_back({std::move(user.username), std::move(user.full_name), user.administrator, user.current,
                       user.automatic_login, user.automatic_login_known});
    return out;
}

// The environment is read on the interface thread as a query arrives, never
// on a reading's thread; the reads begun after it take what it gave.
struct Asked {
    std::mutex mutex;
    panes::users::LocalUserSources sources;

    panes::users::LocalUserSources get()
    {
        std::lock_guard guard(mutex);
        return sources;
    }
};

} // namespace

struct UsersNow::Reads {
    std::shared_ptr<Asked> asked = std::make_shared<Asked>();
    // The account files alone, and the same with automatic login.
    LastKnownReading<Reading> files;
    LastKnownReading<Reading> full;

    explicit Reads(std::shared_ptr<os_actions::users::Users> service)
        : files([asked = asked] { return catalogue_users(asked->get()); }, vesk::fail("not read yet")),
          full(
              [asked = asked, service = std::move(service)] {
                  auto sources = asked->get();
                  sources.automatic_login = [service](const std::string& name) {
                      return service->automatic_login(name);
                  };
                  return catalogue_users(sources);
              },
              vesk::fail("not read yet"))
    {
    }
};

UsersNow::UsersNow(std::shared_ptr<os_actions::users::Users> service)
    : reads_(std::make_shared<Reads>(std::move(service)))
{
}

personal::UsersReading UsersNow::get() const
{
    {
        std::lock_guard guard(reads_->asked->mutex);
        reads_->asked->sources = panes::users::LocalUserSources::from_environment(nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + query_wait;
    const bool service_busy = reads_->full.reading();
    const auto files = reads_->files.ask();
    if (!service_busy)
        if (auto full = reads_->full.answer(reads_->full.ask(), deadline))
            return full;
    return reads_->files.answer(files, deadline);
}

} // namespace settings
