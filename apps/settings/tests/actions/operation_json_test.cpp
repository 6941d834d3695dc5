/*
 * Pins down the JSON form of the settings operations by turning values into text with encode,
 * texts into values with decode, and comparing the results in both directions. Two helper
 * templates do the bulk of the work: expect_written_forms walks a prepared table with one row per
 * variant, while expect_examples walks texts listed in the tests, including ones that are readable
 * but never written. The remaining tests look at variant names shared between types, the digits
 * chosen for doubles, and values that are not finite. Decoded operations are compared as values,
 * so spacing and member order in the source text do not matter there.
 */
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "written_operations.hpp"

namespace {

using namespace settings::actions;
using namespace settings::actions::testing;
using vesk::json::decode;
using vesk::json::encode;

// Writes each example, compares with its exact text, reads the text back and
// reads what was written once more; also checks that the table covers every
// variant of the type.
template <typename Op, std::size_t N>
void expect_written_forms(const Written<Op> (&cases)[N])
{
    // N is deduced from the array, so adding a variant to Op without adding a row stops the build
    // here instead of leaving the variant untested.
    static_assert(N == std::variant_size_v<typename Op::Variant>, "one example per variant");
    for (std::size_t i = 0; i < N; ++i) {
        const auto& c = cases[i];
        // The static_assert only counts rows; this ties row i to alternative i. Together they rule
        // out a gap hidden by a repeat: three rows holding alternatives 0, 1 and 1 have the right
        // count, but the last fails because 1 is not 2.
        EXPECT_EQ(c.operation.value.index(), i) << "examples follow the declaration order";
        EXPECT_EQ(encode(c.operation), c.json);
        auto read = decode<Op>(c.json);
        // A fatal assertion returns from this helper only, so *read is not touched after a failed
        // decode, the remaining rows of this type are skipped, and the calling test still goes on
        // to its next table. The macro needs a function returning void.
        ASSERT_TRUE(read) << c.json << ": " << read.error().text;
        EXPECT_EQ(*read, c.operation) << c.json;
        // The pretty text is not held to a fixed string. It only has to decode to the same value,
        // so its layout can change without any edit to the tables.
        auto pretty = decode<Op>(vesk::json::encode_pretty(c.operation));
        ASSERT_TRUE(pretty) << c.json;
        EXPECT_EQ(*pretty, c.operation) << c.json;
    }
}

TEST(OperationJson, EveryVariantOfEveryTypeIsWrittenExactlyAndReadsBack)
{
    // Each table is passed by reference, which keeps its length for the count of variants. Nothing
    // gathers the tables automatically, so a new operation type is covered only once it has a line
    // here.
    expect_written_forms(written_DisplayOperation);
    expect_written_forms(written_AudioOperation);
    expect_written_forms(written_InputOperation);
    expect_written_forms(written_KeyboardSourceOperation);
    expect_written_forms(written_TimeDateOperation);
    expect_written_forms(written_PowerOperation);
    expect_written_forms(written_UpdateOperation);
    expect_written_forms(written_NetworkOperation);
    expect_written_forms(written_BluetoothOperation);
    expect_written_forms(written_PrinterOperation);
    expect_written_forms(written_StorageOperation);
    expect_written_forms(written_UserOperation);
    expect_written_forms(written_AccountOperation);
    expect_written_forms(written_AgentModelOperation);
    expect_written_forms(written_AgentProviderOperation);
    expect_written_forms(written_DeviceMeshOperation);
}

// Texts quoted as examples of the JSON form; each is read, compared with the
// value it stands for and, where it is the compact form, written back exactly.
template <typename Op>
struct Example {
    // Only a view, so the text must outlive the example; the string literals used below last for
    // the whole run.
    std::string_view json;
    Op expected;
    // False marks a text that decodes but is not what encode produces. {"Apply":null} is such a
    // text, since the same value is written as "Apply".
    bool canonical = true;
};

// Op must be named in each call because it cannot be deduced from nested braces.
template <typename Op>
void expect_examples(std::initializer_list<Example<Op>> examples)
{
    for (const auto& e : examples) {
        auto read = decode<Op>(e.json);
        ASSERT_TRUE(read) << e.json << ": " << read.error().text;
        EXPECT_EQ(*read, e.expected) << e.json;
        if (e.canonical) {
            EXPECT_EQ(encode(*read), e.json);
        }
        // Runs for the loose texts too, where it matters most: ["k",{"Text":"v"}] is rewritten
        // with named members, and reading that new text must still give the expected value.
        auto again = decode<Op>(encode(*read));
        ASSERT_TRUE(again) << encode(*read);
        EXPECT_EQ(*again, e.expected);
    }
}

TEST(OperationJson, ReadsAndWritesTheQuotedExamples)
{
    // The Int and Float examples choose the alternative by position, 1 and 2, so the number is
    // stored under exactly that tag and no implicit conversion picks another one.
    expect_examples<SettingsAction>({
        {R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})",
         SettingsAction::set_text("appearance.theme", "Nord")},
        {R"({"SetSetting":{"key":"a11y.sticky_keys","value":{"Bool":true}}})",
         SettingsAction::set_bool("a11y.sticky_keys", true)},
        {R"({"SetSetting":{"key":"k","value":{"Int":3}}})",
         SettingsAction::SetSetting{"k", SettingValue::Variant(std::in_place_index<1>, 3)}},
        {R"({"SetSetting":{"key":"k","value":{"Float":0.5}}})",
         SettingsAction::SetSetting{"k", SettingValue::Variant(std::in_place_index<2>, 0.5)}},
        // Members in another order with an extra one, and the two-element array form.
        {R"({"SetSetting":{"value":{"Bool":false},"key":"k","note":[1,2]}})", SettingsAction::set_bool("k", false),
         false},
        {R"({"SetSetting":["k",{"Text":"v"}]})", SettingsAction::set_text("k", "v"), false},
    });
    // In the array form members are matched by position, so [true] fills h24, the only member.
    // Writing restores the name, hence the false flag.
    expect_examples<TimeDateOperation>({
        {R"({"SetAutomaticTime":{"enabled":true}})", TimeDateOperation::SetAutomaticTime{true}},
        {R"({"SetTimezone":{"timezone":"Europe/Amsterdam"}})", TimeDateOperation::SetTimezone{"Europe/Amsterdam"}},
        {R"({"SetHourCycle":{"h24":false}})", TimeDateOperation::SetHourCycle{false}},
        {R"({"SetHourCycle":[true]})", TimeDateOperation::SetHourCycle{true}, false},
    });
    expect_examples<AccountOperation>({
        {R"({"Add":{"kind":"mail"}})", AccountOperation::Add{"mail"}},
        {R"({"Add":{"kind":"webdav"}})", AccountOperation::Add{"webdav"}},
        // The kind is judged when the operation is applied, not when it is read.
        {R"({"Add":{"kind":"WebDAV"}})", AccountOperation::Add{"WebDAV"}},
        {R"({"Open":{"id":"..."}})", AccountOperation::Open{"..."}},
        {R"({"Edit":{"id":"..."}})", AccountOperation::Edit{"..."}},
        {R"({"Reauthenticate":{"id":"..."}})", AccountOperation::Reauthenticate{"..."}},
        {R"({"Test":{"id":"..."}})", AccountOperation::Test{"..."}},
        {R"({"Remove":{"id":"..."}})", AccountOperation::Remove{"..."}},
        {R"("SubmitForm")", AccountOperation::SubmitForm{}},
    });
    // The array [7,false] depends on the declaration order of id and enabled; swapping those two
    // members would break stored arrays while the named form would still read.
    expect_examples<DeviceMeshOperation>({
        {R"({"SetRole":{"role":"Always-on server"}})", DeviceMeshOperation::SetRole{"Always-on server"}},
        {R"({"SetReplication":{"replication":"On demand"}})", DeviceMeshOperation::SetReplication{"On demand"}},
        {R"({"SetService":{"service":"compute","enabled":true}})", DeviceMeshOperation::SetService{"compute", true}},
        {R"({"SetWorkspace":{"id":7,"enabled":false}})", DeviceMeshOperation::SetWorkspace{7, false}},
        {R"({"SetWorkspace":[7,false]})", DeviceMeshOperation::SetWorkspace{7, false}, false},
    });
    expect_examples<AgentModelOperation>({
        {R"("StageAccelerator")", AgentModelOperation::StageAccelerator{}},
        {R"({"Install":{"id":"m","revision":"r"}})", AgentModelOperation::Install{"m", "r"}},
        {R"({"Install":["m","r"]})", AgentModelOperation::Install{"m", "r"}, false},
        {R"({"Start":{"id":"m"}})", AgentModelOperation::Start{"m"}},
        {R"({"Remove":{"id":"m"}})", AgentModelOperation::Remove{"m"}},
    });
    // A missing model and a null model both become nullopt. The writer always spells out the null,
    // so the first text is not canonical and the second is.
    expect_examples<AgentProviderOperation>({
        {R"({"SetDetails":{"id":"p","label":"L","endpoint":"E"}})",
         AgentProviderOperation::SetDetails{"p", "L", "E", std::nullopt}, false},
        {R"({"SetDetails":{"id":"p","label":"L","endpoint":"E","model":null}})",
         AgentProviderOperation::SetDetails{"p", "L", "E", std::nullopt}},
        {R"({"Add":{"protocol":"anthropic"}})", AgentProviderOperation::Add{"anthropic"}},
        // An unknown protocol reads; it is refused when applied.
        {R"({"Add":{"protocol":"gopher"}})", AgentProviderOperation::Add{"gopher"}},
    });
    expect_examples<BluetoothOperation>({
        {R"({"SetPowered":{"enabled":true}})", BluetoothOperation::SetPowered{true}},
        {R"("Refresh")", BluetoothOperation::Refresh{}},
    });
    expect_examples<DisplayOperation>({
        {R"({"SetMode":{"connector":"eDP-1","mode":{"width":1920,"height":1080,"refresh_mhz":60000}}})",
         DisplayOperation::SetMode{"eDP-1", {1920, 1080, 60000}}},
    });
}

TEST(OperationJson, WriterEndsSetDetailsWithANullModel)
{
    // The empty braces give the optional model no value. The check covers the end of the text
    // only, which also fixes model as the last member written.
    const std::string text = encode(AgentProviderOperation{AgentProviderOperation::SetDetails{"p", "L", "E", {}}});
    EXPECT_TRUE(text.ends_with(R"("model":null}})")) << text;
}

// Forms the reader takes besides the compact one.
TEST(OperationJson, AcceptsTheLenientForms)
{
    expect_examples<DisplayOperation>({
        {R"("Apply")", DisplayOperation::Apply{}},
        {R"({"Apply":null})", DisplayOperation::Apply{}, false},
        {R"({"SetBrightness":{"value":1}})", DisplayOperation::SetBrightness{1.0}, false},
        {" \n\t{ \"SetBrightness\" :\r\n { \"value\" : 0.5 } } \n", DisplayOperation::SetBrightness{0.5}, false},
        {R"({"SetMode":["eDP-1",{"width":1,"height":2,"refresh_mhz":3}]})", DisplayOperation::SetMode{"eDP-1", {1, 2, 3}},
         false},
        {R"({"SetMode":["eDP-1",[1,2,3]]})", DisplayOperation::SetMode{"eDP-1", {1, 2, 3}}, false},
        {R"({"SetMode":{"mode":{"refresh_mhz":3,"width":1,"height":2},"connector":"eDP-1"}})",
         DisplayOperation::SetMode{"eDP-1", {1, 2, 3}}, false},
        {R"({"SetHdr":{"connector":"HDMI-A-1","enabled":true,"extra":{"x":[null]}}})",
         DisplayOperation::SetHdr{"HDMI-A-1", true}, false},
        {R"({"SetColorProfile":{"connector":"eDP-1","profile":null}})",
         DisplayOperation::SetColorProfile{"eDP-1", std::nullopt}},
        {R"({"SetColorProfile":{"connector":"eDP-1"}})", DisplayOperation::SetColorProfile{"eDP-1", std::nullopt},
         false},
        {R"({"SetTransform":{"connector":"eDP-1","transform":{"rotate90":null}}})",
         DisplayOperation::SetTransform{"eDP-1", OutputTransform::Rotate90}, false},
        {R"({"SetPrimary":{"connector":"\u0065DP-1","primary":false}})", DisplayOperation::SetPrimary{"eDP-1", false},
         false},
    });
    // 4294967295 is the largest value of a u32 and 0 the smallest, so both ends of the range must
    // be accepted. Omitting device_id gives nullopt, just as null does.
    expect_examples<AudioOperation>({
        {R"({"RouteStream":{"stream_id":5,"playback":true}})", AudioOperation::RouteStream{5, true, std::nullopt},
         false},
        {R"({"RouteStream":{"stream_id":5,"playback":true,"device_id":null}})",
         AudioOperation::RouteStream{5, true, std::nullopt}},
        {R"({"SelectOutput":{"device_id":4294967295}})", AudioOperation::SelectOutput{4294967295u}},
        {R"({"SelectOutput":{"device_id":0}})", AudioOperation::SelectOutput{0}},
    });
    expect_examples<UpdateOperation>({
        {R"("Check")", UpdateOperation::Check{}},
        {R"({"Check":null})", UpdateOperation::Check{}, false},
    });
    expect_examples<PowerOperation>({
        {R"({"SetChargeLimit":{"percent":80}})", PowerOperation::SetChargeLimit{80}},
        {R"({"SetSuspendTimeout":["balanced","1 hour"]})", PowerOperation::SetSuspendTimeout{"balanced", "1 hour"},
         false},
    });
    // The largest u64, 2^64 - 1. It is beyond a signed 64-bit integer and a double cannot hold it
    // exactly, so reading through either type would lose the value.
    expect_examples<DeviceMeshOperation>({
        {R"({"SetWorkspace":{"id":18446744073709551615,"enabled":true}})",
         DeviceMeshOperation::SetWorkspace{18446744073709551615ull, true}},
    });
    expect_examples<KeyboardSourceOperation>({
        // Refusing a move of the first source is the validation's business.
        {R"({"MoveUp":{"index":0}})", KeyboardSourceOperation::MoveUp{0}},
    });
    expect_examples<StorageOperation>({
        {R"({"OpenDisks":null})", StorageOperation::OpenDisks{}, false},
    });
}

// The same variant name in several types: the type asked for decides.
TEST(OperationJson, SharedVariantNamesAreReadAsTheRequestedType)
{
    EXPECT_EQ(*decode<NetworkOperation>(R"("Refresh")"), NetworkOperation{NetworkOperation::Refresh{}});
    EXPECT_EQ(*decode<PrinterOperation>(R"("Refresh")"), PrinterOperation{PrinterOperation::Refresh{}});
    // Declared as the wrapper type, so the comparison is between two PrinterOperation values and
    // not with the bare alternative.
    const PrinterOperation remove_queue = PrinterOperation::Remove{"q"};
    EXPECT_EQ(*decode<PrinterOperation>(R"({"Remove":{"name":"q"}})"), remove_queue);
    // Kept out of the macro call because the preprocessor does not treat braces as grouping: the
    // comma between "ann" and true would split the argument.
    const UserOperation remove_user = UserOperation::Remove{"ann", true};
    EXPECT_EQ(*decode<UserOperation>(R"({"Remove":{"username":"ann","remove_files":true}})"), remove_user);
    // The printer's text has the right tag but supplies name, not username or remove_files, so it
    // does not pass as a user operation.
    EXPECT_FALSE(decode<UserOperation>(R"({"Remove":{"name":"q"}})"));
}

TEST(OperationJson, NumbersWriteInTheirShortestForm)
{
    // Shortest means the fewest digits that still read back as the same double: a third needs
    // sixteen 3s, while 0.1 needs one digit. The exponent has no plus sign, and negative zero
    // keeps both its sign and its fraction.
    const std::pair<double, std::string_view> cases[] = {
        {0.1, R"({"SetBrightness":{"value":0.1}})"},
        {1.0 / 3.0, R"({"SetBrightness":{"value":0.3333333333333333}})"},
        {1e300, R"({"SetBrightness":{"value":1e300}})"},
        {-0.0, R"({"SetBrightness":{"value":-0.0}})"},
    };
    for (const auto& [value, json] : cases) {
        const DisplayOperation op = DisplayOperation::SetBrightness{value};
        EXPECT_EQ(encode(op), json);
        auto back = decode<DisplayOperation>(json);
        ASSERT_TRUE(back);
        // Since -0.0 == 0.0, this comparison would not notice a lost sign; the text comparison
        // above is what guards it.
        EXPECT_EQ(std::get<DisplayOperation::SetBrightness>(back->value).value, value);
    }
}

// A brightness that is not a number is written as null, and that text is
// refused on reading: the one case where writing does not read back.
TEST(OperationJson, NonFiniteNumbersWriteNullThatDoesNotReadBack)
{
    // NaN is unequal even to itself, so the loop compares texts and not operations.
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const std::string text = encode(DisplayOperation{DisplayOperation::SetBrightness{value}});
        EXPECT_EQ(text, R"({"SetBrightness":{"value":null}})");
        // Column 30 is the last letter of null: the tag and its colon take 17 characters, the
        // brace, "value" and colon reach 26, and null fills 27 to 30.
        EXPECT_EQ(decode<DisplayOperation>(text).error().text,
                  "invalid type: null, expected f64 at line 1 column 30");
    }
}

} // namespace
