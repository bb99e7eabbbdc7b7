// Rows of the preset settings of every output format, as the job builder writes them into TOutputOptions,
// convert on FFmpeg 5.1 and read back with the requested codecs, size, rate and channels.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "EncoderFixtures.h"
#include "core/Dispatcher.h"
#include "core/SimpleDispatcher.h"
#include "engine/FFLog.h"
#include "engine/StrFormat.h"
#include "engine/loading/LibraryLoader.h"

using namespace engine;
using encfix::kBlockA;
using encfix::kBlockB;

namespace {

// One preset row: fill writes the options as the job builder would, and the remaining fields are
// what the probe of the output must report. An empty video means the output must have no video
// stream; the sample rate and channels are checked on every row.
struct Row {
    const char* name;
    const char* ext;
    std::function<void(TOutputOptions&)> fill;
    const char* video;  // expected codec, "" for none
    int width, height;
    double fps;  // 0: not checked
    const char* audio;
    int sampleRate, channels;
};

// Sets the video and the audio fields in one call, in the order video codec, frame size, frame
// rate, video bitrate, audio codec, channels, sample rate, audio bitrate. Empty strings and -1 are
// stored as they are, and rows that pass them expect whatever the output then reads back with. FLV
// 4, for example, passes "" for both codecs and expects flv1 and mp3.
void AV(TOutputOptions& o, const char* vc, const char* size, const char* rate, int vb, const char* ac, int ch,
        int sr, int ab) {
    o.VideoCodec = vc;
    o.FrameSize = size;
    o.FrameRate = rate;
    o.VideoBitrate = vb;
    o.AudioCodec = ac;
    o.AudioChannels = ch;
    o.AudioSampleRate = sr;
    o.AudioBitrate = ab;
}

// DisableVideo is why every row built from this expects no video stream at all.
void AudioOnly(TOutputOptions& o, const char* ac, int ch, int sr, int ab) {
    o.DisableVideo = true;
    o.AudioCodec = ac;
    o.AudioChannels = ch;
    o.AudioSampleRate = sr;
    o.AudioBitrate = ab;
}

// Several rows expect values that differ from what they ask for. AAC 1 asks for 22500 Hz and
// expects 22050, M4A 1 asks for 44800 and expects 44100, and rows that pass -1 channels expect 2.
// Video rows with an empty frame size expect 160x120.
const Row kRows[] = {
    {"AVI 7", "avi",
     [](TOutputOptions& o) {
         AV(o, "mpeg4", "320x240", "", 768000, "libmp3lame", 2, 44100, 96000);
         // The row still expects the codec to read back as mpeg4, so the tag must not change the
         // probed codec name.
         o.VideoTag = "XVID";
     },
     "mpeg4", 320, 240, 25, "mp3", 44100, 2},
    {"AVI 9", "avi",
     [](TOutputOptions& o) {
         AV(o, "libx264", "", "", 768000, "libmp3lame", 2, 44100, 96000);
         o.VideoPreset = "libx264-default";
     },
     "h264", 160, 120, 25, "mp3", 44100, 2},
    {"AVI 21", "avi",
     [](TOutputOptions& o) { AV(o, "mjpeg", "640x480", "", 4096000, "pcm_s16le", 2, 44100, 1411000); },
     "mjpeg", 640, 480, 25, "pcm_s16le", 44100, 2},
    {"AVI 28", "avi",
     [](TOutputOptions& o) { AV(o, "rawvideo", "", "", -1, "pcm_s16le", 2, 44100, 1411000); }, "rawvideo",
     160, 120, 25, "pcm_s16le", 44100, 2},
    {"MP4 0", "mp4",
     [](TOutputOptions& o) {
         AV(o, "libx264", "320x240", "30", 640000, "libfaac", 2, 44100, 128000);
         o.ExtOptions = kBlockA;
     },
     "h264", 320, 240, 30, "aac", 44100, 2},
    {"MP4 7", "mp4",
     [](TOutputOptions& o) {
         // The rate is written as a fraction and expected as 30000/1001, about 29.97, within the
         // 0.01 tolerance of the check.
         AV(o, "libx264", "368x208", "30000/1001", 520000, "libfaac", 2, 48000, 128000);
         o.AspectRatio = "16:9";
         // FileFormat names the muxer while the file keeps the mp4 extension, and the probe must
         // still find h264 and aac.
         o.FileFormat = "psp";
         o.ExtOptions = kBlockB;
     },
     "h264", 368, 208, 30000.0 / 1001, "aac", 48000, 2},
    {"MP4 13", "mp4",
     [](TOutputOptions& o) { AV(o, "mpeg4", "128x96", "12", 56000, "libfaac", 2, 22050, 56000); }, "mpeg4",
     128, 96, 12, "aac", 22050, 2},
    {"FLV 0", "flv",
     [](TOutputOptions& o) {
         AV(o, "libx264", "", "", 1200000, "", 2, 44100, 160000);
         o.VideoPreset = "libx264-default";
     },
     "h264", 160, 120, 25, "mp3", 44100, 2},
    {"FLV 4", "flv", [](TOutputOptions& o) { AV(o, "", "276x144", "15", 480000, "", 1, 11025, 24000); },
     "flv1", 276, 144, 15, "mp3", 11025, 1},
    {"SWF 4", "swf", [](TOutputOptions& o) { AV(o, "", "176x144", "15", 480000, "", 1, 11025, 24000); },
     "flv1", 176, 144, 15, "mp3", 11025, 1},
    {"MPEG 8", "mpg",
     [](TOutputOptions& o) {
         AV(o, "mpeg1video", "320x240", "30000/1001", 780000, "mp2", 2, 44100, 112000);
         // Equal maximum and minimum rates with a fixed buffer ask for a constant 780000 b/s
         // stream.
         o.VideoMaxRate = o.VideoMinRate = 780000;
         o.VideoBufSize = 357000;
     },
     "mpeg1video", 320, 240, 30000.0 / 1001, "mp2", 44100, 2},
    {"MPEG 13", "mpg",
     [](TOutputOptions& o) {
         AV(o, "", "", "25", 1150000, "mp2", 2, 44100, 224000);
         o.AspectRatio = "4:3";
         // With Target set, the row names neither a codec nor a size. Target 1 expects mpeg1video
         // at 352x288, while Targets 3 and 2 below expect mpeg2video at 720x576 and 480x576.
         o.Target = 1;
         o.TargetNorm = 1;
     },
     "mpeg1video", 352, 288, 25, "mp2", 44100, 2},
    {"MPEG 3", "mpg",
     [](TOutputOptions& o) {
         AV(o, "", "", "25", 4000000, "mp2", 2, 48000, 224000);
         o.AspectRatio = "4:3";
         o.Target = 3;
         o.TargetNorm = 1;
     },
     "mpeg2video", 720, 576, 25, "mp2", 48000, 2},
    {"MPEG 11", "mpg",
     [](TOutputOptions& o) {
         AV(o, "", "", "25", 2376000, "mp2", 2, 44100, 224000);
         o.AspectRatio = "4:3";
         o.Target = 2;
         o.TargetNorm = 1;
     },
     "mpeg2video", 480, 576, 25, "mp2", 44100, 2},
    {"RM 4", "rm",
     [](TOutputOptions& o) {
         // Only the video codec and bitrate are set, so the expected ac3 at 44100 Hz in stereo is
         // what the output gets without any audio options.
         o.VideoCodec = "rv20";
         o.VideoBitrate = 128000;
     },
     "rv20", 160, 120, 25, "ac3", 44100, 2},
    {"WMV 4", "wmv",
     [](TOutputOptions& o) { AV(o, "wmv2", "192x144", "20", 176000, "wmav2", 2, 32000, 48000); }, "wmv2", 192,
     144, 20, "wmav2", 32000, 2},
    {"MOV 3", "mov",
     [](TOutputOptions& o) { AV(o, "mjpeg", "", "", 16384000, "libmp3lame", 2, 44100, 256000); }, "mjpeg",
     160, 120, 25, "mp3", 44100, 2},
    {"MOV 4", "mov",
     [](TOutputOptions& o) { AV(o, "h263", "352x288", "", 6144000, "libmp3lame", 2, 44100, 128000); }, "h263",
     352, 288, 25, "mp3", 44100, 2},
    {"MOV 9", "mov",
     [](TOutputOptions& o) { AV(o, "svq1", "", "", 921600, "adpcm_ima_qt", 2, 44100, 352000); }, "svq1", 160,
     120, 25, "adpcm_ima_qt", 44100, 2},
    {"3GP 0", "3gp", [](TOutputOptions& o) { AV(o, "h263", "176x144", "12", 240000, "", 1, 8000, 12200); },
     "h263", 176, 144, 12, "aac", 8000, 1},
    {"3GP 4", "3gp", [](TOutputOptions& o) { AV(o, "mpeg4", "128x96", "10", 44000, "", 1, 8000, 6700); },
     "mpeg4", 128, 96, 10, "aac", 8000, 1},
    {"iPod 3", "mp4",
     [](TOutputOptions& o) {
         AV(o, "libx264", "320x240", "15", 500000, "libfaac", 2, 44100, 128000);
         o.ExtOptions = kBlockA;
     },
     "h264", 320, 240, 15, "aac", 44100, 2},
    {"PSP 2", "mp4",
     [](TOutputOptions& o) {
         AV(o, "libx264", "368x208", "15", 500000, "libfaac", 2, 44100, 128000);
         o.FileFormat = "psp";
         o.ExtOptions = kBlockB;
     },
     "h264", 368, 208, 15, "aac", 44100, 2},
    {"BlackBerry 2", "mp4",
     [](TOutputOptions& o) {
         AV(o, "libx264", "320x240", "15", 500000, "libfaac", 2, 44100, 128000);
         o.VideoPreset = "libx264-default";
     },
     "h264", 320, 240, 15, "aac", 44100, 2},
    {"MobilePhone 3", "3gp",
     [](TOutputOptions& o) { AV(o, "mpeg4", "128x96", "10", 119000, "libfaac", 2, 22050, 64000); }, "mpeg4",
     128, 96, 10, "aac", 22050, 2},
    {"OGG 0", "ogg",
     [](TOutputOptions& o) {
         // The video codec is set despite DisableVideo, and the row expects no video stream, so
         // DisableVideo has to win over it.
         AudioOnly(o, "libvorbis", -1, 11025, -1);
         o.VideoCodec = "libtheora";
         o.ExtOptions = "aq=4.97";
     },
     "", 0, 0, 0, "vorbis", 11025, 2},
    {"WAV 4", "wav", [](TOutputOptions& o) { AudioOnly(o, "pcm_s16le", 2, 44000, -1); }, "", 0, 0, 0,
     "pcm_s16le", 44000, 2},
    {"WAV 2", "wav", [](TOutputOptions& o) { AudioOnly(o, "pcm_s24le", 2, 22050, -1); }, "", 0, 0, 0,
     "pcm_s24le", 22050, 2},
    {"MP3 0", "mp3", [](TOutputOptions& o) { AudioOnly(o, "libmp3lame", 2, 44100, 112000); }, "", 0, 0, 0,
     "mp3", 44100, 2},
    {"WMA 1", "wma", [](TOutputOptions& o) { AudioOnly(o, "wmav2", 2, 44100, 96000); }, "", 0, 0, 0, "wmav2",
     44100, 2},
    {"AAC 1", "aac", [](TOutputOptions& o) { AudioOnly(o, "libfaac", 1, 22500, 112000); }, "", 0, 0, 0, "aac",
     22050, 1},
    {"M4A 1", "m4a", [](TOutputOptions& o) { AudioOnly(o, "", 2, 44800, 256000); }, "", 0, 0, 0, "aac", 44100,
     2},
    {"FLAC 8", "flac",
     [](TOutputOptions& o) {
         // Every audio number is left at -1, and the output must still read back as 44100 Hz
         // stereo.
         AudioOnly(o, "flac", -1, -1, -1);
         o.ExtOptions = "compression_level=8";
     },
     "", 0, 0, 0, "flac", 44100, 2},
    {"MP2 0", "mp2", [](TOutputOptions& o) { AudioOnly(o, "", 1, 22050, 96000); }, "", 0, 0, 0, "mp2", 22050,
     1},
};

}  // namespace

// Each row fills a fresh TOutputOptions, so no setting carries over from the row before.
TEST(FormatPresets, RepresentativeRowsOfEveryFormatConvert) {
    ASSERT_TRUE(LoadAVLib(""));
    for (const Row& row : kRows) {
        TOutputOptions o;
        row.fill(o);
        o.RecordingTime = 1000000;
        // Rows that share an extension write to the same path, which is safe only because each
        // output is probed before the next row converts.
        const std::string out = encfix::Output(std::string("row.") + row.ext);
        const TTerminateInfo r = encfix::Convert(encfix::Input("av.mp4"), out, o);
        // ASSERT ends the whole loop at the first row that fails, and the row name says which one
        // it was.
        ASSERT_TRUE(r.Finished && !r.ErrorOccurred) << row.name << ": " << r.ErrorMessage;
        const encfix::Facts f = encfix::Probe(out);
        ASSERT_TRUE(f.opened) << row.name;
        // An empty expected codec string selects the check that the output has no video stream.
        if (*row.video) {
            EXPECT_EQ(f.vcodec, row.video) << row.name;
            EXPECT_EQ(f.video.Width, row.width) << row.name;
            EXPECT_EQ(f.video.Height, row.height) << row.name;
            // The rate is compared only when the row gives one and the probe reported a nonzero
            // denominator, which also keeps the division defined.
            if (row.fps > 0 && f.video.FrameRateDen > 0) {
                EXPECT_NEAR(double(f.video.FrameRateNum) / f.video.FrameRateDen, row.fps, 0.01) << row.name;
            }
        } else {
            EXPECT_EQ(f.videoStreams, 0) << row.name;
        }
        EXPECT_EQ(f.acodec, row.audio) << row.name;
        EXPECT_EQ(f.audio.SampleRate, row.sampleRate) << row.name;
        EXPECT_EQ(f.audio.Channels, row.channels) << row.name;
    }
}

// A source or a requested frame size that the codec cannot take must come out rounded, and the
// engine must log the size it chose.
TEST(FormatPresets, OriginalSizeOnOddSourcesIsRoundedForTheEncoder) {
    ASSERT_TRUE(LoadAVLib(""));
    // The logger has to exist before the conversions so their lines are collected. lines is
    // touched by the callback and by the checks below, so both take lock.
    TFFLogger logger;
    logger.SetLogLevel(llInfo);
    std::mutex lock;
    std::vector<std::string> lines;
    logger.SetOnLog([&](TLogSender, TThreadID, TLogLevel, const std::string& m) {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(m);
    });
    const struct {
        const char* input;
        const char* ext;
        const char* codec;
        const char* frameSize;  // "" keeps the source's
        int width, height;
    } cases[] = {
        {"odd.mp4", "flv", "libx264", "", 320, 240},  // FLV 1 on a 321x241 source
        {"odd.mp4", "rm", "rv20", "", 320, 240},      // RM 1: multiples of 4
        {"wide.mp4", "rm", "rv20", "", 480, 268},
        {"av.mp4", "mp4", "libx264", "161x121", 160, 120},
    };
    // The collected lines are never cleared between cases, but no two cases share a size and
    // codec, so each note can only match its own case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.input + " " + c.frameSize);
        TOutputOptions o;
        o.VideoCodec = c.codec;
        o.FrameSize = c.frameSize;
        const std::string out = encfix::Output(std::string("odd.") + c.ext);
        const TTerminateInfo r = encfix::Convert(encfix::Input(c.input), out, o);
        ASSERT_TRUE(r.Finished && !r.ErrorOccurred) << r.ErrorMessage;
        const encfix::Facts f = encfix::Probe(out);
        EXPECT_EQ(f.video.Width, c.width);
        EXPECT_EQ(f.video.Height, c.height);
        std::lock_guard<std::mutex> g(lock);
        // The text must match the engine's message exactly, for the first case "rounded to
        // 320x240, which libx264 takes".
        const std::string note = FormatStr("rounded to %dx%d, which %s takes", c.width, c.height, c.codec);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(note) != std::string::npos; }),
                  lines.end())
            << note;
    }
}

namespace {

// The video buffer size a program stream's system header states (P-STD buffer size bound of the video).
int VideoBufferBound(const std::string& path) {
    // The whole file is read into memory and searched for every system header start code 00 00 01
    // BB.
    std::ifstream in(path, std::ios::binary);
    const std::string ps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = ps.find(std::string("\0\0\1\xBB", 4)); at != std::string::npos;
         at = ps.find(std::string("\0\0\1\xBB", 4), at + 4)) {
        // The two bytes after the start code give the header length big-endian, counted from the
        // byte after them, so the header ends at at + 6 + length.
        const size_t length = size_t(uint8_t(ps[at + 4])) << 8 | uint8_t(ps[at + 5]);
        // Stream entries begin after the 4-byte start code, the 2-byte length and 6 fixed bytes,
        // and each entry is 3 bytes long. The second bound stops at the end of a truncated file.
        for (size_t e = at + 12; e + 3 <= at + 6 + length && e + 3 <= ps.size(); e += 3) {
            if (uint8_t(ps[e]) != 0xE0 && uint8_t(ps[e]) != 0xB9) continue;  // stream 0, or all video
            // Bit 5 of the entry's second byte picks the unit, 1024 bytes when set and 128 when
            // clear. The low 13 bits hold the count, so a count of 46 at scale 1 gives 47104
            // bytes.
            const int scale = (uint8_t(ps[e + 1]) >> 5) & 1;
            const int size = (uint8_t(ps[e + 1]) & 0x1F) << 8 | uint8_t(ps[e + 2]);
            return size * (scale ? 1024 : 128);
        }
    }
    // Returns -1 when no header has an entry for stream E0 or B9, which can never equal a case's
    // expected size.
    return -1;
}

}  // namespace

// Rebuilds the MPEG 13 and MPEG 3 rows from each input and reads the buffer size straight from the
// system header of the output.
TEST(FormatPresets, DiscHeadersStateTheEncodersBufferSize) {
    ASSERT_TRUE(LoadAVLib(""));
    TFFLogger logger;
    logger.SetLogLevel(llWarning);
    std::mutex lock;
    std::vector<std::string> lines;
    logger.SetOnLog([&](TLogSender, TThreadID, TLogLevel, const std::string& m) {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(m);
    });
    const struct {
        const char* name;
        int target;  // 1 VCD, 3 DVD
        int bitrate, audioRate;
        // With the muxer's 6144 bytes taken off, the VCD case expects a 40960-byte (40 KiB)
        // encoder buffer and the DVD case a 229376-byte (224 KiB) one.
        int bufferBytes;  // the encoder's buffer plus the 6 KiB the muxer adds
    } cases[] = {
        {"MPEG 13 (VCD)", 1, 1150000, 44100, 47104},
        {"MPEG 3 (DVD)", 3, 4000000, 48000, 235520},
    };
    // a 4:2:2 source too: the discs take 4:2:0 pictures only
    for (const char* input : {"av.mp4", "yuv422.mkv"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + input);
            TOutputOptions o;
            AV(o, "", "", "25", c.bitrate, "mp2", 2, c.audioRate, 224000);
            o.AspectRatio = "4:3";
            o.Target = c.target;
            o.TargetNorm = 1;
            o.RecordingTime = 500000;
            // Each pass overwrites disc.mpg, and both checks read it before the next conversion.
            const std::string out = encfix::Output("disc.mpg");
            const TTerminateInfo r = encfix::Convert(encfix::Input(input), out, o);
            ASSERT_TRUE(r.Finished && !r.ErrorOccurred) << r.ErrorMessage;
            EXPECT_EQ(VideoBufferBound(out), c.bufferBytes);
            // The 4:2:2 input must also be written as yuv420p.
            EXPECT_EQ(encfix::StreamEntry(out, "v", "pix_fmt"), "yuv420p");
        }
    // Library lines reach the logger through the main dispatcher's queue. Without this call the
    // check below could see none of them and pass without checking anything.
    static_cast<core::SimpleDispatcher&>(core::mainDispatcher()).processPending();  // queued library lines
    std::lock_guard<std::mutex> g(lock);
    // No conversion, from either input, may warn that the buffer size was left unset.
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("VBV buffer size not set"), std::string::npos) << l;
}
