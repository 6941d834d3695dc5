/*
 * Checks the JSON value layer by itself: what the parser keeps of numbers, strings, members and
 * positions, how it words its refusals, and the exact text the writer gives. The accessors whose
 * names begin with if_ return pointers into the Value, so the parsed result must stay alive while
 * its parts are used. Some tests feed one side into the other, parsing text and dumping it or
 * reading formatted numbers back, so a change on either side can fail them.
 */
#include "base/json/value.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using vesk::json::dump;
using vesk::json::dump_pretty;
using vesk::json::format_double;
using vesk::json::parse;
using vesk::json::Value;

TEST(JsonParse, KeepsIntegerSignAndWidthApartFromFloats)
{
    // Whole numbers from zero up are held as unsigned, negative ones as signed, and those with a
    // fraction or exponent as floats, so 1e2 is a float although it is whole. -0 counts as an
    // unsigned zero.
    auto v = parse(R"([0, 18446744073709551615, -9223372036854775808, -1, 1.5, 1e2, 18446744073709551616, -0])");
    ASSERT_TRUE(v) << v.error().text;
    const auto& items = *v->if_array();
    EXPECT_EQ(*items[0].if_unsigned(), 0u);
    EXPECT_EQ(*items[1].if_unsigned(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(*items[2].if_signed(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*items[3].if_signed(), -1);
    EXPECT_EQ(*items[4].if_float(), 1.5);
    EXPECT_EQ(*items[5].if_float(), 100.0);
    // Past 64 bits an integer can only be held as a float.
    ASSERT_NE(items[6].if_float(), nullptr);
    EXPECT_EQ(*items[6].if_float(), 18446744073709551616.0);
    EXPECT_EQ(*items[7].if_unsigned(), 0u);
}

TEST(JsonParse, KeepsRepeatedMembersAndTheirOrder)
{
    // Members are a list, not a map, so both "b" entries survive in the order they were written
    // and dump gives back the same text.
    auto v = parse(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v);
    const auto& members = *v->if_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "b");
    EXPECT_EQ(members[2].name, "b");
    EXPECT_EQ(dump(*v), R"({"b":1,"a":2,"b":3})");
}

TEST(JsonParse, DecodesEscapesAndSurrogatePairs)
{
    auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")");
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ(*v->if_string(), std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0", 16));
}

TEST(JsonParse, RecordsWhereEachValueEnds)
{
    auto v = parse("{\n  \"a\": [1,\n 22]\n}");
    ASSERT_TRUE(v);
    const auto& a = v->if_object()->front();
    EXPECT_EQ(a.name_end, (vesk::json::Position{2, 5}));
    EXPECT_EQ(a.value.end(), (vesk::json::Position{3, 4}));
    EXPECT_EQ(a.value.if_array()->back().end(), (vesk::json::Position{3, 3}));
    EXPECT_EQ(v->end(), (vesk::json::Position{4, 1}));
}

struct BadText {
    std::string text;
    std::string error;
};

TEST(JsonParse, RefusesMalformedTextWithPosition)
{
    // Text that stops early reports the last character present, so the empty text gives column 0;
    // otherwise the column is that of the character that could not be accepted. A newline starts
    // the count again. The last four cases are invalid UTF-8: a stray byte, an overlong form, an
    // encoded surrogate and a cut-off sequence, each reported where the broken sequence begins.
    const BadText cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"@", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\n\n x", "trailing characters at line 3 column 2"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error().text, c.error) << c.text;
    }
}

TEST(JsonParse, UnderflowReadsAsZero)
{
    // Too small a number is rounded to zero, while one too large, such as 1e400, is refused above.
    auto v = parse("1e-400");
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ(*v->if_float(), 0.0);
}

TEST(JsonParse, LimitsNestingDepth)
{
    // The deepest accepted nesting is 128. With 129 brackets the refusal comes at the opening one
    // that goes past the limit, hence column 129.
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse(ok));
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(parse(deep).error().text, "recursion limit exceeded at line 1 column 129");
    // Far deeper garbage must be refused without exhausting the stack.
    const std::string garbage = std::string(1'000'000, '{');
    EXPECT_FALSE(parse(garbage));
    std::string mixed;
    // Each round opens an object and a list, and the text is well formed as far as it goes, so it
    // would reach 200,000 levels without a limit.
    for (int i = 0; i < 100'000; ++i)
        mixed += R"({"a":[)";
    EXPECT_FALSE(parse(mixed));
}

TEST(JsonDump, WritesCompactAndPrettyForms)
{
    vesk::json::Object inner;
    inner.push_back({"x", Value(1), {}});
    inner.push_back({"y", Value(vesk::json::Array{Value(true), Value(), Value("s")}), {}});
    inner.push_back({"e", Value(vesk::json::Array{}), {}});
    inner.push_back({"o", Value(vesk::json::Object{}), {}});
    const Value v(std::move(inner));
    EXPECT_EQ(dump(v), R"({"x":1,"y":[true,null,"s"],"e":[],"o":{}})");
    // Empty lists and objects stay on one line in the pretty form as well.
    EXPECT_EQ(dump_pretty(v), "{\n  \"x\": 1,\n  \"y\": [\n    true,\n    null,\n    \"s\"\n  ],\n  \"e\": [],\n"
                              "  \"o\": {}\n}");
}

TEST(JsonDump, EscapesStringsAndRepairsBrokenUtf8)
{
    // The length of 11 counts the bytes of the input. Control characters below 0x20 are escaped,
    // while DEL and valid UTF-8 are written as they are.
    EXPECT_EQ(dump(Value(std::string("q\"b\\n\n\x01\x1f\x7f\xC3\xA9", 11))), "\"q\\\"b\\\\n\\n\\u0001\\u001f\x7f\xC3\xA9\"");
    // The literal is split because \xffb would be read as a single hex escape.
    EXPECT_EQ(dump(Value(std::string("a\xff" "b"))), "\"a\xEF\xBF\xBD" "b\"");
    // Each byte of the cut-off sequence gets a replacement character of its own, so two bytes give
    // two.
    EXPECT_EQ(dump(Value(std::string("\xE2\x82"))), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonDump, WritesShortestRoundTripFloats)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole values keep ".0", or an exponent, so that they read back as floats and not as
    // integers. The exponent form begins at 1e16 and, for small values, below 0.00001: 1e15 is
    // written out in full and 0.000001 becomes 1e-6.
    const Case cases[] = {
        {0.0, "0.0"},       {-0.0, "-0.0"},   {1.0, "1.0"},       {0.5, "0.5"},
        {0.1, "0.1"},       {100.0, "100.0"}, {1e15, "1000000000000000.0"}, {1e16, "1e16"},
        {1.5e16, "1.5e16"}, {0.0001, "0.0001"}, {0.00001, "0.00001"}, {0.000001, "1e-6"}, {1.25e-7, "1.25e-7"},
        {18446744073709551616.0, "1.8446744073709552e19"},      {123.456, "123.456"},
        {-2.5, "-2.5"},     {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text);
        auto back = parse(c.text);
        ASSERT_TRUE(back) << c.text;
        // This comparison treats 0.0 and -0.0 as equal; the sign of zero is covered by the text
        // check above.
        EXPECT_EQ(*back->if_float(), c.value) << c.text;
    }
    // JSON has no NaN or infinity, so these are written as null and do not survive a round trip.
    EXPECT_EQ(dump(Value(std::nan(""))), "null");
    EXPECT_EQ(dump(Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(dump(Value(-std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonValue, SetReplacesInPlaceOrAppends)
{
    auto v = parse(R"({"a":1,"b":2})");
    ASSERT_TRUE(v);
    // An existing member keeps its place when its value changes, even to another type; a new name
    // goes to the end.
    v->set("a", Value("x"));
    v->set("c", Value(3));
    EXPECT_EQ(dump(*v), R"({"a":"x","b":2,"c":3})");
    EXPECT_EQ(*v->find("b")->if_unsigned(), 2u);
    EXPECT_EQ(v->find("zz"), nullptr);
}

} // namespace
