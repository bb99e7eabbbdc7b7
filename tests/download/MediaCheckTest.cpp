// What a finished download must be to be kept: audio or video with a duration, read from the file itself.
// The files lie in a folder whose name is not UTF-8, as a user's folder may be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "ServiceStandIn.h"
#include "app/FileNameBytes.h"
#include "download/MediaCheck.h"
#include "engine/loading/LibraryLoader.h"

using namespace download;
using reeltest::ServiceStandIn;

namespace {

void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
}

TEST(MediaCheck, OnlyAudioOrVideoWithADurationFromTheFileItself) {
    ASSERT_TRUE(engine::LoadAVLib("")) << engine::AVLibLastErrMsg();
    QTemporaryDir dir;
    const QByteArray folder = dir.path().toUtf8() + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    auto path = [&](const char* name) { return folder + "/" + name; };
    // Media made by the ffmpeg tool: a clip with picture and sound, and a single picture.
    const QByteArray clip = path("clip.mp4"), picture = path("picture.png");
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
        "sine -t 1 -c:v mpeg4 -c:a aac -shortest '" +
        clip.toStdString() + "' && ffmpeg -v error -y -f lavfi -i color=red:size=32x32 " + "-frames:v 1 '" +
        picture.toStdString() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    WriteBytes(path("sound.wav"), QByteArray::fromStdString(ServiceStandIn::Wave(std::string(8000, 'x'))));

    struct Case {
        const char* name;
        QByteArray bytes;  // written as the "downloaded" file unless empty (then the file exists already)
        bool kept;
    } cases[] = {
        {"clip.mp4", {}, true},
        {"sound.wav", {}, true},
        // A playlist naming a local file that is media: the check must not follow it.
        {"playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + clip + "\n#EXT-X-ENDLIST\n",
         false},
        {"list.mp4", "ffconcat version 1.0\nfile 'clip.mp4'\n", false},
        {"picture.png", {}, false},
        {"text.mp4", "just some words, nothing to play\n", false},
        {"empty.mp4", QByteArray(), false},
        // A WAV header that promises sound, but no samples: no duration.
        {"hollow.wav", QByteArray::fromStdString(ServiceStandIn::WaveHeader(0)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = path(c.name);
        if (!c.bytes.isEmpty() || QByteArray(c.name) == "empty.mp4") WriteBytes(file, c.bytes);
        const QString why = WhyNotMedia(app::FileNameFromBytes(file), "application/octet-stream");
        EXPECT_EQ(why.isEmpty(), c.kept) << why.toStdString();
    }
    // A web page by its type alone.
    EXPECT_FALSE(WhyNotMedia(app::FileNameFromBytes(clip), "text/html; charset=utf-8").isEmpty());
}

}  // namespace
