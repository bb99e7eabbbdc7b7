// The compatibility layer: old option names and values of the preset texts reach libx264 as what they meant.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "EncoderFixtures.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/options/LegacyOptions.h"
#include "engine/options/X264Presets.h"

using namespace engine;
using encfix::kBlockA;
using encfix::kBlockB;

namespace {

// Reads the whole file as raw bytes; binary mode keeps line ends and NUL bytes as they are, which
// X264Settings needs.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The settings line libx264 writes into the stream ("cabac=0 ref=1 ... ").
std::string X264Settings(const std::string& path) {
    // Takes the text from the "x264 - core" marker up to the next NUL byte. If there is no NUL,
    // find returns npos and substr stops at the end of the data. A missing marker gives "", so
    // every later search fails its expectation instead of crashing.
    const std::string data = ReadFile(path);
    const size_t at = data.find("x264 - core");
    return at == std::string::npos ? "" : data.substr(at, data.find('\0', at) - at);
}

}  // namespace

// Each case gets its own LegacyOptionState, so nothing carries from one case to the next. Expected
// lines are compared index by index, so their order matters. An unknown flag passes through under
// its old name, e.g. "+bpyramid+local_header" gives b-pyramid=normal plus flags2=+local_header.
// Clearing every partition gives "none".
TEST(LegacyOptions, Translations) {
    struct Case {
        const char* name;
        const char* value;
        std::vector<OptionLine> expected;
    } cases[] = {
        {"flags2",
         "+mixed_refs+wpred+dct8x8+fastpskip",
         {{"mixed-refs", "1"}, {"weightb", "1"}, {"8x8dct", "1"}, {"fast-pskip", "1"}}},
        {"flags2", "-wpred-dct8x8", {{"weightb", "0"}, {"8x8dct", "0"}}},
        {"flags2", "+bpyramid+local_header", {{"b-pyramid", "normal"}, {"flags2", "+local_header"}}},
        {"partitions", "+parti8x8+parti4x4+partp8x8+partb8x8", {{"partitions", "i8x8,i4x4,p8x8,b8x8"}}},
        {"partitions", "-parti8x8+parti4x4-partb8x8", {{"partitions", "i4x4"}}},
        {"partitions", "-parti8x8-parti4x4", {{"partitions", "none"}}},
        {"directpred", "1", {{"direct-pred", "1"}}},
        {"cqp", "0", {{"qp", "0"}}},
        {"me_method", "epzs", {{"me_method", "hex"}}},
        {"rc_eq", "'blurCplx^(1-qComp)'", {{"rc_eq", "blurCplx^(1-qComp)"}}},
        {"crf", "24", {{"crf", "24"}}},
        {"flags", "+loop", {{"flags", "+loop"}}},
        {"flags", "+scan_offset", {{"scan_offset", "1"}}},
        {"flags", "+loop+aic", {{"flags", "+loop"}, {"aic", "1"}}},
        {"flags", "-loop", {{"flags", "-loop"}, {"x264opts", "no-deblock=1"}}},
    };
    for (const Case& c : cases) {
        LegacyOptionState st;
        const auto got = TranslateLegacyOption(c.name, c.value, st);
        // ASSERT returns from the whole test, so a size mismatch stops the remaining cases before
        // got[i] could be indexed out of range.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name << "=" << c.value;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.name << "=" << c.value;
            EXPECT_EQ(got[i].value, c.expected[i].value) << c.name << "=" << c.value;
        }
    }
    // One state is shared by the next two calls. The alpha value is only stored, and the beta call
    // emits both halves together as "alpha:beta", here "-1:2".
    LegacyOptionState st;
    TranslateLegacyOption("deblockalpha", "-1", st);
    const auto deblock = TranslateLegacyOption("deblockbeta", "2", st);
    ASSERT_EQ(deblock.size(), 1u);
    EXPECT_EQ(deblock[0].name, "deblock");
    EXPECT_EQ(deblock[0].value, "-1:2");

    // Old encoder names map to an encoder that is present; libfaac becomes the native aac, while
    // libmp3lame stays as it is.
    EXPECT_EQ(ResolveEncoderName("libfaac"), "aac");
    EXPECT_EQ(ResolveEncoderName("libmp3lame"), "libmp3lame");
    // The calls below use the loaded libraries, so the test stops here if loading fails.
    ASSERT_TRUE(LoadAVLib(""));
    // 3GP's default audio encoder (amr_nb) is missing: another one the container takes stands in.
    EXPECT_EQ(DefaultEncoderFor(av_guess_format("3gp", nullptr, nullptr), AVMEDIA_TYPE_AUDIO),
              AV_CODEC_ID_AAC);
}

// Every input is encoded with every block, and each result is checked against both the settings
// line libx264 writes and the profile and level that the stream states.
TEST(LegacyOptions, X264BlocksReachLibx264) {
    ASSERT_TRUE(LoadAVLib(""));
    struct Case {
        const char* block;
        const char* format;
        std::vector<const char*> settings;  // what libx264 reports it used
        const char* profileAndLevel;        // as the stream's parameter set states them
    } cases[] = {
        // the old wrapper's defaults: no B-frames, no 8x8 transform, no weighted prediction with CAVLC
        {kBlockA,
         "",
         {"cabac=0", "ref=1", "subme=5", "trellis=2", "deblock=1:0:0", "keyint=250", "rc=crf", "crf=24.0",
          "me_range=16", "analyse=0x1:0x11", "qpmin=10", "bframes=0", "8x8dct=0", "weightp=0"},
         "Constrained Baseline,30"},
        {kBlockB,
         "psp",
         {"cabac=1", "ref=2", "me=umh", "subme=5", "trellis=1", "bframes=1", "keyint=300", "vbv_maxrate=4000",
          "vbv_bufsize=4000", "analyse=0x1:0x111", "qpstep=4", "8x8dct=0", "weightb=0"},
         "Main,21"},
    };
    // 4:4:4 and RGB sources too: the old wrapper took 4:2:0 pictures only, which is what the devices play
    for (const char* input : {"av.mp4", "yuv444.mkv", "rgb.mov"})
        for (const Case& c : cases) {
            // c.format is "" for the mp4 case and "psp" otherwise; the trace tells the nine runs
            // apart.
            SCOPED_TRACE(std::string(input) + (c.format[0] ? " to psp" : " to mp4"));
            TOutputOptions o;
            o.VideoCodec = "libx264";
            o.AudioCodec = "libfaac";
            o.FileFormat = c.format;
            o.FrameSize = "320x240";
            o.VideoBitrate = 500000;
            // The block text goes in as free-form options, so it passes through the legacy
            // translation before reaching libx264.
            o.ExtOptions = c.block;
            o.RecordingTime = 400000;
            const std::string out = encfix::Output("block.mp4");
            const TTerminateInfo r = encfix::Convert(encfix::Input(input), out, o);
            // Stops this run before reading an output that may not exist.
            ASSERT_TRUE(r.Finished && !r.ErrorOccurred) << r.ErrorMessage;
            // Matching is by substring, not by whole key, so an entry such as "ref=1" would also
            // be found inside a longer key that ends the same way.
            const std::string settings = X264Settings(out);
            for (const char* s : c.settings)
                EXPECT_NE(settings.find(s), std::string::npos) << s << " in " << settings;
            // StreamEntry returns the entries joined by a comma, e.g. "Main,21".
            EXPECT_EQ(encfix::StreamEntry(out, "v", "profile,level"), c.profileAndLevel);
        }
    // a pixel format asked for is kept
    TOutputOptions o;
    o.VideoCodec = "libx264";
    // Audio is disabled, so only the video options matter in this run.
    o.DisableAudio = true;
    o.ExtOptions = "pix_fmt=yuv444p";
    o.RecordingTime = 400000;
    const std::string out = encfix::Output("asked444.mp4");
    const TTerminateInfo r = encfix::Convert(encfix::Input("av.mp4"), out, o);
    ASSERT_TRUE(r.Finished && !r.ErrorOccurred) << r.ErrorMessage;
    EXPECT_EQ(encfix::StreamEntry(out, "v", "pix_fmt"), "yuv444p");
}

// Each built-in preset is encoded at 64x48 for six frames so the loop stays short. EXPECT rather
// than ASSERT lets one failing preset report without skipping the rest.
TEST(LegacyOptions, EveryBuiltinPresetEncodes) {
    ASSERT_TRUE(LoadAVLib(""));
    for (const TOptionsPreset& p : BuiltinPresets()) {
        TOutputOptions o;
        o.VideoCodec = "libx264";
        o.VideoPreset = p.Name;
        o.DisableAudio = true;
        o.FrameSize = "64x48";
        o.ExtOptions = "vframes=6";
        const std::string out = encfix::Output("preset.mp4");
        const TTerminateInfo r = encfix::Convert(encfix::Input("av.mp4"), out, o);
        EXPECT_TRUE(r.Finished && !r.ErrorOccurred) << p.Name << ": " << r.ErrorMessage;
        const encfix::Facts f = encfix::Probe(out);
        EXPECT_EQ(f.vcodec, "h264") << p.Name;
        // what some presets mean reaches the encoder
        const std::string settings = X264Settings(out);
        const std::string name = p.Name;
        // Only four presets have settings to check. The others are checked only for encoding
        // without error and probing as h264.
        std::vector<const char*> expected;
        if (name == "libx264-default")
            expected = {"subme=7",  "ref=3",     "trellis=1",         "weightp=2", "mixed_ref=1",
                        "8x8dct=1", "bframes=3", "analyse=0x3:0x113", "direct=1"};
        if (name == "libx264-baseline") expected = {"cabac=0", "bframes=0", "8x8dct=0", "weightp=0"};
        if (name == "libx264-lossless_fast") expected = {"rc=cqp", "qp=0"};
        if (name == "libx264-ultrafast") expected = {"subme=0", "me=dia", "deblock=0", "analyse=0x1:0"};
        for (const char* e : expected)
            EXPECT_NE(settings.find(e), std::string::npos) << name << ": " << e << " in " << settings;
    }
}

// The level an H.264 picture size and rate need, against the standard's table of levels (largest frame and
// largest macroblock rate). The rate matters as much as the size: 720p at 60 frames needs more than at 30.
TEST(LegacyOptions, H264LevelFollowsSizeAndRate) {
    // A level of 0 means no level in the table fits. For example, 1280x720 is 80x45 = 3600
    // macroblocks; at 30 frames that is 108000 a second, the limit of level 3.1, while 60 frames
    // needs 216000 and so level 3.2. 1080 lines round up to 68 macroblock rows, so 1920x1080 is
    // 8160 macroblocks, and at 30 frames 244800 still fits level 4.0.
    struct Case {
        int width, height;
        AVRational rate;
        int level;
    } cases[] = {
        {176, 144, {15, 1}, 10},
        {176, 144, {30, 1}, 11},
        {320, 240, {30, 1}, 13},
        {352, 288, {30, 1}, 13},
        {640, 480, {15, 1}, 22},
        {640, 480, {30, 1}, 30},
        {720, 576, {25, 1}, 30},
        {1280, 720, {30, 1}, 31},
        {1280, 720, {60, 1}, 32},
        {1920, 1080, {25, 1}, 40},
        {1920, 1080, {30000, 1001}, 40},
        {1920, 1080, {60, 1}, 42},
        {2560, 1440, {30, 1}, 50},
        {3840, 2160, {30, 1}, 51},
        {3840, 2160, {60, 1}, 52},
        {4096, 2304, {60, 1}, 0},
        {8192, 4320, {30, 1}, 0},
        // no known rate counts as 25 frames a second
        {1280, 720, {0, 0}, 31},
        {1920, 1080, {0, 1}, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(H264LevelFor(c.width, c.height, c.rate), c.level)
            << c.width << "x" << c.height << " at " << c.rate.num << "/" << c.rate.den;
}
