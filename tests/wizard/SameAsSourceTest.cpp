// "Same as source (no re-encoding)": per kind of stream, what the row does with it in each container:
// copied packet for packet, encoded with the container's default codec (and named in the log), left out
// with a reason, or refused with a clear message and no file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "ConvertClips.h"
#include "engine/FFLog.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/JobBuilder.h"
#include "wizard/PresetTable.h"

namespace wizard {
namespace {

// Result of one conversion with the row that keeps the source's streams; path is set even when the
// task fails, so callers check whether the file exists.
struct KeepOutcome {
    bool finished = false;
    std::string error;  // the task's, or why it was not added
    QString path;
    std::string log;  // the builder's and the engine's lines
};

// The format's last row is the one that keeps the source's streams.
KeepOutcome KeepStreams(const char* formatName, const QString& source) {
    // Looks the format up by name, the last match winning, so each name passed in must exist in
    // the table.
    const OutputFormat* format = nullptr;
    for (const OutputFormat& f : OutputFormats())
        if (std::string(f.Name) == formatName) format = &f;
    KeepOutcome out;
    engine::TFFLogger logger;
    // Engine messages at warning level join the builder's lines in one log, so a test searches a
    // single text.
    logger.SetLogLevel(engine::llWarning);
    logger.SetOnLog([&](engine::TLogSender, engine::TThreadID, engine::TLogLevel, const std::string& m) {
        out.log += m + "\n";
    });
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    // Only task notices are kept; unlike in Convert, nothing presets a failure here.
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) notice = info;
    };
    JobBuilder builder(encoder, [&](const QString& line) { out.log += line.toStdString() + "\n"; });
    // Takes the last row KeepsStreams marks, which also finds it where later rows follow it, as
    // AVI's row 29.
    int row = -1;
    for (int i = 0; i < int(format->Presets.size()); ++i)
        if (KeepsStreams(*format, i)) row = i;
    const JobBatch batch = builder.BuildConvertJobs(
        {InputRecord{source}}, {format->Class, format->Index, row, clips::FreshFolder()});
    if (batch.OutputFiles.size() != 1) {
        out.error = "not added";
        return out;
    }
    // finished and error are read from the notice right after StartTask returns.
    encoder.StartTask(0);
    out.finished = notice.Finished;
    out.error = notice.ErrorMessage;
    out.path = batch.OutputFiles[0];
    return out;
}

// Waits up to 60 s and returns the trimmed standard output; standard error and exit status are
// ignored, so a failing or missing tool shows up only as an empty or short result.
QString KeepTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// codec_name of each stream with its kind, in order: "video:h264 audio:aac subtitle:mov_text".
QString KeptStreams(const QString& path) {
    // ffprobe prints codec_name before codec_type whatever the requested order, so "h264,video"
    // becomes "video:h264".
    const QString text = KeepTool(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", path});
    QStringList parts;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        parts << line.section(u',', 1, 1) + u':' + line.section(u',', 0, 0);
    return parts.join(u' ');
}

// The packets of the first stream of a kind, their sizes and checksums without their times (a container
// counts time in its own units).
QString KeptPackets(const QString& path, const char* kind) {
    // The map "0:v:0" takes the first stream of that kind. A framemd5 row holds stream index, dts,
    // pts, duration, size and hash, so fields from the fifth on keep size and hash and drop the
    // times; lines starting with # are headers.
    const QString text =
        KeepTool("ffmpeg", {"-v", "error", "-i", path, "-map", QStringLiteral("0:%1:0").arg(kind), "-c",
                            "copy", "-f", "framemd5", "-"});
    QStringList rows;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'#')) rows << line.section(u',', 4).trimmed();
    return rows.join(u'\n');
}

QString KeepEntry(const QString& path, const char* select, const char* entries) {
    return KeepTool("ffprobe", {"-v", "error", "-select_streams", select, "-show_entries", entries, "-of",
                                "default=nw=1:nk=1", path});
}

QString KeepSubtitleFile() {
    const QString path = clips::FreshFolder() + "sub.srt";
    QFile f(path);
    // One cue from 0.2 s to 1 s; if the open fails nothing is written, but the path is still
    // returned.
    if (f.open(QIODevice::WriteOnly)) f.write("1\n00:00:00,200 --> 00:00:01,000\nHello\n");
    return path;
}

// Trailing spaces let these input options be joined directly with the rest of a command.
const QString kKeepPicture = QStringLiteral("-f lavfi -i testsrc=size=176x144:rate=25 ");
const QString kKeepSound = QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=48000 ");

// A phone's clip: stored upright with a display matrix that says to show it turned a quarter.
QString TurnedClip() {
    const QString upright = clips::FromTool(
        "keep-upright.mp4",
        kKeepPicture + kKeepSound + "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    // Copies the upright clip without re-encoding and sets the rotate tag on its first video
    // stream.
    return clips::FromTool("keep-turned.mp4", "-i '" + upright + "' -c copy -metadata:s:v:0 rotate=90");
}

TEST(SameAsSourceTest, EachKindOfStreamCopiedEncodedLeftOutOrRefused) {
    const QString srt = KeepSubtitleFile();
    // Three inputs mapped into one file: video, sound tagged fra and the SRT cue tagged eng, cut
    // at 1.2 s.
    const QString h264Aac = clips::FromTool(
        "keep-h264-aac-srt.mkv",
        kKeepPicture + kKeepSound + "-i '" + srt +
            "' -t 1.2 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 "
            "-c:s srt -metadata:s:a:0 language=fra -metadata:s:s:0 language=eng");
    const QString h264Ac3 = clips::FromTool(
        "keep-h264-ac3.mkv",
        kKeepPicture + kKeepSound + "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a ac3");
    const QString h264Pcm = clips::FromTool(
        "keep-h264-pcm.mov",
        kKeepPicture + kKeepSound + "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le");
    const QString vp8Vorbis =
        clips::FromTool("keep-vp8-vorbis.webm",
                        kKeepPicture + kKeepSound + "-t 1 -c:v libvpx -b:v 200k -c:a libvorbis -ac 2");
    const QString twoSounds =
        clips::FromTool("keep-two-sounds.mkv",
                        kKeepPicture + kKeepSound + kKeepSound +
                            "-t 1 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                            "-c:a:0 aac -c:a:1 ac3 -ac 2");
    const QString turned = TurnedClip();
    // A bare H.264 stream with no container, the source the refused case expects.
    const QString raw = clips::FromTool(
        "keep-raw.h264", kKeepPicture + "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264");

    struct Case {
        const char* what;
        const char* format;
        QString source;
        // An empty string marks a refused case; only the VP8 case, handled first below, also
        // leaves it empty.
        const char* streams;  // what the file holds; empty: refused, no file
        bool videoCopied;     // packet for packet the source's
        const char* logged;   // a part of the log, or of the refusal
    };
    // clang-format off
    const Case cases[] = {
        {"MKV to MP4: picture and sound copied, text subtitles as timed text", "MP4", h264Aac,
         "video:h264 audio:aac subtitle:mov_text", true, "encoded as mov_text"},
        {"every sound track kept, each as it is", "MP4", twoSounds, "video:h264 audio:aac audio:ac3", true, ""},
        {"AC-3 has no place in FLV: encoded with its default", "FLV", h264Ac3, "video:h264 audio:mp3", true,
         "(ac3) cannot be carried by the flv container as it is: encoded as mp3"},
        {"PCM has no place in MP4: encoded as AAC", "MP4", h264Pcm, "video:h264 audio:aac", true,
         "(pcm_s16le) cannot be carried by the mp4 container as it is: encoded as aac"},
        // (AVI's H.264 is written with start codes: the same pictures, other bytes)
        {"AVI holds no subtitles: left out, said", "AVI", h264Aac, "video:h264 audio:aac", false,
         "left out: the avi container holds no subtitles"},
        {"VP8 and Vorbis into 3GP: both encoded", "3GP", vp8Vorbis, "", false, ""},
        {"a raw stream without timestamps: refused", "MP4", raw, "", false, "has no timestamps"},
        {"a turned clip into MOV keeps its turn", "MOV", turned, "video:h264 audio:aac", true, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeepOutcome got = KeepStreams(c.format, c.source);
        // rfind at position 0 tests whether the description starts with "VP8"; without this branch
        // its empty streams would be checked as a refusal.
        if (std::string(c.what).rfind("VP8", 0) == 0) {
            // 3GP's own codecs: the picture as H.263 or MPEG-4, the sound as AMR or AAC
            ASSERT_TRUE(got.finished) << got.error << got.log;
            const QString streams = KeptStreams(got.path);
            EXPECT_TRUE(streams.startsWith("video:h263") || streams.startsWith("video:mpeg4"))
                << streams.toStdString();
            EXPECT_NE(got.log.find("(vp8) cannot be carried by the 3gp container"), std::string::npos)
                << got.log;
            EXPECT_NE(got.log.find("(vorbis) cannot be carried by the 3gp container"), std::string::npos)
                << got.log;
            continue;
        }
        // A refusal must not finish, must name its reason in the error or the log, and must leave
        // no file at its path.
        if (!*c.streams) {
            EXPECT_FALSE(got.finished);
            EXPECT_NE((got.error + got.log).find(c.logged), std::string::npos) << got.error << got.log;
            if (!got.path.isEmpty()) {
                EXPECT_FALSE(QFile::exists(got.path));
            }
            continue;
        }
        ASSERT_TRUE(got.finished) << got.error << got.log;
        EXPECT_EQ(KeptStreams(got.path).toStdString(), c.streams);
        if (c.videoCopied) {
            // The first video stream's packet sizes and checksums must equal the source's; AVI is
            // left out because start codes change the bytes.
            EXPECT_EQ(KeptPackets(got.path, "v"), KeptPackets(c.source, "v"));
        }
        // An empty logged text is found at position 0, so those cases check no log line.
        EXPECT_NE(got.log.find(c.logged), std::string::npos) << got.log;
    }
}

TEST(SameAsSourceTest, LanguagesChaptersTurnAndTheIndexAtTheFrontCarryOver) {
    const QString srt = KeepSubtitleFile();
    const QString chapters = clips::FreshFolder() + "chapters.txt";
    {
        QFile f(chapters);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two chapters counted in milliseconds: "One" from 0 to 0.6 s and "Two" from 0.6 to 1.2 s.
        f.write(
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=600\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=600\nEND=1200\ntitle=Two\n");
    }
    // -map_chapters 3 takes the chapters from the fourth input, the metadata file, and -aspect
    // sets a 16:9 display aspect on the video.
    const QString source = clips::FromTool(
        "keep-tagged.mkv", kKeepPicture + kKeepSound + "-i '" + srt + "' -i '" + chapters +
                               "' -t 1.2 -map 0 -map 1 -map 2 -map_chapters 3 -c:v libx264 -preset ultrafast "
                               "-pix_fmt yuv420p -c:a aac -ac 2 -c:s srt "
                               "-metadata:s:a:0 language=fra -metadata:s:s:0 language=eng -aspect 16:9");
    const KeepOutcome mp4 = KeepStreams("MP4", source);
    ASSERT_TRUE(mp4.finished) << mp4.error << mp4.log;
    EXPECT_EQ(KeepEntry(mp4.path, "a:0", "stream_tags=language"), "fra");
    EXPECT_EQ(KeepEntry(mp4.path, "s:0", "stream_tags=language"), "eng");
    EXPECT_EQ(KeepEntry(mp4.path, "v:0", "stream=display_aspect_ratio"), "16:9");
    EXPECT_EQ(KeepTool("ffprobe",
                       {"-v", "error", "-show_entries", "chapter_tags=title", "-of", "csv=p=0", mp4.path}),
              "One\nTwo");
    // the index before the media: the file plays while it downloads
    QFile f(mp4.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.readAll();
    // indexOf gives -1 when a box name is missing, so moov must be found first; an absent mdat
    // would give -1 and fail the next check.
    ASSERT_GT(head.indexOf("moov"), 0);
    EXPECT_LT(head.indexOf("moov"), head.indexOf("mdat"));

    const QString turned = TurnedClip();
    const KeepOutcome mov = KeepStreams("MOV", turned);
    ASSERT_TRUE(mov.finished) << mov.error << mov.log;
    // Equal to the source's rotation and not empty, so a file without rotation on both sides
    // cannot pass.
    EXPECT_EQ(KeepEntry(mov.path, "v:0", "stream_side_data=rotation"),
              KeepEntry(turned, "v:0", "stream_side_data=rotation"));
    EXPECT_FALSE(KeepEntry(mov.path, "v:0", "stream_side_data=rotation").isEmpty());
}

}  // namespace
}  // namespace wizard
