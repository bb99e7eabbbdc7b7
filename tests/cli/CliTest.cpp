// reelwright-cli run as a user runs it: usage errors, the preset list as JSON, batches with a bad file,
// joining, outputs that never overwrite, and the probe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "LoopbackServer.h"
#include "MediaClips.h"
#include "app/EditionProfile.h"
#include "app/Folders.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/probe/MediaProbe.h"

using ::testing::HasSubstr;

namespace {

// Function-local static, built on first use and shared by every test in this program. Output
// folders written by one test stay in the same clip folder for the tests after it.
MediaClips& Clips() {
    static MediaClips clips;
    return clips;
}

// Status -1 means the run gave no exit code: timeout, crash, failed start or failed fork.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Starts the CLI with its working directory set to the clip folder, so relative names such as
// "batch", "missing.wav" or "a.mp4" resolve there. It waits up to 120 s for the CLI to finish.
CliRun Cli(const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(Clips().dir());
    p.start(QStringLiteral(REEL_CLI), args);
    CliRun r;
    // On a timeout or a failed start, the result keeps status -1 and empty streams, and neither
    // stream is read.
    if (!p.waitForFinished(120000)) return r;
    // After a crash the exit code means nothing, so a crash is reported as -1, the same as a
    // timeout; the streams are still read.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The duration the engine reads back from a written file; -1 when it cannot be opened.
int64_t WrittenDuration(const QString& path) {
    // A file the decoder cannot load gives -1. Callers compare the result with thresholds such as
    // 900000, so a load failure fails those checks.
    engine::TFFDecoder decoder;
    if (!decoder.LoadFile(path.toStdString())) return -1;
    engine::TFileStreamInfo info;
    // The return value of GetFileStreamInfo is not checked; Duration is read as the call left it.
    decoder.GetFileStreamInfo(info);
    return info.Duration;
}

class CliTest : public ::testing::Test {
protected:
    // Runs before every test, with the path "lib" taken relative to the test process's own working
    // directory, not the clip folder. A failed ASSERT here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(engine::LoadAVLib("lib")); }
};

TEST_F(CliTest, UsageErrorsExitWithTwoAndSayWhy) {
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each case pairs wrong arguments with a fragment of the reason. Some cases put the option
    // last, as in "a.mp4", "-j", to check an option that has no value after it. -j accepts 0 to
    // 16, so 17, -1 and "two" all get the same range message.
    const Case cases[] = {
        {{}, "no format given"},
        {{"-f", "XYZ", "a.mp4"}, "unknown format XYZ"},
        {{"-f", "mp3", "-p", "4", "a.mp4"}, "MP3 has no preset 4 (0 to 3)"},
        {{"-f", "mp3", "-p", "one", "a.mp4"}, "MP3 has no preset one"},
        {{"-f", "mp3"}, "no files to convert"},
        {{"-f"}, "-f needs a format name"},
        {{"--probe"}, "--probe needs at least one file"},
        {{"--list-presets", "-f", "mp3"}, "choose one of"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"-f", "mp3", "-j", "17", "a.mp4"}, "-j takes 0 (automatic) to 16, not 17"},
        {{"-f", "mp3", "--jobs", "two", "a.mp4"}, "-j takes 0 (automatic) to 16, not two"},
        {{"-f", "mp3", "-j", "-1", "a.mp4"}, "-j takes 0 (automatic) to 16, not -1"},
        {{"-f", "mp3", "a.mp4", "-j"}, "-j needs a number"},
        {{"-f", "mp4", "--max-size", "25", "a.mp4"}, "--max-size takes a size such as 25MB"},
        {{"-f", "mp4", "--max-size", "25 parsecs", "a.mp4"}, "not \"25 parsecs\""},
        {{"-f", "mp4", "a.mp4", "--max-size"}, "--max-size needs a size"},
    };
    // Every usage error must exit with 2 and print both the reason and the usage line on stderr.
    // SCOPED_TRACE labels a failure with the joined arguments.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(r.err, HasSubstr("Usage: reelwright-cli"));
    }
    // Unlike the errors, --help exits 0 and writes to stdout.
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--list-presets"));
}

TEST_F(CliTest, ThePresetListAsJsonReadsBack) {
    const CliRun r = Cli({"--list-presets", "--json"});
    ASSERT_EQ(r.status, 0);
    const QJsonArray formats =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object().value("formats").toArray();
    // Linear search on the exact "name" field. A missing format returns an empty object, so later
    // value() calls yield empty strings or false, and the checks fail instead of crashing.
    auto format = [&](const char* name) {
        for (const QJsonValue& f : formats)
            if (f.toObject().value("name").toString() == QLatin1String(name)) return f.toObject();
        return QJsonObject();
    };
    // Depends on the list order: MP4 must be the second format.
    const QJsonObject mp4 = formats[1].toObject();
    EXPECT_EQ(mp4.value("name").toString(), "MP4");
    EXPECT_EQ(mp4.value("class").toString(), "Video");
    EXPECT_EQ(mp4.value("extension").toString(), ".mp4");
    EXPECT_EQ(mp4.value("default").toInt(), 3);
    const QJsonObject ipod = format("iPod");
    EXPECT_EQ(ipod.value("class").toString(), "Device");
    // The label is compared exactly, including its trailing space.
    EXPECT_EQ(ipod.value("presets").toArray()[1].toObject().value("label").toString(),
              "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ");
    // the formats and rows added after the original ones are listed and marked
    const QJsonObject mkv = format("MKV"), opus = format("Opus"), iphone = format("iPhone");
    EXPECT_EQ(mkv.value("extension").toString(), ".mkv");
    EXPECT_EQ(opus.value("class").toString(), "Audio");
    EXPECT_EQ(format("Android").value("class").toString(), "Device");
    // A row without an "added" key reads as false, so an original row passes the EXPECT_FALSE
    // below.
    EXPECT_TRUE(mkv.value("presets").toArray()[0].toObject().value("added").toBool());
    const QJsonArray iphoneRows = iphone.value("presets").toArray();
    // Guards the index of the fourth row before it is read.
    ASSERT_GT(iphoneRows.size(), 3);
    EXPECT_FALSE(iphoneRows[2].toObject().value("added").toBool());
    EXPECT_TRUE(iphoneRows[3].toObject().value("added").toBool());
}

TEST_F(CliTest, ABatchWithABadFileConvertsTheOthersAndNeverOverwrites) {
    const QString out = Clips().dir() + "/batch";
    // The folder must match "-o batch" below, which the CLI resolves against the clip folder.
    QDir().mkpath(out);
    QFile taken(out + "/first.mp3");  // already there: kept, the new file gets a free name
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    const QString first = Clips().Path("first.mp4"), second = Clips().Path("second.mp4");
    const QString bad = Clips().Write("broken.avi", "not a video");
    // Four inputs: two valid clips, one file whose contents are text, and one name that does not
    // exist. Any failure makes the exit status 1.
    const CliRun r = Cli({"-f", "mp3", "-o", "batch", first, bad, "missing.wav", second});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("2 of 4 file(s) converted, 2 failed"));
    EXPECT_THAT(r.err, HasSubstr(bad.toStdString()));
    EXPECT_THAT(r.err, HasSubstr("missing.wav: No such file or directory"));
    QFile kept(out + "/first.mp3");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    // first.mp3 was already taken, so the new output gets the counter name "first(1).mp3";
    // second.mp3 had no clash.
    EXPECT_GT(WrittenDuration(out + "/first(1).mp3"), 900000);
    EXPECT_GT(WrittenDuration(out + "/second.mp3"), 900000);

    // Converting to WAV in the same folder gives different extensions, so there is no clash, and a
    // run with no failures exits 0.
    const CliRun good = Cli({"-f", "WAV", "-o", "batch", first, second});
    EXPECT_EQ(good.status, 0);
    EXPECT_THAT(good.err, HasSubstr("2 of 2 file(s) converted, 0 failed"));
}

TEST_F(CliTest, JobsSetsHowManyFilesConvertAtOnce) {
    struct Case {
        QStringList jobs;
        int files;
        const char* says;
    };
    // The reported concurrency is the smaller of -j and the file count: with -j 16 and 2 files, 2
    // run at a time.
    const Case cases[] = {
        {{"-j", "3"}, 4, "converting 4 files, 3 at a time"},
        {{"--jobs", "1"}, 3, "converting 3 files, 1 at a time"},
        {{"-j", "16"}, 2, "converting 2 files, 2 at a time"},  // never more than files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobs.join(' ').toStdString());
        // The folder name is built from the last jobs argument and the file count, for example "-j
        // 3" with 4 files gives "jobs-3-4", so each case writes to its own folder.
        const QString out = QStringLiteral("jobs-%1-%2").arg(c.jobs.last()).arg(c.files);
        QStringList args = QStringList{"-f", "WAV", "-o", out} + c.jobs;
        for (int i = 0; i < c.files; ++i)
            args << Clips().Path(QStringLiteral("job%1.mp4").arg(i));
        const CliRun r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(
            r.err,
            HasSubstr(QStringLiteral("%1 of %1 file(s) converted, 0 failed").arg(c.files).toStdString()));
        // Each output is named after its input with a .wav extension, inside that case's folder.
        for (int i = 0; i < c.files; ++i)
            EXPECT_GT(WrittenDuration(Clips().dir() + QStringLiteral("/%1/job%2.wav").arg(out).arg(i)),
                      900000);
    }
}

// A decimal-comma locale, compiled into the test's folder; empty when the machine has no locale sources.
QString CompileGermanLocale() {
    // localedef writes the compiled locale under this folder. A missing localedef, a 60 s timeout
    // or a nonzero exit all lead to an empty result.
    const QString dir = Clips().dir() + "/locales";
    QDir().mkpath(dir);
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) return {};
    return dir;
}

TEST_F(CliTest, PresetsWithDecimalsConvertUnderADecimalCommaLocale) {
    const QString locales = CompileGermanLocale();
    // Skips the test, rather than failing it, when no locale could be compiled.
    if (locales.isEmpty()) GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (package locales missing)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LOCPATH makes glibc look for locales in the compiled folder; LC_ALL overrides every
    // category, numbers included.
    env.insert("LOCPATH", locales);
    env.insert("LC_ALL", "de_DE.UTF-8");
    // The MP4 and FLV defaults carry fractions such as i_qfactor=0.71 and qcomp=0.6.
    for (const char* format : {"mp4", "flv"}) {
        // The expected output name uses the format argument as the extension, giving
        // "comma/video.mp4" and "comma/video.flv".
        const CliRun r = Cli({"-f", format, "-o", "comma", Clips().Path("video.mp4")}, env);
        EXPECT_EQ(r.status, 0) << format << ": " << r.err;
        EXPECT_GT(WrittenDuration(Clips().dir() + "/comma/video." + format), 900000) << format;
    }
}

TEST_F(CliTest, WhenNoFileCanBeAddedTheReasonsAreTheLinesAbove) {
    // The program has no log window: it points at the lines it has printed before.
    const QString bad = Clips().Write("broken-only.avi", "not a video");
    const CliRun r = Cli({"-f", "mp3", "-o", "none-added", bad, "missing.wav"});
    EXPECT_EQ(r.status, 1);
    // Positions in stderr; npos means the text is absent.
    const auto reason = r.err.find("missing.wav: No such file or directory");
    const auto sentence =
        r.err.find("None of the files could be added to the conversion; the lines above say why.");
    EXPECT_NE(reason, std::string::npos) << r.err;
    EXPECT_NE(sentence, std::string::npos) << r.err;
    // The reason must come before the closing sentence, which refers to the lines above it.
    EXPECT_LT(reason, sentence) << r.err;
    EXPECT_EQ(r.err.find("log window"), std::string::npos) << r.err;
}

TEST_F(CliTest, MergeJoinsTheFilesIntoOne) {
    // The same clip is given twice. The output takes the fixed name Output_Merge and must last
    // more than twice the single-file threshold of 900000.
    const CliRun r =
        Cli({"-f", "mp4", "--merge", "-o", "joined", Clips().Path("video.mp4"), Clips().Path("video.mp4")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(WrittenDuration(Clips().dir() + "/joined/Output_Merge.mp4"), 1800000);
}

// --max-size: every file at most the size (a two-file join as one file), never kept over it; a format
// whose sound cannot be sized is refused with the reason, and nothing is written.
TEST_F(CliTest, MaxSizeFitsEveryFileOrRefusesWithTheReason) {
    const QString clip = Clips().Path("long.mp4");
    // The same clip given twice writes long.mp4 and long(1).mp4. Both must be at most 60000 bytes,
    // so "60k" is taken as 60,000, and more than 20000, so the size limit does not empty the file.
    const CliRun fit = Cli({"-f", "mp4", "--max-size", "60k", "-o", "fit", clip, clip});
    EXPECT_EQ(fit.status, 0) << fit.err;
    for (const char* name : {"/fit/long.mp4", "/fit/long(1).mp4"}) {
        const qint64 size = QFileInfo(Clips().dir() + name).size();
        EXPECT_GT(size, 20000) << name;
        EXPECT_LE(size, 60000) << name;
    }
    // "0.1MB" is checked as at most 100000 bytes for the whole two-clip join, which must still be
    // long.
    const CliRun joined = Cli({"-f", "avi", "--merge", "--max-size", "0.1MB", "-o", "fitjoin", clip, clip});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_LE(QFileInfo(Clips().dir() + "/fitjoin/Output_Merge.avi").size(), 100000);
    EXPECT_GT(WrittenDuration(Clips().dir() + "/fitjoin/Output_Merge.avi"), 7000000);

    // 25MiB is 25 × 1,048,576 = 26,214,400 bytes. The message prints that number with digit
    // grouping, and WAV is refused because it cannot be sized.
    const CliRun wav = Cli({"-f", "wav", "--max-size", "25MiB", "-o", "fitwav", Clips().Path("video.mp4")});
    EXPECT_EQ(wav.status, 1);
    EXPECT_THAT(wav.err, HasSubstr("cannot fit into 26,214,400 bytes"));
    EXPECT_THAT(wav.err, HasSubstr("uncompressed or lossless"));
    // A refusal must leave nothing in the output folder.
    EXPECT_TRUE(QDir(Clips().dir() + "/fitwav").isEmpty());
}

TEST_F(CliTest, AMergeThatLeavesOutAnUnreadableInputFailsAndNamesIt) {
    // The name ends in .mp4, but the contents are text.
    const QString notMedia = Clips().dir() + "/notes.mp4";
    QFile f(notMedia);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    const CliRun r = Cli({"-f", "mp4", "--merge", "-o", "joined-refused", Clips().Path("video.mp4"), notMedia,
                          Clips().Path("video.mp4")});
    EXPECT_EQ(r.status, 1) << r.err;
    // The unreadable middle input counts as the single failure among the three inputs, and it
    // makes the exit status 1 even though a join is made from the rest.
    EXPECT_THAT(r.err, HasSubstr("2 of 3 file(s) converted, 1 failed"));
    EXPECT_THAT(r.err, HasSubstr("notes.mp4"));
}

TEST_F(CliTest, ABatchLargerThanTheSoftFileLimitConverts) {
    // Started with a soft limit of 48 open files (the hard one is higher): before, the tasks' files ran out.
    const QString folder = Clips().dir() + "/many";
    QDir().mkpath(folder);
    // In sh -c, "$0" receives the CLI path given after the script, and "$@" receives the inputs.
    // ulimit -S lowers only the soft open-file limit to 48, and exec replaces the shell, so the
    // exit code is the CLI's own.
    QStringList args{"-c", "ulimit -S -n 48 && exec \"$0\" -f wav -o many-out \"$@\"",
                     QStringLiteral(REEL_CLI)};
    // 60 inputs, more than the 48 files the process may hold open at once.
    for (int i = 0; i < 60; ++i) {
        const QString copy = folder + QStringLiteral("/clip%1.flac").arg(i);
        // Removes a link left by an earlier run, because QFile::link fails when the name already
        // exists.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::link(Clips().Path("audio.flac"), copy));
        args << copy;
    }
    QProcess p;
    p.setWorkingDirectory(Clips().dir());
    p.start("sh", args);
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // On failure, only the last 2000 characters of stderr are shown.
    EXPECT_EQ(p.exitCode(), 0) << err.right(2000).toStdString();
    EXPECT_THAT(err.toStdString(), HasSubstr("60 of 60 file(s) converted, 0 failed"));
}

TEST_F(CliTest, ProbeShowsWhatTheInputListShows) {
    // The third name does not exist, so the run exits 1, yet it still prints one row per input in
    // the order given, and the missing file's row carries an "error" field.
    const CliRun r =
        Cli({"--probe", "--json", Clips().Path("video.mp4"), Clips().Path("audio.flac"), "nothing.avi"});
    EXPECT_EQ(r.status, 1);
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object().value("files").toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toObject().value("dimension").toString(), "Dimension: 64 x 48");
    EXPECT_EQ(files[0].toObject().value("durationMicroseconds").toInteger(), 1000000);
    EXPECT_TRUE(files[1].toObject().value("dimension").toString().startsWith("Audio Encoder: flac"));
    EXPECT_THAT(files[2].toObject().value("error").toString().toStdString(), HasSubstr("No such file"));
}

TEST_F(CliTest, AnInterruptStopsTheCurrentFileAndRemovesItsPartialOutput) {
    // A clip long enough to be converting when the interrupt comes: it is sent once the first, short file
    // has been reported finished.
    const QString longClip = Clips().dir() + "/long.avi";
    // QProcess::execute returns ffmpeg's exit code. The result is a 60 s, 640x360 clip, long
    // enough to still be converting when the signal arrives.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=640x360:rate=25", "-t", "60", "-c:v", "mpeg4",
                                           "-q:v", "8", longClip}),
              0);
    QProcess p;
    p.setWorkingDirectory(Clips().dir());
    // Makes waitForReadyRead wake up for stderr data, where the CLI's progress lines go.
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(REEL_CLI), {"-f", "mp4", "-o", "stopped", Clips().Path("video.mp4"), longClip});
    QByteArray err;
    // Reads until the first "[1/2]" line appears or 60 s pass with no new data.
    while (!err.contains("[1/2]") && p.waitForReadyRead(60000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("[1/2] video.mp4  Finish.")) << err.toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    // 130 is 128 plus SIGINT's number 2, the usual exit status for an interrupted program.
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    // The finished first output is kept; the second file's partial output must not remain.
    EXPECT_TRUE(QFileInfo::exists(Clips().dir() + "/stopped/video.mp4"));
    EXPECT_FALSE(QFileInfo::exists(Clips().dir() + "/stopped/long.mp4"));
}

// Runs the CLI with arguments given as bytes (QProcess would pass them through text) from the clip folder;
// its output streams are read back as bytes.
CliRun CliWithByteArguments(const std::vector<std::string>& args) {
    // QFile::encodeName gives the folder as file-system bytes, so it can be joined with raw byte
    // names.
    const std::string dir = QFile::encodeName(Clips().dir()).toStdString();
    // Both capture files are truncated on every run, so each run overwrites the previous run's
    // output.
    const std::string outFile = dir + "/cli-stdout", errFile = dir + "/cli-stderr";
    const pid_t pid = fork();
    // In the child: change to the clip folder, send fd 1 and fd 2 to the capture files, then exec.
    // Any failure ends the child with 127.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        // argv[0] is the CLI path. The strings stay owned by args until execv replaces the
        // process; the const_cast only satisfies execv's char* signature.
        std::vector<char*> argv{const_cast<char*>(REEL_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only when it fails.
        execv(REEL_CLI, argv.data());
        _exit(127);
    }
    CliRun r;
    int status = 0;
    // A failed fork or waitpid returns status -1 with empty output; a child killed by a signal
    // also gives -1, on the line below.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A missing capture file reads as an empty string.
    auto slurp = [](const std::string& path) {
        QFile f(QFile::decodeName(path.c_str()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

bool ExistsAsBytes(const std::string& path) {
    // lstat takes the raw bytes and does not follow links, so a name that is not valid text is
    // still found.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(CliTest, FileNamesAreBytesThroughConvertAndProbe) {
    struct Case {
        std::string stem;
        const char* inputExt;
        // The counts are the bytes expected to remain of the stem in each output name, with
        // NAME_MAX being 255 on Linux.
        size_t stemBytes;         // of the first output's stem
        size_t counterStemBytes;  // of the second's, which gets "(1)"
    };
    // 247 'x' plus the 2-byte é plus "yy" makes 251 bytes. The first output fits whole: 251 +
    // ".avi" = 255. The counter name must shrink to 248, but byte 248 would be the first half of
    // é, so the stem drops to 247.
    const std::string longMixed = std::string(247, 'x') + "\xc3\xa9" + "yy";  // "é" where "(1)" cuts
    // Worked case: a 250-byte stem plus ".avi" is 254 and fits. Adding "(1)" would make 257, so
    // that stem is cut to 248, giving 248 + 3 + 4 = 255.
    const Case cases[] = {
        {"lat\xe9", ".mp4", 4, 4},                  // Latin-1
        {"bad\xff\xfe\xc3", ".mp4", 6, 6},          // no UTF-8 at all, a lead byte last
        {"emoji\xf0\x9f\x8e\xac", ".mp4", 9, 9},    // valid UTF-8 beyond the basic plane
        {"new\nline", ".mp4", 8, 8},                // a line break
        {"-dash", ".mp4", 5, 5},                    // looks like an option
        {std::string(250, 'x'), ".mp4", 250, 248},  // "(1)" passes NAME_MAX
        {std::string(251, 'x'), ".mp4", 251, 248},  // the longest stem ".mp4" allows
        {std::string(255, 'x'), "", 251, 248},      // ".avi" alone passes NAME_MAX
        {longMixed, ".mp4", 251, 247},              // never half a character
    };
    // Byte paths with a trailing slash, so names can be appended directly.
    const std::string dir = QFile::encodeName(Clips().dir()).toStdString() + "/";
    const std::string source = QFile::encodeName(Clips().Path("video.mp4")).toStdString();
    const std::string out = dir + "bytes-out/";
    for (const Case& c : cases) {
        // The trace shows the stem's first 40 bytes as hex, because stems may not print.
        SCOPED_TRACE(QByteArray::fromStdString(c.stem).left(40).toHex().toStdString());
        const std::string input = c.stem + c.inputExt;
        // overwrite_existing lets the copy succeed when the file is already there. The input sits
        // in the clip folder, where the child runs, so its relative name is enough.
        std::filesystem::copy_file(source, dir + input, std::filesystem::copy_options::overwrite_existing);

        // "--" ends the options, so a stem such as "-dash" is read as a file.
        const CliRun probe = CliWithByteArguments({"--probe", "--", input});
        EXPECT_EQ(probe.status, 0) << probe.err;
        // rfind at position 0 is 0 only when stdout starts with the exact input bytes followed by
        // a newline.
        EXPECT_EQ(probe.out.rfind(input + "\n", 0), 0u) << probe.out;  // printed as the same bytes

        // Twice: the second output takes the counter name, which must fit as well.
        for (const std::string& expected :
             {c.stem.substr(0, c.stemBytes) + ".avi", c.stem.substr(0, c.counterStemBytes) + "(1).avi"}) {
            const CliRun run = CliWithByteArguments({"-f", "AVI", "-o", out, "--", input});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(ExistsAsBytes(out + expected)) << run.err;
        }
    }
}

}  // namespace

namespace {

// --update-downloader against a stand-in release on a loopback server, named in system.dat: a verified
// release is kept and its version printed; a release whose file does not match its checksum leaves the kept
// copy as it was and says why.
TEST_F(CliTest, UpdateDownloaderKeepsOnlyAVerifiedRelease) {
    reeltest::LoopbackServer release;
    // A minimal HTTP 200 response whose Content-Length tells the client where the body ends.
    auto reply = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string good = "#!/bin/sh\necho 2026.12.24\n";
    // Uses the sha256sum line format: hex digest, two spaces, file name.
    const std::string sums =
        QCryptographicHash::hash(QByteArray::fromStdString(good), QCryptographicHash::Sha256)
            .toHex()
            .toStdString() +
        "  yt-dlp\n";
    release.Canned("/good/yt-dlp", reply(good));
    release.Canned("/good/SHA2-256SUMS", reply(sums));
    // The altered release serves a different script with the good checksum list, so its hash
    // cannot match.
    release.Canned("/altered/yt-dlp", reply("#!/bin/sh\necho altered\n"));
    release.Canned("/altered/SHA2-256SUMS", reply(sums));

    // Both XDG variables point inside this temporary folder, removed at the end of the test. The
    // settings folder and the kept copy below are derived from the same two paths.
    QTemporaryDir home;
    const QString config = home.filePath("config"), data = home.filePath("data");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", data);
    // The edition title is read from the profile next to the CLI binary.
    const QString title =
        app::ReadEditionTitle(app::EditionProfilePath(QFileInfo(QStringLiteral(REEL_CLI)).absolutePath()));
    const QString settings = app::SettingsFolderName(config, title);
    ASSERT_TRUE(QDir().mkpath(settings));
    // The folder name is joined to "yt-dlp" with no separator, so it is expected to end with one.
    const QString kept = app::SettingsFolderName(data, title) + "yt-dlp";
    struct Case {
        const char* release;
        int status;
        const char* says;
    } cases[] = {{"good", 0, "yt-dlp 2026.12.24\n"}, {"altered", 1, "does not match its checksum"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        QFile ini(settings + "system.dat");
        // Truncate rewrites system.dat for each case, with CRLF lines, so only the current release
        // URL is present.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[System]\r\nYtDlpReleaseURL=%1\r\n")
                      .arg(QString::fromStdString(release.Url(std::string("/") + c.release)))
                      .toUtf8());
        ini.close();
        const CliRun r = Cli({"--update-downloader"}, env);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A success is reported on stdout; a refusal on stderr.
        EXPECT_THAT(c.status == 0 ? r.out : r.err, HasSubstr(c.says));
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Both cases end with the good script, because a rejected download never replaces the kept
        // copy.
        EXPECT_EQ(file.readAll().toStdString(), good);
    }
}

}  // namespace
