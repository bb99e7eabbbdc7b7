// The pure pieces of the transfer: URL splitting and escaping, header dates, progress figures,
// the realm of a challenge, the scrambled credentials, and the stall rule.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "net/HeaderDate.h"
#include "net/StallGuard.h"
#include "net/UrlParts.h"
#include "net/WinHTTP.h"
#include "net/WinLogin.h"

using namespace net;

TEST(HttpUrlParts, SplitDecodesAndTheExtraPartIsEscapedAgain) {
    TUrlParts p;
    ASSERT_TRUE(SplitURL("http://joe:pa%40ss@example.com:8080/a%20b/c?q=a b#c+d&p=50%25", p));
    EXPECT_EQ(p.Scheme, "http");
    EXPECT_EQ(p.Host, "example.com");
    EXPECT_EQ(p.Port, 8080);
    EXPECT_EQ(p.UserName, "joe");
    EXPECT_EQ(p.Password, "pa@ss");
    EXPECT_EQ(p.Path, "/a b/c");
    EXPECT_EQ(p.ExtraInfo, "?q=a b#c+d&p=50%");
    EXPECT_EQ(EscapeExtraInfo(p.ExtraInfo), "?q=a%20b%23c%2Bd&p=50%25");
    EXPECT_EQ(EscapePath(p.Path), "/a%20b/c");

    ASSERT_TRUE(SplitURL("https://example.com/", p));
    EXPECT_EQ(p.Port, 443);
    EXPECT_EQ(p.ExtraInfo, "");
    EXPECT_EQ(EscapeExtraInfo(std::string("?x=\x01\xC3\xA9*<>", 9)), "?x=%01%C3%A9%2A%3C%3E");

    EXPECT_FALSE(SplitURL("http://", p));
    EXPECT_EQ(p.Host, "");
    EXPECT_FALSE(SplitURL("http://example.com/" + std::string(2100, 'a'), p));
}

TEST(HttpHeaderDate, TheThreeHttpLayoutsZonesAndFailures) {
    const TDateTime expected = EncodeDateTime(1994, 11, 6, 8, 49, 37);
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
        {"Sunday, 06-Nov-94 08:49:37 GMT", expected},
        {"Sun Nov  6 08:49:37 1994", expected},
        {"  sun, 06 nov 1994 08:49:37 gmt ", expected},
        {"06 Nov 1994 09:49:37 +0100", expected},
        {"06 Nov 1994 03:19:37 -0530", expected},
        {"Thu, 01 Jan 2009 00:00 GMT", EncodeDateTime(2009, 1, 1, 0, 0, 0)},
        {"01-Jan-09", EncodeDateTime(2009, 1, 1, 0, 0, 0)},
        {"", 0},
        {"Sun, 06 Foo 1994 08:49:37 GMT", 0},  // unknown month: the date is 0
        {"not a date at all", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ParseHeaderDate(c.text, 0), c.value, 1e-9) << c.text;
    // Local time: the bias is added after the zone offset has been taken off.
    EXPECT_NEAR(ParseHeaderDate("Sun, 06 Nov 1994 08:49:37 GMT", 120), expected + 120 / 1440.0, 1e-9);
    EXPECT_NEAR(ParseHeaderDate("garbage +0200", 0), 0, 1e-9);
}

TEST(HttpProgress, FiguresUseSixtyFourBitsAndStayInRange) {
    struct Case {
        std::uint64_t dataSize, bytesRead, start, elapsedMs;
        int percent;
        std::int64_t elapsed, left;
        float rate;
    } cases[] = {
        {1000, 250, 0, 500, 25, 0, 0, 250 / 1024.0f},
        {1000, 250, 0, 2000, 25, 2, 6, 250 / 1024.0f / 2},
        {0, 5000, 0, 3000, -1, 3, -3, 5000 / 1024.0f / 3},                        // size unknown
        {6ull << 30, 3ull << 30, 0, 10000, 50, 10, 10, 3 * 1024.0f * 1024 / 10},  // past 4 GiB
        {500, 500, 1500, 1000, 100, 1, 0, 500 / 1024.0f},  // resumed: percent of the whole
        {0, 4096, 1000, 0, 100, 0, 0, 4},                  // never above 100
        {3, 2, 0, 0, 67, 0, 0, 2 / 1024.0f},               // rounded to nearest, not down
    };
    for (const auto& c : cases) {
        const auto f = ComputeProgress(c.dataSize, c.bytesRead, c.start, c.elapsedMs);
        EXPECT_EQ(f.PercentsDone, c.percent < 0 ? 0 : c.percent) << c.dataSize << "/" << c.bytesRead;
        EXPECT_EQ(f.ElapsedTime, c.elapsed);
        EXPECT_EQ(f.EstimatedTimeLeft, c.left) << c.dataSize << "/" << c.bytesRead;
        EXPECT_FLOAT_EQ(f.TransferRate, c.rate);
    }
}

TEST(HttpCredentials, RealmAndScrambledLoginInfoRoundTrip) {
    EXPECT_EQ(RealmOf("Basic realm=\"Reel Test\""), "Reel Test");
    EXPECT_EQ(RealmOf("Digest realm=\"a\", nonce=\"x\""),
              "a\", nonce=\"x");  // up to the text's last character
    EXPECT_EQ(RealmOf("Negotiate"), "Negotiate");

    const auto data = EncodeLoginInfo("joe", "secret");
    ASSERT_EQ(data.size(), 1u + 10u);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[1], 3 ^ 10 ^ kLoginInfoMask);
    EXPECT_EQ(std::string(data.begin(), data.end()).find("secret"), std::string::npos);
    std::string user, password;
    DecodeLoginInfo(data, user, password);
    EXPECT_EQ(user, "joe");
    EXPECT_EQ(password, "secret");

    TWinLoginComponent login;
    EXPECT_FALSE(login.HasLoginInfo());
    login.ReadLInfo(EncodeLoginInfo("", "only-password"));
    EXPECT_EQ(login.Username, "");
    EXPECT_EQ(login.Password, "only-password");
    DecodeLoginInfo({5, 1, 2}, user, password);  // truncated data
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
}

TEST(HttpStall, NothingForTheIdleLimitOrTooLittleWithinTheWindowIsAStall) {
    // Samples (second, bytes moved so far), one a second as the session feeds them; the first second at
    // which the guard must report the stall, or -1 for none within the samples.
    struct Case {
        const char* name;
        StallLimits limits;
        std::vector<std::pair<int, std::int64_t>> samples;
        int stalledAt;
    };
    auto steady = [](int seconds, std::int64_t perSecond) {
        std::vector<std::pair<int, std::int64_t>> s;
        for (int t = 1; t <= seconds; ++t)
            s.emplace_back(t, perSecond * t);
        return s;
    };
    const Case cases[] = {
        {"silent", {30, 0, 0}, steady(40, 0), 30},
        {"two bytes a second passes the idle limit", {30, 0, 0}, steady(200, 2), -1},
        {"two bytes a second within a minute", {30, 1024, 60}, steady(200, 2), 60},
        {"20 bytes a second is enough", {30, 1024, 60}, steady(200, 20), -1},
        {"a burst late in the window keeps it going",
         {0, 1024, 60},
         {{1, 10}, {30, 2000}, {60, 2000}, {89, 2000}},
         -1},
        {"the window slides past the burst",
         {0, 1024, 60},
         {{1, 10}, {29, 2000}, {58, 2010}, {88, 2020}, {90, 2030}},
         90},
        {"no limits", {0, 0, 0}, steady(300, 0), -1},
        {"window without a byte count", {0, 0, 60}, steady(300, 0), -1},
    };
    const auto start = StallGuard::Clock::time_point{} + std::chrono::hours(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallGuard guard(c.limits, start);
        int stalledAt = -1;
        for (const auto& [second, bytes] : c.samples) {
            if (guard.Stalled(start + std::chrono::seconds(second), bytes)) {
                stalledAt = second;
                break;
            }
        }
        EXPECT_EQ(stalledAt, c.stalledAt);
    }
}
