// Over an account store that does not read, nothing is offered that could
// not be made, in the page and through the action host alike: the host's
// catalogue carries why instead of Add and Remove, and a request to add or
// change an account is refused with that reason and changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "actions/account_operations.hpp"
#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "base/read_file.hpp"
#include "panes/external_accounts/accounts_pane.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "test_support.hpp"
#include "widgets/status_banner.hpp"

namespace settings {
namespace {

using actions::AccountOperation;
using vesk_ui::StartOutcome;

TEST(AccountsOverAnUnreadStore, NothingIsOfferedThatCouldNotBeMadeAndRequestsAreRefusedWithTheReason)
{
    testing::AppHarness app;
    const auto store = accounts::store_file(accounts::config_root().value());
    const std::string cut_short = R"({"accounts":[{"id":"mail-1","type_id":"email","display_name":"Work")";
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store, std::ios::trunc) << cut_short;

    auto section = app.harness.resolve("settings.section:external_accounts");
    ASSERT_TRUE(section);
    for (const auto& action : section->actions)
        EXPECT_FALSE(action.verb.starts_with("add-")) << action.verb;
    const auto* status = section->find(section_actions::personal::accounts_status_id);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->title.starts_with("Your accounts could not be read (")) << status->title;
    EXPECT_NE(status->title.find("accounts cannot be added or changed until it reads again"), std::string::npos);

    struct Request {
        std::uint8_t kind;
        AccountOperation operation;
    };
    const Request requests[] = {
        {actions::operation_kind::interface, AccountOperation{AccountOperation::Add{"webdav"}}},
        {actions::operation_kind::interface, AccountOperation{AccountOperation::Edit{"mail-1"}}},
        {actions::operation_kind::effect, AccountOperation{AccountOperation::Remove{"mail-1"}}},
        {actions::operation_kind::effect, AccountOperation{AccountOperation::Test{"mail-1"}}},
    };
    for (const auto& request : requests) {
        const auto payload = actions::operation_payload(request.operation);
        // Decided on the store as read beside the interface thread: the
        // caller polls for the refusal.
        auto started = app.harness.start_operation(request.kind, actions::account_operation_id, payload);
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value)) << payload;
        const auto polled = app.harness.poll_until_done(started.handle);
        const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&polled.value);
        ASSERT_NE(failed, nullptr) << payload;
        EXPECT_EQ(failed->message, status->title) << payload;
    }

    // The page the requests opened says why and offers no Add, no form.
    ASSERT_TRUE(app.harness.run_until([&] {
        auto panes = app.harness.find_by_type("AccountsPane");
        return !panes.empty() && dynamic_cast<const panes::AccountsPane*>(panes.front())->model().has_reading();
    }));
    app.harness.run_until_settled(20);
    const auto& model = dynamic_cast<const panes::AccountsPane*>(app.harness.find_by_type("AccountsPane").front())->model();
    EXPECT_FALSE(model.form_kind());
    bool said = false;
    for (auto* widget : app.harness.find_by_type("StatusBanner"))
        said = said || dynamic_cast<widgets::StatusBanner*>(widget)->text().starts_with("Your accounts could not be read");
    EXPECT_TRUE(said);
    EXPECT_FALSE(testing::shows_text(app.harness, "No email accounts yet."));
    EXPECT_EQ(app.harness.find_by_id("settings.accounts.add.webdav"), nullptr);
    EXPECT_EQ(vesk::read_file(store).value(), cut_short);
}

} // namespace
} // namespace settings
