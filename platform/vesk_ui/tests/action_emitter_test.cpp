/*
 * Drives an action emitter through emit and take, using a binding whose producer turns a control's
 * value into a JSON argument object. Emissions that pass the argument check queue up as an address
 * plus that JSON and come out first in, first out, while refused ones leave the queue as it was.
 * The queue is bounded, and a full one drops its oldest entry instead of refusing the new one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vesk_ui/action_emitter.hpp"

using namespace vesk_ui;
using vesk_actions::ActionBinding;
using vesk_actions::ActionParam;
using vesk_actions::ActionSpec;
using vesk_actions::ControlValue;

namespace {

// A zone picker bound to a "timezone" action whose one text parameter
// offers two zones.
ActionBinding zone_binding()
{
    ActionParam param;
    param.name = "choice";
    param.value_kind = vesk_actions::ValueKind::Text;
    param.choices = {"Europe/Berlin", "Asia/Tokyo"};
    ActionSpec spec;
    spec.verb = "timezone";
    spec.params = {param};
    // The text goes into the JSON unescaped, which holds for zone names because they contain no
    // quotes or backslashes. A value that is not a string gives an empty choice.
    auto producer = std::make_shared<const vesk_actions::ArgumentProducerFn>([](const ControlValue& v) {
        const auto* text = std::get_if<std::string>(&v);
        return std::string(R"({"choice":")") + (text ? *text : "") + "\"}";
    });
    return ActionBinding{"settings.section:time_date", "timezone", spec, producer};
}

} // namespace

TEST(ActionEmitter, QueuesEachEmissionWithItsActionsJson)
{
    ActionEmitter emitter(zone_binding());
    ASSERT_TRUE(emitter.emit(std::string("Europe/Berlin")));
    ASSERT_TRUE(emitter.emit(std::string("Asia/Tokyo")));
    auto first = emitter.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->address.resource, "settings.section:time_date");
    EXPECT_EQ(first->address.action, "timezone");
    EXPECT_EQ(first->arguments, R"({"choice":"Europe/Berlin"})");
    EXPECT_EQ(emitter.take()->arguments, R"({"choice":"Asia/Tokyo"})");
    EXPECT_FALSE(emitter.take());
}

TEST(ActionEmitter, RefusedArgumentsAndMissingBindingsQueueNothing)
{
    ActionEmitter bound(zone_binding());
    // This zone is not one of the parameter's two choices, so it is refused before queueing, and
    // the error names it.
    auto refused = bound.emit(std::string("Mars/Olympus_Mons"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("Mars/Olympus_Mons"), std::string::npos);
    EXPECT_EQ(bound.pending(), 0u);

    ActionEmitter unbound;
    EXPECT_FALSE(unbound.emit(std::string("Europe/Berlin")));
    EXPECT_FALSE(unbound.take());
}

TEST(ActionEmitter, FullBacklogEvictsTheOldest)
{
    ActionEmitter emitter(zone_binding());
    // 65 alternating emissions: the first is evicted, the last 64 stay in order.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(emitter.emit(std::string(i % 2 == 0 ? "Europe/Berlin" : "Asia/Tokyo")));
    EXPECT_EQ(emitter.pending(), ActionEmitter::backlog_limit);
    // Emission 0 is gone, so the first entry out is i = 1, Asia/Tokyo.
    for (int i = 1; i < 65; ++i) {
        auto next = emitter.take();
        ASSERT_TRUE(next) << i;
        EXPECT_EQ(next->arguments, i % 2 == 0 ? R"({"choice":"Europe/Berlin"})" : R"({"choice":"Asia/Tokyo"})") << i;
    }
    EXPECT_FALSE(emitter.take());
}
