// The rows added for today's targets (MKV, WebM, HEVC, AV1, Opus, current phones, TVs and sites): each one
// converts a 1080p source with 5.1 sound into a file that decodes cleanly and stays within what its label
// promises (codec, profile, level, largest picture, highest rate, audio); Matroska keeps every track; the
// rows that follow their source (picture size, rate, bit depth) follow it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <regex>

#include "ConvertClips.h"
#include "PresetConversion.h"
#include "engine/EncoderRecords.h"
#include "engine/options/LegacyOptions.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/JobBuilder.h"
#include "wizard/PresetTable.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace wizard {
namespace {

bool Says(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The lowest HEVC level (Main tier, as ffprobe states it: 30 x level) that takes this picture at this rate.
int HevcLevelFor(int width, int height, double fps) {
    struct Limit {
        int level;
        int64_t lumaPicture, lumaRate;
    };
    static const Limit kLimits[] = {
        {30, 36864, 552960},        {60, 122880, 3686400},     {63, 245760, 7372800},
        {90, 552960, 16588800},     {93, 983040, 33177600},    {120, 2228224, 66846720},
        {123, 2228224, 133693440},  {150, 8912896, 267386880}, {153, 8912896, 534773760},
        {156, 8912896, 1069547520},
    };
    const int64_t samples = int64_t(width) * height;
    for (const Limit& l : kLimits)
        if (samples <= l.lumaPicture && samples * fps <= l.lumaRate * 1.0001) return l.level;
    return 0;
}

// What the label of an added row says its target takes.
struct Limits {
    std::string video, profile, audio;
    int boxWidth = 0, boxHeight = 0;  // "max WxH"
    bool originalSize = false;
    double maxFps = 0;  // "max WxH at N fps"
    int channels = 0, sampleRate = 0;
    bool surround = false;
};

Limits LimitsOf(const std::string& label) {
    Limits l;
    std::smatch m;
    if (std::regex_search(label, m, std::regex(R"(max (\d+)x(\d+))")))
        l.boxWidth = std::stoi(m[1]), l.boxHeight = std::stoi(m[2]);
    l.originalSize = Says(label, "Original");
    if (std::regex_search(label, m, std::regex(R"(max \d+x\d+ at (\d+) fps)"))) l.maxFps = std::stod(m[1]);
    if (std::regex_search(label, m, std::regex(R"((\d{4,5}) ?Hz)"))) l.sampleRate = std::stoi(m[1]);
    if (Says(label, "Mono")) l.channels = 1;
    if (Says(label, "Stereo")) l.channels = 2;
    l.surround = Says(label, "Surround");
    if (Says(label, "H.265") || Says(label, "HEVC")) {
        l.video = "hevc", l.profile = "Main";
    } else if (Says(label, "VP9")) {
        l.video = "vp9";
    } else if (Says(label, "AV1")) {
        l.video = "av1";
    } else if (Says(label, "H.264") || Says(label, "H264")) {
        l.video = "h264";
        if (Says(label, "H.264 High") || Says(label, "H264 High")) l.profile = "High";
        if (Says(label, "H.264 Main")) l.profile = "Main";
    }
    if (Says(label, "AAC")) l.audio = "aac";
    if (Says(label, "Opus")) l.audio = "opus";
    return l;
}

std::vector<PresetRow> AddedRows(bool video) {
    std::vector<PresetRow> rows;
    for (const OutputFormat& f : OutputFormats()) {
        if ((f.Class != app::fcAudio) != video) continue;
        for (size_t i = f.FirstAddedPreset; i < f.Presets.size(); ++i)
            if (!f.Presets[i].Settings.KeepStreams) rows.push_back({&f, int(i)});  // those re-encode nothing
    }
    return rows;
}

TEST(TodaysTargetsTest, EveryAddedRowMeetsItsTargetsLimitsOnA1080pSurroundSource) {
    constexpr int kWidth = 1920, kHeight = 1080;
    constexpr double kRate = 25;
    const QString source = clips::Surround(kWidth, kHeight, 0.4);
    std::vector<PresetRow> rows = AddedRows(true);
    const std::vector<PresetRow> audioRows = AddedRows(false);
    rows.insert(rows.end(), audioRows.begin(), audioRows.end());
    ASSERT_FALSE(rows.empty());
    const std::vector<Outcome> outcomes = ConvertAll(rows, source);

    for (size_t i = 0; i < rows.size(); ++i) {
        const OutputFormat& format = *rows[i].format;
        const std::string label = format.Presets[rows[i].preset].Label;
        SCOPED_TRACE(std::string(format.Name) + " preset " + std::to_string(rows[i].preset) + ": " + label);
        const Outcome& got = outcomes[i];
        ASSERT_TRUE(got.error.empty()) << got.error;
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(clips::DecodeErrors(got.path).toStdString(), "");
        const Limits want = LimitsOf(label);

        if (!want.audio.empty()) {
            EXPECT_EQ(got.audio, want.audio);
        }
        if (want.surround) {
            EXPECT_EQ(got.channels, 6);
        } else if (want.channels) {
            EXPECT_EQ(got.channels, want.channels);
        } else if (format.Class == app::fcDevice) {
            EXPECT_EQ(got.channels, 2);  // devices and their players take stereo unless the row says more
        }
        if (want.sampleRate) {
            EXPECT_EQ(got.sampleRate, want.sampleRate);
        }
        if (format.Class == app::fcAudio) {
            EXPECT_TRUE(got.video.empty());
            continue;
        }
        ASSERT_FALSE(want.video.empty()) << "the label names no video codec";
        EXPECT_EQ(got.video, want.video);
        if (want.originalSize) {
            EXPECT_EQ(got.width, kWidth);
            EXPECT_EQ(got.height, kHeight);
        }
        if (want.boxWidth) {
            // the largest picture that fits the box with the source's 16:9 shape, never larger
            const double scale =
                std::min({1.0, double(want.boxWidth) / kWidth, double(want.boxHeight) / kHeight});
            EXPECT_NEAR(got.width, kWidth * scale, 2);
            EXPECT_NEAR(got.height, kHeight * scale, 2);
            EXPECT_LE(got.width, want.boxWidth);
            EXPECT_LE(got.height, want.boxHeight);
        }
        if (want.maxFps) {
            EXPECT_NEAR(av_q2d(got.fps), kRate, 0.01);
        }
        const auto v = clips::StreamEntries(got.path, "v", "profile,level,codec_tag_string,pix_fmt");
        EXPECT_EQ(v.value("pix_fmt").toStdString(), "yuv420p");
        if (!want.profile.empty()) {
            EXPECT_EQ(v.value("profile").toStdString(), want.profile);
        }
        // the level stated takes the picture at its rate and stays within what the target plays: the
        // lowest level that takes the target's largest picture at its highest rate
        const int level = v.value("level").toInt();
        const int box = want.boxWidth;
        if (want.video == "h264") {
            EXPECT_GE(level, engine::H264LevelFor(got.width, got.height, got.fps));
            if (box && want.maxFps) {
                EXPECT_LE(level, engine::H264LevelFor(want.boxWidth, want.boxHeight, {int(want.maxFps), 1}));
            }
        }
        if (want.video == "hevc") {
            EXPECT_GE(level, HevcLevelFor(got.width, got.height, av_q2d(got.fps)));
            if (box && want.maxFps) {
                EXPECT_LE(level, HevcLevelFor(want.boxWidth, want.boxHeight, want.maxFps));
            }
            // Apple's players take HEVC in MP4 and MOV only under the hvc1 tag
            if (std::string(format.Extension) != ".mkv") {
                EXPECT_EQ(v.value("codec_tag_string").toStdString(), "hvc1");
            }
        }
    }
}

const Preset* FindByLabel(const OutputFormat& format, const char* start) {
    for (const Preset& p : format.Presets)
        if (std::string(p.Label).rfind(start, 0) == 0) return &p;
    return nullptr;
}

int IndexOf(const OutputFormat& format, const char* labelStart) {
    const Preset* p = FindByLabel(format, labelStart);
    return p ? int(p - format.Presets.data()) : -1;
}

const OutputFormat& Format(const char* name) {
    for (const OutputFormat& f : OutputFormats())
        if (std::string(f.Name) == name) return f;
    throw std::runtime_error(std::string("no format ") + name);
}

// A Matroska source with two audio tracks, two text subtitle tracks and chapters.
QString ManyTracks() {
    static QTemporaryDir dir;
    const QString srt = dir.path() + QStringLiteral("/a.srt"),
                  meta = dir.path() + QStringLiteral("/chapters.txt");
    QFile s(srt);
    if (s.open(QIODevice::WriteOnly))
        s.write("1\n00:00:00,100 --> 00:00:00,900\nHello\n\n2\n00:00:01,000 --> 00:00:01,400\nWorld\n");
    s.close();
    QFile m(meta);
    if (m.open(QIODevice::WriteOnly))
        m.write(
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=800\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=800\nEND=1500\ntitle=Two\n");
    m.close();
    return clips::FromTool(
        QStringLiteral("many-tracks.mkv"),
        QStringLiteral(
            "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
            "-f lavfi -i sine=frequency=880:sample_rate=44100 -i '%1' -i '%2' "
            "-map 0:v -map 1:a -map 2:a -map 3:s -map 3:s -map_chapters 4 -t 1.5 "
            "-c:v libx264 -preset ultrafast -c:a aac -ac:a:1 1 -c:s:0 srt -c:s:1 ass "
            "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
            "-metadata:s:s:0 language=eng -metadata:s:s:1 language=ger")
            .arg(srt, meta));
}

TEST(TodaysTargetsTest, MatroskaKeepsEveryTrackAndWebMItsTextSubtitlesAsWebVTT) {
    const QString source = ManyTracks();
    struct Case {
        const char* format;
        const char* row;
        QStringList streams;
        int chapters;
    };
    // clang-format off
    const Case cases[] = {
        {"MKV", "MKV Standard", {"video h264 -", "audio aac eng", "audio aac fre", "subtitle subrip eng",
                                           "subtitle ass ger"}, 2},
        {"MKV", "MKV HEVC Space Saving", {"video hevc -", "audio opus eng", "audio opus fre",
                                            "subtitle subrip eng", "subtitle ass ger"}, 2},
        // the MP4 family writes text tracks as timed text, its chapters as a chapter track (the device rows'
        // option text names encoder options that the subtitle decoders, which have none, must not be asked)
        {"iPod", "iPod Classic Standard Quality", {"video h264 und", "audio aac eng", "subtitle mov_text eng",
                                                   "subtitle mov_text ger", "data bin_data eng"}, 2},
        // WebM takes one sound track and WebVTT only: the text tracks become WebVTT
        {"WebM", "WebM Standard", {"video vp9 -", "audio opus eng", "subtitle webvtt eng",
                                             "subtitle webvtt ger"}, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const OutputFormat& format = Format(c.format);
        const int preset = IndexOf(format, c.row);
        ASSERT_GE(preset, 0);
        const Outcome got = Convert(format, preset, source);
        ASSERT_TRUE(got.error.empty()) << got.error;
        EXPECT_EQ(clips::StreamList(got.path).join(" | ").toStdString(), c.streams.join(" | ").toStdString());
        EXPECT_EQ(clips::ChapterCount(got.path), c.chapters);
        EXPECT_EQ(clips::DecodeErrors(got.path).toStdString(), "");
    }
}

// Two files joined into Matroska: the joined track is fed by each file in turn, so its subtitles are
// written as ASS rather than copied, and the file decodes cleanly.
TEST(TodaysTargetsTest, JoinedFilesInMatroskaKeepTheirTextSubtitlesAsASS) {
    const QString source = ManyTracks();
    const OutputFormat& mkv = Format("MKV");
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) notice = info;
    };
    std::string log;
    JobBuilder builder(encoder, [&](const QString& line) { log += line.toStdString() + "; "; });
    const JobBatch batch = builder.BuildMergeJob(
        {InputRecord{source, 1500000, 160, 120, 4.0 / 3}, InputRecord{source, 1500000, 160, 120, 4.0 / 3}},
        {mkv.Class, mkv.Index, mkv.DefaultPreset, clips::FreshFolder()});
    ASSERT_EQ(batch.OutputFiles.size(), 1u) << log;
    encoder.StartTask(0);
    ASSERT_TRUE(notice.Finished && !notice.ErrorOccurred) << notice.ErrorMessage;
    const QStringList streams = clips::StreamList(batch.OutputFiles[0]);
    EXPECT_EQ(streams.filter("subtitle ass").size(), 2) << streams.join(" | ").toStdString();
    EXPECT_EQ(clips::DecodeErrors(batch.OutputFiles[0]).toStdString(), "");
}

// The rows that follow their source: HEVC Main 10 only for a 10-bit source and only on the row that says
// so; a faster source halved to the row's highest rate, a slower one kept.
TEST(TodaysTargetsTest, RowsFollowTheirSourcesDepthAndRate) {
    const QString tenBit = clips::FromTool(
        QStringLiteral("ten-bit.mkv"),
        QStringLiteral("-f lavfi -i testsrc=size=320x240:rate=25 -t 0.4 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p10le"));
    const QString fifty = clips::FromTool(
        QStringLiteral("fifty.mp4"),
        QStringLiteral("-f lavfi -i testsrc=size=640x360:rate=50 -t 0.4 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p"));
    struct Case {
        const char* format;
        const char* row;
        QString source;
        const char* profile;
        const char* pixFmt;
        double fps;
    };
    // clang-format off
    const Case cases[] = {
        {"MP4", "HEVC Main 10 for 10-bit", tenBit, "Main 10", "yuv420p10le", 25},
        {"MP4", "HEVC High Quality", tenBit, "Main", "yuv420p", 25},
        {"WebM", "WebM Standard", tenBit, "Profile 0", "yuv420p", 25},
        {"MOV", "HEVC Main 10 for 10-bit", clips::AudioVideo(64, 48, 0.4), "Main", "yuv420p", 25},
        {"Android", "Phone 720p", fifty, "High", "yuv420p", 25},
        {"iPhone", "iPhone 1080p (H.265", fifty, "Main", "yuv420p", 50},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.row);
        const OutputFormat& format = Format(c.format);
        const int preset = IndexOf(format, c.row);
        ASSERT_GE(preset, 0);
        const Outcome got = Convert(format, preset, c.source);
        ASSERT_TRUE(got.error.empty()) << got.error;
        const auto v = clips::StreamEntries(got.path, "v", "profile,pix_fmt");
        EXPECT_EQ(v.value("profile").toStdString(), c.profile);
        EXPECT_EQ(v.value("pix_fmt").toStdString(), c.pixFmt);
        EXPECT_NEAR(av_q2d(got.fps), c.fps, 0.01);
    }
}

TEST(TodaysTargetsTest, PicturesAndRatesAreFittedWithinTheTargetsLimits) {
    struct Fit {
        const char* box;
        int width, height;
        double aspect;
        const char* want;  // "" keeps the source's size
    };
    // clang-format off
    const Fit fits[] = {
        {"1920x1080", 3840, 2160, 16.0 / 9, "1920x1080"},
        {"1920x1080", 1280, 720, 16.0 / 9, ""},           // never larger
        {"1280x720", 1080, 1920, 9.0 / 16, "406x720"},    // portrait keeps its shape
        {"1920x1080", 720, 576, 16.0 / 9, ""},            // anamorphic that fits stays as it is
        {"1280x720", 1440, 1080, 16.0 / 9, "1280x720"},   // anamorphic 1440 shown 1920 wide
        {"3840x2160", 4096, 2160, 0, "3840x2026"},        // cinema 4K, aspect unknown: by its pixels
        {"1280x720", 0, 0, 0, ""},                        // size unknown: left to the engine
    };
    // clang-format on
    for (const Fit& f : fits) {
        SCOPED_TRACE(std::string(f.box) + " " + std::to_string(f.width) + "x" + std::to_string(f.height));
        EXPECT_EQ(FitWithin(f.box, f.width, f.height, f.aspect), f.want);
    }
    struct Rate {
        int max, num, den;
        const char* want;
    };
    const Rate rates[] = {
        {30, 60000, 1001, "30000/1001"},
        {30, 50, 1, "25/1"},
        {30, 25, 1, ""},
        {30, 30000, 1001, ""},
        {60, 60, 1, ""},
        {30, 120, 1, "30"},
        {30, 0, 0, ""},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        EXPECT_EQ(RateWithin(r.max, r.num, r.den), r.want);
    }
    // a video site's tiers: by the shorter side, the high-frame-rate figure above 30 fps
    EXPECT_EQ(SiteUploadBitrate(1920, 1080, 30), 8000000);
    EXPECT_EQ(SiteUploadBitrate(1920, 1080, 59.94), 12000000);
    EXPECT_EQ(SiteUploadBitrate(1080, 1920, 30), 8000000);
    EXPECT_EQ(SiteUploadBitrate(1280, 720, 25), 5000000);
    EXPECT_EQ(SiteUploadBitrate(1280, 536, 24), 5000000);
    EXPECT_EQ(SiteUploadBitrate(64, 48, 25), 1000000);
}

// What the rows that follow their source write for a source of this size, rate and depth.
TEST(TodaysTargetsTest, TheOptionsFollowTheSource) {
    struct Case {
        const char* format;
        const char* row;
        SourceFacts source;
        const char* frameSize;
        const char* frameRate;
        int videoBitrate, gop;
        const char* inOptions;  // a line the option text holds
    };
    auto facts = [](int w, int h, int num, int den, int bits) {
        SourceFacts f;
        f.Width = w, f.Height = h, f.AspectRatio = double(w) / h, f.FrameRateNum = num, f.FrameRateDen = den;
        f.BitsPerSample = bits;
        return f;
    };
    // clang-format off
    const Case cases[] = {
        {"MP4", "Video Site", facts(1920, 1080, 60, 1, 8), "", "", 12000000, 30, "bf=2"},
        {"MP4", "Video Site", facts(3840, 2160, 30, 1, 8), "1920x1080", "", 8000000, 15, ""},
        {"MP4", "Video Site", facts(1280, 720, 120, 1, 8), "", "60/1", 7500000, 30, ""},
        {"Android", "Phone 720p", facts(1920, 1080, 60000, 1001, 8), "1280x720", "30000/1001", -1, -1, "level=31"},
        {"SmartTV", "TV 4K (", facts(3840, 2160, 50, 1, 10), "", "", -1, -1, "pix_fmt=yuv420p\r\n"},
        {"MP4", "HEVC Main 10", facts(3840, 2160, 50, 1, 10), "", "", -1, -1, "pix_fmt=yuv420p10le"},
        {"MP4", "HEVC Main 10", facts(640, 360, 25, 1, 8), "", "", -1, -1, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.source.Width) + "x" +
                     std::to_string(c.source.Height));
        const OutputFormat& format = Format(c.format);
        const int preset = IndexOf(format, c.row);
        ASSERT_GE(preset, 0);
        engine::TOutputOptions o;
        engine::InitOutputOptions(o);
        ApplyOutputChoice({format.Class, format.Index, preset, {}}, o, c.source);
        EXPECT_EQ(o.FrameSize, c.frameSize);
        EXPECT_EQ(o.FrameRate, c.frameRate);
        EXPECT_EQ(o.VideoBitrate, c.videoBitrate);
        EXPECT_EQ(o.GOPSize, c.gop);
        EXPECT_NE(o.ExtOptions.find(c.inOptions), std::string::npos) << o.ExtOptions;
        if (!*c.inOptions) {
            EXPECT_EQ(o.ExtOptions.find("pix_fmt"), std::string::npos) << o.ExtOptions;
        }
    }
}

// Stored settings from before the added formats still name the same format and preset: the added formats
// and rows come after every original one.
TEST(TodaysTargetsTest, AddedFormatsAndRowsComeAfterTheOriginalOnes) {
    const char* const kOriginal[] = {"AVI", "MP4",        "FLV",         "SWF",  "MPEG",   "RM",
                                     "WMV", "MOV",        "3GP",         "iPod", "iPhone", "AppleTV",
                                     "PSP", "BlackBerry", "MobilePhone", "iPad", "WAV",    "MP3",
                                     "WMA", "OGG",        "AAC",         "M4A",  "FLAC",   "MP2"};
    const int kOriginalIndex[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 7};
    for (size_t i = 0; i < std::size(kOriginal); ++i) {
        const OutputFormat& f = Format(kOriginal[i]);
        EXPECT_EQ(f.Index, kOriginalIndex[i]) << kOriginal[i];
        EXPECT_GT(f.FirstAddedPreset, 0u) << kOriginal[i];
        EXPECT_LT(f.DefaultPreset, int(f.FirstAddedPreset)) << kOriginal[i];
    }
    for (const char* added : {"MKV", "WebM", "Android", "SmartTV", "Opus"})
        EXPECT_EQ(Format(added).FirstAddedPreset, 0u) << added;
}

}  // namespace
}  // namespace wizard
