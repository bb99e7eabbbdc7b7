// The pieces of the yt-dlp source on their own: the child-process runner against small shell programs, the
// reading of progress and information, the link rule with yt-dlp installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "core/Dispatcher.h"
#include "download/ChildProcess.h"
#include "download/LinkList.h"
#include "download/YtDlp.h"

using namespace std::chrono_literals;
using namespace download;

namespace {

// Collects what a child reports: stdout lines, stderr lines, and the exit, which stays empty until
// the exit handler runs, so tests wait on exit.has_value().
struct ChildRecord {
    std::vector<std::string> out, err;
    std::optional<ChildExit> exit;
};

// The lambdas capture r by reference, so the record must outlive every callback from the child;
// the three handlers are stdout, stderr and exit, in that order.
ChildProcess::Handlers Recording(ChildRecord& r) {
    return {[&r](const std::string& l) { r.out.push_back(l); },
            [&r](const std::string& l) { r.err.push_back(l); }, [&r](const ChildExit& e) { r.exit = e; }};
}

// Signal 0 delivers nothing and only tests whether the process exists; the pid > 0 guard keeps
// kill from addressing a process group, which it does for 0 and negative values.
bool Alive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Ended: no longer there, or a zombie waiting for whoever adopted it.
bool Ended(pid_t pid) {
    // If the stat file cannot be opened, the process is gone; otherwise the state letter follows
    // the parenthesised command name, so ") Z " marks a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
}

// Returns 0 when the file is missing or unreadable as a number, and Alive(0) is false, so a failed
// write shows up as a failed assertion rather than a signal sent to a group.
pid_t ReadPid(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
}

// The script mixes a CRLF line, a plain line, a stderr line, a 300000-byte line and a final line
// with no newline, then exits 3; each must come back as one whole line with its ending removed.
TEST(ChildProcess, LinesArriveInOrderAndTheExitLast) {
    ChildRecord r;
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(
        child.Start({"/bin/sh", "-c",
                     "printf 'one\\r\\ntwo\\n'; echo oops >&2; head -c 300000 /dev/zero | tr '\\0' x; "
                     "printf '\\nlast without end'; exit 3"},
                    Recording(r), 0, &error))
        << error;
    // The lines are checked only after the exit arrives, so all four lines having been recorded by
    // then is what shows the exit came last.
    ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return r.exit.has_value(); }, 60s));
    ASSERT_EQ(r.out.size(), 4u);
    EXPECT_EQ(r.out[0], "one");
    EXPECT_EQ(r.out[1], "two");
    EXPECT_EQ(r.out[2], std::string(300000, 'x'));
    EXPECT_EQ(r.out[3], "last without end");
    EXPECT_EQ(r.err, std::vector<std::string>{"oops"});
    EXPECT_EQ(r.exit->exitCode, 3);
    // The third Start argument is 0 here and Stop is never called, so neither flag may be set.
    EXPECT_FALSE(r.exit->stalled || r.exit->stopped);
}

TEST(ChildProcess, AProgramThatCannotRunIsReported) {
    ChildRecord r;
    ChildProcess child;
    std::string error;
    // Start fails at once for a missing program, and the error text must name the program's path.
    EXPECT_FALSE(child.Start({"/nonexistent/yt-dlp"}, Recording(r), 0, &error));
    EXPECT_NE(error.find("/nonexistent/yt-dlp"), std::string::npos) << error;
}

// A silent child, a stopped child that ignores TERM, and a child dropped while running: each time the whole
// group goes, including what the child started in the background.
TEST(ChildProcess, StallStopAndDropEndTheWholeGroup) {
    QTemporaryDir dir;
    // The enum values 0, 1 and 2 double as the pid file names and the trace labels.
    enum How { stall, stop, drop };
    for (How how : {stall, stop, drop}) {
        SCOPED_TRACE(how);
        const QString pidFile = dir.filePath(QString::number(how));
        // Signals ignored by the shell stay ignored in the programs it starts, so both the shell
        // and the background sleep ignore TERM and only KILL can end them.
        const std::string script =
            "trap '' TERM; sleep 600 & echo $! > '" + pidFile.toStdString() + "'; echo started; wait; wait";
        ChildRecord r;
        auto child = std::make_unique<ChildProcess>();
        // Only the stall case passes 1 as the third argument; the others pass 0, so only in the
        // stall case may a silent child be ended for stalling.
        ASSERT_TRUE(child->Start({"/bin/sh", "-c", script}, Recording(r), how == stall ? 1 : 0, nullptr));
        // The script writes the pid file before echoing "started", so the first stdout line
        // guarantees the helper's pid is on disk.
        ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return !r.out.empty(); }, 60s));
        const pid_t helper = ReadPid(pidFile);
        ASSERT_TRUE(Alive(helper));
        const auto before = std::chrono::steady_clock::now();
        if (how == stop) child->Stop();
        if (how == drop) {
            // Dropping waits for the group's end; bounded, so that a group never killed fails here instead of
            // holding the whole run until its time-out.
            auto dropped = std::async(std::launch::async, [&] { child.reset(); });
            // Allows the full grace period plus 30s of slack, which is long enough for a working
            // TERM-then-KILL sequence to finish.
            if (dropped.wait_for(ChildProcess::kGraceSeconds * 1s + 30s) != std::future_status::ready) {
                ::kill(helper, SIGKILL);  // lets the script end, and with it the wait
                dropped.wait();
                ADD_FAILURE() << "dropping the child did not end its group";
            }
        } else {
            ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return r.exit.has_value(); }, 60s));
            // TERM was ignored by the whole group, so only KILL can have ended the shell.
            EXPECT_EQ(r.exit->signal, SIGKILL);  // TERM was ignored
            EXPECT_EQ(r.exit->stalled, how == stall);
            EXPECT_EQ(r.exit->stopped, how == stop);
        }
        // Every case must last at least the grace period, which shows that KILL came only after
        // TERM had been given its time.
        EXPECT_GE(std::chrono::steady_clock::now() - before,
                  std::chrono::seconds(ChildProcess::kGraceSeconds));
        // The helper ends within moments of the group's KILL.
        EXPECT_TRUE(core::mainDispatcher().waitUntil([&] { return Ended(helper); }, 5s));
    }
}

TEST(YtDlpProgress, OnlyWellFormedLinesCount) {
    // Each case gives a line, whether it should parse, and the expected fields; for example, 512
    // of 2048 gives 25%, and an elapsed of 1.9 becomes 1.
    struct Case {
        const char* line;
        bool read;
        std::int64_t downloaded, total;
        int percent;
        std::int64_t eta, elapsed;
    } cases[] = {
        {"[reelwright-progress] 512 2048 NA 1024.5 3 1.9", true, 512, 2048, 25, 3, 1},
        {"[reelwright-progress] 300 NA 1000 NA NA 0.2", true, 300, 1000, 30, 0, 0},    // the estimate
        {"[reelwright-progress] 300 NA NA NA NA NA", true, 300, 0, 0, 0, 0},           // length unknown
        {"[reelwright-progress] 5000 1000 NA NA NA NA", true, 5000, 1000, 100, 0, 0},  // over its size
        {"[reelwright-progress] NA 1000 NA NA NA NA", false, 0, 0, 0, 0, 0},
        {"[reelwright-progress] -5 1000 NA NA NA NA", false, 0, 0, 0, 0, 0},
        {"[reelwright-progress] 1e999 1000 NA NA NA NA", false, 0, 0, 0, 0, 0},
        {"[reelwright-progress] 10 20", false, 0, 0, 0, 0, 0},
        {"[download]  12.5% of 1.00MiB at 10.00KiB/s ETA 00:10", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    // Worked cases: a missing total falls back to the third field (300 of 1000 gives 30%), an
    // unknown length gives a total and percent of 0, and 5000 of 1000 is capped at 100%.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto p = ParseProgressLine(QString::fromLatin1(c.line));
        // Rejected lines include a missing, negative or overflowing downloaded count, too few
        // fields, yt-dlp's own progress format, and an empty line; fields are compared only when a
        // line parsed.
        ASSERT_EQ(p.has_value(), c.read);
        if (!p) continue;
        EXPECT_EQ(p->downloaded, c.downloaded);
        EXPECT_EQ(p->total, c.total);
        EXPECT_EQ(p->percent, c.percent);
        EXPECT_EQ(p->eta, c.eta);
        EXPECT_EQ(p->elapsed, c.elapsed);
    }
    // NaN is rejected as a downloaded count, just as NA and infinity are.
    const auto nan = ParseProgressLine("[reelwright-progress] nan 10 NA NA NA NA");
    EXPECT_FALSE(nan.has_value());
}

TEST(YtDlpInfo, AnswersAndLabels) {
    const auto video =
        ParseYtDlpInfo(R"({"title": "Cats", "format_id": "137+140", "ext": "mp4", "width": 1920,
        "height": 1080, "vcodec": "avc1.640028", "acodec": "mp4a.40.2", "formats": []})");
    ASSERT_TRUE(video);
    EXPECT_FALSE(video->playlist);
    EXPECT_EQ(video->title, "Cats");
    // The label is built from format_id, the container in upper case with its video codec, width x
    // height, and the audio codec.
    EXPECT_EQ(YtDlpQualityLabel(*video), "[137+140] - (MP4(H.264), 1920 x 1080, AAC)");

    const auto known = ParseYtDlpInfo(R"({"title": "x", "format_id": "18", "ext": "mp4", "height": 360,
        "vcodec": "avc1.42001E", "acodec": "mp4a.40.2"})");
    ASSERT_TRUE(known);
    // For format 18 the id gets an HQ prefix and, with no width given, the size is shown as a
    // height only.
    EXPECT_EQ(YtDlpQualityLabel(*known), "[HQ18] - (MP4(H.264), 360p, AAC)");

    const auto page = ParseYtDlpInfo(R"({"title": "x", "format_id": "0", "ext": "webm", "vcodec": null})");
    ASSERT_TRUE(page);
    // A null vcodec and no dimensions give the "as offered" wording for both size and audio.
    EXPECT_EQ(YtDlpQualityLabel(*page), "[0] - (WEBM, size as offered, audio as offered)");

    // A page's one video (numbered by yt-dlp as if there were more) takes the page's title; an odd extension
    // shows as the container the file will be saved as.
    const auto html5 = ParseYtDlpInfo(R"J({"title": "Harbour Walk (1)", "id": "walk-1", "format_id": "0",
        "ext": "mp4\nx", "extractor_key": "HTML5MediaEmbed"})J");
    ASSERT_TRUE(html5);
    // The " (1)" suffix is dropped for the HTML5MediaEmbed extractor, while " (2)" on the next
    // entry is kept, and the ext with a newline still shows as MP4.
    EXPECT_EQ(html5->title, "Harbour Walk");
    EXPECT_EQ(YtDlpQualityLabel(*html5), "[0] - (MP4, size as offered, audio as offered)");
    const auto second = ParseYtDlpInfo(R"J({"title": "Harbour Walk (2)", "id": "walk-2", "format_id": "0",
        "ext": "mp4", "extractor_key": "HTML5MediaEmbed"})J");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title, "Harbour Walk (2)");

    const auto list = ParseYtDlpInfo(R"({"_type": "playlist", "title": "List", "entries": [
        {"url": "https://example.org/a", "title": "A"}, {"url": "file:///etc/passwd"}, {"id": "b"},
        {"url": "b", "webpage_url": "https://example.org/b"}]})");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->playlist);
    // The entry with only an id has no address, and for the last entry the full webpage_url is
    // used rather than the relative url.
    ASSERT_EQ(list->entries.size(), 2u);  // a local file and an entry without an address are not videos
    EXPECT_EQ(list->entries[0].url, "https://example.org/a");
    EXPECT_EQ(list->entries[1].url, "https://example.org/b");

    // Empty text, non-JSON text, a JSON array, and an object with a title but no format_id all
    // fail to parse.
    for (const char* bad : {"", "not json", "[1, 2]", R"({"title": "no format"})"})
        EXPECT_FALSE(ParseYtDlpInfo(bad).has_value()) << bad;
}

TEST(YtDlpLinks, OtherSitesAreLinksOnlyWithYtDlp) {
    struct Case {
        const char* line;
        bool withoutYtDlp, withYtDlp;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc", true, true},
        {"https://vimeo.com/12345", false, true},
        {"  http://127.0.0.1:8080/page.html", false, true},
        {"vimeo.com/12345", false, false},  // no scheme: not a web link
        {"ftp://example.org/video.mp4", false, false},
        {"file:///home/me/video.mp4", false, false},
        {"http://", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is tried both without and with other sites enabled, which the test names after
        // yt-dlp being installed.
        for (const bool otherSites : {false, true}) {
            QStringList rows;
            QStringList refused;
            // The callback collects refusal messages; leading spaces do not stop a line from being
            // read as a link.
            AddLinks(
                {QString::fromLatin1(c.line)}, rows,
                [&](const QString& m) {
                    refused << m;
                    return true;
                },
                otherSites);
            const bool accepted = otherSites ? c.withYtDlp : c.withoutYtDlp;
            EXPECT_EQ(rows.size(), accepted ? 1 : 0);
            if (!accepted) {
                // value(0) yields an empty string when nothing was refused, so a missing message
                // fails the check instead of reading past the list.
                EXPECT_TRUE(refused.value(0).endsWith(kNotALink));
            }
        }
    }
}

TEST(YtDlpProgram, StoredPathThenPath) {
    QTemporaryDir dir;
    const QString own = dir.filePath("my-yt-dlp");
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is narrowed to the temporary directory so that a yt-dlp installed on the system cannot
    // be found.
    qputenv("PATH", dir.path().toUtf8());
    // The stored path is used only if the file is executable; otherwise, with no yt-dlp on PATH,
    // the result is empty.
    EXPECT_EQ(FindYtDlp(own), QString()) << "not executable";
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(FindYtDlp(own), own);
    EXPECT_EQ(FindYtDlp(QString()), QString());  // none on PATH
    QFile::copy(own, dir.filePath("yt-dlp"));
    // A missing stored path falls back to a program named yt-dlp found on PATH.
    EXPECT_EQ(FindYtDlp(dir.filePath("gone")), dir.filePath("yt-dlp"));
    qputenv("PATH", savedPath);
}

}  // namespace

// What yt-dlp's error lines become in the log, and which failures an update may mend.
TEST(YtDlpErrors, AdviceLeftOutAndExtractorFailuresKnown) {
    // ErrorLineText drops the "ERROR: " prefix and any trailing "; please report" advice, so in
    // the 404 case the text ends at ")" before the semicolon.
    struct Case {
        const char* line;
        const char* text;  // what the log keeps
        bool extractor;    // a newer yt-dlp may read the site
    } cases[] = {
        {"ERROR: [youtube] abc: Unable to extract uploader id; please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
         "Confirm "
         "you are "
         "on the latest version using  yt-dlp -U",
         "[youtube] abc: Unable to extract uploader id", true},
        {"ERROR: [youtube] abc: nsig extraction failed: You may experience throttling for some formats",
         "[youtube] abc: nsig extraction failed: You may experience throttling for some formats", true},
        {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError "
         "404>); "
         "please report this issue on https://github.com/yt-dlp/yt-dlp/issues",
         "[generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404>)",
         false},
        {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video",
         "[youtube] abc: Private video. Sign in if you've been granted access to this video", false},
        {"ERROR: [youtube] abc: Video unavailable", "[youtube] abc: Video unavailable", false},
        {"ERROR: [generic] Unsupported URL: http://x/", "[generic] Unsupported URL: http://x/", false},
        {"ERROR: [vimeo] 1: Unable to extract info section from page",
         "[vimeo] 1: Unable to extract info section from page", true},
        {"ERROR: no extractor spoke", "no extractor spoke", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto text = ErrorLineText(QString::fromLatin1(c.line));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromLatin1(c.text));
        // In these cases only "Unable to extract" and "nsig extraction failed" count as extractor
        // failures; a 404, a private or unavailable video, and an unsupported URL do not.
        EXPECT_EQ(IsExtractorFailure(*text), c.extractor);
    }
    // Warnings yield no error text, but one of them can still report a missing JavaScript runtime.
    EXPECT_FALSE(ErrorLineText("WARNING: [youtube] something").has_value());
    EXPECT_TRUE(
        SaysJsRuntimeMissing("WARNING: [youtube] No supported JavaScript runtime could be found. Only deno "
                             "is enabled by default"));
    EXPECT_FALSE(SaysJsRuntimeMissing("WARNING: [youtube] Falling back to generic n function search"));
    EXPECT_EQ(JsRuntimeArguments(""), QStringList());
    // An empty setting adds no arguments; otherwise the value is passed unchanged after
    // --js-runtimes.
    EXPECT_EQ(JsRuntimeArguments("node:/usr/bin/node"), (QStringList{"--js-runtimes", "node:/usr/bin/node"}));
}

// The format choice handed to yt-dlp: the preferred streams in the stored order, then the best at or under
// the first one's height in its container, then anything at all; without a preference, the small default
// stream.
TEST(YtDlpFormats, ChoiceFollowsTheQualityOrder) {
    // An out-of-range entry is skipped: with only two known entries the choice lists 35 then 13,
    // and when every entry is unknown no format ids are listed at all.
    constexpr uint8_t none = 200;  // an entry outside the known types, as a damaged settings file may hold
    struct Case {
        bool prefer;
        QualityOrder order;
        const char* expected;
    } cases[] = {
        {false, kDefaultQualityOrder,
         "5/b[height<=?240][ext=flv]/bv*[height<=?240][ext=mp4]+ba[ext=m4a]/b[height<=?240][ext=mp4]/"
         "bv*[height<=?240]+ba/b[height<=?240]/wv*+ba/w"},
        {true, kDefaultQualityOrder,
         "18/35/22/6/13/17/34/37/bv*[height<=?360][ext=mp4]+ba[ext=m4a]/b[height<=?360][ext=mp4]/"
         "bv*[height<=?360]+ba/b[height<=?360]/wv*+ba/w"},
        {true, kBestQualityOrder,
         "37/22/35/18/6/34/13/17/bv*[height<=?1080][ext=mp4]+ba[ext=m4a]/b[height<=?1080][ext=mp4]/"
         "bv*[height<=?1080]+ba/b[height<=?1080]/wv*+ba/w"},
        {true,
         {none, 2, none, none, none, none, none, 4},
         "35/13/b[height<=?480][ext=flv]/bv*[height<=?480]+ba/b[height<=?480]/wv*+ba/w"},
        {true,
         {none, none, none, none, none, none, none, none},
         "b[height<=?240][ext=flv]/bv*[height<=?240]+ba/b[height<=?240]/wv*+ba/w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The fallbacks use the first preferred stream's height and container, such as 480 and flv
        // after 35; the "?" in height<=? lets streams with no known height pass.
        EXPECT_EQ(FormatSelector(c.prefer, c.order).toStdString(), c.expected);
    }
}
