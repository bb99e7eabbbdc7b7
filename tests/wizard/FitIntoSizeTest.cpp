// "Fit into:" a size, through the job builder and the engine on tiny clips with sizes scaled down to them:
// the file is at most the size and near it, decodes whole, its picture is made smaller when the rate is too
// low for it (with a warning), and what cannot be sized is refused before any work; nothing of the passes
// stays behind. And the sizes as people write them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

#include "ConvertClips.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/FitSize.h"
#include "wizard/JobBuilder.h"
#include "wizard/PresetTable.h"

namespace wizard {
namespace {

TEST(FitSizeTest, SizesAsPeopleWriteThem) {
    struct Case {
        const char* text;
        int64_t bytes;  // 0: no size
    };
    // clang-format off
    const Case cases[] = {
        {"25M", 25'000'000}, {"25MB", 25'000'000}, {"25 mb", 25'000'000}, {"25MiB", 26'214'400},
        {"7.5MB", 7'500'000}, {"100k", 100'000}, {"100KiB", 102'400}, {"1GB", 1'000'000'000},
        {"1GiB", 1'073'741'824},
        {"25", 0}, {"MB", 0}, {"25Mi", 0}, {"25XB", 0}, {"-5MB", 0}, {"0MB", 0}, {"", 0}, {"25 MBs", 0},
        {"5000GB", 0}, {"26,214,400 bytes", 26'214'400}, {"1500 bytes", 1500}, {"1,5 bytes", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Decimal units multiply by powers of 1000 and binary ones by powers of 1024, e.g. 25MiB =
        // 25 × 1048576 = 26,214,400. In the "bytes" form a comma is only accepted as a thousands
        // separator, so "1,5 bytes" is refused.
        const std::optional<int64_t> got = ParseFitSize(QString::fromLatin1(c.text));
        if (c.bytes) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.bytes);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    // the choice's texts and back
    EXPECT_EQ(FitChoiceValue("No limit"), 0);
    EXPECT_EQ(FitChoiceValue(""), 0);
    // Text made from a byte count must read back as the same count.
    EXPECT_EQ(FitChoiceValue(FitChoiceText(25'000'000)), 25'000'000);
    EXPECT_EQ(FitChoiceValue(FitChoiceText(26'214'400)), 26'214'400);
    EXPECT_FALSE(FitChoiceValue("big").has_value());
    // Each offered choice's own text must parse back to its own byte count.
    for (const FitChoice& c : FitChoices())
        EXPECT_EQ(FitChoiceValue(QString::fromLatin1(c.Text)), c.Bytes) << c.Text;
}

struct FitOutcome {
    bool added = false, finished = false;
    std::string error, log;  // the task's message (a warning when finished); the builder's lines
    QString path;
};

// Throws with the name, so a misspelt format fails the test instead of building a job for the
// wrong format.
const OutputFormat& FitFormat(const char* name) {
    for (const OutputFormat& f : OutputFormats())
        if (std::string(f.Name) == name) return f;
    throw std::runtime_error(name);
}

// Builds a job for the chosen format and size limit, runs it through the engine, and reports what
// happened.
FitOutcome Fit(const char* format, int preset, int64_t maxBytes, const std::vector<QString>& inputs,
               bool join = false) {
    FitOutcome out;
    engine::TFFEncoder encoder;
    engine::TTerminateInfo notice;
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        // Notices with a negative TaskIndex are skipped, so only the task's own ending is kept.
        if (info.TaskIndex >= 0) notice = info;
    };
    JobBuilder builder(encoder, [&](const QString& line) { out.log += line.toStdString() + "\n"; });
    const OutputFormat& f = FitFormat(format);
    // A negative preset picks the format's default. Every call writes into a fresh output folder,
    // so runs never see each other's files.
    OutputChoice choice{f.Class, f.Index, preset < 0 ? f.DefaultPreset : preset, clips::FreshFolder()};
    choice.MaxFileSize = maxBytes;
    std::vector<InputRecord> records;
    for (const QString& i : inputs)
        records.push_back({i, 4'000'000, 320, 240, 4.0 / 3});
    const JobBatch batch =
        join ? builder.BuildMergeJob(records, choice) : builder.BuildConvertJobs(records, choice);
    // A refused choice yields no output file. A join yields one, so exactly one means the job was
    // added.
    out.added = batch.OutputFiles.size() == 1;
    if (!out.added) return out;
    // The notice is read straight afterwards, so the task's outcome has to be recorded by the time
    // StartTask returns.
    encoder.StartTask(0);
    out.finished = notice.Finished;
    out.error = notice.ErrorMessage;
    out.path = batch.OutputFiles[0];
    return out;
}

// The file decodes from start to end without an error, and lasts about as long as asked.
void ExpectFitDecodesWhole(const QString& path, double seconds) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Allows 0.35 s either way of the asked length.
    EXPECT_NEAR(probe.readAllStandardOutput().trimmed().toDouble(), seconds, 0.35);
}

QString FitEntry(const QString& path, const char* entries) {
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Passes keep their logs in private folders under TMPDIR: pointed at an empty folder for the test.
class FitIntoSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Keeps both the old value and whether TMPDIR was set at all, so TearDown can restore it
        // or unset it.
        saved_ = old ? old : "";
        hadTmp_ = old != nullptr;
        passes_ = clips::FreshFolder();
        setenv("TMPDIR", passes_.toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    QStringList PassFoldersLeft() const {
        // Any entry here after a run is something a pass left behind.
        return QDir(passes_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    std::string saved_;
    bool hadTmp_ = false;
    QString passes_;
};

TEST_F(FitIntoSizeTest, FilesFitTheirSizesAndDecodeWhole) {
    const QString clip = clips::AudioVideo(320, 240, 4.0);
    struct Case {
        const char* what;
        const char* format;
        int preset;  // -1: the format's default
        int64_t maxBytes;
        bool join;
        bool smaller;  // the picture is made smaller, with a warning
    };
    // clang-format off
    const Case cases[] = {
        {"MP4's default: H.264 in two passes", "MP4", -1, 300'000, false, false},
        {"AVI's default: MPEG-4 in two passes", "AVI", -1, 160'000, false, false},
        {"FLV's H.264 row", "FLV", 0, 120'000, false, false},
        {"sound only: MP3 at a lower rate", "MP3", -1, 40'000, false, false},
        {"a rate too low for 640x420: a smaller picture", "MP4", 3, 30'000, false, true},
        {"two files joined: the joined file fits", "AVI", -1, 250'000, true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FitOutcome got =
            Fit(c.format, c.preset, c.maxBytes,
                c.join ? std::vector<QString>{clip, clip} : std::vector<QString>{clip}, c.join);
        ASSERT_TRUE(got.added) << got.log;
        ASSERT_TRUE(got.finished) << got.error;
        const qint64 size = QFileInfo(got.path).size();
        EXPECT_LE(size, c.maxBytes);
        // A lower bound at 60 % of the limit, e.g. 180,000 bytes for a 300,000-byte limit.
        EXPECT_GE(size, c.maxBytes * 6 / 10) << "far below the size asked for";
        // Two joined 4 s clips should last 8 s.
        ExpectFitDecodesWhole(got.path, c.join ? 8.0 : 4.0);
        // A finished task can still carry a message. Here that message is the warning that the
        // picture was shrunk.
        const bool warned = got.error.find("picture was made smaller") != std::string::npos;
        EXPECT_EQ(warned, c.smaller) << got.error;
        if (c.smaller) {
            const QStringList wh = FitEntry(got.path, "stream=width,height").split(u',');
            ASSERT_EQ(wh.size(), 2);
            EXPECT_LT(wh[0].toInt(), 640);
            // The smaller picture keeps the preset's shape: 640/420 ≈ 1.52, within 0.05.
            EXPECT_NEAR(wh[0].toDouble() / wh[1].toDouble(), 640.0 / 420, 0.05);
        }
    }
    // Checked once, after every case has run in the same folder.
    EXPECT_TRUE(PassFoldersLeft().isEmpty()) << PassFoldersLeft().join(", ").toStdString();
}

TEST_F(FitIntoSizeTest, WhatCannotBeSizedIsRefusedBeforeAnyWork) {
    const QString clip = clips::AudioVideo(320, 240, 4.0);
    struct Case {
        const char* what;
        const char* format;
        int preset;
        int64_t maxBytes;
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {"WAV: uncompressed sound", "WAV", -1, 10'000'000, "uncompressed or lossless"},
        {"FLAC: lossless sound", "FLAC", -1, 10'000'000, "uncompressed or lossless"},
        {"the streams kept as they are", "MP4", 19, 10'000'000, "kept as it is"},
        {"smaller than the sound alone", "MP4", -1, 10'000, "too small"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FitOutcome got = Fit(c.format, c.preset, c.maxBytes, {clip});
        // A refusal leaves no output file, and the builder's log has to give both the general
        // refusal and the reason.
        EXPECT_FALSE(got.added);
        EXPECT_NE(got.log.find("cannot fit into"), std::string::npos) << got.log;
        EXPECT_NE(got.log.find(c.reason), std::string::npos) << got.log;
    }
    EXPECT_TRUE(PassFoldersLeft().isEmpty());
}

}  // namespace
}  // namespace wizard
