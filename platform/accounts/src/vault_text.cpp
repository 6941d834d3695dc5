/*
 * Turns vault entries into JSON text and back while keeping secrets out of abandoned buffers.
 * Encoding adds up an upper bound first, then appends everything into one buffer reserved to that
 * size. Decoding drives a single Reader forward through the text: read_object walks the members of
 * an object and passes each to a callback, which must consume the member's value. Members with
 * unknown names are skipped, but their raw text is collected and later written back by
 * encode_vault. A failed step returns false up the whole chain, and decode_vault turns that into
 * one error.
 */
#include "vault_text.hpp"

#include <openssl/crypto.h>
#include <utility>

namespace accounts::detail {

namespace {

// A string whose buffer is wiped when it is dropped. Callers reserve its
// final size first, so it is never reallocated.
struct WipedBuffer {
    std::string text;
    // Wipes the capacity, not just the size, because a longer earlier text may have left bytes
    // behind the current end.
    ~WipedBuffer() { OPENSSL_cleanse(text.data(), text.capacity()); }
};

// Upper bound of a quoted, escaped text: every byte as \u00XX, and quotes.
std::size_t quoted_bound(std::string_view s) { return s.size() * 6 + 2; }

void put_quoted(std::string& out, std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative values below
    // 0x20; they are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xf]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// A cursor over JSON text it does not own, so the text must outlive it. Apart from take, whose
// false only means another character comes next, a failed read leaves the cursor wherever it
// stopped and the parse has to be given up.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Where the next token begins.
    std::size_t mark()
    {
        skip_space();
        return pos_;
    }

    // The text read since `from`.
    std::string_view since(std::size_t from) const { return text_.substr(from, pos_ - from); }

    bool at_end()
    {
        skip_space();
        return pos_ == text_.size();
    }

    bool take(char c)
    {
        // Leading white space is consumed even when the character does not match, which is
        // harmless between tokens.
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Decodes a quoted text into `out`, which is reserved to the raw length
    // first (decoding never grows a text).
    bool string(std::string& out)
    {
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return false;
        // Finds the closing quote before decoding, stepping over an escape as a pair so that an
        // escaped quote does not end the text. In "a\"b" the scan goes from index 1 to 2, then 4,
        // and stops at 5. A backslash at the very end carries it past the text, hence the >=
        // below.
        auto end = pos_ + 1;
        while (end < text_.size() && text_[end] != '"')
            end += text_[end] == '\\' ? 2 : 1;
        if (end >= text_.size())
            return false;
        // The previous content may be a secret: wiped before any regrowth.
        OPENSSL_cleanse(out.data(), out.capacity());
        out.clear();
        out.reserve(end - pos_);
        ++pos_;
        while (pos_ < end) {
            char c = text_[pos_++];
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= end)
                return false;
            switch (char e = text_[pos_++]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xd800 && code < 0xdc00) {
                    unsigned low = 0;
                    if (pos_ + 1 >= end || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        return false;
                    pos_ += 2;
                    if (!hex4(low) || low < 0xdc00 || low >= 0xe000)
                        return false;
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                } else if (code >= 0xdc00 && code < 0xe000) {
                    // A low surrogate with no high one before it stands for no character.
                    return false;
                }
                put_utf8(out, code);
                break;
            }
            default: (void)e; return false;
            }
        }
        ++pos_; // the closing quote
        return true;
    }

    // Skips any one JSON value, nested at most a few levels.
    bool skip_value(int depth = 0)
    {
        skip_space();
        // The depth limit bounds the recursion, so deeply nested input is refused instead of
        // exhausting the stack.
        if (pos_ >= text_.size() || depth > 32)
            return false;
        char c = text_[pos_];
        if (c == '"') {
            WipedBuffer ignored;
            return string(ignored.text);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            // An empty container is settled here, since the loop below demands a value after the
            // opening and after each comma. That also refuses a trailing comma.
            if (take(close))
                return true;
            do {
                if (c == '{') {
                    std::string key;
                    if (!string(key) || !take(':'))
                        return false;
                }
                if (!skip_value(depth + 1))
                    return false;
            } while (take(','));
            return take(close);
        }
        // A number, true, false or null.
        auto start = pos_;
        // Only the extent of the value is needed, because its text is copied and not interpreted.
        // An empty run means no value stands here.
        while (pos_ < text_.size() && std::string_view("+-.0123456789eEtrufalsn").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        return pos_ > start;
    }

private:
    void skip_space()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }

    bool hex4(unsigned& out)
    {
        // Checked against the whole text, not the end of the quoted one: if the escape is cut
        // short, the closing quote is read as a digit and refused.
        if (pos_ + 4 > text_.size())
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[pos_++];
            out <<= 4;
            if (h >= '0' && h <= '9')
                out |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                out |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                out |= static_cast<unsigned>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static void put_utf8(std::string& out, unsigned code)
    {
        // The lead byte carries the top bits and each following byte six more: U+20AC becomes e2
        // 82 ac.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads an object member by member, handing each key, and where its member
// begins, to `member`.
template <typename Member>
bool read_object(Reader& in, Member member)
{
    if (!in.take('{'))
        return false;
    if (in.take('}'))
        return true;
    do {
        // Taken before the key is read, so that a kept member's text starts at the key's opening
        // quote, without the white space before it.
        const std::size_t start = in.mark();
        std::string key;
        // The callback must leave the cursor right after the value, because a comma or the closing
        // brace is expected next.
        if (!in.string(key) || !in.take(':') || !member(key, start))
            return false;
    } while (in.take(','));
    return in.take('}');
}

// Skips the value of a member another program keeps and adds the member's
// text to `kept`. The first one sizes `kept` to the whole text, which every
// kept member fits in together, so it never grows again.
bool keep_member(Reader& in, std::size_t start, std::string& kept, std::size_t text_size)
{
    if (!in.skip_value())
        return false;
    if (kept.capacity() < text_size)
        kept.reserve(text_size);
    if (!kept.empty())
        kept.push_back(',');
    // The slice runs from the key's quote to the end of the value, so it can be put back into an
    // object as it is.
    kept.append(in.since(start));
    return true;
}

bool read_entry(Reader& in, VaultEntry& entry, std::size_t text_size)
{
    bool has_secret = false;
    WipedBuffer kept;
    bool ok = read_object(in, [&](const std::string& key, std::size_t start) {
        WipedBuffer value;
        if (key == "secret") {
            if (!in.string(value.text))
                return false;
            entry.secret.assign(value.text);
            has_secret = true;
            return true;
        }
        if (key == "parts")
            return read_object(in, [&](const std::string& name, std::size_t) {
                // One buffer serves all the parts; string() wipes the previous part before
                // decoding the next.
                if (!in.string(value.text))
                    return false;
                // If a part name occurs twice, the later value wins.
                entry.parts.insert_or_assign(name, vesk::SecretString(value.text));
                return true;
            });
        return keep_member(in, start, kept.text, text_size);
    });
    entry.kept.assign(kept.text);
    // An entry without a secret is refused, even if its other members were readable.
    return ok && has_secret;
}

} // namespace

vesk::SecretString encode_vault(const VaultEntries& entries, const vesk::SecretString& others)
{
    // This pass must count whatever the second one appends, or the buffer would grow and leave a
    // copy of secrets in freed memory. The 16 covers the 15 bytes of the outer frame, and the 32
    // per entry covers at most 25 bytes of punctuation and member names.
    std::size_t bound = 16 + others.expose().size();
    for (const auto& [id, entry] : entries) {
        bound += quoted_bound(id) + quoted_bound(entry.secret.expose()) + entry.kept.expose().size() + 32;
        for (const auto& [name, part] : entry.parts)
            bound += quoted_bound(name) + quoted_bound(part.expose()) + 2;
    }
    WipedBuffer out;
    out.text.reserve(bound);
    out.text.append("{\"entries\":{");
    bool first = true;
    for (const auto& [id, entry] : entries) {
        if (!std::exchange(first, false))
            out.text.push_back(',');
        put_quoted(out.text, id);
        out.text.append(":{\"secret\":");
        put_quoted(out.text, entry.secret.expose());
        if (!entry.parts.empty()) {
            out.text.append(",\"parts\":{");
            bool first_part = true;
            for (const auto& [name, part] : entry.parts) {
                if (!std::exchange(first_part, false))
                    out.text.push_back(',');
                put_quoted(out.text, name);
                out.text.push_back(':');
                put_quoted(out.text, part.expose());
            }
            out.text.push_back('}');
        }
        if (!entry.kept.empty()) {
            // Kept text holds whole members already joined by commas, so a single comma before it
            // is enough.
            out.text.push_back(',');
            out.text.append(entry.kept.expose());
        }
        out.text.push_back('}');
    }
    out.text.push_back('}');
    if (!others.empty()) {
        out.text.push_back(',');
        out.text.append(others.expose());
    }
    out.text.push_back('}');
    // The result is built before out is destroyed, and out's destructor then wipes the working
    // copy.
    return vesk::SecretString(out.text);
}

vesk::Result<VaultDocument> decode_vault(std::string_view text)
{
    Reader in(text);
    VaultDocument document;
    WipedBuffer others;
    bool has_entries = false;
    bool ok = read_object(in, [&](const std::string& key, std::size_t start) {
        if (key != "entries")
            return keep_member(in, start, others.text, text.size());
        has_entries = true;
        return read_object(in, [&](const std::string& id, std::size_t) {
            VaultEntry entry;
            if (!read_entry(in, entry, text.size()))
                return false;
            // emplace leaves an existing entry alone, so the first of two entries with the same id
            // is the one kept.
            document.entries.emplace(id, std::move(entry));
            return true;
        });
    });
    // Anything but white space after the closing brace also makes the document unreadable, as does
    // a missing "entries" member; an empty "entries" object is accepted.
    if (!ok || !has_entries || !in.at_end())
        return vesk::fail("vault content is not readable");
    document.others.assign(others.text);
    return document;
}

} // namespace accounts::detail
