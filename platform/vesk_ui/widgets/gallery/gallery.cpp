/*
 * Builds the widget tree of a sample settings window from fixed data. Each helper makes its
 * widgets by value, sets their fields, then boxes them and moves them into a parent, so the tree
 * grows from the inside out and its root owns the rest. make_gallery stacks the header and three
 * cards in a scrolling page and puts it beside the navigation in a shell. No state is kept between
 * calls, so each call gives a new tree.
 */
#include "vesk_ui/widgets/gallery.hpp"

#include <cmath>

#include "vesk_ui/widgets/widgets.hpp"

namespace vesk_ui::gallery {

namespace {

// Returns the Text unboxed so that a caller can still change it, as page_header does with the
// weight.
Text label(std::string text, double size = 13.0, TextTreatment treatment = TextTreatment::Primary)
{
    Text t(std::move(text));
    t.size = size;
    t.treatment = treatment;
    return t;
}

// Label at the left, the control in a 220 px column at the right.
WidgetBox row(std::string name, WidgetBox control)
{
    Container column = Container::with_child(std::move(control));
    // The same width in each row lines the controls up; the spacer takes the room between them and
    // the name.
    column.width = 220.0f;
    Row r;
    r.push(boxed(label(std::move(name))));
    r.push(boxed(Spacer()));
    r.push(boxed(std::move(column)));
    return boxed(std::move(r));
}

WidgetBox controls_card()
{
    std::vector<WidgetBox> rows;
    rows.push_back(row("Wi-Fi", boxed(Toggle("network.wifi", "Wi-Fi").with_id("wifi").with_value(true))));
    rows.push_back(row("Airplane mode", boxed(Toggle("network.airplane", "Airplane mode").with_id("airplane"))));
    rows.push_back(row("Volume", boxed(Slider("sound.volume", "Volume").with_id("volume").with_value(0.65))));
    rows.push_back(row("Theme", boxed(Dropdown({"Light", "Dark", "Nord"}, "appearance.theme", "Theme")
                                          .with_id("theme")
                                          .with_selected(1))));
    // main.cpp looks this field up by its id to click it, so the two strings must stay the same.
    rows.push_back(row("Device name", boxed(TextInput().with_id("device-name").with_initial_value("vesk-laptop"))));
    rows.push_back(row("Password", boxed(TextInput()
                                             .with_id("password")
                                             .with_kind(input_kind::Password)
                                             .with_initial_value("correct horse"))));
    rows.push_back(row("Terminal", boxed(ShortcutRecorder("shortcut.terminal", "Terminal", "Ctrl+Alt+T"))));
    Row buttons;
    buttons.push(boxed(Spacer()));
    buttons.push(boxed(Button("reset", "Reset")));
    buttons.push(boxed(Button("apply", "Apply")));
    buttons.push(boxed(Button("disabled", "Unavailable").with_enabled(false)));
    rows.push_back(boxed(std::move(buttons)));
    return widget::card::surface("Controls", std::nullopt, boxed(Section::with_gap(std::move(rows), 12)));
}

WidgetBox status_card()
{
    Row badges;
    badges.push(boxed(Badge::with_tone("Neutral", badge_tone::Neutral)));
    badges.push(boxed(Badge::with_tone("Accent", badge_tone::Accent)));
    badges.push(boxed(Badge::with_tone("Connected", badge_tone::Success)));
    badges.push(boxed(Badge::with_tone("Metered", badge_tone::Warning)));
    badges.push(boxed(Badge::with_tone("Failed", badge_tone::Danger)));
    // The badges above take a tone, which the theme turns into a colour; this one carries its own
    // colour instead.
    badges.push(boxed(Badge::with_color("Nord", Color::rgb8(0x5e, 0x81, 0xac))));

    // The line icons, then one on a tile and one on a circle.
    Row icons;
    for (std::uint8_t code :
         {icon::Network, icon::Bluetooth, icon::Devices, icon::Speaker, icon::Display, icon::Mouse, icon::Keyboard,
          icon::Clock, icon::Users, icon::Printer, icon::Battery, icon::Palette, icon::Accessibility, icon::Bell,
          icon::AppsGrid, icon::Storage, icon::Globe, icon::ShieldLock, icon::Updates, icon::Info})
        icons.push(boxed(IconWidget(code, 24.0f)));
    for (std::uint8_t style : {1, 2}) {
        IconWidget icon(icon::Display, 34.0f);
        icon.style = style;
        icons.push(boxed(std::move(icon)));
    }

    Sparkline spark;
    // Two sine waves around 50 give a repeatable curve that stays between 10 and 90: i = 0 gives
    // 50, i = 1 about 67.3. Dividing by 4.0 keeps the slow wave smooth; integer division would
    // hold it still for four points at a time.
    for (int i = 0; i < 40; ++i)
        spark.values.push_back(static_cast<float>(50.0 + 30.0 * std::sin(i / 4.0) + 10.0 * std::sin(i * 1.7)));

    std::vector<WidgetBox> parts;
    parts.push_back(boxed(std::move(badges)));
    // The label is fixed text and does not follow the value, so 0.42 and 42% have to be changed
    // together.
    parts.push_back(boxed(ProgressBar(0.42f).with_label_str("Downloading model 42%")));
    parts.push_back(boxed(ProgressBar::indeterminate().with_label_str("Preparing accelerator support")));
    parts.push_back(boxed(std::move(icons)));
    parts.push_back(boxed(std::move(spark)));
    return widget::card::surface("Status", boxed(Toggle("status.live", "Live").with_id("live").with_value(true)),
                                 boxed(Section::with_gap(std::move(parts), 14)));
}

WidgetBox share_card()
{
    Column text;
    text.gap = 6.0f;
    text.push(boxed(label("Join “vesk-hotspot”", 15.0)));
    text.push(boxed(label("Scan the code with a phone to join the hotspot.", 12.0, TextTreatment::Secondary)));
    Row body;
    body.align = Align::Start;
    body.gap = 16.0f;
    // The usual Wi-Fi join text: T is the security type, S the network name and P the password,
    // each field closed by a semicolon and the whole by one more. The name should match the one in
    // the heading above.
    body.push(boxed(QrWidget("WIFI:T:WPA;S:vesk-hotspot;P:correct horse battery;;")));
    body.push(boxed(std::move(text)));
    return widget::card::surface("Hotspot", std::nullopt, boxed(std::move(body)));
}

WidgetBox page_header()
{
    Column header;
    header.stretch_children = true;
    header.fill_width = true;
    header.push(boxed(label("SETTINGS", 12.0, TextTreatment::Secondary)));
    header.push(boxed(Spacer::fixed(std::nullopt, 5.0f)));
    Text title = label("Stock widgets", 24.0);
    title.weight = FontWeight::Semibold;
    header.push(boxed(std::move(title)));
    header.push(boxed(Spacer::fixed(std::nullopt, 5.0f)));
    header.push(boxed(label("Every widget of the toolkit, as the pages use them.", 13.0, TextTreatment::Secondary)));
    return boxed(std::move(header));
}

WidgetBox navigation()
{
    Column nav;
    nav.stretch_children = true;
    nav.gap = 4.0f;
    nav.push(boxed(label("SYSTEM", 12.0, TextTreatment::Secondary)));
    // The id is built from the visible name, so Network gets nav.Network, and renaming an entry
    // changes its id too.
    for (const char* name : {"Network", "Bluetooth", "Displays", "Sound", "Appearance", "Power"})
        nav.push(boxed(Button(std::string("nav.") + name, name)));
    return boxed(std::move(nav));
}

} // namespace

WidgetBox make_gallery()
{
    std::vector<WidgetBox> page;
    page.push_back(page_header());
    page.push_back(controls_card());
    page.push_back(status_card());
    page.push_back(share_card());
    Container content = Container::with_child(boxed(Section::with_gap(std::move(page), 20)));
    content.padding = Edges{28.0f, 14.0f, 28.0f, 28.0f};
    content.max_width = 760.0f;
    // The with_ methods work only on an rvalue, hence the chain on a temporary AppShell.
    // Narrow-screen support makes the shell one column below its threshold of 720, with the
    // navigation shown first.
    AppShell shell = AppShell(navigation(), boxed(Scrollable::with_child(boxed(std::move(content)))))
                         .with_search(TextInput().with_id("search").with_kind(input_kind::Search).with_placeholder(
                             "Search settings"))
                         .with_narrow_screen()
                         .with_id("gallery");
    return boxed(std::move(shell));
}

} // namespace vesk_ui::gallery
