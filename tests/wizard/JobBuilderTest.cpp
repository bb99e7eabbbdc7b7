/*
 * Checks how JobBuilder turns input files and an output choice into encoder tasks, result rows,
 * output paths and log lines, both one task per file and a single merge task. Each test builds a
 * fresh TFFEncoder and JobBuilder, feeds them real clips copied into fresh folders, and then
 * inspects the encoder's task list, the returned JobBatch and the captured log. Output names are
 * checked against files already on disk and against names taken earlier in the same batch. They
 * are also checked as raw bytes against the file system's name length limit. The table-driven test
 * calls ApplyOutputChoice and OutputExtension directly on default options.
 */
#include "wizard/JobBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "app/FileNameBytes.h"

#include "ConvertClips.h"
#include "engine/scheduling/TaskList.h"
#include "wizard/InputFiles.h"
#include "wizard/PresetTable.h"

namespace wizard {
namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void. A failed copy is reported and the target path is still returned.
QString CopyInto(const QString& source, const QString& folder, const QString& name) {
    const QString target = folder + name;
    EXPECT_TRUE(QFile::copy(source, target));
    return target;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The ASSERT returns from this void helper if the open fails, so nothing is written to a file
    // that was never opened.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a comparison with "keep" fails instead
    // of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Declaration order matters: encoder and log are built before builder, which is given the encoder
// and a sink that appends each log line to log.
struct Builder {
    engine::TFFEncoder encoder;
    QStringList log;
    JobBuilder builder{encoder, [this](const QString& line) { log << line; }};
};

// These are indices within a format class, so values repeat across classes: kMP4 and kMP3 are both
// 1, and kAVI and kiPod are both 0.
const int kAVI = 0, kMP4 = 1, kWMA = 2, kMP3 = 1, kiPod = 0;

TEST(JobBuilderTest, SameNamesFromTwoFoldersAndAnExistingFileGetTheirOwnOutputs) {
    // In the merge test the same arguments are recorded as 600000, the unit DurationText reads as
    // microseconds, so the 500000 floor below leaves room for rounding.
    const QString clip = clips::AudioVideo(64, 48, 0.6);
    const QString a = CopyInto(clip, clips::FreshFolder(), "clip.mp4");
    const QString b = CopyInto(clip, clips::FreshFolder(), "clip.mp4");
    const QString out = clips::FreshFolder();
    // Because clip.avi already exists, the first output starts at counter (1), and the existing
    // file must stay untouched.
    WriteFile(out + "clip.avi", "keep");

    Builder t;
    // The missing middle input is logged and skipped without a task or row. The two same-named
    // inputs from different folders then get the next free counters in list order.
    const JobBatch batch = t.builder.BuildConvertJobs({{a}, {out + "vanished.mp4"}, {b}}, {0, kAVI, 3, out});

    ASSERT_EQ(batch.OutputFiles, (std::vector<QString>{out + "clip(1).avi", out + "clip(2).avi"}));
    EXPECT_EQ(ReadFile(out + "clip.avi"), "keep");
    ASSERT_EQ(t.encoder.TasksCount(), 2);
    ASSERT_EQ(batch.Rows.size(), 2u);
    EXPECT_EQ(batch.Rows[0].Name, "clip.mp4");
    EXPECT_EQ(batch.Rows[0].Status, "Waiting...");
    EXPECT_EQ(batch.Rows[0].Progress, "");
    EXPECT_EQ(batch.Rows[0].Path, QFileInfo(a).path() + "/");
    EXPECT_EQ(batch.Rows[1].Path, QFileInfo(b).path() + "/");
    // Input durations are in microseconds, so a clip of about 0.6 s gives a value above 500000.
    EXPECT_GT(batch.Rows[0].InputDuration, 500000);
    EXPECT_EQ(batch.Rows[0].Duration, DurationText(batch.Rows[0].InputDuration));
    // The batch duration is the plain sum of the accepted rows' durations; the skipped file adds
    // nothing.
    EXPECT_EQ(batch.BatchDuration, batch.Rows[0].InputDuration + batch.Rows[1].InputDuration);
    ASSERT_EQ(t.log.size(), 3);
    EXPECT_EQ(t.log[0], "File has been added to convert list.");
    EXPECT_TRUE(t.log[1].startsWith("File load error: ")) << t.log[1].toStdString();
    EXPECT_EQ(t.log[2], "File has been added to convert list.");
    // The task order is the list order, and each task writes its own name.
    EXPECT_EQ(t.encoder.TaskOutputOptions(1, 0)->FileName, (out + "clip(2).avi").toStdString());
}

// An input named ".mp4" gives a visible output; an input that has a counter already gets it replaced when
// the name is taken, never a second one.
TEST(JobBuilderTest, OutputsAreNeverHiddenAndCountersNeverDouble) {
    // The stem of ".mp4" is empty, so the output is named from the file name without its dot,
    // giving mp4.avi.
    const QString clip = clips::AudioVideo(64, 48, 0.6);
    const QString in = clips::FreshFolder();
    const QString hidden = CopyInto(clip, in, ".mp4");
    const QString counted = CopyInto(clip, in, "take(2).mp4");
    const QString out = clips::FreshFolder();
    // take(2).avi is taken, so the counted input's existing "(2)" is replaced by the first free
    // counter, (1), instead of getting a second counter.
    WriteFile(out + "take(2).avi", "keep");

    Builder t;
    const JobBatch batch = t.builder.BuildConvertJobs({{hidden}, {counted}}, {0, kAVI, 3, out});
    EXPECT_EQ(batch.OutputFiles, (std::vector<QString>{out + "mp4.avi", out + "take(1).avi"}));
}

// The output name is stem plus ".avi", so it must fit 255 bytes. For 251 'x' bytes, 251 + 4 = 255
// fits. The counted copy has 3 more bytes, so its stem is cut to 248: 248 + 3 + 4 = 255.
TEST(JobBuilderTest, NamesAreBytesAndOutputNamesFitNameMax) {
    struct Case {
        std::string stem;
        size_t stemBytes, counterStemBytes;  // of the first output's stem and of the "(1)" one's
    };
    // The last case has 251 stem bytes. Cutting to 248 would end inside the two-byte sequence that
    // follows the 247 'x', so the counted stem falls back to 247 bytes.
    const Case cases[] = {
        {"lat\xe9", 4, 4},
        {"bad\xff\xfe\xc3", 6, 6},
        {"emoji\xf0\x9f\x8e\xac", 9, 9},
        {"new\nline", 8, 8},
        {"-dash", 5, 5},
        {std::string(251, 'x'), 251, 248},
        {std::string(247, 'x') + "\xc3\xa9yy", 251, 247},  // "(1)" would cut the "é" in half
    };
    const QString clip = clips::AudioVideo(64, 48, 0.6);
    for (const Case& c : cases) {
        // The trace shows the stem in hex, capped at 40 bytes, because the stems hold a newline
        // and invalid bytes that would garble the output.
        SCOPED_TRACE(QByteArray::fromStdString(c.stem).left(40).toHex().toStdString());
        const QString in = clips::FreshFolder(), out = clips::FreshFolder();
        // The path is built from std::string bytes so that the odd byte sequences reach the file
        // system unchanged, with no Unicode round trip.
        const std::string inputBytes = app::FileNameToStd(in) + c.stem + ".mp4";
        std::filesystem::copy_file(app::FileNameToStd(clip), inputBytes);
        const QString input = app::FileNameFromStd(inputBytes);

        Builder t;
        // The same input is given twice, so the second output is forced to take the "(1)" name and
        // the shorter stem.
        const JobBatch batch = t.builder.BuildConvertJobs({{input}, {input}}, {0, kAVI, 3, out});

        const std::string outBytes = app::FileNameToStd(out);
        const std::vector<std::string> expected{outBytes + c.stem.substr(0, c.stemBytes) + ".avi",
                                                outBytes + c.stem.substr(0, c.counterStemBytes) + "(1).avi"};
        ASSERT_EQ(batch.OutputFiles.size(), 2u) << t.log.join('\n').toStdString();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(app::FileNameToStd(batch.OutputFiles[i]), expected[i]);
            EXPECT_EQ(t.encoder.TaskOutputOptions(i, 0)->FileName, expected[i]);
        }
        // The row name must give back the input's exact bytes, not a lossy conversion.
        EXPECT_EQ(app::FileNameToStd(batch.Rows[0].Name), c.stem + ".mp4");
    }
}

TEST(JobBuilderTest, AFolderThatCannotHoldFilesRefusesEveryTaskWithALogLine) {
    const QString clip = clips::AudioVideo(64, 48, 0.6);
    // This path is a regular file, so treating it as a folder with a trailing "/" can never hold
    // an output.
    const QString notAFolder = clips::FreshFolder() + "file";
    WriteFile(notAFolder, "x");
    Builder t;
    const JobBatch batch = t.builder.BuildConvertJobs({{clip}}, {0, kMP4, 3, notAFolder + "/"});
    EXPECT_TRUE(batch.Rows.empty());
    EXPECT_EQ(t.encoder.TasksCount(), 0);
    ASSERT_EQ(t.log.size(), 1);
    // The refusal produces no task and no row, only this one log line.
    EXPECT_TRUE(t.log[0].startsWith("Cannot do convert, error: ")) << t.log[0].toStdString();
}

// The row keeps the source's audio bit rate and says once per run that its output is lossy.
TEST(JobBuilderTest, WmaLosslessTakesTheSourceAudioBitRate) {
    const QString clip = clips::AudioVideo(64, 48, 0.6);
    Builder t;
    // Both inputs use the same clip, so the lossy-WMA notice would appear twice if it were logged
    // per file rather than per run.
    t.builder.BuildConvertJobs({{clip}, {clip}}, {app::fcAudio, kWMA, 4, clips::FreshFolder()});
    ASSERT_EQ(t.encoder.TasksCount(), 2);
    const engine::TOutputOptions* oo = t.encoder.TaskOutputOptions(0, 0);
    EXPECT_TRUE(oo->DisableVideo);
    EXPECT_GT(oo->AudioBitrate, 30000);  // the clip's aac stream runs at about 64 kbit/s
    EXPECT_LT(oo->AudioBitrate, 100000);
    EXPECT_EQ(t.log.filter(QStringLiteral("lossy WMA 2")).size(), 1) << t.log.join('\n').toStdString();
}

// Cases with -1 bitrate and empty codecs or options expect exactly what InitOutputOptions left,
// which shows the fields the choice did not set. A sourceBitrate of -1 stands for an unknown
// source rate.
TEST(JobBuilderTest, ChoiceOutsideTheTablesAppliesOnlyWhatIsCommon) {
    struct Case {
        const char* what;
        OutputChoice choice;
        int sourceBitrate;
        const char* ext;
        bool disableVideo;
        const char* videoCodec;
        const char* audioCodec;
        int audioBitrate;
        const char* extOptions;
    };
    // clang-format off
    const Case cases[] = {
        {"AVI row 3",             {app::fcVideo, kAVI, 3, {}},   -1, ".avi", false, "mpeg4", "libmp3lame", 192000, ""},
        {"AVI no preset",         {app::fcVideo, kAVI, -1, {}},  -1, ".avi", false, "", "", -1, ""},
        {"iPod index past list",  {app::fcDevice, kiPod, 10, {}}, -1, ".mp4", false, "libx264", "libfaac", -1, kX264BlockA},
        {"MP3 from a video",      {app::fcAudio, kMP3, 0, {}},   -1, ".mp3", true, "", "libmp3lame", 112000, ""},
        {"WMA lossless, merge",   {app::fcAudio, kWMA, 4, {}},   -1, ".wma", true, "", "wmav2", -1, ""},
        {"WMA lossless, source",  {app::fcAudio, kWMA, 4, {}},   96000, ".wma", true, "", "wmav2", 96000, ""},
        {"WMA lossless, 24-bit",  {app::fcAudio, kWMA, 4, {}},   4608000, ".wma", true, "", "wmav2", 320000, ""},
        {"WMA lossless, 16 kb/s", {app::fcAudio, kWMA, 4, {}},   16000, ".wma", true, "", "wmav2", 24000, ""},
        {"class outside",         {3, 0, 0, {}},                 -1, "", false, "", "", -1, ""},
        {"format outside",        {app::fcVideo, 9, 0, {}},      -1, "", false, "", "", -1, ""},
        {"audio format outside",  {app::fcAudio, 8, 0, {}},      -1, "", true, "", "", -1, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from default options, so nothing from an earlier case leaks into the
        // next.
        engine::TOutputOptions o;
        engine::InitOutputOptions(o);
        // The WMA lossless cases show how the source rate is used: 96000 is kept, 4608000 is
        // capped at 320000, 16000 is raised to 24000, and -1 leaves the bitrate unset.
        ApplyOutputChoice(c.choice, o, c.sourceBitrate);
        EXPECT_EQ(OutputExtension(c.choice.FormatClass, c.choice.FormatIndex), c.ext);
        EXPECT_EQ(o.DisableVideo, c.disableVideo);
        EXPECT_EQ(o.VideoCodec, c.videoCodec);
        EXPECT_EQ(o.AudioCodec, c.audioCodec);
        EXPECT_EQ(o.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(o.ExtOptions, c.extOptions);
    }
}

// A merge makes one Join task from only the accepted inputs. Its rows show each input's size,
// aspect and duration, and the last row carries the output path.
TEST(JobBuilderTest, MergeJoinsTheAcceptedFilesIntoOneNumberedOutput) {
    const QString first = clips::AudioVideo(64, 48, 0.6);
    const QString third = clips::AudioVideo(96, 64, 0.6);
    const QString out = clips::FreshFolder();
    WriteFile(out + "Output_Merge.mp4", "keep");

    Builder t;
    // The fields used here are path, duration in microseconds, width, height and aspect ratio. The
    // second path does not exist and must be rejected.
    std::vector<InputRecord> inputs = {{first, 600000, 64, 48, 4.0 / 3},
                                       {out + "vanished.mp4", 1000000, 32, 32, 1.0},
                                       {third, 0, 96, 64, 1.5}};
    const JobBatch batch = t.builder.BuildMergeJob(inputs, {0, kMP4, 3, out});

    ASSERT_EQ(t.encoder.TasksCount(), 1);
    EXPECT_EQ(t.encoder.TaskInputCount(0), 2);
    const engine::TOutputOptions* oo = t.encoder.TaskOutputOptions(0, 0);
    EXPECT_TRUE(oo->Join);
    // Output_Merge.mp4 already exists, so the merge takes the (1) name and leaves the old file
    // alone.
    EXPECT_EQ(oo->FileName, (out + "Output_Merge(1).mp4").toStdString());
    EXPECT_EQ(batch.OutputFiles, std::vector<QString>{out + "Output_Merge(1).mp4"});
    ASSERT_EQ(batch.Rows.size(), 2u);
    EXPECT_EQ(batch.Rows[0].Status, "64x48");
    // The aspect 4.0/3 is printed with full double precision, while 1.5 prints short.
    EXPECT_EQ(batch.Rows[0].Progress, "1.3333333333333333");
    EXPECT_EQ(batch.Rows[0].Duration, "00:00:00.600");
    EXPECT_EQ(batch.Rows[1].Status, "96x64");
    EXPECT_EQ(batch.Rows[1].Progress, "1.5");
    EXPECT_EQ(batch.Rows[1].Duration, "00:00:00.000");
    EXPECT_EQ(batch.Rows[1].Path, out + "Output_Merge(1).mp4");
    // The sum is 600000 + 0, since the rejected file's 1000000 is not counted.
    EXPECT_EQ(batch.BatchDuration, 600000);
    EXPECT_EQ(ReadFile(out + "Output_Merge.mp4"), "keep");
    ASSERT_EQ(t.log.size(), 3);
    EXPECT_TRUE(t.log[1].startsWith("Adding file error: ")) << t.log[1].toStdString();
}

// Both inputs are missing, so each one gives a log line, no task is created and no output file
// appears in the folder.
TEST(JobBuilderTest, MergeWithNoAcceptedFileLeavesAnEmptyBatch) {
    const QString out = clips::FreshFolder();
    Builder t;
    const JobBatch batch = t.builder.BuildMergeJob({{out + "a.mp4"}, {out + "b.mp4"}}, {0, kMP4, 3, out});
    EXPECT_EQ(t.encoder.TasksCount(), 0);
    EXPECT_TRUE(batch.Rows.empty());
    EXPECT_TRUE(batch.OutputFiles.empty());
    EXPECT_EQ(t.log.size(), 2);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST(JobBuilderTest, DurationTexts) {
    EXPECT_EQ(DurationText(-1), "Duration is not preseted");
    EXPECT_EQ(DurationText(0), "00:00:00.000");
    // 3723456789 microseconds is 3723.456789 s, which is 1 h 2 min 3 s. The fraction shows as .456
    // and not .457, so digits past milliseconds are cut off, not rounded.
    EXPECT_EQ(DurationText(3723456789), "01:02:03.456");
}

}  // namespace
}  // namespace wizard
