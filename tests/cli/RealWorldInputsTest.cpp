// The files people have, converted as a user converts them: a phone clip stored turned, music with cover
// art, HDR video, an interlaced TV recording, clips of other shapes joined, sound that starts late, and
// subtitles. Each input is a few seconds made with the ffmpeg tool; each output is measured with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

namespace {

struct ToolRun {
    int status = -1;
    QString out, err;
};

// Waits up to 180 s for the program to finish. A timeout, a failed start or a crash all give
// status -1.
ToolRun Execute(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(180000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun Cli(const QStringList& args) {
    return Execute(QStringLiteral(REEL_CLI), args);
}

// The inputs, made once for the whole program.
class Corpus {
public:
    // Built on first use, so the first test to call Get pays for running ffmpeg for all inputs.
    // The files live in a temporary folder removed at program exit.
    static Corpus& Get() {
        static Corpus corpus;
        return corpus;
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // The counter gives out1, out2 and so on, so each conversion gets an empty folder of its own,
    // which Convert needs in order to find its single output.
    QString FreshFolder() {
        const QString path = dir_.filePath(QStringLiteral("out%1").arg(++folders_));
        QDir().mkpath(path);
        return path;
    }

private:
    // Each source must exist before the files made from it: upright before the phone clips, covers
    // before songs, sdr before hdr, part0 and s.srt before subs.mkv, picture and sound before
    // late. A failed Make only records a failure, so a missing file surfaces in the tests that use
    // it.
    Corpus() {
        // 2 s of black with a white marker in the top-left corner, stored turned: display matrices that say
        // to show it turned a quarter counter-clockwise and clockwise (what phones held upright write)
        Make({"-f", "lavfi", "-i",
              "color=black:size=320x180:rate=25:duration=2,drawbox=x=0:y=0:w=64:h=48:color=white:t=fill",
              "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
              "-shortest", Path("upright.mp4")});
        // Stream-copies the clip and only sets rotate metadata, which the ffmpeg tool writes as a
        // display matrix.
        for (const char* angle : {"90", "270"})
            Make({"-i", Path("upright.mp4"), "-c", "copy", "-metadata:s:v:0",
                  QStringLiteral("rotate=%1").arg(angle), Path(QStringLiteral("phone%1.mp4").arg(angle))});

        // a song with a 1000x1000 JPEG cover (and a PNG one), and a 1280x720 clip probed before it
        Make({"-f", "lavfi", "-i", "testsrc=size=1000x1000", "-frames:v", "1", Path("cover.jpg")});
        Make({"-f", "lavfi", "-i", "testsrc=size=300x300", "-frames:v", "1", Path("cover.png")});
        Make({"-f", "lavfi", "-i", "sine=d=3", "-i", Path("cover.jpg"), "-map", "0", "-map", "1", "-c:a",
              "libmp3lame", "-c:v", "copy", "-id3v2_version", "3", Path("song.mp3")});
        Make({"-f", "lavfi", "-i", "sine=d=3", "-i", Path("cover.png"), "-map", "0", "-map", "1", "-c:a",
              "flac", "-c:v", "copy", "-disposition:v", "attached_pic", Path("song.flac")});
        Make({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=0.2", "-c:v", "libx264",
              "-preset", "ultrafast", Path("hd.mp4")});

        // the same colourful picture as SDR BT.709 and as 10-bit HDR (PQ and HLG) made from it
        Make({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=1", "-c:v", "libx264", "-preset",
              "ultrafast", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709",
              "-colorspace", "bt709", Path("sdr.mp4")});
        // Converts BT.709 to linear light in float RGB, then to BT.2020 with the PQ or HLG curve
        // at 10 bits. The stream tags state the same BT.2020 colours.
        for (const char* curve : {"smpte2084", "arib-std-b67"})
            Make({"-i", Path("sdr.mp4"), "-vf",
                  QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:t=linear:npl=100,format=gbrpf32le,"
                                 "zscale=p=bt2020:t=%1:m=bt2020nc:npl=100,format=yuv420p10le")
                      .arg(curve),
                  "-c:v", "libx265", "-x265-params", "log-level=error", "-color_primaries", "bt2020",
                  "-color_trc", curve, "-colorspace", "bt2020nc", "-tag:v", "hvc1",
                  Path(QStringLiteral("hdr-%1.mp4").arg(curve))});

        // a 576i recording: moving pictures woven into fields, flagged top field first
        Make({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=2", "-vf", "interlace=scan=tff",
              "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-b:v", "6M", Path("tv.mpg")});

        // clips of three shapes, all white, to be joined
        const char* sizes[] = {"640x360", "320x240", "1280x720"};
        // Three one-second clips, each with sound; part1's 320x240 is the 4:3 shape.
        for (int i = 0; i < 3; ++i)
            Make({"-f", "lavfi", "-i", QStringLiteral("color=white:size=%1:rate=25:duration=1").arg(sizes[i]),
                  "-f", "lavfi", "-i", "sine=d=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                  "-shortest", Path(QStringLiteral("part%1.mp4").arg(i))});

        // black with a white flash at 3 s; a beep 1 s into a sound track that starts 2 s after the picture
        Make({"-f", "lavfi", "-i",
              "color=black:size=160x120:rate=25:duration=5,drawbox=enable='between(t,3,3.039)':color=white:"
              "t=fill:x=0:y=0:w=160:h=120",
              "-c:v", "libx264", "-preset", "ultrafast", Path("picture.mp4")});
        // A 1 kHz tone only between 1 s and 1.1 s of a 3 s track at 48 kHz.
        Make({"-f", "lavfi", "-i", "aevalsrc='if(between(t,1,1.1),sin(2*PI*1000*t),0)':d=3:s=48000", "-c:a",
              "aac", Path("sound.m4a")});
        // -itsoffset 2 delays the sound by 2 s, so its beep at 3 s matches the flash at 3 s. The
        // flash lasts until 3.039 s, about one 25 fps frame of 0.04 s.
        Make({"-i", Path("picture.mp4"), "-itsoffset", "2", "-i", Path("sound.m4a"), "-map", "0:v", "-map",
              "1:a", "-c", "copy", Path("late.mp4")});

        // an MKV with SubRip and ASS tracks
        QFile srt(Path("s.srt"));
        srt.open(QIODevice::WriteOnly);
        srt.write("1\n00:00:00,500 --> 00:00:01,500\nHello\n\n");
        srt.close();
        // ffmpeg picks the ASS format from the output extension.
        Make({"-i", Path("s.srt"), Path("s.ass")});
        // Takes part0's picture and sound plus both subtitle files, copies the audio and video,
        // and tags the two subtitle tracks eng and fra.
        Make({"-i",
              Path("part0.mp4"),
              "-i",
              Path("s.srt"),
              "-i",
              Path("s.ass"),
              "-map",
              "0",
              "-map",
              "1",
              "-map",
              "2",
              "-c:v",
              "copy",
              "-c:a",
              "copy",
              "-c:s:0",
              "srt",
              "-c:s:1",
              "ass",
              "-metadata:s:s:0",
              "language=eng",
              "-metadata:s:s:1",
              "language=fra",
              Path("subs.mkv")});
    }

    static void Make(QStringList args) {
        // The final order is "-nostdin -v error -y" then the caller's arguments; -y lets a rerun
        // overwrite files.
        args.prepend(QStringLiteral("-y"));
        args = QStringList{"-nostdin", "-v", "error"} + args;
        const ToolRun r = Execute(QStringLiteral("ffmpeg"), args);
        // On failure the message includes the full command and ffmpeg's errors.
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }

    QTemporaryDir dir_;
    int folders_ = 0;
};

// Converts one or more files with a format's default preset (or the one given); the output's path.
QString Convert(const QStringList& inputs, const QString& format, const QStringList& extra = {}) {
    // Options in extra come before the inputs. The result is empty unless the folder holds exactly
    // one file, and callers assert that it is not empty.
    const QString out = Corpus::Get().FreshFolder();
    const ToolRun r = Cli(QStringList{"-f", format, "-o", out} + extra + inputs);
    EXPECT_EQ(r.status, 0) << format.toStdString() << ": " << r.err.toStdString();
    const QStringList files = QDir(out).entryList(QDir::Files);
    return files.size() == 1 ? QDir(out).filePath(files[0]) : QString();
}

// ffprobe's entries of the streams of a kind ("v", "a", "s"), one map per stream.
QList<QMap<QString, QString>> Streams(const QString& path, const char* kind, const char* entries) {
    // ffprobe's JSON lists only the selected kind of stream and only the named fields.
    const ToolRun r = Execute("ffprobe", {"-v", "error", "-select_streams", kind, "-show_entries",
                                          QStringLiteral("stream=%1").arg(entries), "-of", "json", path});
    QList<QMap<QString, QString>> result;
    for (const QJsonValue s : QJsonDocument::fromJson(r.out.toUtf8()).object().value("streams").toArray()) {
        QMap<QString, QString> m;
        const QJsonObject o = s.toObject();
        // Nested objects such as tags or disposition become compact JSON text, so callers can
        // search them with contains(); other values become their string forms.
        for (auto it = o.begin(); it != o.end(); ++it)
            m[it.key()] = it.value().isObject()
                              ? QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact)
                              : it.value().toVariant().toString();
        result.append(m);
    }
    return result;
}

double Duration(const QString& path, const char* kind) {
    // csv=p=0 prints one line per packet with a presentation time and a duration.
    const ToolRun r = Execute("ffprobe", {"-v", "error", "-select_streams", kind, "-show_entries",
                                          "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    double end = 0;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(',');
        // A packet's end is its time plus its duration, and the latest end counts. A sum does not
        // depend on the order of the two fields; no packets gives 0.
        if (f.size() >= 2) end = std::max(end, f[0].toDouble() + f[1].toDouble());
    }
    return end;
}

// A grey picture of the file at a time: width, height and one byte per pixel, as shown (square pixels).
struct Grey {
    int width = 0, height = 0;
    QByteArray pixels;
    // Row-major, one byte per pixel; the cast gives 0 to 255 instead of a signed char.
    int At(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
    // The mean of a rectangle given in fractions of the picture.
    double Mean(double x0, double y0, double x1, double y1) const {
        // Fractions are truncated to pixel indices, with the upper bound left out; for example,
        // width 320 with x from 0.1 to 0.2 covers columns 32 to 63. An empty rectangle gives 0.
        double sum = 0;
        int n = 0;
        for (int y = int(y0 * height); y < int(y1 * height); ++y)
            for (int x = int(x0 * width); x < int(x1 * width); ++x, ++n)
                sum += At(x, y);
        return n ? sum / n : 0;
    }
};

Grey PictureAt(const QString& path, double seconds) {
    const auto v = Streams(path, "v", "width,height,sample_aspect_ratio");
    Grey g;
    if (v.isEmpty()) return g;
    // A missing, zero or unreadable sample aspect ratio leaves it at 1.
    double sar = 1;
    const QStringList parts = v[0].value("sample_aspect_ratio").split(':');
    if (parts.size() == 2 && parts[1].toDouble() > 0 && parts[0].toDouble() > 0)
        sar = parts[0].toDouble() / parts[1].toDouble();
    // The shown width is the stored width times the sample aspect ratio, rounded down to an even
    // number; for example, 720 at 16:15 gives 768.
    g.width = int(v[0].value("width").toInt() * sar) / 2 * 2;
    g.height = v[0].value("height").toInt();
    QProcess p;
    // -ss before -i seeks in the input. Scaling to the shown size gives square pixels, and gray
    // rawvideo writes one byte per pixel to stdout.
    p.start("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1", "-vf",
                       QStringLiteral("scale=%1:%2").arg(g.width).arg(g.height), "-f", "rawvideo", "-pix_fmt",
                       "gray", "-"});
    p.waitForFinished(60000);
    g.pixels = p.readAllStandardOutput();
    // Any size mismatch, including a timeout or no output, zeroes the size; callers check that the
    // width is greater than 0.
    if (g.pixels.size() != g.width * g.height) g.width = g.height = 0;
    return g;
}

// The first time a filter's log reports a key (silencedetect's silence_end, blackdetect's black_end), in
// the file's own times.
std::optional<double> FirstEvent(const QString& path, bool audio, const QString& filter, const char* key) {
    // -copyts keeps the file's own timestamps, so detected times are not shifted to start at zero.
    // The null muxer discards the frames.
    const ToolRun r =
        Execute("ffmpeg", {"-hide_banner", "-nostdin", "-copyts", "-i", path, "-map", audio ? "0:a" : "0:v",
                           audio ? "-af" : "-vf", filter, "-f", "null", "-"});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("%1: ?([0-9.]+)").arg(key)).match(r.err);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

double MeanSaturation(const QString& path) {
    // metadata file=- prints each frame's average saturation to stdout.
    const ToolRun r = Execute(
        "ffmpeg", {"-v", "error", "-i", path, "-vf",
                   "signalstats,metadata=print:key=lavfi.signalstats.SATAVG:file=-", "-f", "null", "-"});
    double sum = 0;
    int n = 0;
    for (const QRegularExpressionMatch& m : QRegularExpression("SATAVG=([0-9.]+)").globalMatch(r.out))
        sum += m.captured(1).toDouble(), ++n;
    // The mean over all frames, or 0 when none were reported.
    return n ? sum / n : 0;
}

}  // namespace

TEST(RealWorldInputs, ProbingMusicWithCoverArtAfterAVideoNeitherCrashesNorCallsItVideo) {
    Corpus& c = Corpus::Get();
    // The same three files in two orders, so a song probed after the HD clip, or before it, must
    // still be seen as sound.
    for (const QStringList& files :
         {QStringList{c.Path("hd.mp4"), c.Path("song.mp3"), c.Path("song.flac")},
          QStringList{c.Path("song.flac"), c.Path("song.mp3"), c.Path("hd.mp4")}}) {
        // All files exist, so the probe exits 0.
        const ToolRun r = Cli(QStringList{"--probe", "--json"} + files);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).object().value("files").toArray();
        ASSERT_EQ(rows.size(), 3);
        for (const QJsonValue row : rows) {
            const bool song = !row.toObject().value("path").toString().endsWith("hd.mp4");
            const QString dimension = row.toObject().value("dimension").toString();
            EXPECT_EQ(row.toObject().value("audioOnly").toBool(), song) << dimension.toStdString();
            EXPECT_EQ(dimension.startsWith("Audio Encoder"), song) << dimension.toStdString();
        }
    }
}

TEST(RealWorldInputs, APhoneClipStoredTurnedComesOutUpright) {
    Corpus& c = Corpus::Get();
    const ToolRun probe = Cli({"--probe", c.Path("phone90.mp4")});
    // Stored as 320x180, the turned clip must probe with its shown size, 180 x 320.
    EXPECT_NE(probe.out.indexOf("Dimension: 180 x 320"), -1) << probe.out.toStdString();
    struct Case {
        const char* input;
        const char* format;
        bool portraitFrame;  // the preset keeps the source's size
        bool markerLeft;     // where the stored top-left corner is shown (as the ffmpeg tool shows it): the
        bool markerTop;      // matrix "rotate=90" writes turns it a quarter counter-clockwise
    };
    // Only the AVI preset keeps the source's portrait frame; the other presets give a landscape
    // frame with the picture in the middle.
    const Case cases[] = {{"phone90.mp4", "MP4", false, true, false},
                          {"phone90.mp4", "AVI", true, true, false},
                          {"phone90.mp4", "WMV", false, true, false},
                          {"phone270.mp4", "MP4", false, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.input) + " -> " + k.format);
        const QString out = Convert({c.Path(k.input)}, k.format);
        ASSERT_FALSE(out.isEmpty());
        const auto v = Streams(out, "v", "width,height,side_data_list");
        ASSERT_EQ(v.size(), 1);
        // The picture itself must be turned; no display matrix may remain for a player to apply.
        EXPECT_FALSE(v[0].value("side_data_list").contains("Display Matrix")) << "a rotation flag is written";
        const Grey g = PictureAt(out, 0.5);
        ASSERT_GT(g.width, 0);
        EXPECT_EQ(g.height > g.width, k.portraitFrame) << g.width << "x" << g.height;
        // the picture's area: all of a portrait frame, the middle of a landscape one (bars at the sides)
        const double pictureWidth = k.portraitFrame ? 1.0 : (g.height * 9.0 / 16.0) / g.width;
        const double left = (1 - pictureWidth) / 2, right = 1 - left, w = right - left;
        if (!k.portraitFrame) {
            // Samples only 80% of each bar's width, keeping away from the picture's edge.
            EXPECT_LT(g.Mean(0, 0, left * 0.8, 1), 20) << "no bar on the left";
            EXPECT_LT(g.Mean(1 - left * 0.8, 0, 1, 1), 20) << "no bar on the right";
        }
        // the marker is in one corner of the picture, and in no other
        for (const bool atLeft : {true, false})
            for (const bool atTop : {true, false}) {
                const double x0 = atLeft ? left + w * 0.02 : right - w * 0.12;
                const double y0 = atTop ? 0.01 : 0.9;
                const double mean = g.Mean(x0, y0, x0 + w * 0.1, y0 + 0.09);
                if (atLeft == k.markerLeft && atTop == k.markerTop)
                    EXPECT_GT(mean, 200)
                        << "no marker at " << (atTop ? "top " : "bottom ") << (atLeft ? "left" : "right");
                else
                    EXPECT_LT(mean, 50)
                        << "marker at " << (atTop ? "top " : "bottom ") << (atLeft ? "left" : "right");
            }
    }
}

TEST(RealWorldInputs, JoinedClipsOfOtherShapesAreFittedWithBars) {
    Corpus& c = Corpus::Get();
    const QString out =
        Convert({c.Path("part0.mp4"), c.Path("part1.mp4"), c.Path("part2.mp4")}, "MP4", {"--merge"});
    ASSERT_FALSE(out.isEmpty());
    // the frame takes the first clip's 16:9; the 4:3 clip in the middle has bars at its sides, the 16:9
    // ones fill it
    const Grey wide = PictureAt(out, 0.5), narrow = PictureAt(out, 1.5), last = PictureAt(out, 2.5);
    ASSERT_GT(narrow.width, 0);
    EXPECT_NEAR(double(narrow.width) / narrow.height, 16.0 / 9.0, 0.05);
    // A 4:3 picture in a 16:9 frame fills (4/3)/(16/9) = 0.75 of the width, leaving bars of 0.125
    // on each side. The samples 0 to 0.1 and 0.9 to 1 lie in the bars, and 0.15 to 0.85 lies in
    // the white picture.
    EXPECT_LT(narrow.Mean(0, 0, 0.1, 1), 30);
    EXPECT_LT(narrow.Mean(0.9, 0, 1, 1), 30);
    EXPECT_GT(narrow.Mean(0.15, 0, 0.85, 1), 200);
    // The 16:9 parts must be white right up to 5% of each edge.
    for (const Grey* g : {&wide, &last}) {
        EXPECT_GT(g->Mean(0, 0, 0.05, 1), 200);
        EXPECT_GT(g->Mean(0.95, 0, 1, 1), 200);
    }
}

TEST(RealWorldInputs, HdrBecomesSdrBt709WithItsColours) {
    Corpus& c = Corpus::Get();
    // The SDR source converted the same way gives the saturation that the HDR outputs are compared
    // with.
    const double reference = MeanSaturation(Convert({c.Path("sdr.mp4")}, "MP4"));
    // Keeps the 25% tolerance below meaningful by requiring a clearly colourful reference.
    ASSERT_GT(reference, 10);
    for (const char* curve : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(curve);
        const QString out = Convert({c.Path(QStringLiteral("hdr-%1.mp4").arg(curve))}, "MP4");
        ASSERT_FALSE(out.isEmpty());
        const auto v = Streams(out, "v", "pix_fmt,color_transfer,color_primaries,color_space");
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].value("pix_fmt"), "yuv420p");
        EXPECT_EQ(v[0].value("color_transfer"), "bt709");
        EXPECT_EQ(v[0].value("color_primaries"), "bt709");
        EXPECT_EQ(v[0].value("color_space"), "bt709");
        EXPECT_NEAR(MeanSaturation(out), reference, reference * 0.25);
    }
}

TEST(RealWorldInputs, AnInterlacedRecordingComesOutProgressive) {
    Corpus& c = Corpus::Get();
    // Returns idet's multi-frame counts as (interlaced, progressive), where interlaced is TFF plus
    // BFF, or (-1, -1) when the summary line is missing.
    auto fields = [](const QString& path) {
        const ToolRun r = Execute(
            "ffmpeg", {"-hide_banner", "-nostdin", "-i", path, "-an", "-vf", "idet", "-f", "null", "-"});
        const QRegularExpressionMatch m =
            QRegularExpression("Multi frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+)")
                .match(r.err);
        return m.hasMatch()
                   ? std::make_pair(m.captured(1).toInt() + m.captured(2).toInt(), m.captured(3).toInt())
                   : std::make_pair(-1, -1);
    };
    const auto source = fields(c.Path("tv.mpg"));
    ASSERT_GT(source.first, source.second) << "the source is not seen as interlaced";
    for (const char* format : {"MP4", "AVI"}) {
        SCOPED_TRACE(format);
        const QString out = Convert({c.Path("tv.mpg")}, format);
        ASSERT_FALSE(out.isEmpty());
        const auto seen = fields(out);
        // Progressive frames must be more than four times the interlaced ones. The max with 1
        // still requires more than 4 progressive frames when none are interlaced; a missing
        // summary gives -1 and fails.
        EXPECT_GT(seen.second, 4 * std::max(seen.first, 1))
            << seen.first << " interlaced, " << seen.second << " progressive";
    }
}

TEST(RealWorldInputs, SoundThatStartsLateStaysInStepInEveryContainer) {
    Corpus& c = Corpus::Get();
    for (const char* format : {"AVI", "MP4", "FLV", "MP3", "WAV"}) {
        SCOPED_TRACE(format);
        const QString out = Convert({c.Path("late.mp4")}, format);
        ASSERT_FALSE(out.isEmpty());
        const std::optional<double> beep =
            FirstEvent(out, true, "silencedetect=n=-30dB:d=0.05", "silence_end");
        ASSERT_TRUE(beep.has_value());
        // A format whose output has no video stream is checked for the beep alone.
        const bool audioOnly = Streams(out, "v", "codec_name").isEmpty();
        if (audioOnly) {
            // the silence before the sound is kept: the beep is where it was, 3 s in
            EXPECT_NEAR(*beep, 3.0, 0.06);
            continue;
        }
        const std::optional<double> flash =
            FirstEvent(out, false, "blackdetect=d=0.01:pix_th=0.5", "black_end");
        ASSERT_TRUE(flash.has_value());
        // The tolerance is a little over one 25 fps frame.
        EXPECT_NEAR(*beep, *flash, 0.045) << "beep " << *beep << " s, flash " << *flash << " s";
    }
}

TEST(RealWorldInputs, CoverArtIsKeptOrBecomesAStillForTheWholeSound) {
    Corpus& c = Corpus::Get();
    struct Case {
        const char* input;
        const char* format;
        // Audio formats must keep the cover as an attached picture.
        bool video;  // a video format: a still picture as long as the sound
    };
    const Case cases[] = {{"song.mp3", "MP3", false},   {"song.mp3", "M4A", false},
                          {"song.flac", "FLAC", false}, {"song.mp3", "AVI", true},
                          {"song.flac", "MP4", true},   {"song.mp3", "WMV", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.input) + " -> " + k.format);
        const QString out = Convert({c.Path(k.input)}, k.format);
        ASSERT_FALSE(out.isEmpty());
        // Asking for the disposition gives a nested object, which Streams turns into compact JSON
        // such as {"attached_pic":1}.
        const auto v = Streams(out, "v", "codec_name:stream_disposition=attached_pic");
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].value("disposition").contains("\"attached_pic\":1"), !k.video)
            << v[0].value("disposition").toStdString();
        // As a video, the still must last as long as the sound, within 0.25 s.
        if (k.video) EXPECT_NEAR(Duration(out, "v"), Duration(out, "a"), 0.25);
    }
}

TEST(RealWorldInputs, TextSubtitlesAreKeptWhereTheContainerHoldsThem) {
    Corpus& c = Corpus::Get();
    // Converting to MP4 must turn both text tracks into mov_text and keep their order and
    // languages.
    const auto mp4 = Streams(Convert({c.Path("subs.mkv")}, "MP4"), "s", "codec_name:stream_tags=language");
    ASSERT_EQ(mp4.size(), 2);
    EXPECT_EQ(mp4[0].value("codec_name"), "mov_text");
    EXPECT_EQ(mp4[1].value("codec_name"), "mov_text");
    EXPECT_TRUE(mp4[0].value("tags").contains("eng") && mp4[1].value("tags").contains("fra"));
    // AVI cannot hold these subtitles, so its output has no subtitle stream.
    EXPECT_TRUE(Streams(Convert({c.Path("subs.mkv")}, "AVI"), "s", "codec_name").isEmpty());
}
