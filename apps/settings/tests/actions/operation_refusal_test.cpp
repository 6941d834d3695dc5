/*
 * Lists JSON texts that decode must refuse and holds each to its full error message, position
 * included. expect_refusals runs most of the lists, grouped by wrong tags and shapes, wrong member
 * types and ranges, and text that is not valid JSON; the nesting test builds its long inputs in
 * code and calls decode directly. The position is the line and column the reader had reached,
 * often the last character of the offending value, so any change to when a problem is noticed
 * shows up as a different column.
 */
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"

namespace {

using namespace settings::actions;
using vesk::json::decode;

// Both members own their text, as some messages are joined together at run time.
struct Case {
    std::string json;
    std::string error;
};

template <typename Op>
void expect_refusals(std::initializer_list<Case> cases)
{
    for (const auto& c : cases) {
        auto r = decode<Op>(c.json);
        // Stops the list at the first text that is accepted, because error() may only be read when
        // there is no value.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().text, c.error) << c.json;
    }
}

// The 21 names in the order the message prints them. Adding, renaming or moving a variant of
// DisplayOperation means changing this list too.
constexpr std::string_view display_names =
    "`SetBrightness`, `SetAutoBrightness`, `SetNightLight`, `SetNightLightTemperature`, `SetScale`, "
    "`SetPrimary`, `SetOutputScale`, `SetPosition`, `SetMirror`, `SetModeLabel`, `SetTransformLabel`, "
    "`SetColorProfileLabel`, `SetEnabled`, `SetMode`, `SetTransform`, `SetHdr`, `SetVrr`, `SetColorProfile`, "
    "`Apply`, `Confirm`, `Revert`";

TEST(OperationRefusal, WrongTagsAndShapes)
{
    // Copied into a string so that it can be joined with + to the literals around it.
    const std::string names(display_names);
    // An unknown tag is refused at its closing quote, column 7 for {"Nope":{}}, before the value
    // is looked at. A second tag is refused only at the end of the map, even if it repeats the
    // first: the two SetBrightness entries end at column 57. Members behave differently: a
    // repeated connector is refused at its second name, column 38. Names are case-sensitive, so
    // Connector is skipped as unknown and connector reported missing. Extra array elements are
    // refused, although extra members of an object are skipped.
    expect_refusals<DisplayOperation>({
        {R"("apply")", "unknown variant `apply`, expected one of " + names + " at line 1 column 7"},
        {R"({"Nope":{}})", "unknown variant `Nope`, expected one of " + names + " at line 1 column 7"},
        {R"("SetBrightness")", "invalid type: unit variant, expected struct variant at line 1 column 15"},
        {R"({"Apply":{}})", "invalid type: map, expected unit at line 1 column 11"},
        {R"({"Apply":true})", "invalid type: boolean `true`, expected unit at line 1 column 13"},
        {R"({"Apply":null,"Confirm":null})", "invalid value: map, expected map with a single key at line 1 column 29"},
        {R"({"SetBrightness":{"value":1},"SetBrightness":{"value":1}})",
         "invalid value: map, expected map with a single key at line 1 column 57"},
        {R"(["Apply"])", "invalid type: sequence, expected enum DisplayOperation at line 1 column 9"},
        {R"(true)", "invalid type: boolean `true`, expected enum DisplayOperation at line 1 column 4"},
        {R"(null)", "invalid type: null, expected enum DisplayOperation at line 1 column 4"},
        {R"(18)", "invalid type: integer `18`, expected enum DisplayOperation at line 1 column 2"},
        {R"({"SetBrightness":0.5})",
         "invalid type: floating point `0.5`, expected struct variant DisplayOperation::SetBrightness at line 1 column 20"},
        {R"({"SetMode":["eDP-1"]})",
         "invalid length 1, expected struct variant DisplayOperation::SetMode with 2 elements at line 1 column 20"},
        {R"({"SetMode":["eDP-1",[1,2,3],"x"]})",
         "invalid length 3, expected struct variant DisplayOperation::SetMode with 2 elements at line 1 column 32"},
        {R"({"SetMode":{"connector":"eDP-1","mode":{"width":1,"height":2}}})",
         "missing field `refresh_mhz` at line 1 column 61"},
        {R"({"SetMode":{"connector":"eDP-1","mode":[1,2]}})",
         "invalid length 2, expected struct OutputMode with 3 elements at line 1 column 44"},
        {R"({"SetTransform":{"connector":"eDP-1","transform":"Rotate90"}})",
         "unknown variant `Rotate90`, expected one of `normal`, `rotate90`, `rotate180`, `rotate270` at line 1 column 59"},
        {R"({"SetHdr":{"connector":"a","connector":"b","enabled":true}})",
         "duplicate field `connector` at line 1 column 38"},
        {R"({"SetHdr":{"enabled":true}})", "missing field `connector` at line 1 column 26"},
        {R"({"SetEnabled":{"Connector":"a","enabled":true}})", "missing field `connector` at line 1 column 46"},
    });
    expect_refusals<UpdateOperation>({
        {R"("SetSchedule")", "invalid type: unit variant, expected struct variant at line 1 column 13"},
    });
    // A variant without members takes null and nothing else; an empty map or array is still the
    // wrong type.
    expect_refusals<StorageOperation>({
        {R"({"OpenDisks":{}})", "invalid type: map, expected unit at line 1 column 15"},
        {R"({"OpenDisks":[]})", "invalid type: sequence, expected unit at line 1 column 15"},
        {R"("Open")",
         "unknown variant `Open`, expected one of `CleanupCaches`, `FreeSyncedFiles`, `OpenDisks`, `OpenBackups` at line "
         "1 column 6"},
    });
    // With a single variant the message drops the words "one of". A bare "Bool" is refused because
    // that tag needs a value, and 1.5 is not rounded to fit Int.
    expect_refusals<SettingsAction>({
        {R"({"SetSettings":{"key":"k","value":{"Bool":true}}})",
         "unknown variant `SetSettings`, expected `SetSetting` at line 1 column 14"},
        {R"({"SetSetting":["k"]})",
         "invalid length 1, expected struct variant SettingsAction::SetSetting with 2 elements at line 1 column 19"},
        {R"({"SetSetting":{"key":"k","value":{"Boolean":true}}})",
         "unknown variant `Boolean`, expected one of `Bool`, `Int`, `Float`, `Text` at line 1 column 43"},
        {R"({"SetSetting":{"key":"k","value":"Bool"}})",
         "invalid type: unit variant, expected newtype variant at line 1 column 39"},
        {R"({"SetSetting":{"key":"k","value":{"Int":1.5}}})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 43"},
        {R"({"SetSetting":{"key":"k"}})", "missing field `value` at line 1 column 25"},
    });
}

TEST(OperationRefusal, WrongMemberTypesAndRanges)
{
    // No conversion happens between strings, numbers and booleans. An optional profile holding 7
    // is reported against the string it would contain, without mention of null.
    expect_refusals<DisplayOperation>({
        {R"({"SetBrightness":{"value":"1"}})",
         "invalid type: string \"1\", expected f64 at line 1 column 29"},
        {R"({"SetHdr":{"connector":1,"enabled":true}})",
         "invalid type: integer `1`, expected a string at line 1 column 24"},
        {R"({"SetHdr":{"connector":"a","enabled":1}})",
         "invalid type: integer `1`, expected a boolean at line 1 column 38"},
        {R"({"SetHdr":{"connector":"a","enabled":"true"}})",
         "invalid type: string \"true\", expected a boolean at line 1 column 43"},
        {R"({"SetColorProfile":{"connector":"a","profile":7}})",
         "invalid type: integer `7`, expected a string at line 1 column 47"},
    });
    // Two kinds of refusal: an integer outside the range is an invalid value, while anything
    // written with a fraction or exponent is an invalid type, even if whole. So 4294967296, one
    // past the largest u32, gives the first, and 1e2 gives the second, shown as 100.0.
    expect_refusals<AudioOperation>({
        {R"({"SelectOutput":{"device_id":4294967296}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 39"},
        {R"({"SelectOutput":{"device_id":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 31"},
        {R"({"SelectOutput":{"device_id":1.5}})",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 32"},
        {R"({"SelectOutput":{"device_id":5.0}})",
         "invalid type: floating point `5.0`, expected u32 at line 1 column 32"},
        {R"({"SelectOutput":{"device_id":1e2}})",
         "invalid type: floating point `100.0`, expected u32 at line 1 column 32"},
        {R"({"SelectOutput":{"device_id":"5"}})", "invalid type: string \"5\", expected u32 at line 1 column 32"},
        {R"({"RouteStream":{"stream_id":1,"playback":true,"device_id":-3}})",
         "invalid value: integer `-3`, expected u32 at line 1 column 60"},
    });
    // An empty array is counted like any other, and the message uses the singular "element" for a
    // variant with one member.
    expect_refusals<PowerOperation>({
        {R"({"SetChargeLimit":{"percent":80.5}})",
         "invalid type: floating point `80.5`, expected u32 at line 1 column 33"},
        {R"({"SetChargeLimit":{"percent":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 31"},
        {R"({"SetChargeLimit":[]})",
         "invalid length 0, expected struct variant PowerOperation::SetChargeLimit with 1 element at line 1 column 20"},
    });
    // 2^64 is one past the largest u64. It no longer fits an integer and is read as a double, so
    // the message speaks of a floating point type and not of a value out of range.
    expect_refusals<DeviceMeshOperation>({
        {R"({"SetWorkspace":{"id":-1,"enabled":true}})", "invalid value: integer `-1`, expected u64 at line 1 column 24"},
        {R"({"SetWorkspace":{"id":18446744073709551616,"enabled":true}})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 42"},
    });
    // The smallest signed 64-bit integer, -2^63, is still read as an integer, so this is a range
    // error and its digits appear in full.
    expect_refusals<KeyboardSourceOperation>({
        {R"({"Remove":{"index":-9223372036854775808}})",
         "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 39"},
    });
    // The array form must have all four elements. Only named members allow model to be left out;
    // endpoint is required in both forms.
    expect_refusals<AgentProviderOperation>({
        {R"({"SetDetails":{"id":"p","label":"L"}})", "missing field `endpoint` at line 1 column 36"},
        {R"({"SetDetails":["p","L","E"]})",
         "invalid length 3, expected struct variant AgentProviderOperation::SetDetails with 4 elements at line 1 "
         "column 27"},
    });
    expect_refusals<UserOperation>({
        {R"({"SetAdmin":["ann"]})",
         "invalid length 1, expected struct variant UserOperation::SetAdmin with 2 elements at line 1 column 19"},
    });
    expect_refusals<AgentModelOperation>({
        {R"({"Install":{"id":"m"}})", "missing field `revision` at line 1 column 21"},
    });
}

TEST(OperationRefusal, BrokenText)
{
    expect_refusals<DisplayOperation>({
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"SetBrightness":{"value":0.5})", "EOF while parsing an object at line 1 column 30"},
        {R"({"SetBrightness":{"value":)", "EOF while parsing a value at line 1 column 26"},
        {R"({"SetBright)", "EOF while parsing a string at line 1 column 11"},
        {R"("Apply)", "EOF while parsing a string at line 1 column 6"},
        {R"("Apply" "Apply")", "trailing characters at line 1 column 9"},
        {R"("Apply"})", "trailing characters at line 1 column 8"},
        {"{\"SetBrightness\":{\"value\":0.5}}\n\nx", "trailing characters at line 3 column 1"},
        {R"({"SetBrightness":{"value":0.5,}})", "trailing comma at line 1 column 31"},
        {R"({'Apply':null})", "key must be a string at line 1 column 2"},
        {"\"Appl\xff\"", "invalid unicode code point at line 1 column 6"},
        {R"({"SetBrightness":{"value":1e999}})", "number out of range at line 1 column 31"},
        {R"({"SetBrightness":{"value":NaN}})", "expected value at line 1 column 27"},
        {R"({"SetBrightness":{"value":.5}})", "expected value at line 1 column 27"},
    });
}

TEST(OperationRefusal, DeeplyNestedGarbage)
{
    // Nested inside a member that is skipped, then past the nesting limit.
    std::string skipped = R"({"SetHdr":{"connector":"a","enabled":true,"x":)";
    // Two maps and 100 arrays make 102 levels, which is within the limit, so the unknown member is
    // skipped and the operation still reads.
    skipped += std::string(100, '[') + std::string(100, ']') + "}}";
    EXPECT_TRUE(decode<DisplayOperation>(skipped));

    std::string too_deep = R"({"SetHdr":{"connector":"a","enabled":true,"x":)";
    too_deep += std::string(200, '[') + std::string(200, ']') + "}}";
    // The text before the brackets is 46 characters long, so column 173 is the 127th bracket. With
    // the two maps around it, that is level 129, the first one refused.
    EXPECT_EQ(decode<DisplayOperation>(too_deep).error().text, "recursion limit exceeded at line 1 column 173");

    const std::string garbage(500'000, '[');
    // The same limit without any maps: bracket 129 is refused at column 129. The reader stops
    // there, so the length of the input does not decide how deep it recurses.
    EXPECT_EQ(decode<DisplayOperation>(garbage).error().text, "recursion limit exceeded at line 1 column 129");
    std::string objects;
    for (int i = 0; i < 100'000; ++i)
        objects += R"({"SetMode":)";
    // Here the nesting is made of objects. The first SetMode is the tag and the next ones are
    // unknown members inside it, 100,000 levels in all and none closed. Only the refusal is
    // required, not a particular message.
    EXPECT_FALSE(decode<DisplayOperation>(objects));
}

} // namespace
