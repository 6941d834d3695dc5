/*
 * Checks how a control's id and label become a resource with a single invoke action, and how a
 * button answers that action. The action resolves to the id written as a JSON string. Handing that
 * payload back to the button is what runs its callback, so the second test takes the payload from
 * the button's own resource instead of spelling it out.
 */
#include <gtest/gtest.h>

#include "catalogue/control_invoke.hpp"

using namespace settings::actions;

TEST(ControlInvoke, TheBackupButtonBecomesAControlResource)
{
    const auto resource = control_resource("about.identity-backup.button", "Create encrypted backup…");
    EXPECT_EQ(resource.id, "vesk.control:about.identity-backup.button");
    EXPECT_EQ(resource.kind, "vesk.control");
    EXPECT_EQ(resource.title, "Create encrypted backup…");
    ASSERT_EQ(resource.actions.size(), 1u);
    const auto& invoke = resource.actions.front();
    EXPECT_EQ(invoke.verb, "invoke");
    EXPECT_EQ(invoke.label, "Create encrypted backup…");
    EXPECT_EQ(invoke.kind, 1);
    EXPECT_EQ(invoke.operation_id, "vesk.ui.control.invoke");
    EXPECT_TRUE(invoke.params.empty());
    EXPECT_EQ(invoke.resolve({}), (vesk_actions::EncodedAction{"vesk.ui.control.invoke",
                                                               "\"about.identity-backup.button\""}));
}

TEST(ControlInvoke, InvokingRunsTheLastRegisteredCallback)
{
    // Separate counters tell a callback that was replaced from one that still runs beside its
    // successor.
    int first = 0;
    int second = 0;
    vesk_ui::Button button("open-workspace-privacy", "Open current workspace access");
    button = register_control_invoke(std::move(button), [&] {
        ++first;
        return vesk_ui::InvokeOutcome::completed();
    });
    // Registering again on the same button drops the first callback and adds nothing to the list:
    // one resource and one handled operation remain.
    button = register_control_invoke(std::move(button), [&] {
        ++second;
        return vesk_ui::InvokeOutcome::completed(vesk_ui::OperationResult{{}, "Opened the workspace access tool."});
    });

    const auto resources = button.resources();
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources.front().id, "vesk.control:open-workspace-privacy");
    EXPECT_EQ(button.resource_operation_handlers(), std::set<std::string>{"vesk.ui.control.invoke"});

    const auto payload = resources.front().actions.front().resolve({}).payload;
    // The outcome the callback returns comes back unchanged, message included.
    EXPECT_EQ(button.invoke_resource_operation_v2(1, "vesk.ui.control.invoke", payload),
              vesk_ui::InvokeOutcome::completed(vesk_ui::OperationResult{{}, "Opened the workspace access tool."}));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Another button's id is not this button's invocation.
    button.invoke_resource_operation_v2(1, "vesk.ui.control.invoke", "\"other\"");
    EXPECT_EQ(second, 1);
}
