/*
 * Covers a setting change from end to end: the builders that offer it, the JSON it travels as, the
 * registry that dispatches it and the check made when it is applied to a document. Builders and
 * decoder meet in the payload, an object keyed SetSetting, so what a spec resolves to can be
 * decoded and applied. Neither of them judges the value; that is left to the apply step. The
 * document's heads measure its effect: a refused or equal value leaves them alone, and a new
 * accepted one moves them.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/contracts.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "vesk_ui/action_registry.hpp"

using namespace settings::actions;
using collab_doc::Document;
using collab_doc::ROOT;

namespace {

// Takes any SettingValue, so the tables can also carry the Int and Float values that set_bool and
// set_text have no room for.
SettingsAction change(std::string key, SettingValue value)
{
    return SettingsAction::SetSetting{std::move(key), std::move(value)};
}

// One byte per character, so the count is the length in bytes that the limit of 1024 is tested
// with.
SettingValue text(std::size_t bytes) { return SettingValue(std::string(bytes, 'x')); }

} // namespace

TEST(PreferenceAction, KeySpaceTable)
{
    // The app id holds dots itself, so in a key such as this one with .banners added, the
    // setting's name is what follows the last dot.
    const std::string app3 = "notifications.app.org.example.Mail";
    // The id is 161 bytes, one more than the longest accepted; max_app below has exactly 160.
    const std::string long_app = "notifications.app." + std::string(161, 'a') + ".banners";
    const std::string max_app = "notifications.app." + std::string(160, 'a') + ".banners";
    struct Case {
        std::string key;
        SettingValue value;
        bool accepted;
    };
    // A text must have 1 to 1024 bytes, and the value's type must fit the key: the text "true"
    // does not pass for a Bool, and a11y.magnifier takes "2x" but not the Int 2. An app id may not
    // be empty, hold a slash or a space, or exceed 160 bytes. Shortcut names must be known ones,
    // while default_apps takes a free name such as "anything:at all", though not one ending in
    // .edit or .error.
    const Case cases[] = {
        {"appearance.theme", std::string("Nord"), true},
        {"appearance.theme", text(1024), true},
        {"appearance.theme", text(1025), false},
        {"appearance.theme", std::string(), false},
        {"appearance.theme", true, false},
        {"appearance.high_contrast", std::string("true"), false},
        {"appearance.high_contrast", true, true},
        {"a11y.magnifier", std::int64_t{2}, false},
        {"a11y.magnifier", std::string("2x"), true},
        {"a11y.sticky_keys", true, true},
        {"a11y.reader_rate", 0.5, false},
        {"region.date_format", std::string("ISO"), true},
        {"notifications.focus.days", std::string("Weekdays"), true},
        {"notifications.focus.enabled", false, true},
        {"text.auto_correct", true, true},
        {app3 + ".banners", false, true},
        {app3 + ".priority_contacts", true, true},
        {app3 + ".mute", std::string("For 1 hour"), true},
        {app3 + ".mute", true, false},
        {app3 + ".banners", std::string("no"), false},
        {app3 + ".volume", true, false},
        {"notifications.app..banners", false, false},
        {"notifications.app.banners", false, false},
        {max_app, false, true},
        {long_app, false, false},
        {"notifications.app.org/evil.banners", false, false},
        {"notifications.app.my app.banners", false, false},
        {"shortcuts.search", std::string("Super+Space"), true},
        {"shortcuts.search", text(1024), true},
        {"shortcuts.search", std::string(), false},
        {"shortcuts.quick_settings", std::string("Super+S"), true},
        {"shortcuts.unknown", std::string("Super+U"), false},
        {"shortcuts.vim_mode", std::string("on"), false},
        {"shortcuts.vim_mode", true, true},
        {"default_apps.text/html", std::string("org.example.Browser"), true},
        {"default_apps.anything:at all", std::string("x"), true},
        {"default_apps.text/html.edit", std::string("org.example.Browser"), false},
        {"default_apps.text/html.error", std::string("x"), false},
        {"default_apps.text/html", true, false},
        {"appearance.theme.edit", std::string("Nord"), false},
        {"unknown.key", std::string("x"), false},
        {"", std::string("x"), false},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh document, so an accepted value is always new to it and has to move
        // the heads. In a shared one, the second of two equal rows would change nothing.
        Document doc;
        const auto heads = doc.get_heads();
        auto applied = apply_setting(change(c.key, c.value), doc);
        EXPECT_EQ(applied.has_value(), c.accepted) << c.key;
        if (applied) {
            // The whole key, dots included, is one property of the root object; it is not split
            // into nested objects.
            auto stored = doc.get(ROOT, c.key);
            // Two conditions in one: the read worked, and the key holds a value.
            ASSERT_TRUE(stored && *stored) << c.key;
            EXPECT_NE(doc.get_heads(), heads);
        } else {
            EXPECT_EQ(applied.error().code(), 42);
            EXPECT_EQ(applied.error().display(),
                      "settings target is stale, unknown, or has an invalid value: " + c.key);
            // Unchanged heads say that nothing entered the document's history, which is more than
            // the key still being absent.
            EXPECT_EQ(doc.get_heads(), heads) << c.key;
        }
    }
}

TEST(PreferenceAction, EqualValuesMakeNoChange)
{
    Document doc;
    ASSERT_TRUE(apply_setting(SettingsAction::set_bool("a11y.sticky_keys", true), doc));
    ASSERT_TRUE(apply_setting(SettingsAction::set_text("appearance.theme", "Nord"), doc));
    // Taken after the first two writes, so the comparison below covers only the repeated ones.
    const auto heads = doc.get_heads();
    ASSERT_TRUE(apply_setting(SettingsAction::set_bool("a11y.sticky_keys", true), doc));
    ASSERT_TRUE(apply_setting(SettingsAction::set_text("appearance.theme", "Nord"), doc));
    EXPECT_EQ(doc.get_heads(), heads);

    // A different value moves the heads, which shows that the equality above is not met merely
    // because writes go unnoticed.
    ASSERT_TRUE(apply_setting(SettingsAction::set_text("appearance.theme", "Light"), doc));
    EXPECT_NE(doc.get_heads(), heads);
    EXPECT_EQ(current_text_value(doc, "appearance.theme"), "Light");
    EXPECT_EQ(current_bool_value(doc, "a11y.sticky_keys"), true);
}

TEST(PreferenceAction, ReplacesATextObjectWithAString)
{
    Document doc;
    // Puts a Text object under the key by hand, since apply_setting itself stores a plain string.
    // If equality went by characters alone, the change below would count as made already and the
    // object would stay.
    auto obj = doc.put_object(ROOT, "region.currency", collab_doc::ObjType::Text);
    ASSERT_TRUE(obj);
    ASSERT_TRUE(doc.splice_text(*obj, 0, 0, "EUR"));
    // Same characters, but a text object is not a string scalar.
    ASSERT_TRUE(apply_setting(SettingsAction::set_text("region.currency", "EUR"), doc));
    auto stored = doc.get(ROOT, "region.currency");
    ASSERT_TRUE(stored && *stored);
    // std::get throws when the variant holds something other than a string, so this checks the
    // stored type along with the characters.
    EXPECT_EQ(std::get<std::string>(**stored), "EUR");
}

TEST(PreferenceAction, DecodesItsJsonForms)
{
    struct Case {
        const char* payload;
        std::optional<SettingsAction> expected;
    };
    // The fields may come in either order, with an extra one such as note ignored, or as an array
    // of exactly key and value: one element or three fail. The tag around the value must be a
    // known one, so Str fails. Only the shape is checked, which is why an Int for a11y.magnifier
    // decodes here although apply_setting refuses it in the table above.
    const Case cases[] = {
        {R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})",
         SettingsAction::set_text("appearance.theme", "Nord")},
        {R"({"SetSetting":{"value":{"Bool":true},"key":"a11y.sticky_keys","note":1}})",
         SettingsAction::set_bool("a11y.sticky_keys", true)},
        {R"({"SetSetting":["a11y.sticky_keys",{"Bool":false}]})", SettingsAction::set_bool("a11y.sticky_keys", false)},
        {R"({"SetSetting":{"key":"a11y.magnifier","value":{"Int":3}}})", change("a11y.magnifier", std::int64_t{3})},
        {R"({"SetSetting":{"key":"x","value":{"Float":0.5}}})", change("x", 0.5)},
        {R"({"SetSetting":["a11y.sticky_keys"]})", std::nullopt},
        {R"({"SetSetting":["k",{"Bool":true},1]})", std::nullopt},
        {R"({"SetSetting":{"key":"k"}})", std::nullopt},
        {R"({"Set":{"key":"k","value":{"Bool":true}}})", std::nullopt},
        {R"({"SetSetting":{"key":"k","value":{"Str":"x"}}})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = SettingsActionObject::decode_payload(c.payload);
        // Has to be an ASSERT: if a payload decoded where none was expected, going on would
        // dereference an empty optional below.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.payload;
        if (decoded) {
            EXPECT_EQ(decoded->action(), *c.expected) << c.payload;
        }
    }
    // A bare string stands where the fields belong; the error names the variant that was expected,
    // so the sender can see which shape is wanted.
    auto bad = SettingsActionObject::decode_payload(R"({"SetSetting":"x"})");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().find("struct variant SettingsAction::SetSetting"), std::string::npos) << bad.error();
}

TEST(PreferenceAction, RegistryDecodesAndApplies)
{
    vesk_ui::ActionRegistry registry;
    register_settings_action(registry);
    register_settings_action(registry); // again: replaces, still one entry
    EXPECT_EQ(registry.action_ids(), std::vector<std::string>{"settings.action"});

    Document doc;
    ASSERT_TRUE(registry.dispatch("settings.action",
                                  R"({"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}})", doc));
    EXPECT_EQ(current_text_value(doc, "appearance.theme"), "Nord");

    auto undecodable = registry.dispatch("settings.action", "{", doc);
    ASSERT_FALSE(undecodable.has_value());
    // The code tells the two failures apart: 40 when the payload cannot be decoded, 42 below when
    // it decodes but the change is refused.
    EXPECT_EQ(undecodable.error().code(), 40);
    EXPECT_EQ(undecodable.error().type_id, "settings.action");

    auto refused = registry.dispatch("settings.action",
                                     R"({"SetSetting":{"key":"nope","value":{"Bool":true}}})", doc);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), 42);

    // Nothing is applied here, so it does not matter whether k is a setting. The JSON escape
    // yields a text with a single quote mark in it, and describe() escapes that mark again in its
    // output.
    auto object = registry.decode("settings.action", R"({"SetSetting":{"key":"k","value":{"Text":"a\"b"}}})");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ((*object)->describe(), R"(SetSetting { key: "k", value: Text("a\"b") })");
    EXPECT_FALSE((*object)->needs_confirmation());
}

TEST(PreferenceAction, ConfigurationBuilders)
{
    // The third argument is the value in force, and the spec offers its opposite: false gives the
    // label "Turn on" and a payload of true, while true below gives "Turn off" and false.
    const auto on = preference_toggle_spec("vim-mode", "shortcuts.vim_mode", false, "Vim-style desktop navigation");
    EXPECT_EQ(on.label, "Turn on Vim-style desktop navigation");
    EXPECT_EQ(on.resolve({}).payload, R"({"SetSetting":{"key":"shortcuts.vim_mode","value":{"Bool":true}}})");
    EXPECT_EQ(on.kind, 0);
    ASSERT_TRUE(on.contract.has_value());
    EXPECT_EQ(on.contract->tags, (std::vector<std::string>{"configuration", "system-setting"}));
    // A preference change declares no result, unlike operation_contract further down, which
    // declares a string.
    EXPECT_FALSE(on.contract->result_schema.has_value());
    EXPECT_FALSE(on.is_destructive || on.is_privileged);
    const auto off = preference_toggle_spec("vim-mode", "shortcuts.vim_mode", true, "Vim-style desktop navigation");
    EXPECT_EQ(off.label, "Turn off Vim-style desktop navigation");
    EXPECT_EQ(off.resolve({}).payload, R"({"SetSetting":{"key":"shortcuts.vim_mode","value":{"Bool":false}}})");
    // The way the caller names is carried whatever the label says.
    EXPECT_EQ(off.resolve(vesk_actions::ActionArgs().with("value", true)).payload,
              R"({"SetSetting":{"key":"shortcuts.vim_mode","value":{"Bool":true}}})");
    EXPECT_EQ(on.resolve(vesk_actions::ActionArgs().with("value", false)).payload,
              R"({"SetSetting":{"key":"shortcuts.vim_mode","value":{"Bool":false}}})");

    // This builder is not told the value in force, so it has no opposite to offer: without an
    // argument it resolves to false, and turning the setting on takes an explicit value of true.
    const auto toggle = setting_toggle_spec("sticky-keys", "Sticky keys", "a11y.sticky_keys");
    EXPECT_FALSE(toggle.operation_id.has_value());
    EXPECT_EQ(toggle.resolve({}).payload, R"({"SetSetting":{"key":"a11y.sticky_keys","value":{"Bool":false}}})");
    EXPECT_EQ(toggle.resolve(vesk_actions::ActionArgs().with("value", true)).payload,
              R"({"SetSetting":{"key":"a11y.sticky_keys","value":{"Bool":true}}})");

    // The last argument is the value in force, in the form it is stored: "ISO" is carried as it
    // is, although the choice on offer reads "ISO (2023-03-15)". The builder does not hold the
    // caller to the choices either, so a text off the list goes into the payload as given.
    const auto date = setting_choice_spec("date", "Set date format", "region.date_format", "Date format",
                                          {"ISO (2023-03-15)", "US (03/15/2023)"}, "ISO");
    ASSERT_EQ(date.params.size(), 1u);
    EXPECT_EQ(date.params[0].name, "choice");
    // Left out, it is the value in force the builder was given.
    EXPECT_EQ(date.params[0].required, 0);
    EXPECT_EQ(date.params[0].choices, (std::vector<std::string>{"ISO (2023-03-15)", "US (03/15/2023)"}));
    EXPECT_EQ(date.resolve({}).payload, R"({"SetSetting":{"key":"region.date_format","value":{"Text":"ISO"}}})");
    EXPECT_EQ(date.resolve(vesk_actions::ActionArgs().with("choice", std::string("Not offered"))).payload,
              R"({"SetSetting":{"key":"region.date_format","value":{"Text":"Not offered"}}})");

    // A shortcut invoked without a text carries the empty text, which the
    // preference action then refuses.
    const auto shortcut = setting_text_spec("quick-settings", "Set Quick Settings shortcut", "shortcuts.quick_settings",
                                            "Key combination");
    // Decoding succeeds with the empty text, so the refusal at the end comes from applying the
    // change and not from a malformed payload.
    auto decoded = SettingsActionObject::decode_payload(shortcut.resolve({}).payload);
    ASSERT_TRUE(decoded.has_value());
    Document doc;
    EXPECT_FALSE(decoded->apply(doc).has_value());
}

TEST(Contracts, OperationAndPreferenceShapes)
{
    // The caller supplies only the tags, kept in their order; the result schema and the effects
    // are filled in by operation_contract.
    const auto contract = operation_contract({"device-local", "audio", "live-stream"});
    EXPECT_EQ(contract.tags, (std::vector<std::string>{"device-local", "audio", "live-stream"}));
    EXPECT_EQ(contract.result_schema, R"({"type":"string"})");
    EXPECT_EQ(contract.effects, (vesk_actions::EffectProperties{0, 2, 0, 1, 3}));
    EXPECT_EQ(encode_setting_action(SettingsAction::set_bool("a11y.slow_keys", true)),
              (vesk_actions::EncodedAction{"settings.action",
                                           R"({"SetSetting":{"key":"a11y.slow_keys","value":{"Bool":true}}})"}));
    // No operation id is passed in: the unit takes it from the action it is built on, the same id
    // the encoding above carries.
    auto unit = new_setting_unit("v", "L", SettingsAction::set_bool("a11y.slow_keys", true));
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->operation_id, "settings.action");
    // A level runs from 0 to 1. The bounds are schema text, the form range_of in
    // catalogue_sweep.cpp reads them from.
    EXPECT_EQ(level_param().schema, R"({"minimum":0.0,"maximum":1.0})");

    // The last argument is the payload before encoding: sound becomes a JSON string with quotes,
    // which a handler such as CatalogueRoot in host_test.cpp has to take off again.
    auto open = new_unit("open", "Open Sound", vesk_actions::OperationKind::Interface, "settings.open-pane",
                         std::string("sound"));
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->resolve({}), (vesk_actions::EncodedAction{"settings.open-pane", "\"sound\""}));
    EXPECT_EQ(open->effects, (vesk_actions::EffectProperties{0, 0, 0, 0, 1}));
}
