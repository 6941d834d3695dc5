/*
 * Feeds small XML documents to a callback reader and checks what it reports and what it refuses.
 * One helper turns the callbacks of a read into a flat list of strings, so the order of starts,
 * ends and text can be compared with a single equality. One test follows a document full of
 * constructs that should be skipped or decoded; the other checks just the verdict on malformed
 * input.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "areas/mouse_keyboard/rules_xml.hpp"

namespace {

using settings::areas::mouse_keyboard::read_xml;
using settings::areas::mouse_keyboard::XmlHandlers;

// The events of one read, as "<name", ">name" and "'text'".
struct Recorded {
    bool well_formed = false;
    std::vector<std::string> events;
};

// The handlers write into a local by reference, which works because the read has finished before
// the result is returned. Events gathered before a failure stay in the result, next to a false
// verdict.
Recorded record(std::string_view document)
{
    Recorded out;
    const XmlHandlers handlers{
        .start = [&](std::string_view name) { out.events.push_back("<" + std::string(name)); },
        .end = [&](std::string_view name) { out.events.push_back(">" + std::string(name)); },
        .text =
            [&](std::string_view text) {
                // Drops the indentation between elements, so the expected list need not spell it
                // out. Just spaces and newlines count as blank here; a tab would be recorded.
                if (text.find_first_not_of(" \n") != std::string_view::npos)
                    out.events.push_back("'" + std::string(text) + "'");
            },
    };
    out.well_formed = read_xml(document, handlers);
    return out;
}

TEST(RulesXml, ReadsElementsAndDecodedTextAroundWhatItSkips)
{
    // The document opens with a UTF-8 byte order mark. The quoted '>' in the first attribute must
    // not end its tag, and the tags inside the comment must raise no events.
    const auto read = record("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
                             "<!-- a comment with <tags> -->\n"
                             "<registry version='1.1'>\n"
                             "  <group allowMultipleSelection=\"a > b\" other='&amp;'>\n"
                             "    <name>us</name>\n"
                             "    <description>Czech (with &lt;\\|&gt; key) &#233;&#x20AC; &quot;&apos;</description>\n"
                             "    <?pi inside?><empty/><spaced ></spaced >\n"
                             "    <raw><![CDATA[<not a tag> &amp;]]></raw>\n"
                             "    <split>one<!-- c -->two</split>\n"
                             "  </group>\n"
                             "</registry>\n");
    EXPECT_TRUE(read.well_formed);
    // References are decoded into the surrounding text, so the description is one event, while the
    // comment inside "split" cuts its text into 'one' and 'two'. CDATA keeps "&amp;" undecoded,
    // and an empty element still gives a start and an end.
    const std::vector<std::string> expected = {
        "<registry",    "<group",   "<name",  "'us'", ">name", "<description",
        "'Czech (with <\\|> key) \u00E9\u20AC \"''", ">description", "<empty", ">empty", "<spaced", ">spaced",
        "<raw",         "'<not a tag> &amp;'", ">raw", "<split", "'one'", "'two'", ">split", ">group", ">registry"};
    EXPECT_EQ(read.events, expected);
}

TEST(RulesXml, RefusesWhatIsNotWellFormed)
{
    // The NUL case gives its length, 3 + 1 + 4 = 8 bytes, because a view built from the bare
    // literal would stop at the NUL and test "<a>" instead.
    const std::string_view cases[] = {
        "",                                                   // no root
        "<a><b>text</b>",                                     // truncated
        "<a><b>text</a></b>",                                 // mismatched tags
        "<a>&nbsp;</a>",                                      // undeclared entity
        "<a>&#0;</a>",                                        // a code point XML forbids
        "<a>&#xD800;</a>",                                    // a surrogate
        "<a>&#12</a>",                                        // an unterminated reference
        "<a>\xC3\x28</a>",                                    // broken UTF-8
        std::string_view("<a>\0</a>", 8),                     // a NUL byte
        "<a/><b/>",                                           // two roots
        "text<a/>",                                           // text before the root
        "<a/>text",                                           // text after it
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",         // an internal subset
        "<a><!-- unterminated </a>",                          // an open comment
        "<a><![CDATA[open</a>",                               // an open CDATA section
        "<a b=c></a>",                                        // an unquoted attribute
        "<a b=\"1\"c=\"2\"></a>",                             // attributes not apart
        "<a b=\"<\"></a>",                                    // '<' in a value
        "<1a></1a>",                                          // a name that starts with a digit
        "<a></a",                                             // a cut end tag
    };
    for (std::string_view document : cases)
        EXPECT_FALSE(record(document).well_formed) << document;
}

} // namespace
