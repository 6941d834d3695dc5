/*
 * Turns the typed texts of an account form into a draft account with its credential, or into the
 * first refusal that applies. The texts are trimmed and checked, then an id is chosen; that one id
 * finds the account in the store and the credential in the vault. A new mail account gets its
 * hosts from the address. Form values are merged over the configuration already in the draft, so
 * when an account is edited, the members the form does not carry survive.
 */
#include "base/uuid.hpp"
#include "areas/external_accounts/account_draft.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "base/url.hpp"

namespace settings::areas::external_accounts {

namespace {

// A provider with fewer than three domains fills the rest with empty strings, which the lookup has
// to skip.
struct Preset {
    std::array<std::string_view, 3> domains;
    std::string_view imap;
    std::string_view smtp;
};

constexpr Preset presets[] = {
    {{"gmail.com", "googlemail.com", ""}, "imap.gmail.com", "smtp.gmail.com"},
    {{"outlook.com", "hotmail.com", "live.com"}, "outlook.office365.com", "smtp.office365.com"},
    {{"yahoo.com", "", ""}, "imap.mail.yahoo.com", "smtp.mail.yahoo.com"},
    {{"icloud.com", "me.com", ""}, "imap.mail.me.com", "smtp.mail.me.com"},
};

bool ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(std::string_view text)
{
    while (!text.empty() && ascii_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lower_ascii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// Any Unicode white space: the ASCII blanks, NEL, NBSP and the spaces of
// the general punctuation and CJK blocks.
bool has_white_space(std::string_view text)
{
    // Decodes one UTF-8 character a turn and steps over its whole length, so that a continuation
    // byte such as A0 inside a letter is not taken for a no-break space. The bytes C2 A0 give (2
    // << 6) | 0x20 = 0xA0, a blank; E3 80 80 gives 3 << 12 = 0x3000, also a blank.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        std::size_t length = 1;
        // The length tests keep the reads inside the text: a lead byte without enough bytes after
        // it falls through to a shorter form, in the end to a single byte with its own value.
        if (c >= 0xF0 && i + 3 < text.size()) {
            code = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                   (text[i + 3] & 0x3Fu);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            code = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            code = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        if ((code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
            (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
            code == 0x205F || code == 0x3000)
            return true;
        i += length;
    }
    return false;
}


// The server URL's own refusal, or none when it will do.
std::optional<std::string_view> server_url_refusal(const std::string& url)
{
    const auto parsed = vesk::url::parse(url);
    if (!parsed)
        return "enter a valid server URL";
    // The probe sends the credential only over HTTPS, to every host.
    if (parsed->scheme != "https")
        return "use an HTTPS server URL";
    const auto start = url.find("://") + 3;
    // The authority ends at the first slash, question mark or hash. Without one the search gives
    // npos, which min brings down to the end of the text.
    const auto authority = url.substr(start, std::min(url.find_first_of("/?#", start), url.size()) - start);
    // Looking at the authority alone lets an "@" in the path or query pass.
    if (authority.find('@') != std::string::npos)
        return "remove credentials from the server URL";
    return std::nullopt;
}

} // namespace

std::string_view kind_slug(AccountKind kind)
{
    switch (kind) {
    case AccountKind::Mail: return "mail";
    case AccountKind::CalDav: return "caldav";
    case AccountKind::WebDav: return "webdav";
    case AccountKind::Nextcloud: return "nextcloud";
    }
    return "mail";
}

std::string_view kind_label(AccountKind kind)
{
    switch (kind) {
    case AccountKind::Mail: return "Email";
    case AccountKind::CalDav: return "Calendar (CalDAV)";
    case AccountKind::WebDav: return "Files (WebDAV)";
    case AccountKind::Nextcloud: return "Nextcloud";
    }
    return "Email";
}

std::optional<AccountKind> kind_of_slug(std::string_view slug)
{
    // Going through kind_slug keeps both directions in step, but a new kind must also be put into
    // all_kinds to be found here. The match is exact: "Mail" gives none.
    for (auto kind : all_kinds)
        if (kind_slug(kind) == slug)
            return kind;
    return std::nullopt;
}

// Works from the first "@" and leaves the configuration alone when there is none. User name and
// display name are filled in where they are empty, while the two hosts are overwritten, so this
// suits a new configuration and not one whose hosts were set by hand.
void apply_mail_presets(accounts::AccountConfig& config)
{
    const auto at = config.email.find('@');
    if (at == std::string::npos)
        return;
    if (config.username.empty())
        config.username = config.email;
    if (config.display_name.empty())
        config.display_name = config.email.substr(0, at);
    const std::string domain = config.email.substr(at + 1);
    // The table is in lower case, so "GMail.com" has to be lowered to match it.
    const std::string lowered = lower_ascii(domain);
    for (const auto& preset : presets)
        for (auto d : preset.domains)
            if (!d.empty() && d == lowered) {
                config.imap_host = preset.imap;
                config.smtp_host = preset.smtp;
                return;
            }
    // An unlisted domain gets the customary host names: example.org becomes imap.example.org and
    // smtp.example.org. This is a guess that nothing here checks.
    config.imap_host = "imap." + domain;
    config.smtp_host = "smtp." + domain;
}

void merge_config(nlohmann::ordered_json& config, const nlohmann::ordered_json& members)
{
    if (!config.is_object())
        config = nlohmann::ordered_json::object();
    // Assigning by name replaces a whole member: a nested object is exchanged, not merged. Members
    // that are not named keep their value and their place in the order.
    for (const auto& [name, value] : members.items())
        config[name] = value;
}

namespace {

constexpr std::size_t longest_account_text = 256;

// Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
std::size_t characters_in(std::string_view text)
{
    // Continuation bytes have the form 10xxxxxx, which the mask C0 turns into 80. An "é" stored as
    // C3 A9 therefore counts once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

vesk::Result<Draft> build_account_draft(AccountKind kind, const std::optional<std::string>& edited_id,
                                        const std::optional<std::string>& earlier_draft_id, const FormTexts& texts,
                                        const accounts::AccountStore& store, const accounts::SecretVault& vault)
{
    const std::string name = trim(texts.display_name);
    const std::string identity = trim(texts.identity);
    const std::string username = trim(texts.username);
    std::string server = trim(texts.server_url);
    // Every trailing slash goes, so the same server typed with and without one is stored alike.
    while (server.ends_with('/'))
        server.pop_back();
    // The password is kept as typed: blanks around it may be part of it.
    const vesk::SecretString& password = texts.password;

    if (name.empty())
        return vesk::fail("enter a display name");
    // A name is one line of a row: one far past any real name would only
    // slow every frame that lays it out.
    if (characters_in(name) > longest_account_text)
        return vesk::fail(fmt::format("shorten the display name to at most {} characters", longest_account_text));
    if (characters_in(identity) > longest_account_text || characters_in(username) > longest_account_text)
        return vesk::fail(fmt::format("shorten the {} to at most {} characters",
                                      kind == AccountKind::Mail ? "email address" : "username", longest_account_text));
    if (identity.empty())
        return vesk::fail(kind == AccountKind::Mail ? "enter an email address" : "enter a username");
    // Mail has no server URL: for that kind the field is neither checked nor stored.
    if (kind != AccountKind::Mail && characters_in(server) > longest_account_text)
        return vesk::fail(fmt::format("shorten the server URL to at most {} characters", longest_account_text));
    if (kind != AccountKind::Mail)
        if (auto refusal = server_url_refusal(server))
            return vesk::fail(std::string(*refusal));
    // A light check by intent of the tests made: one "@" somewhere and no white space, so "a@b"
    // passes.
    if (kind == AccountKind::Mail && (identity.find('@') == std::string::npos || has_white_space(identity)))
        return vesk::fail("enter a valid email address");

    // An edited account keeps its id. A new one takes the id of its earlier draft when there is
    // one; without that, building the same CalDAV, WebDAV or Nextcloud form twice would give two
    // random ids. A mail id is the address in lower case, so the same address typed in other
    // letter case meets the stored account and is refused as already configured.
    std::string id;
    if (edited_id) {
        id = *edited_id;
    } else {
        // A blank password is accepted for an edit, where the saved credential can stand in for
        // it.
        if (password.empty())
            return vesk::fail("enter a password or app password");
        if (earlier_draft_id)
            id = *earlier_draft_id;
        else if (kind == AccountKind::Mail)
            id = lower_ascii(identity);
        else
            id = std::string(kind_slug(kind)) + "-" + vesk::new_uuid_v4();
    }

    // The store is asked before the draft is filled, because the answer means opposite things: an
    // edit needs the account to be there, a new account needs its id to be free.
    const auto* stored = store.get(id);
    Draft draft{accounts::Account::new_account(id, std::string(accounts::type_id_of(kind))), {}};
    if (edited_id) {
        if (!stored)
            return vesk::fail("account no longer exists");
        if (stored->type_id != accounts::type_id_of(kind))
            return vesk::fail("account type changed; refresh Settings and try again");
        // Starting from the stored account keeps what the form does not carry; the display name is
        // then set on top.
        draft.account = *stored;
    } else if (stored) {
        return vesk::fail("this account is already configured");
    }
    draft.account.display_name = name;

    switch (kind) {
    case AccountKind::Mail:
        if (!edited_id) {
            accounts::AccountConfig config;
            config.display_name = name;
            config.email = identity;
            // 993 and 465 are the standard ports where TLS starts with the connection, which
            // matches the two TLS flags.
            config.imap_port = 993;
            config.imap_tls = true;
            config.smtp_port = 465;
            config.smtp_tls = true;
            config.username = username;
            // Has to follow the user name and the address: it fills a blank user name from the
            // address and takes the hosts from its domain.
            apply_mail_presets(config);
            merge_config(draft.account.config, accounts::to_ordered_json(config));
        } else {
            // Three members are replaced, so the stored hosts, ports and TLS flags stay. The
            // presets do not run here, which is why a blank user name falls back to the address on
            // the spot. The braces of name and value pairs become a JSON object.
            merge_config(draft.account.config, {{"email", identity},
                                                {"display_name", name},
                                                {"username", username.empty() ? identity : username}});
        }
        break;
    case AccountKind::CalDav:
        merge_config(draft.account.config, {{"display_name", name}, {"server_url", server}, {"username", identity}});
        break;
    case AccountKind::WebDav:
        // The two file kinds carry their id and a label in the configuration as well; the id must
        // be the account's own, chosen above.
        merge_config(draft.account.config,
                     {{"id", id}, {"label", name}, {"base_url", server}, {"username", identity}});
        break;
    case AccountKind::Nextcloud:
        merge_config(draft.account.config,
                     {{"id", id}, {"label", name}, {"server_url", server}, {"username", identity}});
        break;
    }

    // Taking the saved entry first lets a blank password keep it, and a typed one replaces the
    // secret alone. The refusal below is reached by edits, since a new account without a password
    // was turned away earlier.
    draft.credential = vault.get(id).value_or(accounts::VaultEntry{});
    if (!password.empty())
        draft.credential.secret = password;
    else if (draft.credential.is_empty())
        return vesk::fail("this account has no saved credential; enter one");
    return draft;
}

} // namespace settings::areas::external_accounts
