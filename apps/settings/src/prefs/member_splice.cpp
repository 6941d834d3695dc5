/*
 * Rewrites a JSON object so that unchanged members keep their stored text, spacing included, while
 * changed and new ones are printed afresh. Scanner cuts the stored text into name and value slices
 * for top_level_members, and write_changed_members walks the document beside those slices by
 * position, choosing old text or new print for each member. If the stored text cannot be cut up,
 * the whole document is printed instead.
 */
#include "prefs/member_splice.hpp"

#include <algorithm>

namespace settings::prefs::detail {

namespace {

// A cursor over text the strict reader has accepted: every step may assume
// well-formed JSON, and answers false at anything else.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t at() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_blank()
    {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r'))
            ++pos_;
    }

    // Blanks stay skipped even when the answer is false, so a caller may try one character after
    // another, as top_level_members does with ',' and then '}'.
    bool take(char c)
    {
        skip_blank();
        if (at_end() || peek() != c)
            return false;
        ++pos_;
        return true;
    }

    bool skip_string()
    {
        if (at_end() || peek() != '"')
            return false;
        for (++pos_; !at_end(); ++pos_) {
            // Together with the loop's own step this passes the backslash and the character after
            // it, so an escaped quote does not end the string.
            if (peek() == '\\')
                ++pos_;
            else if (peek() == '"') {
                ++pos_;
                return true;
            }
        }
        return false;
    }

    bool skip_value()
    {
        skip_blank();
        if (at_end())
            return false;
        if (peek() == '"')
            return skip_string();
        if (peek() == '{' || peek() == '[') {
            // Both bracket kinds share one count, which is enough for well-formed text, and
            // strings are skipped whole so that brackets inside them do not count. For {"a":[1]}
            // the depth goes 1, 2, 1, 0.
            std::size_t depth = 0;
            while (!at_end()) {
                const char c = peek();
                if (c == '"') {
                    if (!skip_string())
                        return false;
                    continue;
                }
                ++pos_;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const std::size_t start = pos_;
        while (!at_end() && std::string_view(",}] \n\t\r").find(peek()) == std::string_view::npos)
            ++pos_;
        // An empty run is no value: in {"a":,} the scan stops at the comma at once and answers
        // false.
        return pos_ > start;
    }

    // A view into the scanned text, valid only while that text lives; a name taken this way keeps
    // its quotes and escapes.
    std::string_view since(std::size_t start) const { return text_.substr(start, pos_ - start); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A value's text one level in: every line after the first indented by two
// more blanks. Line breaks in written text only ever stand between tokens
// (a string's own are escaped).
void append_indented(std::string& out, std::string_view text)
{
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.append(text.substr(start));
            return;
        }
        out.append(text.substr(start, end + 1 - start));
        out.append("  ");
        start = end + 1;
    }
}

} // namespace

std::optional<std::vector<StoredMember>> top_level_members(std::string_view text)
{
    Scanner scan(text);
    if (!scan.take('{'))
        return std::nullopt;
    std::vector<StoredMember> members;
    if (scan.take('}'))
        return members;
    do {
        scan.skip_blank();
        const std::size_t name_start = scan.at();
        // A name must follow every comma, so {"a":1,} gives nullopt.
        if (!scan.skip_string())
            return std::nullopt;
        const std::string_view name = scan.since(name_start);
        if (!scan.take(':'))
            return std::nullopt;
        scan.skip_blank();
        const std::size_t start = scan.at();
        if (!scan.skip_value())
            return std::nullopt;
        members.push_back(StoredMember{name, scan.since(start)});
    } while (scan.take(','));
    if (!scan.take('}'))
        return std::nullopt;
    scan.skip_blank();
    if (!scan.at_end())
        return std::nullopt;
    return members;
}

std::string write_changed_members(const vesk::json::Value& document, std::string_view stored,
                                  std::span<const std::string_view> changed)
{
    const auto* members = document.if_object();
    const auto kept = top_level_members(stored);
    if (members == nullptr || members->empty() || !kept)
        return vesk::json::dump_pretty(document);
    std::string out;
    out.reserve(stored.size() + 256);
    out += '{';
    // The index pairs both lists: a member past the end of the stored ones is printed afresh.
    for (std::size_t i = 0; i < members->size(); ++i) {
        const auto& member = (*members)[i];
        // Printed with quotes and escapes to compare with the stored slice; a name stored with
        // other escapes does not match, and its member is printed afresh.
        const std::string name = vesk::json::dump(vesk::json::Value(member.name));
        out += i == 0 ? "\n  " : ",\n  ";
        out += name;
        out += ": ";
        // A member stands where it was stored unless it was changed; members
        // are only ever replaced in place or added at the end.
        const bool as_stored = i < kept->size() && (*kept)[i].name == name &&
                               std::ranges::find(changed, member.name) == changed.end();
        // Stored text already carries its indentation, while a fresh print starts at the left edge
        // and needs one level more.
        if (as_stored)
            out += (*kept)[i].value;
        else
            append_indented(out, vesk::json::dump_pretty(member.value));
    }
    out += "\n}";
    return out;
}

} // namespace settings::prefs::detail
