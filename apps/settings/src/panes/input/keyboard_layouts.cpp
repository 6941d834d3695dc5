#include "panes/input/keyboard_layouts.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include <glib.h>
#include <libxml/xmlreader.h>

#include "settings_store/hardware/input.hpp"

namespace settings::panes::mouse_keyboard {

namespace {

constexpr std::string_view dash = " \u2014 ";
constexpr std::string_view middle_dot = " \u00B7 ";

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string lower_case(const std::string& text)
{
    // Full Unicode lower-casing; a label that is not valid UTF-8 (the reader
    // refuses such files, but a label may come from elsewhere) sorts by its
    // bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    std::unique_ptr<gchar, decltype(&g_free)> lowered(
        g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return lowered ? std::string(lowered.get()) : text;
}

// libxml2 (and the ICU it brings, a few megabytes) is loaded when a layout
// list is first read rather than at start: most sessions never open it.
#define VESK_XML_FUNCTIONS(X)                                                                                    \
    X(xmlInitParser) X(xmlReaderForFile) X(xmlFreeTextReader) X(xmlTextReaderRead) X(xmlTextReaderNodeType)       \
    X(xmlTextReaderConstName) X(xmlTextReaderIsEmptyElement) X(xmlTextReaderConstValue)

struct XmlLibrary {
#define VESK_XML_MEMBER(name) decltype(&::name) name = nullptr;
    VESK_XML_FUNCTIONS(VESK_XML_MEMBER)
#undef VESK_XML_MEMBER
};

std::optional<XmlLibrary> open_xml_library()
{
    void* handle = ::dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::nullopt;
    // The handle stays open for the life of the process, as the functions
    // taken from it do.
    XmlLibrary library;
    bool complete = true;
#define VESK_XML_LOAD(name)                                                          \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name != nullptr;
    VESK_XML_FUNCTIONS(VESK_XML_LOAD)
#undef VESK_XML_LOAD
    if (!complete)
        return std::nullopt;
    // Once, before any reader: the parser's own set-up is not safe to race.
    library.xmlInitParser();
    return library;
}

// The library, or none when it is not installed; loaded once.
const XmlLibrary* xml_library()
{
    static const std::optional<XmlLibrary> library = open_xml_library();
    return library ? &*library : nullptr;
}

struct ReaderDeleter {
    const XmlLibrary* xml;
    void operator()(xmlTextReader* reader) const { xml->xmlFreeTextReader(reader); }
};

struct Variant {
    std::string name;
    std::string description;
};

// The state of one pass over a rules file.
class RulesReader {
public:
    void start(std::string_view element)
    {
        element_ = element;
        if (element == "layout") {
            layout_name_.clear();
            layout_description_.clear();
            variants_.clear();
            in_layout_ = true;
            in_variant_ = false;
        } else if (element == "variant" && in_layout_) {
            variant_ = {};
            in_variant_ = true;
        }
    }

    void text(std::string_view text)
    {
        if (!in_layout_)
            return;
        std::string value(trimmed(text));
        if (value.empty())
            return;
        if (element_ == "name")
            (in_variant_ ? variant_.name : layout_name_) = std::move(value);
        else if (element_ == "description")
            (in_variant_ ? variant_.description : layout_description_) = std::move(value);
    }

    void end(std::string_view element)
    {
        // The element's text is over: text after a child's end belongs to
        // no name or description.
        element_.clear();
        if (element == "variant" && in_variant_) {
            if (!variant_.name.empty())
                variants_.push_back(std::move(variant_));
            variant_ = {};
            in_variant_ = false;
        } else if (element == "layout" && in_layout_) {
            add(layout_name_, layout_description_);
            for (const auto& variant : variants_) {
                std::string label = layout_description_;
                label += dash;
                label += variant.description.empty() ? variant.name : variant.description;
                add(layout_name_ + ":" + variant.name, label);
            }
            variants_.clear();
            in_layout_ = false;
        }
    }

    std::vector<LayoutEntry> take() { return std::move(entries_); }

private:
    void add(const std::string& id_text, std::string_view label_text)
    {
        auto source = settings_store::hardware::KeyboardInputSource::parse(id_text);
        if (!source)
            return;
        std::string label(trimmed(label_text));
        entries_.push_back({source->identifier(), label.empty() ? id_text : std::move(label)});
    }

    std::string element_;
    bool in_layout_ = false;
    bool in_variant_ = false;
    std::string layout_name_;
    std::string layout_description_;
    Variant variant_;
    std::vector<Variant> variants_;
    std::vector<LayoutEntry> entries_;
};

std::string_view view_of(const xmlChar* text)
{
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

} // namespace

std::vector<LayoutEntry> built_in_layouts()
{
    return {
        {"us", "English (US)"},
        {"gb", "English (UK)"},
        {"us:colemak", "English (US) \u2014 Colemak"},
        {"us:dvorak", "English (US) \u2014 Dvorak"},
        {"de", "German"},
        {"fr", "French"},
        {"nl", "Dutch"},
        {"es", "Spanish"},
        {"it", "Italian"},
        {"pt", "Portuguese"},
        {"br", "Portuguese (Brazil)"},
        {"pl", "Polish"},
        {"ru", "Russian"},
        {"se", "Swedish"},
        {"no", "Norwegian"},
        {"dk", "Danish"},
    };
}

std::optional<std::vector<LayoutEntry>> read_rules_file(const std::filesystem::path& file)
{
    // No network, no external DTD, no entity substitution beyond the
    // predefined and character references, and no messages on stderr: a
    // broken file only moves on to the next one.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Without the library no file can be read; the caller falls back to the
    // built-in list.
    const XmlLibrary* xml = xml_library();
    if (xml == nullptr)
        return std::nullopt;
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(xml->xmlReaderForFile(file.c_str(), nullptr, options),
                                                         ReaderDeleter{xml});
    if (!reader)
        return std::nullopt;
    RulesReader rules;
    for (;;) {
        const int step = xml->xmlTextReaderRead(reader.get());
        if (step == 0)
            break;
        if (step < 0)
            return std::nullopt;
        switch (xml->xmlTextReaderNodeType(reader.get())) {
        case XML_READER_TYPE_ELEMENT: {
            const std::string_view name = view_of(xml->xmlTextReaderConstName(reader.get()));
            rules.start(name);
            if (xml->xmlTextReaderIsEmptyElement(reader.get()) == 1)
                rules.end(name);
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            rules.end(view_of(xml->xmlTextReaderConstName(reader.get())));
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
            // The value comes with character and predefined entity
            // references decoded ("&lt;" is "<").
            rules.text(view_of(xml->xmlTextReaderConstValue(reader.get())));
            break;
        default:
            break;
        }
    }
    auto entries = rules.take();
    if (entries.empty())
        return std::nullopt;
    return entries;
}

std::vector<LayoutEntry> arrange_layouts(std::vector<LayoutEntry> entries)
{
    std::unordered_set<std::string> seen;
    std::vector<LayoutEntry> unique;
    unique.reserve(entries.size());
    for (auto& entry : entries)
        if (seen.insert(entry.id).second)
            unique.push_back(std::move(entry));

    if (unique.size() >= 2) {
        std::vector<std::pair<std::string, LayoutEntry>> keyed;
        keyed.reserve(unique.size());
        for (auto& entry : unique)
            keyed.emplace_back(lower_case(entry.label), std::move(entry));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        unique.clear();
        for (auto& [key, entry] : keyed)
            unique.push_back(std::move(entry));
    }

    std::map<std::string, int, std::less<>> counts;
    for (const auto& entry : unique)
        ++counts[entry.label];
    for (auto& entry : unique)
        if (counts[entry.label] >= 2)
            entry.label = entry.label + std::string(middle_dot) + entry.id;
    return unique;
}

std::vector<LayoutEntry> installed_keyboard_layouts(const vesk::SystemPaths& paths)
{
    for (std::string_view rules : {evdev_rules, base_rules})
        if (auto entries = read_rules_file(paths.resolve(rules)))
            return arrange_layouts(std::move(*entries));
    return built_in_layouts();
}

std::vector<LayoutEntry> installed_keyboard_layouts()
{
    return installed_keyboard_layouts(vesk::SystemPaths::from_environment());
}

std::string label_of(const std::vector<LayoutEntry>& layouts, std::string_view id)
{
    auto found = std::find_if(layouts.begin(), layouts.end(), [&](const LayoutEntry& e) { return e.id == id; });
    return found == layouts.end() ? std::string(id) : found->label;
}

} // namespace settings::panes::mouse_keyboard
