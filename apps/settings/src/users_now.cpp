/*
 * Answers a query for the local accounts from two readings: one of the account files alone, and
 * one that also asks the user service about each account. `get` stores the environment's sources
 * in the mutex-guarded `Asked` that both readings share, then asks them for an answer no older
 * than the query. The fuller answer is preferred. The files' answer stands in for it when the
 * service is still busy from before the query, or when the query is at its bound. With neither to
 * return, the query is marked as awaiting a reading and gets nullopt.
 */
#include "users_now.hpp"

#include <mutex>
#include <utility>

#include "last_known_reading.hpp"
#include "areas/users/local_users.hpp"

namespace settings {

namespace personal = section_actions::personal;

namespace {

using Reading = vesk::Result<personal::ListedUsers>;

Reading catalogue_users(const areas::users::AccountReader& read, const areas::users::LocalUserSources& sources)
{
    auto list = read(sources);
    if (!list)
        return vesk::fail(areas::users::unreadable_accounts_text(list.error().text));
    personal::ListedUsers out;
    for (auto& user : list->users)
        out.users.push_back({std::move(user.username), std::move(user.full_name), user.administrator, user.current,
                             user.automatic_login, user.automatic_login_known});
    out.left_out = list->left_out;
    return out;
}

// The environment is read on the interface thread as a query is asked,
// never on a reading's thread; the reads begun after it take what it gave.
struct Asked {
    std::mutex mutex;
    areas::users::LocalUserSources sources;

    areas::users::LocalUserSources get()
    {
        // The copy is made under the lock, so a reading works on its own sources while a later
        // query replaces the shared ones.
        std::lock_guard guard(mutex);
        return sources;
    }
};

} // namespace

struct UsersNow::Reads {
    // Must stay declared before the two readings: members are initialised in declaration order,
    // and both initialisers capture it.
    std::shared_ptr<Asked> asked = std::make_shared<Asked>();
    // The account files alone, and the same with automatic login.
    LastKnownReading<Reading> files;
    LastKnownReading<Reading> full;

    Reads(std::shared_ptr<os_actions::users::Users> service, areas::users::AccountReader read)
        : files([asked = asked, read] { return catalogue_users(read, asked->get()); }, vesk::fail("not read yet")),
          full(
              [asked = asked, read, service = std::move(service)] {
                  auto sources = asked->get();
                  // Set on this reading's copy only, so the files' reading does not get this
                  // lookup through `Asked`.
                  sources.service_account = [service](const std::string& name) {
                      return service->account_state(name);
                  };
                  return catalogue_users(read, sources);
              },
              vesk::fail("not read yet"))
    {
    }
};

UsersNow::UsersNow(std::shared_ptr<os_actions::users::Users> service, areas::users::AccountReader read)
    : reads_(std::make_shared<Reads>(std::move(service),
                                     read ? std::move(read) : [](const areas::users::LocalUserSources& sources) {
                                         return areas::users::read_local_users(sources);
                                     }))
{
}

personal::UsersReading UsersNow::get(vesk_ui::ResourceQuery& query) const
{
    const auto since = query.arrived();
    const bool service_busy = reads_->full.busy_from_before(since);
    if (query.at_bound()) {
        if (!service_busy)
            if (auto full = reads_->full.answered_since(since))
                return full;
        if (auto files = reads_->files.answered_since(since))
            return files;
        query.await_reading();
        return std::nullopt;
    }
    {
        std::lock_guard guard(reads_->asked->mutex);
        // Stored before either `answer_since` below, so that a reading begun there finds this
        // query's sources.
        reads_->asked->sources = areas::users::LocalUserSources::from_environment(nullptr);
    }
    const auto woken = query.waker();
    if (!service_busy)
        if (auto full = reads_->full.answer_since(since, woken))
            return full;
    // Asked for even while the full reading is pending, so the files' answer can be ready at the
    // bound. Until then it is held back unless the service is busy.
    auto files = reads_->files.answer_since(since, woken);
    if (files && service_busy)
        return files;
    query.await_reading();
    return std::nullopt;
}

} // namespace settings
