/*
 * Finds a readable name for a MIME type in the shared MIME database folders and, failing that,
 * builds one from the type's own text. The environment decides the folders and their order; below
 * each, the type names an XML file whose comment without a language is used. When no folder
 * describes the type itself, the aliases files are searched for its canonical name, which then
 * goes through the folders once more. A database file that is missing or has no usable comment
 * counts as no entry, so kind_name still has a label to give. Nothing is cached, so each lookup
 * reads the files again.
 */
#include "desktop_policy/kind_names.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace desktop_policy {

namespace fs = std::filesystem;

namespace {

// A database entry is a few kilobytes; anything far larger is not one.
constexpr std::streamsize entry_limit = 1 << 20;

// Gives at most the first 1 MiB of a regular file; what lies beyond is cut off, not reported.
// Folders, devices and pipes are turned away before opening, since reading from a pipe could
// block.
std::optional<std::string> read_small(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(entry_limit), '\0');
    in.read(text.data(), entry_limit);
    // The buffer starts at full size, so it has to shrink to the bytes really read; a short read
    // at the end of the file is the normal case.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Both halves of the type name a file below the root: no empty part, none
// that starts with a dot, no separator.
bool names_an_entry(std::string_view type)
{
    const auto slash = type.find('/');
    if (slash == std::string_view::npos || type.find('/', slash + 1) != std::string_view::npos)
        return false;
    // The halves become a folder name and a file name in comment_at, so "../x" is refused for its
    // leading dot and "audio/" for its empty half.
    for (std::string_view part : {type.substr(0, slash), type.substr(slash + 1)})
        if (part.empty() || part.front() == '.' || part.find('\\') != std::string_view::npos ||
            part.find('\0') != std::string_view::npos)
            return false;
    return true;
}

// Replaces the five predefined XML entities in a single pass. Text already produced is not looked
// at again, so "&amp;lt;" becomes "&lt;" and not "<". Numeric references and unknown entities are
// copied as they stand.
std::string unescape(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (auto [entity, ch] : entities)
                if (text.substr(i, entity.size()) == entity) {
                    out.push_back(ch);
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

// The first <comment> without a language: the database's own wording.
std::optional<std::string> untranslated_comment(std::string_view xml)
{
    std::size_t at = 0;
    while ((at = xml.find("<comment", at)) != std::string_view::npos) {
        const auto close = xml.find('>', at);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view tag = xml.substr(at, close - at);
        const auto end = xml.find("</comment>", close);
        if (end == std::string_view::npos)
            return std::nullopt;
        // "<comment" is 8 characters long, so the character at index 8 tells a real comment tag
        // from a longer name such as "<comments". The size test comes first because a bare tag has
        // no index 8.
        const bool plain_tag = tag.size() == 8 || std::isspace(static_cast<unsigned char>(tag[8]));
        if (plain_tag && tag.find("xml:lang") == std::string_view::npos && tag.back() != '/') {
            std::string text = unescape(xml.substr(close + 1, end - close - 1));
            const auto first = text.find_first_not_of(" \t\r\n");
            // A comment without a language that holds only white space ends the search with none;
            // later ones are not tried.
            if (first == std::string::npos)
                return std::nullopt;
            // Trims both ends: in " FLAC audio " the first kept index is 1 and the last is 10, so
            // 10 - 1 + 1 = 10 characters remain.
            text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
            return text;
        }
        // Going on from the closing tag passes over the text of a translated comment. "</comment>"
        // does not itself match "<comment", so the search moves on.
        at = end;
    }
    return std::nullopt;
}

std::optional<std::string> canonical_of(std::string_view type, const fs::path& root)
{
    auto aliases = read_small(root / "aliases");
    if (!aliases)
        return std::nullopt;
    std::istringstream lines(*aliases);
    std::string alias;
    std::string canonical;
    // Words are read in pairs, the alias and then the type it stands for, and the first matching
    // pair wins. The comparison is exact, so case matters.
    while (lines >> alias >> canonical)
        if (alias == type)
            return canonical;
    return std::nullopt;
}

std::optional<std::string> comment_at(std::string_view type, const fs::path& root)
{
    // The check stands here and not in mime_description because canonical names read from an
    // aliases file arrive here as well.
    if (!names_an_entry(type))
        return std::nullopt;
    const auto slash = type.find('/');
    // "audio/flac" is looked up as "audio/flac.xml" below the root.
    const fs::path entry = root / std::string(type.substr(0, slash)) / (std::string(type.substr(slash + 1)) + ".xml");
    auto xml = read_small(entry);
    if (!xml)
        return std::nullopt;
    return untranslated_comment(*xml);
}

// Splits a colon-separated list and keeps its order: "/a:b:/c" adds "/a/mime" and "/c/mime", with
// the relative "b" left out. Empty parts are skipped too.
void add_data_dirs(std::vector<fs::path>& roots, std::string_view list)
{
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        // Only absolute folders count, as the base directory rules say.
        if (!dir.empty() && dir.front() == '/')
            roots.push_back(fs::path(std::string(dir)) / "mime");
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
}

} // namespace

std::vector<fs::path> mime_database_roots()
{
    std::vector<fs::path> roots;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty XDG_DATA_HOME counts as unset and HOME is tried instead; if that is not
    // absolute either, the list begins with the system folders.
    if (data_home != nullptr && *data_home == '/')
        roots.push_back(fs::path(data_home) / "mime");
    else if (home != nullptr && *home == '/')
        roots.push_back(fs::path(home) / ".local" / "share" / "mime");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    // An empty XDG_DATA_DIRS counts as unset. A list with only relative folders does not, and adds
    // nothing.
    add_data_dirs(roots, data_dirs != nullptr && *data_dirs != '\0' ? data_dirs : "/usr/local/share:/usr/share");
    return roots;
}

std::optional<std::string> mime_description(std::string_view type, const std::vector<fs::path>& roots)
{
    // The databases read as one: an alias any of them names is looked up
    // in all of them, the user's first.
    for (const auto& root : roots)
        if (auto comment = comment_at(type, root))
            return comment;
    for (const auto& root : roots)
        if (auto canonical = canonical_of(type, root)) {
            // The first root that knows the alias decides the canonical name. If no root describes
            // that name the answer is none, and aliases in later roots are not tried. An alias of
            // an alias is not followed further.
            for (const auto& other : roots)
                if (auto comment = comment_at(*canonical, other))
                    return comment;
            return std::nullopt;
        }
    return std::nullopt;
}

std::string plain_mime_wording(std::string_view type)
{
    const auto slash = type.find('/');
    if (slash == std::string_view::npos)
        return std::string(type);
    const std::string_view media = type.substr(0, slash);
    std::string_view sub = type.substr(slash + 1);
    if (sub.starts_with("x-"))
        sub.remove_prefix(2);
    // "file" stands for every media type outside the list below, so "application/pdf" becomes "PDF
    // file" while "image/png" becomes "PNG image".
    std::string noun = "file";
    for (std::string_view known : {"audio", "video", "image", "text", "font", "model"})
        if (media == known)
            noun = std::string(known);
    // A subtype made of several words ("vnd.oasis.opendocument.text") reads
    // worse in capitals than the type itself.
    if (sub.empty() || sub.find('.') != std::string_view::npos)
        return std::string(type) + " " + noun;
    std::string name(sub);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values
    // other than EOF. Hyphens stay: "application/x-7z-compressed" becomes "7Z-COMPRESSED file".
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name + " " + noun;
}

std::string kind_name(const ResourceKind& kind, const std::vector<fs::path>& roots)
{
    if (kind.category() != ResourceKind::Category::Mime)
        return kind.display_label();
    if (auto described = mime_description(kind.value(), roots))
        return *described;
    return plain_mime_wording(kind.value());
}

std::string kind_name(const ResourceKind& kind) { return kind_name(kind, mime_database_roots()); }

} // namespace desktop_policy
