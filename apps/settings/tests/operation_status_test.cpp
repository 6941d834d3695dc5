/*
 * Checks that an outcome reaches a status cell only while that very operation is pending there,
 * and that command variants report fixed tag numbers. The outcome cases offer one failure under
 * one key to cells in different states. The tag cases build a command from a single alternative
 * and read its tag back, with 255 standing for a command that holds none.
 */
#include <gtest/gtest.h>

#include "operation_status.hpp"

namespace settings {
namespace {

constexpr std::string_view key = R"(settings.bluetooth-operation:"StartScan")";

struct OutcomeCase {
    const char* name;
    OperationStatus before;
    bool published;
};

TEST(PublishOutcome, OnlyWhileTheSameOperationIsAwaited)
{
    const OutcomeCase cases[] = {
        {"pending with the key", OperationStatus::pending(std::string(key)), true},
        {"pending with another key", OperationStatus::pending("settings.power-operation:\"x\""), false},
        {"idle", OperationStatus::idle(), false},
        {"already answered", OperationStatus::succeeded(std::string(key), "Done."), false},
    };
    for (const auto& c : cases) {
        StatusCell cell(c.before);
        // Taken before the call, so a refused outcome can be shown to leave the cell unwritten,
        // which comparing the status alone would not prove if an equal value were written back.
        const auto generation = cell.generation();
        EXPECT_EQ(publish_outcome(cell, key, false, "Bluetooth is off."), c.published) << c.name;
        if (c.published) {
            EXPECT_EQ(cell.get(), OperationStatus::failed(std::string(key), "Bluetooth is off.")) << c.name;
        } else {
            EXPECT_EQ(cell.get(), c.before) << c.name;
            EXPECT_EQ(cell.generation(), generation) << c.name;
        }
    }
}

TEST(DeviceLocalCommand, TagNamesThePane)
{
    EXPECT_EQ(DeviceLocalCommand::none().tag(), DeviceLocalCommand::Tag::None);
    EXPECT_EQ(static_cast<int>(DeviceLocalCommand::Tag::None), 255);
    DeviceLocalCommand updates{actions::UpdateOperation{}};
    EXPECT_EQ(updates.tag(), DeviceLocalCommand::Tag::Updates);
    DeviceLocalCommand agent{actions::AgentModelOperation{}};
    EXPECT_EQ(agent.tag(), DeviceLocalCommand::Tag::AgentModels);
    // Pins the number as well as the enumerator, so renumbering the tags fails here even when the
    // names stay the same.
    EXPECT_EQ(static_cast<int>(agent.tag()), 9);
    EXPECT_NE(agent.get_if<actions::AgentModelOperation>(), nullptr);
    EXPECT_EQ(agent.get_if<actions::UpdateOperation>(), nullptr);
}

TEST(AccountsPaneCommand, TagsInDeclarationOrder)
{
    EXPECT_EQ(AccountsPaneCommand::none().tag(), 255);
    EXPECT_EQ((AccountsPaneCommand{AccountsPaneCommand::Add{AccountKind::Nextcloud}}).tag(), 0);
    EXPECT_EQ((AccountsPaneCommand{AccountsPaneCommand::Reauthenticate{"a1"}}).tag(), 2);
    EXPECT_EQ((AccountsPaneCommand{AccountsPaneCommand::CancelReauthentication{}}).tag(), 6);
}

} // namespace
} // namespace settings
