/*
 * Pins the JSON codec from both sides: the exact text it writes, the forms it accepts, and the
 * wording and position of its refusals. Each sample type comes with a description that lists its
 * fields or variants, and encode and decode work from that. The samples cover externally and
 * internally tagged enums, records written as objects or as arrays, strict records and members
 * with defaults. Several tests share them, so renaming a field or variant in a description also
 * changes the messages expected further down.
 */
#include "base/json/codec.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace sample {

struct Mode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Mode&, const Mode&) = default;
};
// The unnamed Tag parameter just selects the overload. Template arguments take part in
// argument-dependent lookup, so an unqualified call finds this function in the namespace of Mode.
constexpr auto describe_json(vesk::json::Tag<Mode>)
{
    using namespace vesk::json;
    // Field order counts for reading as well as writing: the array [3,4] gives width 3 and height
    // 4.
    return record<Mode>("Mode", field("width", &Mode::width), field("height", &Mode::height));
}

enum class Turn { Normal, Left };
constexpr auto describe_json(vesk::json::Tag<Turn>)
{
    // Names pair with enumerators by position, so the list must keep the order of the enum:
    // "normal" is Normal and "left" is Left.
    return vesk::json::unit_enum<Turn>("Turn", {"normal", "left"});
}

struct Op {
    // Alternatives nested in their enum carry no member initialisers: the
    // enclosing class is incomplete where std::variant asks whether they can
    // be default-constructed.
    struct SetLevel {
        double value;
        friend bool operator==(const SetLevel&, const SetLevel&) = default;
    };
    struct SetMode {
        std::string name;
        Mode mode;
        std::optional<std::string> note;
        Turn turn;
        friend bool operator==(const SetMode&, const SetMode&) = default;
    };
    struct Apply {
        friend bool operator==(const Apply&, const Apply&) = default;
    };
    // The alternatives stand in the same order as the variants in the description below; keep the
    // two in step.
    std::variant<SetLevel, SetMode, Apply, std::int64_t> value;
    friend bool operator==(const Op&, const Op&) = default;
};
// Covers the three external forms: a variant with fields, one without a payload, and one that
// wraps a single plain value. The std::int64_t alternative has no struct of its own, so "Count"
// exists just as a name in this description. Refusals list the variant names in this order.
constexpr auto describe_json(vesk::json::Tag<Op>)
{
    using namespace vesk::json;
    return external_enum("Op", &Op::value, struct_variant<Op::SetLevel>("SetLevel", field("value", &Op::SetLevel::value)),
                         struct_variant<Op::SetMode>("SetMode", field("name", &Op::SetMode::name),
                                              field("mode", &Op::SetMode::mode), field("note", &Op::SetMode::note),
                                              field("turn", &Op::SetMode::turn)),
                         unit_variant<Op::Apply>("Apply"), newtype_variant<std::int64_t>("Count"));
}

// A stored record that refuses members it does not know and lets one member
// be absent.
struct Strict {
    std::uint8_t small = 0;
    std::int32_t signed_value = 0;
    std::vector<std::string> tags;
    std::map<std::string, bool> flags;
    friend bool operator==(const Strict&, const Strict&) = default;
};
constexpr auto describe_json(vesk::json::Tag<Strict>)
{
    using namespace vesk::json;
    // The initialisers in the struct do not make a member optional. Just tags and flags, marked
    // or_default, may be absent; without signed_value the text is refused.
    return record<Strict>("Strict", field("small", &Strict::small), field("signed_value", &Strict::signed_value),
                          field("tags", &Strict::tags).or_default(), field("flags", &Strict::flags).or_default())
        .refusing_unknown();
}

struct Event {
    struct Started {
        std::uint64_t id;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    std::variant<Started, Stopped> value;
    friend bool operator==(const Event&, const Event&) = default;
};
constexpr auto describe_json(vesk::json::Tag<Event>)
{
    using namespace vesk::json;
    // The tag is written as a "type" member beside the variant's own fields, so Started with id 7
    // becomes {"type":"Started","id":7} instead of an object wrapped in the variant's name.
    return internal_enum("Event", "type", &Event::value,
                         struct_variant<Event::Started>("Started", field("id", &Event::Started::id)),
                         unit_variant<Event::Stopped>("Stopped"));
}

struct Row {
    std::string name;
    std::uint16_t port = 0;
    friend bool operator==(const Row&, const Row&) = default;
};
constexpr auto describe_json(vesk::json::Tag<Row>)
{
    using namespace vesk::json;
    // written_as_array changes the written form. Reading takes an array or an object either way.
    return record<Row>("Row", field("name", &Row::name), field("port", &Row::port)).written_as_array();
}

} // namespace sample

// A type described from outside its namespace.
namespace other {
struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
} // namespace other

// The other way to describe a type, used when no function is added to the type's own namespace.
// The record it returns is built just like those from describe_json.
template <>
struct vesk::json::Description<other::Point> {
    static auto get()
    {
        return record<other::Point>("Point", field("x", &other::Point::x), field("y", &other::Point::y));
    }
};

namespace {

using vesk::json::decode;
using vesk::json::encode;
using sample::Op;

// Both members are views, so the text must outlive the case; the string literals used here do.
struct Case {
    std::string_view json;
    std::string_view error;
};

// Decodes each text as T and compares the whole message, position included.
template <typename T>
void expect_refusals(std::initializer_list<Case> cases)
{
    for (const auto& c : cases) {
        auto r = decode<T>(c.json);
        // A failed ASSERT returns from this helper alone: the remaining cases of the call are
        // skipped, but the calling test goes on. It also guards the use of error() on the next
        // line.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().text, c.error) << c.json;
    }
}

TEST(JsonCodec, WritesExternallyTaggedFormsInDeclarationOrder)
{
    // A variant without a payload is written as its bare name, without an object around it.
    EXPECT_EQ(encode(Op{Op::Apply{}}), R"("Apply")");
    EXPECT_EQ(encode(Op{Op::SetLevel{0.5}}), R"({"SetLevel":{"value":0.5}})");
    // An empty optional is written as null, not left out.
    EXPECT_EQ(encode(Op{Op::SetMode{"eDP-1", {1920, 1080}, std::nullopt, sample::Turn::Left}}),
              R"({"SetMode":{"name":"eDP-1","mode":{"width":1920,"height":1080},"note":null,"turn":"left"}})");
    EXPECT_EQ(encode(Op{std::int64_t{-3}}), R"({"Count":-3})");
    // JSON has no way to write NaN, so null takes its place.
    EXPECT_EQ(encode(Op{Op::SetLevel{std::nan("")}}), R"({"SetLevel":{"value":null}})");
    EXPECT_EQ(vesk::json::encode_pretty(sample::Mode{1, 2}), "{\n  \"width\": 1,\n  \"height\": 2\n}");
}

TEST(JsonCodec, ReadsEveryAcceptedForm)
{
    const Op mode{Op::SetMode{"x", {3, 4}, std::nullopt, sample::Turn::Normal}};
    // The reader accepts more than the writer produces: a unit variant with a null payload, a
    // whole number for a double, members in another order, unknown members, and arrays in place of
    // objects. The first SetMode text has no "note", which reads as an empty optional. The last
    // case is the largest value std::int64_t can hold.
    const std::pair<std::string_view, Op> cases[] = {
        {R"("Apply")", Op{Op::Apply{}}},
        {R"({"Apply":null})", Op{Op::Apply{}}},
        {R"( { "SetLevel" : { "value" : 1 } } )", Op{Op::SetLevel{1.0}}},
        {R"({"SetLevel":{"value":-2}})", Op{Op::SetLevel{-2.0}}},
        {R"({"SetLevel":{"other":[1,{"deep":true}],"value":2.5}})", Op{Op::SetLevel{2.5}}},
        {R"({"SetLevel":[0.25]})", Op{Op::SetLevel{0.25}}},
        {R"({"SetMode":{"turn":"normal","mode":{"height":4,"width":3},"name":"x"}})", mode},
        {R"({"SetMode":{"name":"x","mode":[3,4],"note":null,"turn":{"normal":null}}})", mode},
        {R"({"SetMode":["x",[3,4],null,"normal"]})", mode},
        {R"({"SetMode":["x",{"width":3,"height":4},"n","left"]})",
         Op{Op::SetMode{"x", {3, 4}, "n", sample::Turn::Left}}},
        {R"({"Count":9223372036854775807})", Op{std::int64_t{9223372036854775807}}},
    };
    for (const auto& [json, expected] : cases) {
        auto r = decode<Op>(json);
        ASSERT_TRUE(r) << json << ": " << r.error().text;
        EXPECT_EQ(*r, expected) << json;
        // The second pass compares values, not text, because the written form may differ from the
        // one read: {"Apply":null} is written back as "Apply".
        auto again = decode<Op>(encode(*r));
        ASSERT_TRUE(again) << encode(*r);
        EXPECT_EQ(*again, expected);
    }
}

TEST(JsonCodec, RefusesMalformedOperations)
{
    // The column is that of the last character read when the fault is noticed. A duplicate is
    // reported at the end of the repeated name, a missing field at the bracket that closes its
    // object: in {"SetLevel":{}} that is column 14. "Invalid type" marks a value of the wrong
    // kind, "invalid value" one of the right kind that does not fit, such as 9223372036854775808,
    // one above the largest i64.
    expect_refusals<Op>({
        {R"("Nope")", "unknown variant `Nope`, expected one of `SetLevel`, `SetMode`, `Apply`, `Count` at line 1 column 6"},
        {R"({"apply":null})", "unknown variant `apply`, expected one of `SetLevel`, `SetMode`, `Apply`, `Count` at line 1 column 8"},
        {R"("SetLevel")", "invalid type: unit variant, expected struct variant at line 1 column 10"},
        {R"("Count")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
        {R"({"Apply":{}})", "invalid type: map, expected unit at line 1 column 11"},
        {R"({"Apply":true})", "invalid type: boolean `true`, expected unit at line 1 column 13"},
        {R"({"Apply":null,"SetLevel":{"value":1}})", "invalid value: map, expected map with a single key at line 1 column 37"},
        {R"({})", "invalid value: map, expected map with a single key at line 1 column 2"},
        {R"(5)", "invalid type: integer `5`, expected enum Op at line 1 column 1"},
        {R"(["Apply"])", "invalid type: sequence, expected enum Op at line 1 column 9"},
        {R"(null)", "invalid type: null, expected enum Op at line 1 column 4"},
        {R"({"SetLevel":5})", "invalid type: integer `5`, expected struct variant Op::SetLevel at line 1 column 13"},
        {R"({"SetLevel":{}})", "missing field `value` at line 1 column 14"},
        {R"({"SetLevel":{"value":"1"}})", "invalid type: string \"1\", expected f64 at line 1 column 24"},
        {R"({"SetLevel":{"value":1,"value":2}})", "duplicate field `value` at line 1 column 30"},
        {R"({"SetLevel":[]})", "invalid length 0, expected struct variant Op::SetLevel with 1 element at line 1 column 14"},
        {R"({"SetLevel":[1,2]})", "invalid length 2, expected struct variant Op::SetLevel with 1 element at line 1 column 17"},
        {R"({"SetMode":["x"]})", "invalid length 1, expected struct variant Op::SetMode with 4 elements at line 1 column 16"},
        {R"({"SetMode":{"name":"x","mode":{"width":1},"turn":"normal"}})", "missing field `height` at line 1 column 41"},
        {R"({"SetMode":{"name":"x","mode":[1],"turn":"normal"}})", "invalid length 1, expected struct Mode with 2 elements at line 1 column 33"},
        {R"({"SetMode":{"name":"x","mode":7,"turn":"normal"}})", "invalid type: integer `7`, expected struct Mode at line 1 column 31"},
        {R"({"SetMode":{"name":"x","mode":[1,2],"turn":"Left"}})", "unknown variant `Left`, expected `normal` or `left` at line 1 column 49"},
        {R"({"SetMode":{"name":"x","mode":[1,2],"turn":3}})", "invalid type: integer `3`, expected enum Turn at line 1 column 44"},
        {R"({"SetMode":{"name":"x","mode":[1,2],"note":5,"turn":"left"}})", "invalid type: integer `5`, expected a string at line 1 column 44"},
        {R"({"Count":1.0})", "invalid type: floating point `1.0`, expected i64 at line 1 column 12"},
        {R"({"Count":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 28"},
        {R"({"Count":"3"})", "invalid type: string \"3\", expected i64 at line 1 column 12"},
        {R"("Apply" x)", "trailing characters at line 1 column 9"},
        {R"({"SetLevel":{"value":1})", "EOF while parsing an object at line 1 column 23"},
    });
}

TEST(JsonCodec, ChecksIntegerWidthsStrictly)
{
    // The cases sit just outside each width: 256 and -1 for u8, 2147483648 and -2147483649 for
    // i32. A number written with a fraction or exponent is refused for an integer even when it is
    // whole, so 5.0 fails, and 1e2 is quoted as 100.0, its parsed value and not its spelling. A
    // repeated name is a "duplicate key" in a map but a "duplicate field" in a record.
    expect_refusals<sample::Strict>({
        {R"({"small":256,"signed_value":0})", "invalid value: integer `256`, expected u8 at line 1 column 12"},
        {R"({"small":-1,"signed_value":0})", "invalid value: integer `-1`, expected u8 at line 1 column 11"},
        {R"({"small":1.5,"signed_value":0})", "invalid type: floating point `1.5`, expected u8 at line 1 column 12"},
        {R"({"small":5.0,"signed_value":0})", "invalid type: floating point `5.0`, expected u8 at line 1 column 12"},
        {R"({"small":1e2,"signed_value":0})", "invalid type: floating point `100.0`, expected u8 at line 1 column 12"},
        {R"({"small":"1","signed_value":0})", "invalid type: string \"1\", expected u8 at line 1 column 12"},
        {R"({"small":1,"signed_value":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 36"},
        {R"({"small":1,"signed_value":-2147483649})", "invalid value: integer `-2147483649`, expected i32 at line 1 column 37"},
        {R"({"small":1,"signed_value":0,"extra":1})", "unknown field `extra`, expected one of `small`, `signed_value`, `tags`, `flags` at line 1 column 35"},
        {R"({"small":1,"signed_value":0,"tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 37"},
        {R"({"small":1,"signed_value":0,"tags":"a"})", "invalid type: string \"a\", expected a sequence at line 1 column 38"},
        {R"({"small":1,"signed_value":0,"flags":{"a":true,"a":false}})", "duplicate key `a` at line 1 column 49"},
        {R"({"small":1})", "missing field `signed_value` at line 1 column 11"},
    });
    // The accepted side of the same limits: 255 and -2147483648 are the last values that fit. The
    // absent tags stay empty.
    auto ok = decode<sample::Strict>(R"({"signed_value":-2147483648,"small":255,"flags":{"x":true}})");
    ASSERT_TRUE(ok) << ok.error().text;
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(*ok, (sample::Strict{255, -2147483648, {}, {{"x", true}}}));
}

TEST(JsonCodec, InternallyTaggedEnums)
{
    using sample::Event;
    EXPECT_EQ(encode(Event{Event::Started{7}}), R"({"type":"Started","id":7})");
    EXPECT_EQ(encode(Event{Event::Stopped{}}), R"({"type":"Stopped"})");
    // The tag may come after the fields, so the reader cannot depend on seeing "type" first.
    EXPECT_EQ(*decode<Event>(R"({"id":7,"type":"Started"})"), Event{Event::Started{7}});
    // The unknown member "x" is ignored, since Event's description does not refuse unknown
    // members.
    EXPECT_EQ(*decode<Event>(R"({"type":"Stopped","x":1})"), Event{Event::Stopped{}});
    // Unlike the external form, a bare "Started" string is not accepted here, because the tag has
    // to be a member of an object. A repeated tag is refused even when both values agree.
    expect_refusals<Event>({
        {R"({"id":7})", "missing field `type` at line 1 column 8"},
        {R"({"type":"Gone"})", "unknown variant `Gone`, expected `Started` or `Stopped` at line 1 column 14"},
        {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
        {R"({"type":"Started","type":"Started","id":1})", "duplicate field `type` at line 1 column 24"},
        {R"({"type":"Started"})", "missing field `id` at line 1 column 18"},
        {R"("Started")", "invalid type: string \"Started\", expected internally tagged enum Event at line 1 column 9"},
    });
}

TEST(JsonCodec, PositionalRecords)
{
    EXPECT_EQ(encode(std::vector<sample::Row>{{"a", 1}, {"b", 2}}), R"([["a",1],["b",2]])");
    // One list may mix both forms; the object's members are matched by name, so their order does
    // not matter.
    auto rows = decode<std::vector<sample::Row>>(R"([["a",1],{"port":2,"name":"b"}])");
    ASSERT_TRUE(rows) << rows.error().text;
    EXPECT_EQ(*rows, (std::vector<sample::Row>{{"a", 1}, {"b", 2}}));
    // 70000 is above 65535, the largest u16. The column counts to the end of the number, not to
    // the closing bracket.
    EXPECT_EQ(decode<sample::Row>(R"(["a",70000])").error().text,
              "invalid value: integer `70000`, expected u16 at line 1 column 10");
}

TEST(JsonCodec, DescriptionsFromOutsideTheTypesNamespace)
{
    EXPECT_EQ(encode(other::Point{-1, 2}), R"({"x":-1,"y":2})");
    // The array form works for this description too, with x first and y second.
    EXPECT_EQ(*decode<other::Point>("[3,4]"), (other::Point{3, 4}));
    EXPECT_EQ(decode<other::Point>(R"({"x":1})").error().text, "missing field `y` at line 1 column 7");
}

TEST(JsonCodec, EmbeddedValuesReadWithoutTextPositions)
{
    // A Value built in memory was never text, so it has no position to report. The refusal below
    // therefore ends after "expected u32", where decode would add a line and column.
    vesk::json::Value v = vesk::json::to_json(sample::Mode{5, 6});
    EXPECT_EQ(*vesk::json::from_json<sample::Mode>(v), (sample::Mode{5, 6}));
    v.set("height", vesk::json::Value("tall"));
    EXPECT_EQ(vesk::json::from_json<sample::Mode>(v).error().text,
              "invalid type: string \"tall\", expected u32");
}

TEST(JsonCodec, RefusalsQuoteControlCharactersReadably)
{
    EXPECT_EQ(decode<bool>(R"("a\n\u0001\"")").error().text,
              "invalid type: string \"a\\n\\u{1}\\\"\", expected a boolean at line 1 column 13");
}

} // namespace

namespace defaults_kept {

struct Schedule {
    bool enabled = false;
    std::uint16_t start_minute = 1320;
    // Starts as true so that the test can tell an absent member from an explicit null.
    std::optional<bool> banners = true;
};

constexpr auto describe_json(vesk::json::Tag<Schedule>)
{
    using namespace vesk::json;
    // banners has no or_default, because an optional member may be absent anyway.
    return record<Schedule>("Schedule", field("enabled", &Schedule::enabled).or_default(),
                            field("start_minute", &Schedule::start_minute).or_default(),
                            field("banners", &Schedule::banners));
}

// An absent member keeps the record's own default, not a zero: a schedule
// without "start_minute" still starts at 22:00.
TEST(JsonCodec, AbsentMembersKeepTheirDefaultValues)
{
    auto read = vesk::json::decode<Schedule>(R"({"enabled":true})");
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_TRUE(read->enabled);
    // 1320 minutes is 22 times 60.
    EXPECT_EQ(read->start_minute, 1320);
    EXPECT_EQ(read->banners, std::optional<bool>(true));
    // A null that is written out overrides the default of true and empties the optional.
    auto explicit_null = vesk::json::decode<Schedule>(R"({"banners":null})");
    ASSERT_TRUE(explicit_null);
    EXPECT_EQ(explicit_null->banners, std::nullopt);
}

} // namespace defaults_kept
