/*
 * Defines the fixed table of output formats, each with its preset rows, and the lookups that read
 * it. Rows are built by the helpers V and A and refined by chained With calls on PresetSettings,
 * and each format's rows sit in their own array. kFormats ties each array to its class, index,
 * names, slot, default row, common values and the index where added rows begin. kFormats is
 * grouped video, then device, then audio, and OutputFormatsOf and FindOutputFormat rely on that
 * grouping to slice it by the app counts. Callers reach a row through a format and an index, and
 * nothing here changes after static initialization.
 */
#include "wizard/PresetTable.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>

namespace wizard {

// Option lines of the H.264 presets: name=value, each ended by CR LF; block B has no line end after its
// last line.
// clang-format off
const char* const kX264BlockA =
    "flags=+loop\r\n"
    "cmp=+chroma\r\n"
    "deblockalpha=0\r\n"
    "deblockbeta=0\r\n"
    "crf=24\r\n"
    "refs=1\r\n"
    "coder=0\r\n"
    "me_range=16\r\n"
    "subq=5\r\n"
    "partitions=+parti4x4+parti8x8+partp8x8\r\n"
    "g=250\r\n"
    "keyint_min=25\r\n"
    "level=30\r\n"
    "qmin=10\r\n"
    "qmax=51\r\n"
    "trellis=2\r\n"
    "sc_threshold=40\r\n"
    "i_qfactor=0.71\r\n";
// Block B goes with each row that also sets the psp file format, and with the common values of the
// format that uses that file format. Unlike block A it allows one B-frame and two reference
// frames, and caps the rate with maxrate and bufsize of 4M each. Because it lacks a final CR LF, a
// line appended after it would run into level=21, so rows pass it as the whole option text.
const char* const kX264BlockB =
    "flags=+loop\r\n"
    "cmp=+chroma\r\n"
    "partitions=+parti4x4+partp8x8+partb8x8\r\n"
    "me_method=umh\r\n"
    "subq=5\r\n"
    "trellis=1\r\n"
    "refs=2\r\n"
    "bf=1\r\n"
    "coder=1\r\n"
    "me_range=16\r\n"
    "g=300\r\n"
    "keyint_min=25\r\n"
    "sc_threshold=40\r\n"
    "i_qfactor=0.71\r\n"
    "bt=64k\r\n"
    "maxrate=4M\r\n"
    "bufsize=4M\r\n"
    "rc_eq='blurCplx^(1-qComp)'\r\n"
    "qcomp=0.6\r\n"
    "qmin=10\r\n"
    "qmax=51\r\n"
    "qdiff=4\r\n"
    "level=21";
// Clears B-frames, limits reference frames to one, removes the wpred and dct8x8 flags, and sets
// wpredp=0 as well. Only rows that also use the libx264-default preset file take these lines.
const char* const kX264ConstrainedBaseline =
    "coder=0\r\n"
    "bf=0\r\n"
    "refs=1\r\n"
    "flags2=-wpred-dct8x8\r\n"
    "wpredp=0\r\n";
// min(iw,1280) and min(ih,720) never enlarge a smaller source.
// force_original_aspect_ratio=decrease shrinks the other side to keep the shape, and
// force_divisible_by=2 keeps both sides even. A 1920x1080 source becomes 1280x720, and a 640x360
// source stays 640x360.
const char* const kAppleTVFirstGeneration =
    "flags2=-dct8x8\r\n"
    "level=31\r\n"
    "vf=scale=w='min(iw,1280)':h='min(ih,720)':force_original_aspect_ratio=decrease:force_divisible_by=2\r\n";
// Same rules with a 480x272 bound: a 1280x720 source is limited by its width to 480x270, and
// smaller pictures pass unchanged. Its one row otherwise keeps the original size.
const char* const kArchosLargestPicture =
    "vf=scale=w='min(iw,480)':h='min(ih,272)':force_original_aspect_ratio=decrease:force_divisible_by=2\r\n";
// clang-format on

const char* const kSameAsSourceLabel = "Same as source (no re-encoding)";

namespace {

// _ leaves a text column null and N leaves a number at kNotSet, so every V and A call keeps all
// its arguments in column order.
constexpr const char* _ = nullptr;
constexpr int N = kNotSet;

// FFmpeg has no lossless WMA encoder; the row's WMA 2 keeps the source's rate within what that encoder
// takes (it refuses less than 24 kb/s) and the 320 kb/s at which WMA 2 stereo tops out.
constexpr int kWma2LowestBitrate = 24000, kWma2HighestStereoBitrate = 320000;

// A row of a video or device format, in table column order.
constexpr PresetSettings V(const char* videoCodec, const char* videoTag, const char* videoPreset,
                           const char* frameSize, const char* frameRate, const char* aspectRatio,
                           int videoBitrate, const char* audioCodec, int audioChannels, int audioSampleRate,
                           int audioBitrate) {
    // Assigns each argument to the field of the same name and leaves every other field, such as
    // FileFormat, Target and KeepStreams, at its PresetSettings default for the With calls to set.
    PresetSettings s;
    s.VideoCodec = videoCodec;
    s.VideoTag = videoTag;
    s.VideoPreset = videoPreset;
    s.FrameSize = frameSize;
    s.FrameRate = frameRate;
    s.AspectRatio = aspectRatio;
    s.VideoBitrate = videoBitrate;
    s.AudioCodec = audioCodec;
    s.AudioChannels = audioChannels;
    s.AudioSampleRate = audioSampleRate;
    s.AudioBitrate = audioBitrate;
    return s;
}

// A row of an audio format.
constexpr PresetSettings A(const char* audioCodec, int audioChannels, int audioSampleRate, int audioBitrate) {
    // All seven video columns stay unset. Audio formats skip the video check in PresetCheck's
    // Missing, and the OGG rows add a video codec with WithVideoCodec.
    return V(_, _, _, _, _, _, N, audioCodec, audioChannels, audioSampleRate, audioBitrate);
}

// The row that keeps the source's streams; appended after a format's own rows, so that stored indexes keep
// their meaning.
constexpr PresetSettings SameAsSource() {
    // Only KeepStreams is set, so AudioStandIn in PresetCheck returns false for this row. Missing
    // finds no audio codec name in it and asks the container for a default audio encoder instead.
    // Its index equals its format's first added preset in kFormats, for example 29 in AVI and 19
    // in MP4.
    PresetSettings s;
    s.KeepStreams = true;
    return s;
}

// Encoder speeds of the rows beyond the first 24, chosen by measurement (bench/convert_bench on two cores):
// a 10 s 1080p clip converts at least at half real time with each format's default row, and 720p rows at
// real time. x265 and SVT-AV1 print their own banners on stderr unless told to be quiet.
#define X264_SPEED "preset=veryfast\r\n"
// Each speed macro ends with CR LF, so the line a row writes after it stays a separate option
// line. X265_SPEED "crf=22\r\n" joins at compile time into preset=veryfast,
// x265-params=log-level=error:high-tier=0 and crf=22, each on its own line.
#define X265_SPEED "preset=veryfast\r\nx265-params=log-level=error:high-tier=0\r\n"
// cpu-used=6 under the realtime deadline favours speed over compression, and row-mt=1 lets libvpx
// encode rows of a frame in parallel.
#define VP9_SPEED "deadline=realtime\r\ncpu-used=6\r\nrow-mt=1\r\n"
// Only the encoder preset is set here; each row adds its own crf line after it.
#define AV1_SPEED "preset=10\r\n"

// Columns of V: VideoCodec, VideoTag, VideoPreset, FrameSize, FrameRate, AspectRatio, VideoBitrate,
//               AudioCodec, AudioChannels, AudioSampleRate, AudioBitrate.
// Columns of A: AudioCodec, AudioChannels, AudioSampleRate, AudioBitrate.
// clang-format off

const Preset kAVIPresets[] = {
    {"HD Video 720p: MPEG4 (DivX, XviD), 4500 kbps; Audio: MP3, 192 kbps", V("mpeg4", "XVID", _, "1280x720", _, "16:9", 4500000, "libmp3lame", 2, 44100, 192000)},
    {"HD Video 1080p: H.264/AVC, 4200 kbps; Audio: MP3, 256 kbps", V("libx264", _, "libx264-default", "1920x1080", _, "16:9", 4200000, "libmp3lame", 2, 44100, 256000)},
    {"Video: MPEG4 (DivX, XviD), 2500 kbps, Original; Audio: MP3, 256 kbps", V("mpeg4", "XVID", _, _, _, _, 2500000, "libmp3lame", 2, 44100, 256000)},
    {"Video: MPEG4 (DivX, XviD), 1500 kbps, Original; Audio: MP3, 192 kbps", V("mpeg4", "XVID", _, _, _, _, 1500000, "libmp3lame", 2, 44100, 192000)},
    {"Video: MPEG4 (DivX, XviD), 768 kbps, Original; Audio: MP3, 96 kbps", V("mpeg4", "XVID", _, _, _, _, 768000, "libmp3lame", 2, 44100, 96000)},
    {"Video: MPEG4 (DivX, XviD), 2500 kbps, 720x540; Audio: MP3, 256 kbps", V("mpeg4", "XVID", _, "720x540", _, _, 2500000, "libmp3lame", 2, 44100, 256000)},
    {"Video: MPEG4 (DivX, XviD), 1500 kbps, 512x384; Audio: MP3, 192 kbps", V("mpeg4", "XVID", _, "512x384", _, _, 1500000, "libmp3lame", 2, 44100, 192000)},
    {"Video: MPEG4 (DivX, XviD), 768 kbps, 320x240; Audio: MP3, 96 kbps", V("mpeg4", "XVID", _, "320x240", _, _, 768000, "libmp3lame", 2, 44100, 96000)},
    {"Video: H.264/AVC, 1200 kbps; Audio: MP3, 192 kbps", V("libx264", _, "libx264-default", _, _, _, 1200000, "libmp3lame", 2, 44100, 192000)},
    {"Video: H.264/AVC, 768 kbps; Audio: MP3, 96 kbps", V("libx264", _, "libx264-default", _, _, _, 768000, "libmp3lame", 2, 44100, 96000)},
    {"BlackBerry 81xx - (MPEG4, 560 kbps, 320x240)", V("mpeg4", "FMP4", _, "320x240", _, _, 460000, "libmp3lame", 2, 44100, 96000)},
    {"BlackBerry 8xxx - (MPEG4, 420 kbps, 240x180)", V("mpeg4", "FMP4", _, "240x180", _, _, 324000, "libmp3lame", 2, 44100, 96000)},
    {"Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 1800 kbps, Original)", V("mpeg4", "XVID", _, _, _, _, 1600000, "libmp3lame", 2, 44100, 192000).WithExtOptions(kArchosLargestPicture)},
    {"Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 900 kbps, 480x272)", V("mpeg4", "XVID", _, "480x272", _, _, 760000, "libmp3lame", 2, 44100, 128000)},
    {"Creative Zen Vision W - (MPEG4, 1800 kbps, 720x480)", V("mpeg4", "XVID", _, "720x480", _, _, 1400000, "libmp3lame", 2, 44100, 192000)},
    {"Creative Zen Vision - (MPEG4, 1200 kbps, 640x480)", V("mpeg4", "XVID", _, "640x480", _, _, 1000000, "libmp3lame", 2, 44100, 192000)},
    {"Creative Zen Vision M - (MPEG4, 720 kbps, 320x240)", V("mpeg4", "XVID", _, "320x240", _, _, 600000, "libmp3lame", 2, 44100, 128000)},
    {"Epson P3000/P4500/P5000 - (MPEG4, 2 mbps, 720x480, 30 fps)", V("mpeg4", "XVID", _, "720x480", "30", _, 1200000, "libmp3lame", 2, 44100, 705000)},
    {"iRiver U20(Clix) - (MPEG4, 320 kbps, 320x240, 15 fps)", V("mpeg4", "XVID", _, "320x240", "15", _, 224000, "libmp3lame", 2, 44100, 96000)},
    {"iRiver U10 Clix - (MPEG4, 560 kbps, 320x240, 15 fps)", V("mpeg4", "XVID", _, "320x240", "15", _, 460000, "libmp3lame", 2, 44100, 96000)},
    {"iAudio X5 - Optimized for hardware - (MPEG4, 600 kbps, 160x120, 15 fps)", V("mpeg4", "XVID", _, "160x120", "15", _, 480000, "libmp3lame", 2, 44100, 128000)},
    {"Nindendo Wii Clip", V("mjpeg", _, _, "640x480", _, _, 4096000, "pcm_s16le", 2, 44100, 1411000)},
    {"SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MP3, 128kbps)", V("mpeg4", "XVID", _, "640x480", "25", _, 1500000, "libmp3lame", 2, 44100, 128000)},
    {"SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MP3, 96kbps)", V("mpeg4", "XVID", _, "320x240", "30", _, 768000, "libmp3lame", 2, 44100, 96000)},
    {"Video for Google Video", V("mpeg4", "XVID", _, "640x480", "30", _, 2000000, "libmp3lame", 2, 44100, 128000)},
    {"Video for YouTube", V("mpeg4", "XVID", _, "320x240", _, _, 2700000, "libmp3lame", 2, 44100, 128000)},
    {"Video for Myspace", V("mpeg4", "XVID", _, "320x240", "25", _, 1000000, "libmp3lame", 2, 44100, 128000)},
    {"Video: DivX; Audio: MP3, 192 kbps", V("mpeg4", "DIVX", _, _, _, _, 1200000, "libmp3lame", 2, 44100, 192000)},
    {"Video: Uncompressed, Original; Audio: PCM", V("rawvideo", _, _, _, _, _, N, "pcm_s16le", 2, 44100, 1411000)},
    {kSameAsSourceLabel, SameAsSource()},
};

// Rows 0 to 18 keep their indexes. The same-as-source row sits at 19, which kFormats gives as
// MP4's first added preset, and the three HEVC rows and two upload rows follow at 20 to 24. The
// rows that set the psp file format also use block B. The upload row leaves VideoBitrate unset and
// calls WithSiteUploadRates, while the chat row fixes 1500000 and adds peak rates.
const Preset kMP4Presets[] = {
    {"Apple iPod - (H.264, 320x240)", V("libx264", _, _, "320x240", "30", _, 640000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"Apple iPod - (H.264, 640x480)", V("libx264", _, _, "640x480", "30", _, 640000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"Apple iPod - (MPEG4, 320x240)", V("mpeg4", _, _, "320x240", "30", _, 600000, "libfaac", 2, 44100, 128000)},
    {"Apple iPhone/iTouch - (H.264,640x420)", V("libx264", _, _, "640x420", "30", _, 640000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"Microsoft XBox360 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)", V("libx264", _, "libx264-default", "848x480", "30000/1001", "16:9", 2600000, "libfaac", 2, 48000, 256000)},
    {"Sony PS3 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)", V("libx264", _, _, "848x480", "30000/1001", "16:9", 2600000, "libfaac", 2, 48000, 256000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"Sony PS3 - Normal HD Quality 480p, Surround - (H.264, 29.97 fps, 848x480)", V("libx264", _, _, "848x480", "30000/1001", "16:9", 2600000, "libfaac", 2, 48000, 768000).WithSourceChannelsUpTo(6).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"Sony PSP - Normal - (H.264, 29.97 fps, 368x208)", V("libx264", _, _, "368x208", "30000/1001", "16:9", 520000, "libfaac", 2, 48000, 128000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"Sony PSP - High Resolution - (H264, 29.97 fps, 480x272)", V("libx264", _, _, "480x272", "30000/1001", "16:9", 720000, "libfaac", 2, 48000, 128000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"Epson P2000/P4000 - High Quality - (MPEG4, 640x480)", V("mpeg4", _, _, "640x480", _, _, 1200000, "libfaac", 2, 24000, 96000)},
    {"Epson P2000/P4000 - Economy Quality - (MPEG4, 320x240)", V("mpeg4", _, _, "320x240", _, _, 640000, "libfaac", 2, 22050, 64000)},
    {"Epson P3000/P4500/P5000 - Best Quality - (MPEG4, 720x480)", V("mpeg4", _, _, "720x480", _, _, 1200000, "libfaac", 2, 48000, 96000)},
    {"Mobile - Standard Quality - (MPEG4, 176x144, 15 fps)", V("mpeg4", _, _, "176x144", "15", _, 120000, "libfaac", 2, 44100, 96000)},
    {"Mobile - Economy Quality - (MPEG4, 128x96, 12 fps)", V("mpeg4", _, _, "128x96", "12", _, 56000, "libfaac", 2, 22050, 56000)},
    {"PC - High Quality - (MPEG4, 2500 kbps, Original Size, 25 fps)", V("mpeg4", _, _, _, "25", _, 2500000, "libfaac", 2, 48000, 256000)},
    {"PC - Standard Quality - (MPEG4, 1200 kbps, Original Size, 25 fps)", V("mpeg4", _, _, _, "25", _, 1200000, "libfaac", 2, 48000, 192000)},
    {"PC - Economy Quality - (MPEG4, 700 kbps, Original Size, 25 fps)", V("mpeg4", _, _, _, "25", _, 700000, "libfaac", 2, 48000, 128000)},
    {"SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MPEG2/4 Audio, 128kbps)", V("mpeg4", _, _, "640x480", "24", _, 1500000, "libfaac", 2, 48000, 128000)},
    {"SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MPEG2/4 Audio, 96kbps)", V("mpeg4", _, _, "320x240", "30", _, 768000, "libfaac", 2, 48000, 96000)},
    {kSameAsSourceLabel, SameAsSource()},
    // rows beyond the first ones: HEVC tagged hvc1, so Apple's players take it
    {"HEVC High Quality (H.265, Original; AAC 192 kbps)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=22\r\n")},
    {"HEVC Standard (H.265, Original; AAC 128 kbps)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 128000).WithExtOptions(X265_SPEED "crf=26\r\n")},
    {"HEVC Main 10 for 10-bit (H.265, Original; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=22\r\n").WithTenBitFromSource()},
    // uploads: H.264 High at the rates a video site recommends for the size and rate; a modest file for chat apps
    {"Video Site (H.264 High, max 1920x1080 at 60 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 384000).WithExtOptions(X264_SPEED "bf=2\r\n").WithinPicture("1920x1080", 60).WithSiteUploadRates()},
    {"Chat App (H.264 Main, max 1280x720 at 30 fps; AAC)", V("libx264", _, _, _, _, _, 1500000, "libfaac", 2, 44100, 128000).WithExtOptions(X264_SPEED "8x8dct=0\r\nlevel=31\r\n").WithPeakRate(2000000, 4000000).WithinPicture("1280x720", 30)},
};

// The H.264 rows name libx264, and the three rows labelled H.263 name no video codec. No row names
// an audio codec, so those encoders come from the container's defaults, which Missing in
// PresetCheck requires to exist.
const Preset kFLVPresets[] = {
    {"FLV - Best Quality - (H.264, 1200 kbps, Original; MP3, 160 kbps)", V("libx264", _, "libx264-default", _, _, _, 1200000, _, 2, 44100, 160000)},
    {"FLV - Normal Quality - (H.264, 920 kbps, Original size, 20 fps; MP3, 112 kbps)", V("libx264", _, "libx264-default", _, "20", _, 930000, _, 2, 44100, 160000)},
    {"FLV - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)", V(_, _, _, "352x288", "15", _, 780000, _, 2, 22050, 64000)},
    {"FLV - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)", V(_, _, _, "320x240", "15", _, 640000, _, 2, 11025, 48000)},
    {"FLV - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)", V(_, _, _, "176x144", "15", _, 480000, _, 1, 11025, 24000)},
    {kSameAsSourceLabel, SameAsSource()},
};

// There is no same-as-source row here: the first added preset in kFormats is 5, equal to the row
// count, so nothing follows the original rows. Every row leaves both codecs to the container's
// defaults.
const Preset kSWFPresets[] = {
    {"SWF - Best Quality - (H.263, Original; MP3, 160 kbps)", V(_, _, _, _, "25", _, 1200000, _, 2, 44100, 160000)},
    {"SWF - Normal Quality - (H.263, 920 kbps, Original size, 20 fps; MP3, 112 kbps)", V(_, _, _, _, "20", _, 920000, _, 2, 44100, 112000)},
    {"SWF - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)", V(_, _, _, "352x288", "15", _, 780000, _, 2, 22050, 64000)},
    {"SWF - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)", V(_, _, _, "320x240", "15", _, 640000, _, 2, 11025, 48000)},
    {"SWF - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)", V(_, _, _, "176x144", "15", _, 480000, _, 1, 11025, 24000)},
};

// The four disc rows leave codec and size unset and call WithTarget, whose first argument follows
// the labels: 3 on DVD, 2 on SVCD, 1 on VCD. PresetCheck checks them against mpeg1video for 1 and
// mpeg2video above that. Their second argument is 2 on NTSC rows and 1 on PAL rows. Each other row
// but the 720p one calls WithConstantRate, whose first argument repeats the row's video bitrate.
// Default row 5 is the 4000 kbps MPEG2 row.
const Preset kMPEGPresets[] = {
    {"HD Video 1080p - (MPEG2, 15000 kbps, 1920x1080, 29.97 fps)", V("mpeg2video", _, _, "1920x1080", "30000/1001", "4:3", 15000000, "mp2", 2, 48000, 224000).WithConstantRate(15000000, 6881000)},
    {"HD Video 720p - (MPEG2, 9000 kbps, 1280x720, 29.97 fps)", V("mpeg2video", _, _, "1280x720", "30000/1001", "4:3", 9000000, "mp2", 2, 48000, 224000)},
    {"DVD NTSC compatible - (MPEG2, 4000 kbps, 720x480, 29.97 fps)", V(_, _, _, _, "30000/1001", "4:3", 4000000, "ac3", 2, 48000, 224000).WithTarget(3, 2)},
    {"DVD PAL compatible - (MPEG2, 4000 kbps, 720x576, 25 fps)", V(_, _, _, _, "25", "4:3", 4000000, "mp2", 2, 48000, 224000).WithTarget(3, 1)},
    {"Video: MPEG1, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps", V("mpeg1video", _, _, _, "30000/1001", _, 4000000, "mp2", 2, 44100, 224000).WithConstantRate(4000000, 1835000)},
    {"Video: MPEG2, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps", V("mpeg2video", _, _, _, "30000/1001", _, 4000000, "mp2", 2, 44100, 224000).WithConstantRate(4000000, 1835000)},
    {"Creative ZEN Vision W - Best Quality - (MPEG1, 1150 kbps, 720x480, 29.97 fps)", V("mpeg1video", _, _, "720x480", "30000/1001", _, 1150000, "mp2", 2, 44100, 128000).WithConstantRate(1150000, 527000)},
    {"Creative ZEN Vision - Standard Quality - (MPEG1, 860 kbps, 480x360, 29.97 fps)", V("mpeg1video", _, _, "480x360", "30000/1001", _, 860000, "mp2", 2, 44100, 128000).WithConstantRate(860000, 394000)},
    {"Creative ZEN Vision M - Normal Quality - (MPEG1, 780 kbps, 320x240, 29.97 fps)", V("mpeg1video", _, _, "320x240", "30000/1001", _, 780000, "mp2", 2, 44100, 112000).WithConstantRate(780000, 357000)},
    {"Epson P3000/P4500/P5000 - (MPEG2, 2000 kbps, 720x480, 30 fps)", V("mpeg2video", _, _, "720x480", "30", _, 2000000, "mp2", 2, 44100, 192000).WithConstantRate(2000000, 917000)},
    {"SVCD NTSC compatible - (MPEG2, 2376 kbps, 480x480, 29.97 fps)", V(_, _, _, _, "30000/1001", "4:3", 2376000, "mp2", 2, 44100, 224000).WithTarget(2, 2)},
    {"SVCD PAL compatible - (MPEG2, 2376 kbps, 480x576, 25 fps)", V(_, _, _, _, "25", "4:3", 2376000, "mp2", 2, 44100, 224000).WithTarget(2, 1)},
    {"VCD NTSC compatible - (MPEG1, 1150 kbps, 352x240, 29.97 fps)", V(_, _, _, _, "30000/1001", "4:3", 1150000, "mp2", 2, 44100, 224000).WithTarget(1, 2)},
    {"VCD PAL compatible - (MPEG1, 1150 kbps, 352x288, 25 fps)", V(_, _, _, _, "25", "4:3", 1150000, "mp2", 2, 44100, 224000).WithTarget(1, 1)},
};

// Every row sets only rv20 and a bitrate. The audio columns are all unset and name no codec, so
// audio is left wholly to the container's default encoder.
const Preset kRMPresets[] = {
    {"RM - Best Quality - (1024 kbps, Original)", V("rv20", _, _, _, _, _, 1024000, _, N, N, N)},
    {"RM - Normal Quality - (750 kbps, Original)", V("rv20", _, _, _, _, _, 750000, _, N, N, N)},
    {"RM - Optimal Quality - (512 kbps, Original)", V("rv20", _, _, _, _, _, 512000, _, N, N, N)},
    {"RM - Low Quality  - (256 kbps, Original)", V("rv20", _, _, _, _, _, 256000, _, N, N, N)},
    {"RM - Least Quality  - (128 kbps, Original)", V("rv20", _, _, _, _, _, 128000, _, N, N, N)},
};

// Every row names wmv2 and wmav2 with fixed size, frame rate and bitrates. Default row 16 is the
// Standard Quality row at 320x240 and 720000.
const Preset kWMVPresets[] = {
    {"HD Video 1080p: WMV 9, 9000 kbps; Audio: WMA Pro, 384kbps", V("wmv2", _, _, "1920x1080", "30000/1001", _, 9000000, "wmav2", 2, 48000, 384000)},
    {"HD Video 720p: WMV 9, 7000 kbps; Audio: WMA Pro, 384kbps", V("wmv2", _, _, "1280x720", "30000/1001", _, 7000000, "wmav2", 2, 48000, 384000)},
    {"Microsoft Zune - Best Quality - (1112 kbps, 320x240, 25 fps)", V("wmv2", _, _, "320x240", "25", _, 1112000, "wmav2", 2, 44100, 192000)},
    {"Microsoft Zune - Normal Quality - (568 kbps, 320x240, 25 fps)", V("wmv2", _, _, "320x240", "25", _, 568000, "wmav2", 2, 44100, 128000)},
    {"Video for Pocket PCs/PDAs", V("wmv2", _, _, "192x144", "20", _, 176000, "wmav2", 2, 32000, 48000)},
    {"Archos AV500/700; 4-series (704,604,504,404) - Highest Available Quality", V("wmv2", _, _, "352x288", "25", _, 920000, "wmav2", 2, 44100, 128000)},
    {"Archos AV500/700; 4-series (704,604,504,404) - Good Quality", V("wmv2", _, _, "320x240", "25", _, 600000, "wmav2", 2, 44100, 128000)},
    {"Archos AV500/700; 4-series (704,604,504,404) - Low Quality", V("wmv2", _, _, "352x288", "25", _, 400000, "wmav2", 2, 44100, 96000)},
    {"Creative ZEN Vision W - Highest Available Quality", V("wmv2", _, _, "480x272", "25", _, 700000, "wmav2", 2, 44100, 192000)},
    {"Creative ZEN Vision - Good Quality", V("wmv2", _, _, "320x240", "25", _, 720000, "wmav2", 2, 44100, 128000)},
    {"Creative ZEN Vision M - Normal Quality", V("wmv2", _, _, "320x240", "25", _, 480000, "wmav2", 2, 44100, 128000)},
    {"Epson Multimedia Storage Viewer P3000/P5000", V("wmv2", _, _, "352x288", "24", _, 768000, "wmav2", 2, 44100, 128000)},
    {"SanDisk Sansa View", V("wmv2", _, _, "320x240", "30", _, 768000, "wmav2", 2, 48000, 128000)},
    {"Palm Treo series", V("wmv2", _, _, "320x240", "25", _, 380000, "wmav2", 2, 44100, 128000)},
    {"HP iPaq series", V("wmv2", _, _, "320x240", "25", _, 220000, "wmav2", 2, 44100, 96000)},
    {"Windows Media Video 9 High Quality", V("wmv2", _, _, "320x240", "25", _, 2500000, "wmav2", 2, 48000, 196000)},
    {"Windows Media Video 9 Standard Quality", V("wmv2", _, _, "320x240", "25", _, 720000, "wmav2", 2, 44100, 128000)},
    {"Windows Media Video 9 Low Quality", V("wmv2", _, _, "320x240", "25", _, 480000, "wmav2", 2, 44100, 96000)},
};

// The same-as-source row at 10 matches MOV's first added preset in kFormats. The three HEVC rows
// after it repeat the MP4 table's HEVC rows. Row 0 keeps the original size but passes the 1280x720
// cap above. Default row 7 is the MPEG4 Balanced Quality row at 614400.
const Preset kMOVPresets[] = {
    {"Apple TV - Best Quality - (H.264, Original; MP2/4 (AAC), 320 kbps)", V("libx264", _, "libx264-default", _, _, _, 1200000, "libfaac", 2, 48000, 320000).WithExtOptions(kAppleTVFirstGeneration)},
    {"Quick Time - HD Quality 480p - (H.264, 848x480; MP2/4 (AAC), 320 kbps)", V("libx264", _, "libx264-default", "848x480", _, _, 1200000, "libfaac", 2, 48000, 320000)},
    {"Quick Time - DVD Quality - (H.264, 720x576; MP2/4 (AAC), 320 kbps)", V("libx264", _, "libx264-default", "720x576", _, _, 1200000, "libfaac", 2, 48000, 320000)},
    {"Quick Time - Photo Quality - (Photo Jpeg, Original; MP3, 256 kbps)", V("mjpeg", _, _, _, _, _, 16384000, "libmp3lame", 2, 44100, 256000)},
    {"Quick Time - Optimal Quality - (H.263, 352x288; MP3, 128 kbps)", V("h263", _, _, "352x288", _, _, 6144000, "libmp3lame", 2, 44100, 128000)},
    {"Quick Time - Highest Available Quality - (MPEG4, Original; MP3, 192 kbps)", V("mpeg4", _, _, _, _, _, 921600, "libmp3lame", 2, 44100, 192000)},
    {"Quick Time - Standard Quality - (H.263, 176x144; MP3, 128 kbps)", V("h263", _, _, "176x144", _, _, 4014080, "libmp3lame", 2, 44100, 128000)},
    {"Quick Time - Balanced Quality - (MPEG4, Original; MP3, 96 kbps)", V("mpeg4", _, _, _, _, _, 614400, "libmp3lame", 2, 44100, 96000)},
    {"Quick Time - Economy Quality - (Sorenson Video; MP3, 96 kbps)", V("svq1", _, _, _, _, _, 921600, "libmp3lame", 2, 44100, 96000)},
    {"Quick Time - Economy Quality - (Sorenson Video; IMA ADPCM)", V("svq1", _, _, _, _, _, 921600, "adpcm_ima_qt", 2, 44100, 352000)},
    {kSameAsSourceLabel, SameAsSource()},
    // rows beyond the first ones: HEVC tagged hvc1, so Apple's players take it
    {"HEVC High Quality (H.265, Original; AAC 192 kbps)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=22\r\n")},
    {"HEVC Standard (H.265, Original; AAC 128 kbps)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 128000).WithExtOptions(X265_SPEED "crf=26\r\n")},
    {"HEVC Main 10 for 10-bit (H.265, Original; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=22\r\n").WithTenBitFromSource()},
};

// The rows labelled AMR name no audio codec and run mono at 8000 Hz, so their encoder is the
// container's default; the second row names libfaac instead. Default row 2 is Mobile Standard
// Quality.
const Preset kF3GPPresets[] = {
    {"3GPP - Extended Mobile Support - (H.263, 240 kbps, 176x144, 12 fps; AMR)", V("h263", _, _, "176x144", "12", _, 240000, _, 1, 8000, 12200)},
    {"3GPP - Mobile Highest Available Quality - (MPEG4, 104 kbps, 176x144, 15 fps; AAC)", V("mpeg4", _, _, "176x144", "15", _, 104000, "libfaac", 1, 32000, 64000)},
    {"3GPP - Mobile Standard Quality - (MPEG4, 64 kbps, 176x144, 12 fps; AMR)", V("mpeg4", _, _, "176x144", "12", _, 64000, _, 1, 8000, 12200)},
    {"3GPP - Mobile Balanced Quality - (H.263, 140 kbps, 128x96, 10 fps; AMR)", V("h263", _, _, "128x96", "10", _, 140000, _, 1, 8000, 10200)},
    {"3GPP - Mobile Smallest Size with Audio - (MPEG4, 44 kbps, 128x96, 10 fps; AMR)", V("mpeg4", _, _, "128x96", "10", _, 44000, _, 1, 8000, 6700)},
    {kSameAsSourceLabel, SameAsSource()},
};

// Every row repeats libx264, libfaac and block A, the same values as this format's common values
// in kFormats. Since Missing and the encoder lookup prefer a row's names, the common values only
// fill fields a row leaves null. The first added preset is 10, the row count.
const Preset kiPodPresets[] = {
    {"iPod Highest Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", V("libx264", _, _, "640x480", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ", V("libx264", _, _, "480x320", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPod Touch Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", V("libx264", _, _, "480x320", "24", _, 1300000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ", V("libx264", _, _, "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPod Classic High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)", V("libx264", _, _, "320x240", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "24", _, 1000000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPod Classic Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPod Nano High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)", V("libx264", _, _, "320x240", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPod Nano Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "24", _, 1000000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPod Nano Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
};

const Preset kiPhonePresets[] = {
    {"iPhone High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", V("libx264", _, _, "640x480", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPhone Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", V("libx264", _, _, "480x320", "24", _, 1300000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPhone Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    // current models: HEVC up to 4K and 1080p, H.264 High 1080p for older ones; up to 60 fps
    {"iPhone 4K (H.265, max 3840x2160 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=24\r\n").WithPeakRate(25000000, 25000000).WithinPicture("3840x2160", 60)},
    {"iPhone 1080p (H.265, max 1920x1080 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 160000).WithExtOptions(X265_SPEED "crf=24\r\n").WithPeakRate(10000000, 10000000).WithinPicture("1920x1080", 60)},
    {"iPhone H.264 High (max 1920x1080 at 60 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 160000).WithExtOptions(X264_SPEED "crf=22\r\n").WithPeakRate(12000000, 12000000).WithinPicture("1920x1080", 60)},
};

// Three 24 fps rows that differ only in size and in video and audio bitrates, all using block A.
const Preset kAppleTVPresets[] = {
    {"AppleTV High Quality (H264, 24 fps, 1280x720, 5000 kbps; AAC - 160 kbps)", V("libx264", _, _, "1280x720", "24", _, 5000000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"AppleTV Standard Quality (H264, 24 fps, 720x540, 2000 kbps; AAC - 128 kbps)", V("libx264", _, _, "720x540", "24", _, 2000000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"AppleTV Economy Quality (H264, 24 fps, 480x360, 1000 kbps; AAC - 128 kbps)", V("libx264", _, _, "480x360", "24", _, 1000000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
};

// Each row pairs the psp file format with block B, as its format's common values do. Missing in
// PresetCheck therefore asks for the psp muxer rather than one guessed from ".mp4".
const Preset kPSPPresets[] = {
    {"PSP Highest Quality (H264, 30 fps, 480x272, 1500 kbps; AAC - 160 kbps)", V("libx264", _, _, "480x272", "30", _, 1500000, "libfaac", 2, 48000, 160000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"PSP Optimal Quality (H264, 24 fps, 368x208, 1000 kbps; AAC - 128 kbps)", V("libx264", _, _, "368x208", "24", _, 1000000, "libfaac", 2, 44100, 128000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
    {"PSP Economy Quality (H264, 15 fps, 368x208, 500 kbps; AAC - 128 kbps)", V("libx264", _, _, "368x208", "15", _, 500000, "libfaac", 2, 44100, 128000).WithFileFormat("psp").WithExtOptions(kX264BlockB)},
};

// Each row uses the libx264-default preset file with the constrained option lines above. Its
// format's common values are kNone, so each row names libx264 and libfaac itself.
const Preset kBlackBerryPresets[] = {
    {"BlackBerry High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", V("libx264", _, "libx264-default", "640x480", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264ConstrainedBaseline)},
    {"BlackBerry Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", V("libx264", _, "libx264-default", "480x320", "24", _, 1300000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264ConstrainedBaseline)},
    {"BlackBerry Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", V("libx264", _, "libx264-default", "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264ConstrainedBaseline)},
};

// Its format's common values are kNone, so each row names mpeg4 and libfaac. Sizes and bitrates
// fall together, from 320x240 at 600000 to 128x96 at 119000.
const Preset kMobilePhonePresets[] = {
    {"Mobile MP4 High Quality (MPEG4, 15 fps, 320x240, 600 kbps; AAC - 192 kbps)", V("mpeg4", _, _, "320x240", "15", _, 600000, "libfaac", 2, 48000, 192000)},
    {"Mobile MP4 Standard Quality (MPEG4, 15 fps, 176x144, 256 kbps; AAC - 128 kbps)", V("mpeg4", _, _, "176x144", "15", _, 256000, "libfaac", 2, 44100, 128000)},
    {"Mobile MP4 Balanced Quality (MPEG4, 12 fps, 176x144, 146 kbps; AAC - 96 kbps)", V("mpeg4", _, _, "176x144", "12", _, 146000, "libfaac", 2, 32000, 96000)},
    {"Mobile MP4 Economy Quality (MPEG4, 10 fps, 128x96, 119 kbps; AAC - 64 kbps)", V("mpeg4", _, _, "128x96", "10", _, 119000, "libfaac", 2, 22050, 64000)},
};

// Same shape as the table two above: three original rows, then from index 3 H.265 and H.264 rows
// bounded by peak rate and picture. Default 0 in kFormats picks the High Quality row.
const Preset kiPadPresets[] = {
    {"iPad High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)", V("libx264", _, _, "640x480", "30", _, 2500000, "libfaac", 2, 48000, 160000).WithExtOptions(kX264BlockA)},
    {"iPad Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)", V("libx264", _, _, "480x320", "24", _, 1300000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    {"iPad Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)", V("libx264", _, _, "320x240", "15", _, 500000, "libfaac", 2, 44100, 128000).WithExtOptions(kX264BlockA)},
    // current models: HEVC up to 4K and 1080p, H.264 High 1080p for older ones; up to 60 fps
    {"iPad 4K (H.265, max 3840x2160 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X265_SPEED "crf=24\r\n").WithPeakRate(25000000, 25000000).WithinPicture("3840x2160", 60)},
    {"iPad 1080p (H.265, max 1920x1080 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 160000).WithExtOptions(X265_SPEED "crf=24\r\n").WithPeakRate(10000000, 10000000).WithinPicture("1920x1080", 60)},
    {"iPad H.264 High (max 1920x1080 at 60 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 160000).WithExtOptions(X264_SPEED "crf=22\r\n").WithPeakRate(12000000, 12000000).WithinPicture("1920x1080", 60)},
};

// Bitrate stays unset because PCM's rate follows from sample size, sample rate and channels. The
// codec name picks 16, 24 or 32-bit little-endian samples. Default row 3 is the 48000 Hz 32-bit
// row.
const Preset kWAVPresets[] = {
    {"For Mobiles - PCM: 11025 Hz, Mono, 16 bits", A("pcm_s16le", 1, 11025, N)},
    {"AM Radio Quality - PCM: 22050 Hz, Mono, 16 bits", A("pcm_s16le", 1, 22050, N)},
    {"FM Radio Quality - PCM: 22050 Hz, Sterro, 24 bits", A("pcm_s24le", 2, 22050, N)},
    {"HiFi Quality - PCM: 48000Hz, Stereo, 32 bits", A("pcm_s32le", 2, 48000, N)},
    {"Uncompressed (CD Audio Quality)", A("pcm_s16le", 2, 44100, N)},
};

// Fixed libmp3lame rows; the common values name the same encoder. Default row 2 is the 256 kb/s
// row.
const Preset kMP3Presets[] = {
    {"For Mobile - MP3: 44100 Hz, Stereo, 112 kbps", A("libmp3lame", 2, 44100, 112000)},
    {"For Media Player - MP3: 48000 Hz, Stereo, 128 kbps", A("libmp3lame", 2, 48000, 128000)},
    {"Normal Quality - MP3: 48000 Hz, Stereo, 256 kbps", A("libmp3lame", 2, 48000, 256000)},
    {"Best Quality - MP3: 48000 Hz, Stereo, 320 kbps", A("libmp3lame", 2, 48000, 320000)},
};

// Row 4 fixes no bitrate and calls WithSourceAudioBitrate with the two limits above.
// PresetFallbackNote in PresetCheck singles out such a row in the WMA format and reports the rate
// it was given. Default row 1 is the 96000 row at 44100 Hz.
const Preset kWMAPresets[] = {
    {"For Media Player Best Quality", A("wmav2", 2, 48000, 192000)},
    {"For Media Player Economy Quality", A("wmav2", 2, 44100, 96000)},
    {"For Pocket PCs/PDAs Normal Quality", A("wmav2", 2, 44100, 128000)},
    {"For PC Normal Quality", A("wmav2", 2, 44100, 128000)},
    {"WMA Losslesss Audio", A("wmav2", 2, 48000, N).WithSourceAudioBitrate(kWma2LowestBitrate, kWma2HighestStereoBitrate)},
};

// Every row adds libtheora as its video codec, yet OGG is an audio-class format. Missing in
// PresetCheck therefore skips the video check, and a missing libtheora encoder does not mark these
// rows unavailable. Each aq option is a single line without CR LF. Default row 3 is CD Quality.
const Preset kOGGPresets[] = {
    {"Telephone Quality - Ogg Vorbis: Quality - 4.97; 11025 Hz, Mono", A("libvorbis", 1, 11025, N).WithVideoCodec("libtheora").WithExtOptions("aq=4.97")},
    {"AM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Mono", A("libvorbis", 1, 22050, N).WithVideoCodec("libtheora").WithExtOptions("aq=4.97")},
    {"FM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Stereo", A("libvorbis", 2, 22050, N).WithVideoCodec("libtheora").WithExtOptions("aq=4.97")},
    {"CD Quality - Ogg Vorbis: Quality - 4.97; 44100 Hz, Stereo", A("libvorbis", 2, 44100, N).WithVideoCodec("libtheora").WithExtOptions("aq=4.97")},
    {"HiFi Quality - Ogg Vorbis: Quality - 8.05; 48000 Hz, Stereo", A("libvorbis", 2, 48000, N).WithVideoCodec("libtheora").WithExtOptions("aq=8.05")},
};

// All rows use libfaac at fixed sample rates and bitrates. Default row 3 is CD Quality at 44100 Hz
// and 256000.
const Preset kAACPresets[] = {
    {"For Mobiles - MPEG2/4 LC: 16000 Hz, Mono, 96 kbps", A("libfaac", 1, 16000, 96000)},
    {"AM Quality - MPEG2/4 LC: 22500 Hz, Mono, 112 kbps", A("libfaac", 1, 22500, 112000)},
    {"FM Quality - MPEG2/4 LC: 22500 Hz, Stereo, 224 kbps", A("libfaac", 2, 22500, 224000)},
    {"CD Quality - MPEG2/4 LC: 44100 Hz, Stereo, 256 kbps", A("libfaac", 2, 44100, 256000)},
    {"HiFi Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps", A("libfaac", 2, 48000, 256000)},
};

// Neither the rows nor the kNone common values name an audio codec. AudioStandIn in PresetCheck
// therefore examines these rows, and reports them when the container's own audio codec has no
// encoder but another default does.
const Preset kM4APresets[] = {
    {"Normal Quality - MPEG2/4 LC: 44100 Hz, Stereo, 96 kbps", A(_, 2, 44100, 96000)},
    {"Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps", A(_, 2, 48000, 256000)},
};

// Channels, sample rate and bitrate stay unset, and only compression_level varies. The index
// equals the level, so default 5 in kFormats picks the row labelled Default.
const Preset kFLACPresets[] = {
    {"Compression Level 0", A("flac", N, N, N).WithExtOptions("compression_level=0")},
    {"Compression Level 1", A("flac", N, N, N).WithExtOptions("compression_level=1")},
    {"Compression Level 2", A("flac", N, N, N).WithExtOptions("compression_level=2")},
    {"Compression Level 3", A("flac", N, N, N).WithExtOptions("compression_level=3")},
    {"Compression Level 4", A("flac", N, N, N).WithExtOptions("compression_level=4")},
    {"Compression Level 5 (Default)", A("flac", N, N, N).WithExtOptions("compression_level=5")},
    {"Compression Level 6", A("flac", N, N, N).WithExtOptions("compression_level=6")},
    {"Compression Level 7", A("flac", N, N, N).WithExtOptions("compression_level=7")},
    {"Compression Level 8", A("flac", N, N, N).WithExtOptions("compression_level=8")},
};

// No codec is named and the common values are kNone, so the container's default encodes these rows
// and AudioStandIn checks them too. Default row 0 is the mono 96000 row.
const Preset kMP2Presets[] = {
    {"For Mobiles - MPEG layer-2: 22050 Hz, Mono, 96 kbps", A(_, 1, 22050, 96000)},
    {"AM Quality - MPEG layer-2: 22050 Hz, Mono, 112 kbps", A(_, 1, 22050, 112000)},
    {"FM Quality - MPEG layer-2: 22050 Hz, Stereo, 128 kbps", A(_, 2, 22050, 128000)},
};

// Formats beyond the first 24.

const Preset kMKVPresets[] = {
    {"MKV High Quality (H.264, Original; AAC 192 kbps)", V("libx264", _, _, _, _, _, N, "libfaac", N, N, 192000).WithExtOptions(X264_SPEED "crf=20\r\n")},
    {"MKV Standard (H.264, Original; AAC 160 kbps)", V("libx264", _, _, _, _, _, N, "libfaac", N, N, 160000).WithExtOptions(X264_SPEED "crf=23\r\n")},
    {"MKV HEVC High Quality (H.265, Original; Opus 160 kbps)", V("libx265", _, _, _, _, _, N, "libopus", 2, 48000, 160000).WithExtOptions(X265_SPEED "crf=22\r\n")},
    {"MKV HEVC Space Saving (H.265, Original; Opus 96 kbps)", V("libx265", _, _, _, _, _, N, "libopus", 2, 48000, 96000).WithExtOptions(X265_SPEED "crf=28\r\n")},
    {"MKV HD 720p (H.264, max 1280x720; AAC 160 kbps)", V("libx264", _, _, _, _, _, N, "libfaac", N, N, 160000).WithExtOptions(X264_SPEED "crf=22\r\n").WithinPicture("1280x720", N)},
    {kSameAsSourceLabel, SameAsSource()},
};

// Rows leave VideoBitrate unset and rely on crf, with the VP9 rows behind VP9_SPEED and the AV1
// rows behind AV1_SPEED. The HD row passes N as the second argument of WithinPicture, as the MKV
// HD row does.
const Preset kWebMPresets[] = {
    {"WebM High Quality (VP9, Original; Opus 160 kbps)", V("libvpx-vp9", _, _, _, _, _, N, "libopus", 2, 48000, 160000).WithExtOptions(VP9_SPEED "crf=30\r\n")},
    {"WebM Standard (VP9, Original; Opus 128 kbps)", V("libvpx-vp9", _, _, _, _, _, N, "libopus", 2, 48000, 128000).WithExtOptions(VP9_SPEED "crf=34\r\n")},
    {"WebM HD 720p (VP9, max 1280x720; Opus 96 kbps)", V("libvpx-vp9", _, _, _, _, _, N, "libopus", 2, 48000, 96000).WithExtOptions(VP9_SPEED "crf=34\r\n").WithinPicture("1280x720", N)},
    {"WebM AV1 High Quality (AV1, Original; Opus 160 kbps)", V("libsvtav1", _, _, _, _, _, N, "libopus", 2, 48000, 160000).WithExtOptions(AV1_SPEED "crf=30\r\n")},
    {"WebM AV1 Space Saving (AV1, Original; Opus 96 kbps)", V("libsvtav1", _, _, _, _, _, N, "libopus", 2, 48000, 96000).WithExtOptions(AV1_SPEED "crf=38\r\n")},
    {kSameAsSourceLabel, SameAsSource()},
};

// Android's published playback: H.264 High up to 1080p at 30 fps (level 4.0), HEVC Main; AAC-LC stereo.
const Preset kAndroidPresets[] = {
    {"Phone 1080p (H.264 High, max 1920x1080 at 30 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X264_SPEED "crf=22\r\nlevel=40\r\n").WithPeakRate(8000000, 16000000).WithinPicture("1920x1080", 30)},
    {"Phone 720p (H.264 High, max 1280x720 at 30 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 160000).WithExtOptions(X264_SPEED "crf=22\r\nlevel=31\r\n").WithPeakRate(4000000, 8000000).WithinPicture("1280x720", 30)},
    {"Tablet (H.264 High, max 1920x1080 at 30 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 192000).WithExtOptions(X264_SPEED "crf=20\r\nlevel=40\r\n").WithPeakRate(12000000, 24000000).WithinPicture("1920x1080", 30)},
    {"Save Space (H.265, max 1280x720 at 30 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 96000).WithExtOptions(X265_SPEED "crf=28\r\n").WithPeakRate(1500000, 3000000).WithinPicture("1280x720", 30)},
};

// Smart TVs: HEVC Main up to 4K at 60 fps (level 5.1), H.264 High up to 1080p at 60 fps (level 4.2).
const Preset kSmartTVPresets[] = {
    {"TV 4K (H.265, max 3840x2160 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 256000).WithExtOptions(X265_SPEED "crf=22\r\n").WithPeakRate(40000000, 40000000).WithinPicture("3840x2160", 60)},
    {"TV 4K Surround (H.265, max 3840x2160 at 60 fps; AAC)", V("libx265", "hvc1", _, _, _, _, N, "libfaac", 2, 48000, 384000).WithSourceChannelsUpTo(6).WithExtOptions(X265_SPEED "crf=22\r\n").WithPeakRate(40000000, 40000000).WithinPicture("3840x2160", 60)},
    {"TV 1080p (H.264 High, max 1920x1080 at 60 fps; AAC)", V("libx264", _, _, _, _, _, N, "libfaac", 2, 48000, 256000).WithExtOptions(X264_SPEED "crf=20\r\n").WithPeakRate(20000000, 20000000).WithinPicture("1920x1080", 60)},
};

// The two speech rows are mono with application=voip; the other four are stereo at bitrates rising
// from 64000 to 160000. Default row 3 is the 96000 row.
const Preset kOpusPresets[] = {
    {"Speech - Opus: 48000 Hz, Mono, 24 kbps", A("libopus", 1, 48000, 24000).WithExtOptions("application=voip\r\n")},
    {"Speech, Clear - Opus: 48000 Hz, Mono, 48 kbps", A("libopus", 1, 48000, 48000).WithExtOptions("application=voip\r\n")},
    {"Economy Quality - Opus: 48000 Hz, Stereo, 64 kbps", A("libopus", 2, 48000, 64000)},
    {"Normal Quality - Opus: 48000 Hz, Stereo, 96 kbps", A("libopus", 2, 48000, 96000)},
    {"High Quality - Opus: 48000 Hz, Stereo, 128 kbps", A("libopus", 2, 48000, 128000)},
    {"Best Quality - Opus: 48000 Hz, Stereo, 160 kbps", A("libopus", 2, 48000, 160000)},
};

#undef X264_SPEED
#undef X265_SPEED
#undef VP9_SPEED
#undef AV1_SPEED

// Common values for formats whose rows name all they need. With every field at its default,
// Missing and ContainerOf in PresetCheck find nothing to fall back to and use only the row's
// values.
const PresetSettings kNone{};

// Class, index, name, extension, edition key, preset key, slot, button, list, default preset, common values,
// presets, first added preset.
const OutputFormat kFormats[] = {
    {app::fcVideo, 0, "AVI", ".avi", "AVI", "OutputAVIPreset", app::psAVI, "ButtonFormatAVI", "ImageComboBoxAVIPresets", 3, kNone, kAVIPresets, 29},
    {app::fcVideo, 1, "MP4", ".mp4", "MP4", "OutputMP4Preset", app::psMP4, "ButtonFormatMP4", "ImageComboBoxMP4Presets", 3, kNone, kMP4Presets, 19},
    {app::fcVideo, 2, "FLV", ".flv", "FLV", "OutputFLVPreset", app::psFLV, "ButtonFormatFLV", "ImageComboBoxFLVPresets", 1, kNone, kFLVPresets, 5},
    {app::fcVideo, 3, "SWF", ".swf", "SWF", "OutputSWFPreset", app::psSWF, "ButtonFormatSWF", "ImageComboBoxSWFPresets", 1, kNone, kSWFPresets, 5},
    {app::fcVideo, 4, "MPEG", ".mpg", "MPEG", "OutputMPEGPreset", app::psMPEG, "ButtonFormatMPEG", "ImageComboBoxMPEGPresets", 5, kNone, kMPEGPresets, 14},
    {app::fcVideo, 5, "RM", ".rm", "RM", "OutputRMPreset", app::psRM, "ButtonFormatRM", "ImageComboBoxRMPresets", 1, kNone, kRMPresets, 5},
    {app::fcVideo, 6, "WMV", ".wmv", "WMV", "OutputWMVPreset", app::psWMV, "ButtonFormatWMV", "ImageComboBoxWMVPresets", 16, kNone, kWMVPresets, 18},
    {app::fcVideo, 7, "MOV", ".mov", "MOV", "OutputMOVPreset", app::psMOV, "ButtonFormatMOV", "ImageComboBoxMOVPresets", 7, kNone, kMOVPresets, 10},
    {app::fcVideo, 8, "3GP", ".3gp", "3GP", "Output3GPPreset", app::ps3GP, "ButtonFormat3GP", "ImageComboBox3GPPresets", 2, kNone, kF3GPPresets, 5},
    {app::fcVideo, 9, "MKV", ".mkv", "MKV", "OutputMKVPreset", app::psMKV, "ButtonFormatMKV", "ImageComboBoxMKVPresets", 1, kNone, kMKVPresets, 0},
    {app::fcVideo, 10, "WebM", ".webm", "WEBM", "OutputWebMPreset", app::psWebM, "ButtonFormatWebM", "ImageComboBoxWebMPresets", 1, kNone, kWebMPresets, 0},
    {app::fcDevice, 0, "iPod", ".mp4", "IPOD", "OutputiPodPreset", app::psiPod, "ButtonFormatiPod", "ImageComboBoxiPodPresets", 5, V("libx264", _, _, _, _, _, N, "libfaac", N, N, N).WithExtOptions(kX264BlockA), kiPodPresets, 10},
    {app::fcDevice, 1, "iPhone", ".mp4", "IPHONE", "OutputiPhonePreset", app::psiPhone, "ButtonFormatiPhone", "ImageComboBoxiPhonePresets", 1, V("libx264", _, _, _, _, _, N, "libfaac", N, N, N).WithExtOptions(kX264BlockA), kiPhonePresets, 3},
    {app::fcDevice, 2, "AppleTV", ".mp4", "APPLETV", "OutputAppleTVPreset", app::psAppleTV, "ButtonFormatAppleTV", "ImageComboBoxAppleTVPresets", 1, V("libx264", _, _, _, _, _, N, "libfaac", N, N, N).WithExtOptions(kX264BlockA), kAppleTVPresets, 3},
    {app::fcDevice, 3, "PSP", ".mp4", "PSP", "OutputPSPPreset", app::psPSP, "ButtonFormatPSP", "ImageComboBoxPSPPresets", 1, V("libx264", _, _, _, _, _, N, "libfaac", N, N, N).WithFileFormat("psp").WithExtOptions(kX264BlockB), kPSPPresets, 3},
    {app::fcDevice, 4, "BlackBerry", ".mp4", "BLACKBERRY", "OutputBlackBerryPreset", app::psBlackBerry, "ButtonFormatBlackBerry", "ImageComboBoxBlackBerryPresets", 1, kNone, kBlackBerryPresets, 3},
    {app::fcDevice, 5, "MobilePhone", ".mp4", "MOBILEPHONE", "OutputMobilePhonePreset", app::psMobilePhone, "ButtonFormatMobilePhone", "ImageComboBoxMobilePhonePresets", 1, kNone, kMobilePhonePresets, 4},
    {app::fcDevice, 6, "iPad", ".mp4", "IPAD", "OutputiPadPreset", app::psiPad, "ButtonFormatiPad", "ImageComboBoxiPadPresets", 0, V("libx264", _, _, _, _, _, N, "libfaac", N, N, N).WithExtOptions(kX264BlockA), kiPadPresets, 3},
    {app::fcDevice, 7, "Android", ".mp4", "ANDROID", "OutputAndroidPreset", app::psAndroid, "ButtonFormatAndroid", "ImageComboBoxAndroidPresets", 0, kNone, kAndroidPresets, 0},
    {app::fcDevice, 8, "SmartTV", ".mp4", "SMARTTV", "OutputSmartTVPreset", app::psSmartTV, "ButtonFormatSmartTV", "ImageComboBoxSmartTVPresets", 2, kNone, kSmartTVPresets, 0},
    {app::fcAudio, 0, "WAV", ".wav", "WAV", "OutputWAVPreset", app::psWAV, "ButtonFormatWAV", "ImageComboBoxWAVPresets", 3, kNone, kWAVPresets, 5},
    {app::fcAudio, 1, "MP3", ".mp3", "MP3", "OutputMP3Preset", app::psMP3, "ButtonFormatMP3", "ImageComboBoxMP3Presets", 2, A("libmp3lame", N, N, N), kMP3Presets, 4},
    {app::fcAudio, 2, "WMA", ".wma", "WMA", "OutputWMAPreset", app::psWMA, "ButtonFormatWMA", "ImageComboBoxWMAPresets", 1, A("wmav2", N, N, N), kWMAPresets, 5},
    {app::fcAudio, 3, "OGG", ".ogg", "OGG", "OutputOGGPreset", app::psOGG, "ButtonFormatOGG", "ImageComboBoxOGGPresets", 3, A("libvorbis", N, N, N).WithVideoCodec("libtheora"), kOGGPresets, 5},
    {app::fcAudio, 4, "AAC", ".aac", "AAC", "OutputAACPreset", app::psAAC, "ButtonFormatAAC", "ImageComboBoxAACPresets", 3, A("libfaac", N, N, N), kAACPresets, 5},
    {app::fcAudio, 5, "M4A", ".m4a", "M4A", "OutputM4APreset", app::psM4A, "ButtonFormatM4A", "ImageComboBoxM4APresets", 0, kNone, kM4APresets, 2},
    {app::fcAudio, 6, "FLAC", ".flac", "FLAC", "OutputFLACPreset", app::psFLAC, "ButtonFormatFLAC", "ImageComboBoxFLACPresets", 5, A("flac", N, N, N), kFLACPresets, 9},
    {app::fcAudio, 7, "MP2", ".mp2", "MP2", "OutputMP2Preset", app::psMP2, "ButtonFormatMP2", "ImageComboBoxMP2Presets", 0, kNone, kMP2Presets, 3},
    {app::fcAudio, 8, "Opus", ".opus", "OPUS", "OutputOpusPreset", app::psOpus, "ButtonFormatOpus", "ImageComboBoxOpusPresets", 3, A("libopus", N, N, N), kOpusPresets, 0},
};
// clang-format on

}  // namespace

// kFormats holds 29 formats, 11 video, then 9 device, then 9 audio, each group indexed from 0. The
// span views the static array, so pointers taken from it stay valid for the whole run.
std::span<const OutputFormat> OutputFormats() {
    return kFormats;
}

// Cuts kFormats by the app counts, so those counts and the group order in kFormats must agree. A
// value outside the three classes gets an empty span.
std::span<const OutputFormat> OutputFormatsOf(app::TFormatClass cls) {
    switch (cls) {
        case app::fcVideo:
            return std::span(kFormats).subspan(0, app::kVideoFormatCount);
        case app::fcDevice:
            return std::span(kFormats).subspan(app::kVideoFormatCount, app::kDeviceFormatCount);
        case app::fcAudio:
            return std::span(kFormats).subspan(app::kVideoFormatCount + app::kDeviceFormatCount,
                                               app::kAudioFormatCount);
    }
    return {};
}

// Takes the class as an int so an out-of-range stored value is rejected before the cast. This
// relies on the classes lying between fcVideo and fcAudio.
const OutputFormat* FindOutputFormat(int cls, int index) {
    if (cls < app::fcVideo || cls > app::fcAudio) return nullptr;
    const auto formats = OutputFormatsOf(static_cast<app::TFormatClass>(cls));
    // A negative index or one at or past the group's size gives nullptr rather than reading
    // outside the span.
    if (index < 0 || index >= static_cast<int>(formats.size())) return nullptr;
    return &formats[index];
}

// Linear search over all entries, each slot is expected to occur once. If none matches, debug
// builds stop at the assert and release builds get kFormats[0], the AVI entry.
const OutputFormat& OutputFormatOfSlot(app::TPresetSlot slot) {
    for (const auto& f : kFormats)
        if (f.Slot == slot) return f;
    assert(false && "every slot has a format");
    return kFormats[0];
}

// Example: 1920x1080 at 60 fps has 1080 lines, lands in the 1080 tier and gets 12000000; at 30 fps
// it gets 8000000. A 1080x1920 portrait picture gets the same rates.
int SiteUploadBitrate(int width, int height, double frameRate) {
    // A video site's recommended upload rates for SDR H.264, by standard size: (lines, up to 30 fps, above).
    struct Tier {
        int lines, rate, highFrameRate;
    };
    static const Tier kTiers[] = {
        {360, 1000000, 1500000},   {480, 2500000, 4000000},    {720, 5000000, 7500000},
        {1080, 8000000, 12000000}, {1440, 16000000, 24000000}, {2160, 40000000, 60000000},
    };
    // the shorter side counts, so a portrait picture sits in the tier of its landscape twin
    const int lines = std::min(width, height);
    // Starting from the last tier keeps any picture with more than 2160 lines, say 4320, at the
    // 2160 rates. The loop takes the first tier at or above the line count, so 700 lines fall in
    // the 720 tier and 0 lines in the 360 tier.
    const Tier* tier = &kTiers[std::size(kTiers) - 1];
    for (const Tier& t : kTiers)
        if (lines <= t.lines) {
            tier = &t;
            break;
        }
    // The 30.5 threshold keeps 25, 30000/1001 and 30 fps in the lower column, so only rates such
    // as 50 or 60 get the higher rate.
    return frameRate > 30.5 ? tier->highFrameRate : tier->rate;
}

// A negative index or one at or past the row count gives nullptr, so a stored index beyond a
// format's rows cannot read past the span.
const Preset* FindPreset(const OutputFormat& format, int presetIndex) {
    if (presetIndex < 0 || presetIndex >= static_cast<int>(format.Presets.size())) return nullptr;
    return &format.Presets[presetIndex];
}

// False when the index has no row, and otherwise the row's own KeepStreams flag.
bool KeepsStreams(const OutputFormat& format, int presetIndex) {
    const Preset* preset = FindPreset(format, presetIndex);
    return preset && preset->Settings.KeepStreams;
}

}  // namespace wizard
