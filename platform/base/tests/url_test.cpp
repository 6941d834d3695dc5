#include "base/url.hpp"

#include <gtest/gtest.h>

namespace {

using vesk::url::Url;

TEST(Url, ReadsTheParts)
{
    struct Case {
        std::string_view text;
        Url url;
    };
    const Case cases[] = {
        {"https://api.example.com", {"https", "api.example.com", std::nullopt, ""}},
        {"HTTPS://API.Example.com:8443/v1?x=1#f", {"https", "api.example.com", 8443, "/v1?x=1#f"}},
        {"https://user:secret@dav.example.org/remote.php/dav/", {"https", "dav.example.org", std::nullopt, "/remote.php/dav/"}},
        {"imaps://[::1]:993", {"imaps", "[::1]", 993, ""}},
        {"http://127.0.0.1:/x", {"http", "127.0.0.1", std::nullopt, "/x"}},
        {"https://host?q", {"https", "host", std::nullopt, "?q"}},
    };
    for (const auto& c : cases) {
        auto url = vesk::url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(*url, c.url) << c.text;
    }
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrlWithAHost)
{
    for (std::string_view text : {"", "https", "https:", "https://", "https:/host", "HTTPS//api.example.com",
                                  "://host", "1https://host", "https://exa mple.com", "https://host/a b",
                                  "https://host:65536", "https://host:12x", "https://host:123456", "https://[::1",
                                  "https://[zz]/", "https://[::1]x", "https://ho\xc3\xa9st", "https://host\n/x",
                                  "https://user@", "https://a/b\x7f"})
        EXPECT_FALSE(vesk::url::parse(text)) << text;
}

TEST(Url, HttpsEndpoints)
{
    EXPECT_TRUE(vesk::url::is_https_endpoint("https://api.example.com"));
    EXPECT_TRUE(vesk::url::is_https_endpoint("https://10.0.0.2:8443/v1"));
    for (std::string_view text : {"http://api.example.com", "file:///etc/passwd", "https://", "", "ftp://host"})
        EXPECT_FALSE(vesk::url::is_https_endpoint(text)) << text;
}

} // namespace
