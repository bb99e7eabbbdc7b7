/*
 * Exercises the FFmpeg-backed decoder end to end against fixture media. Each test loads the
 * libraries, opens a file with LoadFile or borrows a context with AttachContext, then reads counts
 * and stream records, seeks, decodes pictures one at a time and copies the current picture into a
 * 24-bit bitmap. Failures are checked both through LastErrMsg and through lines the shared
 * LogCollector captured with this decoder as sender. A small loopback listener watches that
 * playlists never reach the network during probing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>

#include "LogCollector.h"
#include "MediaFixtures.h"
#include "engine/EngineError.h"
#include "engine/UnicodeProtocol.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/probe/MediaProbe.h"

using namespace engine;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

class DecoderTest : public ::testing::Test {
protected:
    // Every test needs the codec libraries first; a failed load stops the test with the loader's
    // own message.
    void SetUp() override { ASSERT_TRUE(LoadAVLib("lib")) << AVLibLastErrMsg(); }

    // A line counts only if its level, exact text and sender all match, so messages from other
    // objects never satisfy a check.
    bool Logged(TLogLevel level, const std::string& msg) {
        for (const LoggedLine& l : log.lines())
            if (l.level == level && l.msg == msg && l.sender == &dec) return true;
        return false;
    }

    // Without an open file every count and first-index query reports -1 rather than 0.
    void ExpectClosed() {
        EXPECT_FALSE(dec.IsOpen());
        EXPECT_EQ(dec.FileSize(), -1);
        EXPECT_EQ(dec.StreamCount(), -1);
        EXPECT_EQ(dec.VideoStreamCount(), -1);
        EXPECT_EQ(dec.FirstVideoStreamIndex(), -1);
        EXPECT_EQ(dec.FirstAudioStreamIndex(), -1);
    }

    LogCollector log{llDebug};
    TFFDecoder dec;
};

}  // namespace

TEST_F(DecoderTest, ReportsTheFactsAndRecordsOfAFile) {
    const std::string path = fixtures::Path("video.mp4");
    ASSERT_TRUE(dec.LoadFile(path)) << dec.LastErrMsg();
    EXPECT_EQ(dec.FileName(), path);
    // With no forced format the name stays empty; the demuxer's own name is reached through
    // FormatContext instead.
    EXPECT_EQ(dec.FormatName(), "");
    EXPECT_EQ(dec.FileSize(), static_cast<int64_t>(fs::file_size(path)));
    EXPECT_EQ(dec.StreamCount(), 2);
    EXPECT_EQ(dec.ProgramCount(), 0);
    EXPECT_EQ(dec.VideoStreamCount(), 1);
    EXPECT_EQ(dec.AudioStreamCount(), 1);
    EXPECT_EQ(dec.SubtitleStreamCount(), 0);
    EXPECT_EQ(dec.FirstVideoStreamIndex(), 0);
    EXPECT_EQ(dec.FirstAudioStreamIndex(), 1);
    EXPECT_EQ(dec.FirstSubtitleStreamIndex(), -1);

    TFileStreamInfo file;
    ASSERT_TRUE(dec.GetFileStreamInfo(file));
    // Durations are in microseconds: the fixture runs about 4 s, allowing 0.15 s either way.
    EXPECT_NEAR(file.Duration, 4000000, 150000);
    EXPECT_GE(file.StartTime, 0);
    EXPECT_GT(file.BitRate, 0);
    EXPECT_EQ(file.Title, "Probe Title");
    EXPECT_EQ(file.Author, "Probe Artist");
    EXPECT_EQ(file.Genre, "");

    TVideoStreamInfo video;
    // An index of -1 picks the first stream of that kind.
    ASSERT_TRUE(dec.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, 160);
    EXPECT_EQ(video.Height, 96);
    EXPECT_THAT(video.CodecName, StartsWith("mpeg4(MPEG-4 part 2"));
    EXPECT_NEAR(video.DisplayAspectRatio, 160.0 / 96.0, 0.001);
    EXPECT_EQ(video.FrameRateNum, 10);
    EXPECT_EQ(video.FrameRateDen, 1);
    EXPECT_EQ(video.PixFmt, 0);  // yuv420p
    EXPECT_NEAR(video.Duration, 4000000, 150000);
    EXPECT_GT(video.DurationPTS, 0);
    EXPECT_EQ(video.Language, "und");

    TAudioStreamInfo audio;
    ASSERT_TRUE(dec.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName, "aac(AAC (Advanced Audio Coding))");
    EXPECT_EQ(audio.Channels, 1);
    EXPECT_EQ(audio.SampleRate, 22050);
    EXPECT_GT(audio.BitRate, 0);

    dec.CloseFile();
    ExpectClosed();
    EXPECT_EQ(dec.FileName(), "");
    // Asking for the file record after CloseFile logs a warning and resets the record to -1 and
    // empty strings.
    EXPECT_TRUE(Logged(llWarning, "file not loaded."));
    EXPECT_FALSE(dec.GetFileStreamInfo(file));
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(file.Title, "");
}

TEST_F(DecoderTest, StreamChoiceErrorsLeaveTheRecordCleared) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("video.mp4")));
    // Each case pairs a stream kind and index with the exact error; the file has streams 0 (video)
    // and 1 (audio), so 2 and 5 are out of range and 0 and 1 have the wrong kind.
    const struct {
        bool audio;
        int index;
        const char* msg;
    } cases[] = {{true, 5, "stream index #5 is invalid."},
                 {true, 0, "stream #0 is not audio stream."},
                 {false, 1, "stream #1 is not video stream."},
                 {false, 2, "stream index #2 is invalid."}};
    for (const auto& c : cases) {
        TAudioStreamInfo a;
        TVideoStreamInfo v;
        // Fields are preset to 99 so the check after a failure proves the getter cleared the
        // record itself.
        a.Channels = v.Width = 99;
        EXPECT_FALSE(c.audio ? dec.GetAudioStreamInfo(c.index, a) : dec.GetVideoStreamInfo(c.index, v));
        EXPECT_EQ(dec.LastErrMsg(), c.msg);
        EXPECT_TRUE(Logged(llError, c.msg)) << c.msg;
        EXPECT_EQ(c.audio ? a.Channels : v.Width, -1);
        EXPECT_EQ(c.audio ? a.CodecName : v.CodecName, "");
    }
    // Decode applies the same stream check as the info getters and reports the same text.
    EXPECT_FALSE(dec.Decode(1));
    EXPECT_EQ(dec.LastErrMsg(), "stream #1 is not video stream.");
}

TEST_F(DecoderTest, AudioOnlyFileHasNoVideo) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("audio.wav")));
    EXPECT_EQ(dec.FirstVideoStreamIndex(), -1);
    EXPECT_EQ(dec.VideoStreamCount(), 0);
    EXPECT_EQ(dec.FirstAudioStreamIndex(), 0);
    TVideoStreamInfo video;
    EXPECT_FALSE(dec.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, -1);
    EXPECT_FLOAT_EQ(video.DisplayAspectRatio, -1.0f);
    EXPECT_TRUE(Logged(llError, "no video stream."));
    EXPECT_FALSE(dec.Decode(-1));
    EXPECT_EQ(dec.LastErrMsg(), "no video stream.");
    TAudioStreamInfo audio;
    ASSERT_TRUE(dec.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(audio.CodecName, "pcm_s16le(PCM signed 16-bit little-endian)");
    EXPECT_EQ(audio.SampleRate, 22050);
    // With no video the audio stream becomes the seek reference, so seeking still succeeds.
    EXPECT_TRUE(dec.Seek(0, 500000));  // audio is the seek reference
}

TEST_F(DecoderTest, StreamWithoutContainerDurationReportsUnknown) {
    const std::string path = fixtures::Path("nodur.m4v");
    ASSERT_TRUE(dec.LoadFile(path)) << dec.LastErrMsg();
    TFileStreamInfo file;
    ASSERT_TRUE(dec.GetFileStreamInfo(file));
    // A stream whose container gives no duration reports -1 but still decodes.
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(dec.FileSize(), static_cast<int64_t>(fs::file_size(path)));
    EXPECT_TRUE(dec.Decode(-1));
}

TEST_F(DecoderTest, ThumbnailFromTheMiddle) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("video.mp4")));
    TFileStreamInfo file;
    ASSERT_TRUE(dec.GetFileStreamInfo(file));
    TBitmap bmp;
    // CopyToBitmap refuses until a picture has been decoded.
    EXPECT_FALSE(dec.CopyToBitmap(bmp));
    EXPECT_EQ(dec.LastErrMsg(), "picture not ready, please decode first");
    ASSERT_TRUE(dec.Seek(0, file.Duration / 2)) << dec.LastErrMsg();
    ASSERT_TRUE(dec.Decode(dec.FirstVideoStreamIndex())) << dec.LastErrMsg();
    // After seeking to the 2 s middle, the picture must land within about a second of it.
    EXPECT_NEAR(dec.PicturePTS(), 2000000, 1000001);
    EXPECT_TRUE(dec.KeyFrame());
    ASSERT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
    EXPECT_EQ(bmp.Width, 160);
    EXPECT_EQ(bmp.Height, 96);
    EXPECT_EQ(bmp.BitsPixel, 24);
    // A 24-bit row of 160 pixels is 480 bytes, already a multiple of 4, and the buffer holds
    // exactly Stride times Height bytes.
    EXPECT_EQ(bmp.Stride, 480);
    EXPECT_EQ(bmp.Pixels.size(), 480u * 96u);
    EXPECT_THAT(log.messages(), Contains(StartsWith("decode PTS: ")));
}

// With no key picture after the middle, the thumbnail comes from the key picture before it.
TEST_F(DecoderTest, ThumbnailOfAClipWithOneKeyPicture) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("onekey.mp4")));
    TFileStreamInfo file;
    ASSERT_TRUE(dec.GetFileStreamInfo(file));
    ASSERT_TRUE(dec.Seek(0, file.Duration / 2)) << dec.LastErrMsg();
    ASSERT_TRUE(dec.Decode(dec.FirstVideoStreamIndex())) << dec.LastErrMsg();
    // The clip's only key picture is the first, so a seek to the middle falls back to PTS 0.
    EXPECT_EQ(dec.PicturePTS(), 0);
}

TEST_F(DecoderTest, DecodesEveryPictureThenReportsTheEndUntilASeek) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("odd.avi")));
    int pictures = 0;
    int64_t lastPts = -1;
    // The cap of 100 keeps a decoder that never reports the end from looping forever; each
    // picture's PTS must rise and PrevPicturePTS must equal the previous picture's, -1 before the
    // first.
    while (dec.Decode(-1) && pictures < 100) {
        EXPECT_GT(dec.PicturePTS(), lastPts);
        EXPECT_EQ(dec.PrevPicturePTS(), lastPts);
        lastPts = dec.PicturePTS();
        ++pictures;
    }
    EXPECT_EQ(pictures, 20);  // 2 s at 10 pictures a second, none lost at the end
    EXPECT_EQ(dec.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(dec.EndOfStream());
    // Once the end is reached, further Decode calls keep failing until a seek clears EndOfStream.
    EXPECT_FALSE(dec.Decode(-1));
    EXPECT_TRUE(Logged(llInfo, "stream eof reached."));

    ASSERT_TRUE(dec.Seek(0, 0));
    EXPECT_FALSE(dec.EndOfStream());
    ASSERT_TRUE(dec.Decode(-1));
    EXPECT_EQ(dec.PicturePTS(), 0);
}

TEST_F(DecoderTest, OddSizedPicturesGoThroughTheScaler) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("odd.avi")));
    ASSERT_TRUE(dec.Decode(-1));
    TBitmap bmp;
    ASSERT_TRUE(dec.CopyToBitmap(bmp));
    EXPECT_EQ(bmp.Width, 161);
    EXPECT_EQ(bmp.Height, 97);
    // 161 pixels at 3 bytes each give 483, padded to 484.
    EXPECT_EQ(bmp.Stride, 484);  // 483 bytes of pixels, padded to 32 bits
}

TEST_F(DecoderTest, BitmapIsBlueGreenRed) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("blue.avi")));
    ASSERT_TRUE(dec.Decode(-1));
    TBitmap bmp;
    ASSERT_TRUE(dec.CopyToBitmap(bmp));
    // Picks the middle pixel of the middle row; in 24-bit lines a pixel is three bytes, blue
    // first.
    const uint8_t* px = bmp.Line(bmp.Height / 2) + 3 * (bmp.Width / 2);
    EXPECT_NEAR(px[0], 255, 12);  // blue first
    EXPECT_NEAR(px[1], 0, 12);
    EXPECT_NEAR(px[2], 0, 12);
}

TEST_F(DecoderTest, DeinterlacedPicturesKeepTheirSize) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("odd.avi")));
    dec.SetDeinterlace(true);
    // Three pictures give the deinterlacer time to fail; Deinterlace must still report true
    // afterwards.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dec.Decode(-1)) << dec.LastErrMsg();
    EXPECT_TRUE(dec.Deinterlace()) << "deinterlacing was given up";
    TBitmap bmp;
    ASSERT_TRUE(dec.CopyToBitmap(bmp));
    EXPECT_EQ(bmp.Width, 161);
    EXPECT_EQ(bmp.Height, 97);
}

TEST_F(DecoderTest, StillImageIsNotSeekedAndDecodesAgainAndAgain) {
    // The same image is opened once by content detection and once with the format forced;
    // FormatName echoes only the forced name.
    for (const std::string forced : {"", "image2"}) {
        ASSERT_TRUE(dec.LoadFile(fixtures::Path("still.png"), forced)) << dec.LastErrMsg();
        EXPECT_EQ(dec.FormatName(), forced);
        const std::string name = dec.FormatContext()->iformat->name;
        EXPECT_FALSE(dec.Seek(0, 0));
        // The refusal text quotes the demuxer's own name, taken from the open context.
        EXPECT_EQ(dec.LastErrMsg(), "\"" + name + "\" format cannot to be seeked.");
        EXPECT_TRUE(Logged(llInfo, dec.LastErrMsg()));
        // A still image must decode again on each call rather than reporting the end after one
        // picture.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(dec.Decode(-1)) << "call " << i << ": " << dec.LastErrMsg();
            TBitmap bmp;
            ASSERT_TRUE(dec.CopyToBitmap(bmp));
            ASSERT_EQ(bmp.Width, 64);
            // Bytes 30 to 32 of row 10 are pixel 10, in blue, green, red order.
            EXPECT_NEAR(bmp.Line(10)[30], 255, 2);  // the generator's blue is 254
            EXPECT_EQ(bmp.Line(10)[31], 0);
            EXPECT_EQ(bmp.Line(10)[32], 0);
        }
    }
}

TEST_F(DecoderTest, BadInputsFailWithTheNameAndTheReason) {
    const std::string dir = fixtures::Dir();
    std::ifstream in(fixtures::Path("video.mp4"), std::ios::binary);
    const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each byte is computed from its index, so every run writes the same 4096 bytes.
    const std::string random = [] {
        std::string s(4096, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>((i * 2654435761u) >> 13);
        return s;
    }();
    // A directory named like a movie makes opening fail with the system's directory error.
    fs::create_directories(dir + "/folder.mp4");
    // A null reason accepts any text, as long as it follows the path and the separator.
    const struct {
        std::string path;
        const char* reason;  // nullptr: any text
    } cases[] = {
        {dir + "/missing.mp4", "No such file or directory"},
        {dir + "/folder.mp4", "Is a directory"},
        {fixtures::WriteFile("zero.mp4", ""), nullptr},
        {fixtures::WriteFile("text.mp4", "This is a text file, not a movie.\nSecond line.\n"), nullptr},
        {fixtures::WriteFile("truncated.mp4", video.substr(0, video.size() / 2)), nullptr},
        {fixtures::WriteFile("random.avi", random), nullptr},
    };
    for (const auto& c : cases) {
        // The log is cleared per case so each failure is judged on its own lines.
        log.clear();
        EXPECT_FALSE(dec.LoadFile(c.path)) << c.path;
        EXPECT_THAT(dec.LastErrMsg(), StartsWith(c.path + ": ")) << c.path;
        // Something must follow the path and ": ", so an empty reason fails.
        EXPECT_GT(dec.LastErrMsg().size(), c.path.size() + 2) << c.path;
        if (c.reason) {
            EXPECT_EQ(dec.LastErrMsg(), c.path + ": " + c.reason);
        }
        // Each failed load must leave the decoder fully closed.
        ExpectClosed();
    }
    // A file with the wrong extension is still read by its content.
    const std::string renamed = fixtures::WriteFile("really-mp4.wav", video);
    // Format detection goes by content, so a movie named .wav still opens with its video stream.
    EXPECT_TRUE(dec.LoadFile(renamed)) << dec.LastErrMsg();
    EXPECT_EQ(dec.VideoStreamCount(), 1);
}

TEST_F(DecoderTest, UnreadableFileFails) {
    // Permission bits do not stop root, so the test cannot fail the open there.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = fixtures::WriteFile("locked.mp4", "data");
    fs::permissions(path, fs::perms::none);
    EXPECT_FALSE(dec.LoadFile(path));
    EXPECT_EQ(dec.LastErrMsg(), path + ": Permission denied");
}

TEST_F(DecoderTest, UnknownForcedFormatIsKeptButNotLogged) {
    EXPECT_FALSE(dec.LoadFile(fixtures::Path("video.mp4"), "nosuchformat"));
    // An unknown forced format gives the bare message without the path prefix and writes nothing
    // to the log.
    EXPECT_EQ(dec.LastErrMsg(), "Unknown input format: nosuchformat");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DecoderTest, NonAsciiNamesOpenInBothForms) {
    const std::string path = fixtures::Dir() + "/vidéo ünï 日本.mp4";
    fs::copy_file(fixtures::Path("video.mp4"), path, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(dec.LoadFile(path)) << dec.LastErrMsg();
    EXPECT_EQ(dec.FileName(), path);
    // The encoded form of the same name must open the same file, and FileName still reports the
    // plain UTF-8 path.
    ASSERT_TRUE(dec.LoadFile(EncodeUnicodeName(path))) << dec.LastErrMsg();
    EXPECT_EQ(dec.FileName(), path);
    EXPECT_TRUE(dec.Decode(-1));
}

TEST_F(DecoderTest, ADamagedMiddleStillReportsTheFacts) {
    ASSERT_TRUE(dec.LoadFile(fixtures::Path("corrupt-middle.avi"))) << dec.LastErrMsg();
    EXPECT_EQ(dec.VideoStreamCount(), 1);
    TFileStreamInfo file;
    ASSERT_TRUE(dec.GetFileStreamInfo(file));
    EXPECT_GT(file.Duration, 0);
    // The seek result is ignored; only crashing or hanging would fail here, and the loop cap below
    // catches a decoder that never stops.
    dec.Seek(0, file.Duration / 2);  // may or may not find a picture; must not crash or hang
    int calls = 0;
    while (dec.Decode(-1) && ++calls < 100) {
    }
    EXPECT_LT(calls, 100);
}

TEST_F(DecoderTest, ABorrowedContainerIsReportedButNeverSeekedOrClosed) {
    AVFormatContext* ctx = nullptr;
    // The test opens and probes the container itself so the decoder only borrows it.
    ASSERT_EQ(avformat_open_input(&ctx, fixtures::Path("video.mp4").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    dec.AttachContext(ctx);
    EXPECT_TRUE(dec.IsBorrowed());
    EXPECT_EQ(dec.StreamCount(), 2);
    EXPECT_EQ(dec.FirstAudioStreamIndex(), 1);
    TAudioStreamInfo audio;
    EXPECT_TRUE(dec.GetAudioStreamInfo(-1, audio));
    // Seeking a borrowed container throws EngineError after logging the same text at error level.
    try {
        dec.Seek(0, 0);
        ADD_FAILURE() << "seeked a borrowed container";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
    }
    EXPECT_TRUE(Logged(llError, "file cannot be seeked, handle is readonly."));
    dec.CloseFile();
    ExpectClosed();
    // CloseFile drops the borrowed context without closing it, so its streams are still there and
    // the test closes it.
    EXPECT_EQ(ctx->nb_streams, 2u);  // still open: its owner closes it
    avformat_close_input(&ctx);
}

TEST_F(DecoderTest, RefusesToWorkBeforeTheLibrariesAreLoaded) {
    const struct {
        TLibrary lib;
        const char* text;
    } cases[] = {{libAVCodec, "LibAVCodec not loaded."},
                 {libAVFormat, "LibAVFormat not loaded."},
                 {libAVUtil, "LibAVUtil not loaded."},
                 {libSwScale, "LibSwScale not loaded."}};
    // Unloading one library at a time makes LoadFile throw with that library's name; reloading
    // before the next case keeps the cases apart.
    for (const auto& c : cases) {
        FFLoader().UnloadLib(c.lib);
        try {
            dec.LoadFile(fixtures::Path("video.mp4"));
            ADD_FAILURE() << "loaded without " << c.text;
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        ASSERT_TRUE(LoadAVLib("lib"));
    }
}

TEST(CodecDescription, FallsBackForCodecsWithoutADecoder) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_id = AV_CODEC_ID_NONE;
    // MKTAG puts the first character in the lowest byte, so the hex form reads the characters in
    // reverse.
    par->codec_tag = MKTAG('a', 'b', 'c', 'd');
    EXPECT_EQ(CodecDescription(par), "abcd / 0x64636261");
    par->codec_tag = 0x01;
    // A tag of unprintable characters is shown only as four hex digits.
    EXPECT_EQ(CodecDescription(par), "0x0001");
    par->codec_id = static_cast<AVCodecID>(0x20000);
    // An id the library knows by name but cannot decode gives just that name.
    EXPECT_EQ(CodecDescription(par), "mpeg2ts");
    par->codec_id = AV_CODEC_ID_H264;
    EXPECT_EQ(CodecDescription(par), "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)");
    avcodec_parameters_free(&par);
}

namespace {

// A TCP listener on a free loopback port that records whether anyone connected; a connection is closed at
// once, so a reader that got through fails quickly instead of waiting for an answer.
class ConnectionWatch {
public:
    // Binding to port 0 lets the system choose a free port, read back with getsockname; if any
    // step fails, port_ stays 0 and no thread starts.
    ConnectionWatch() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            // Polling with a 50 ms timeout lets the loop see stop_ soon after it is set.
            while (!stop_ && poll(&p, 1, 50) >= 0) {
                if (!(p.revents & POLLIN)) continue;
                const int c = accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    connected_ = true;
                    close(c);
                }
            }
        });
    }
    // stop_ is set before the join so the thread leaves its poll loop, and the socket is closed
    // only after the thread is done with it.
    ~ConnectionWatch() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    bool Connected() const { return connected_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, connected_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(DecoderTest, ALocalPlaylistCannotMakeTheProbeReachTheNetwork) {
    // A playlist with local segments still opens: the local list keeps what such files need.
    const std::string dir = fixtures::Dir() + "/hls/";
    // The local playlist and its segments are generated with the ffmpeg tool so the local case can
    // be shown to open.
    fs::create_directories(dir);
    ASSERT_TRUE(
        fixtures::Run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=10:d=2 -c:v mpeg2video -f hls "
                      "-hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
                      dir + "seg%d.ts' '" + dir + "local.m3u8'"));
    ASSERT_TRUE(dec.LoadFile(dir + "local.m3u8")) << dec.LastErrMsg();
    dec.CloseFile();

    ConnectionWatch watch;
    // A zero port means the listener could not be set up, so the checks below would prove nothing.
    ASSERT_GT(watch.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(watch.Port());
    const struct {
        const char* name;
        std::string text;
    } playlists[] = {
        {"remote-segment.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + address +
                                    "/seg.ts\n#EXTINF:1.0,\nseg0.ts\n#EXT-X-ENDLIST\n"},
        {"remote-key.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + address +
                                "/key\"\n#EXTINF:1.0,\nseg0.ts\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& p : playlists) {
        SCOPED_TRACE(p.name);
        std::ofstream(dir + p.name) << p.text;
        // Loading may succeed or fail; what matters is that the listener never saw a connection.
        if (dec.LoadFile(dir + p.name)) dec.CloseFile();
        EXPECT_FALSE(watch.Connected());
    }
    // A local playlist allows only the file, crypto and data protocols, while an https address
    // adds the network protocols.
    EXPECT_EQ(InputProtocolWhitelist(ToLibraryName(dir + "local.m3u8")), "file,crypto,data");
    EXPECT_EQ(InputProtocolWhitelist("https://example.com/a.m3u8"),
              "http,https,tcp,tls,crypto,data,httpproxy");
}

// The bitmap shows the picture as a player shows it: a clip stored turned comes upright (with its upright
// size in the facts), an HDR picture mapped to SDR keeps its colour rather than looking washed out.
TEST_F(DecoderTest, TheBitmapShowsThePictureAsItIsShown) {
    const std::string marked = fixtures::Dir() + "/marked.mp4", turned = fixtures::Dir() + "/turned.mp4";
    // Builds a 64 by 48 black clip with a white 16 by 12 box in the stored top-left corner, then
    // copies it unchanged with rotate metadata.
    ASSERT_TRUE(
        fixtures::Run("ffmpeg -nostdin -v error -y -f lavfi -i "
                      "'color=black:size=64x48:duration=0.2,drawbox=x=0:y=0:w=16:h=12:color=white:t=fill' "
                      "-c:v libx264 -preset ultrafast '" +
                      marked + "' && ffmpeg -nostdin -v error -y -i '" + marked +
                      "' -c copy -metadata:s:v:0 rotate=270 '" + turned + "'"));
    ASSERT_TRUE(dec.LoadFile(turned));
    TVideoStreamInfo info;
    ASSERT_TRUE(dec.GetVideoStreamInfo(-1, info));
    // The reported size is the upright one, width and height swapped from the stored 64 by 48.
    EXPECT_EQ(info.Width, 48);
    EXPECT_EQ(info.Height, 64);
    EXPECT_EQ(info.Rotation, 90);
    ASSERT_TRUE(dec.Decode(-1));
    TBitmap bmp;
    ASSERT_TRUE(dec.CopyToBitmap(bmp));
    ASSERT_EQ(bmp.Width, 48);
    ASSERT_EQ(bmp.Height, 64);
    // In row 4, pixel 44 lies in the turned white box and pixel 4 outside it; only the blue byte
    // of each is sampled.
    EXPECT_GT(bmp.Line(4)[3 * 44], 200) << "the stored top-left corner is shown at the top right";
    EXPECT_LT(bmp.Line(4)[3 * 4], 50);

    const std::string hdr = fixtures::Dir() + "/blue-pq.mp4";
    // Encodes a blue picture as 10-bit HEVC with BT.2020 primaries and the SMPTE 2084 transfer.
    ASSERT_TRUE(fixtures::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i color=blue:size=64x48:duration=0.2 -vf "
        "'format=yuv420p,setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709,"
        "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt2020:t=smpte2084:"
        "m=bt2020nc:npl=100,format=yuv420p10le' -c:v libx265 -x265-params log-level=error -color_primaries "
        "bt2020 -color_trc smpte2084 -colorspace bt2020nc '" +
        hdr + "'"));
    ASSERT_TRUE(dec.LoadFile(hdr));
    ASSERT_TRUE(dec.Decode(-1));
    ASSERT_TRUE(dec.CopyToBitmap(bmp));
    // The middle pixel must stay strongly blue with low green and red once converted for the
    // bitmap.
    const uint8_t* px = bmp.Line(bmp.Height / 2) + 3 * (bmp.Width / 2);
    EXPECT_GT(px[0], 180);  // blue
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
}
