/*
 * Builds test media on demand by running the ffmpeg command-line tool, sometimes editing the bytes
 * afterwards, and offers helpers that run a conversion through the engine's encoder, probe the
 * result and collect log lines. Input generates each named fixture once into a temporary folder
 * that Dir creates lazily and removes at process exit, then caches its path; Output hands out
 * numbered paths in the same folder. Generate dispatches on the fixture name to Make, which shells
 * out to ffmpeg, and then to byte editors for FLV tag times, transport-stream PES times,
 * concatenation or truncation. Probe combines the engine decoder's stream facts with codec names
 * read through ffprobe via StreamEntry and Capture.
 */
#include "EncoderFixtures.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

namespace encfix {

namespace fs = std::filesystem;

namespace {

// Empty until the first Dir call; after that it holds the mkdtemp folder for the rest of the
// process.
std::string g_dir;
std::mutex g_lock;

// Runs from atexit, so a crash or abort that skips normal exit leaves the folder behind; errors
// are swallowed through ec.
void RemoveDir() {
    std::error_code ec;
    if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

// The lock makes concurrent first calls create one folder and register the cleanup once; later
// calls just return the cached path.
const std::string& Dir() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_dir.empty()) {
        // mkdtemp needs a writable array whose last six characters are XXXXXX, which it replaces
        // in place.
        char tmpl[] = "/tmp/reel-encoder-fixtures-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create the fixture folder");
        g_dir = tmpl;
        std::atexit(RemoveDir);
    }
    return g_dir;
}

// args are pasted into the shell unquoted so callers can pass several options; only the output
// path is wrapped in single quotes, so a path containing a quote would break the command.
void Make(const std::string& args, const std::string& out) {
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " '" + out + "'";
    // A nonzero status from std::system, whether ffmpeg failed or the shell could not run it,
    // turns into an exception that aborts the fixture.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture failed: " + cmd);
}

// A file that cannot be opened yields an empty string rather than an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives the n-th video tag of an FLV file the time ms (24 bits plus the extension byte).
void PatchFlvVideoTime(const std::string& path, int n, uint64_t ms) {
    std::string flv = ReadAll(path);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(flv.at(i)); };
    // Bytes 5 to 8 of the FLV header hold the big-endian header size; the extra 4 skips the
    // PreviousTagSize field that comes before the first tag.
    size_t pos = (size_t(byte(5)) << 24 | size_t(byte(6)) << 16 | size_t(byte(7)) << 8 | byte(8)) + 4;
    // Each tag has an 11-byte header; the loop stops once a full header no longer fits, and flv.at
    // throws on any read past the end.
    for (int video = 0; pos + 11 <= flv.size();) {
        const size_t size = size_t(byte(pos + 1)) << 16 | size_t(byte(pos + 2)) << 8 | byte(pos + 3);
        // Type 9 marks a video tag; n counts video tags only, starting at 1, so audio and script
        // tags are skipped without being counted.
        if (byte(pos) == 9 && ++video == n) {
            // The lower 24 bits go big-endian into the timestamp field and bits 24 to 31 into the
            // extension byte: 36 days is 3,110,400,000 ms, so the extension byte becomes 185,
            // while 52000 ms (0xCB20) leaves it at 0.
            flv[pos + 4] = static_cast<char>(ms >> 16);
            flv[pos + 5] = static_cast<char>(ms >> 8);
            flv[pos + 6] = static_cast<char>(ms);
            flv[pos + 7] = static_cast<char>(ms >> 24);
            std::ofstream(path, std::ios::binary) << flv;
            return;
        }
        // Moves past the 11-byte header, the data of the stated size and the 4-byte
        // PreviousTagSize that follows it.
        pos += 11 + size + 4;
    }
    throw std::runtime_error("too few video tags in " + path);
}

// Moves the presentation time (with decodeTimeToo, the decoding time as well) of every video PES header in
// the second half of a transport stream ticks (90 kHz) on.
void PatchTsVideoPts(const std::string& path, uint64_t ticks, bool decodeTimeToo = false) {
    std::string ts = ReadAll(path);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(ts.at(i)); };
    // Bytes after the last whole 188-byte packet are ignored.
    const size_t packets = ts.size() / 188;
    // Only packets from the middle of the file on are edited, so the first half keeps its original
    // times and the jump lands partway through.
    for (size_t k = packets / 2; k < packets; ++k) {
        const size_t p = k * 188;
        // Requires the 0x47 sync byte, a payload-unit-start flag (a PES header begins in this
        // packet) and a payload.
        if (byte(p) != 0x47 || !(byte(p + 1) & 0x40) || !(byte(p + 3) & 0x10)) continue;
        // When an adaptation field is present, its length byte plus that byte itself are skipped
        // to reach the payload.
        const size_t pes = p + 4 + ((byte(p + 3) & 0x20) ? 1 + byte(p + 4) : 0);
        // 19 bytes cover the 9-byte PES header and both 5-byte time fields, so a header cut by the
        // packet end is left alone; the start code 00 00 01 must follow.
        if (pes + 19 > p + 188 || byte(pes) || byte(pes + 1) || byte(pes + 2) != 1) continue;
        // Stream ids 0xE0 to 0xEF are video; a header without a presentation time is skipped.
        if ((byte(pes + 3) & 0xF0) != 0xE0 || !(byte(pes + 7) & 0x80)) continue;
        const bool hasDts = byte(pes + 7) & 0x40;
        // Visits offset 9 (the presentation time) and, when asked and the header has a decoding
        // time, offset 14 as well.
        for (size_t f = pes + 9; f <= pes + (decodeTimeToo && hasDts ? 14 : 9); f += 5) {
            // Rebuilds the 33-bit time from its 3+15+15 bit pieces, dropping the marker bit that
            // ends each piece.
            uint64_t t = uint64_t(byte(f) >> 1 & 7) << 30 | uint64_t(byte(f + 1)) << 22 |
                         uint64_t(byte(f + 2) >> 1) << 15 | uint64_t(byte(f + 3)) << 7 | byte(f + 4) >> 1;
            // Wraps at 2^33 as the format does; 26 hours is 8,424,000,000 ticks, just below 2^33 =
            // 8,589,934,592.
            t = (t + ticks) & ((uint64_t(1) << 33) - 1);
            // Keeps the 4-bit prefix in the high nibble, puts time bits 30 to 32 in bits 1 to 3,
            // and sets each marker bit to 1.
            ts[f] = static_cast<char>((byte(f) & 0xF0) | (t >> 29 & 0x0E) | 1);
            ts[f + 1] = static_cast<char>(t >> 22);
            ts[f + 2] = static_cast<char>((t >> 14 & 0xFE) | 1);
            ts[f + 3] = static_cast<char>(t >> 7);
            ts[f + 4] = static_cast<char>((t << 1 & 0xFE) | 1);
        }
    }
    std::ofstream(path, std::ios::binary) << ts;
}

// Plain byte-for-byte append; transport streams and headerless MP3 tolerate this, which is why
// those fixtures are built this way.
void Concatenate(const std::vector<std::string>& parts, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& part : parts) {
        std::ifstream in(part, std::ios::binary);
        out << in.rdbuf();
    }
}

// path is written by the selected branch; an unknown name throws before any file is made.
void Generate(const std::string& name, const std::string& path) {
    // Shared testsrc video and 440 Hz sine audio inputs; each branch appends its own duration and
    // codecs.
    const std::string av =
        "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 ";
    if (name == "av.mp4") {
        Make(av + "-t 2 -c:v mpeg4 -g 25 -c:a aac -ac 2 -b:a 64k", path);
    } else if (name == "av2.mp4") {
        Make(av + "-t 1 -c:v mpeg4 -g 25 -c:a aac -ac 2 -b:a 64k", path);
    } else if (name == "yuv444.mkv") {
        Make(av + "-t 1 -c:v ffv1 -pix_fmt yuv444p -c:a aac", path);  // as screen and lossless captures
    } else if (name == "yuv422.mkv") {
        Make(av + "-t 1 -c:v ffv1 -pix_fmt yuv422p -c:a aac", path);  // as studio camera footage
    } else if (name == "rgb.mov") {
        Make(av + "-t 1 -c:v png -pix_fmt rgb24 -c:a aac", path);  // as animation and GIF-like sources
    } else if (name == "long.mp4") {
        Make(
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 -t 20 -c:v mpeg4 "
            "-c:a aac",
            path);
    } else if (name == "a48.wav") {
        Make("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 1 -c:a pcm_s16le", path);
    } else if (name == "a44.wav") {
        Make("-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -ac 1 -c:a pcm_s16le", path);
    } else if (name == "loud.wav") {
        Make("-f lavfi -i aevalsrc=20000/32768:s=8000:d=0.5 -ac 1 -c:a pcm_s16le", path);
    } else if (name == "sizes.ts") {
        const std::string a = path + ".a.ts", b = path + ".b.ts";
        Make(
            "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v "
            "mpeg2video "
            "-c:a mp2",
            a);
        Make(
            "-f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg2video "
            "-c:a mp2 -output_ts_offset 1",
            b);
        // The second part's -output_ts_offset 1 lets its times continue after the first part
        // instead of starting again at zero.
        Concatenate({a, b}, path);
    } else if (name == "corrupt.avi") {
        Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 4 -c:v mpeg4 -g 25", path);
        // Garbage from size/3 to 2*size/3 leaves the file's header and its tail readable.
        const auto size = fs::file_size(path);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 3));
        for (std::uintmax_t i = 0; i < size / 3; ++i)
            f.put(static_cast<char>((i * 7919) & 0xff));
    } else if (name == "jump.flv") {
        Make(av + "-t 4 -c:v flv1 -c:a libmp3lame -ar 44100", path);
        PatchFlvVideoTime(path, 50, 36ull * 24 * 3600 * 1000);  // one picture claims 36 days
    } else if (name == "back.flv") {
        Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v flv1", path);
        PatchFlvVideoTime(path, 30, 1000);  // the 30th picture (1160 ms) claims a time before the 29th's
    } else if (name == "ptsjump.ts") {
        Make(av + "-t 2 -c:v mpeg2video -c:a mp2 -f mpegts", path);
        PatchTsVideoPts(path, 93600ull * 90000);  // 26 hours
    } else if (name == "splice.ts") {
        // two 1 s parts, the second one's times 3.4 s after the first one's end
        Make(av + "-t 1 -c:v mpeg2video -c:a mp2 -f mpegts", path + ".a");
        Make(av + "-t 1 -c:v mpeg2video -c:a mp2 -f mpegts -output_ts_offset 4.4", path + ".b");
        Concatenate({path + ".a", path + ".b"}, path);
    } else if (name == "vjump.ts") {
        Make(av + "-t 2 -c:v mpeg2video -c:a mp2 -f mpegts", path);
        PatchTsVideoPts(path, 5 * 90000, true);
    } else if (name == "stills.ts") {
        // one picture every 2 s beside continuous sound, as radio channels send
        Make(av + "-t 20 -vf select='not(mod(n\\,50))' -fps_mode vfr -c:v mpeg2video -c:a mp2 -f mpegts",
             path);
    } else if (name == "unknown.mkv") {
        Make(av + "-t 1 -c:v mpeg4 -c:a aac", path);
        std::string data = ReadAll(path);
        // The replacement has the same length, so every size field in the file stays correct and
        // only the codec identifier changes.
        const size_t at = data.find("A_AAC");  // the sound track's codec name becomes one nobody knows
        if (at == std::string::npos) throw std::runtime_error("no A_AAC in " + path);
        data.replace(at, 5, "A_ZZZ");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    } else if (name == "nopicture.mkv") {
        Make(av + "-t 1 -c:v mpeg4 -c:a aac -bsf:v noise=dropamount=1", path);  // every picture dropped
    } else if (name == "gap.flv") {
        Make(av + "-t 4 -c:v flv1 -c:a libmp3lame -ar 44100", path);
        PatchFlvVideoTime(path, 50, 52000);  // one picture 50 s ahead, within a believable jump
    } else if (name == "late.mkv") {
        // the picture stream's times start 200,000 s (55 hours) after the sound's
        Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg4", path + ".v.mkv");
        Make("-f lavfi -i sine=sample_rate=44100 -t 1 -c:a aac", path + ".a.mkv");
        // -copyts keeps the 200000 s offset applied by -itsoffset in the copied video packets
        // instead of letting ffmpeg shift it back to zero.
        Make("-copyts -itsoffset 200000 -i '" + path + ".v.mkv' -i '" + path +
                 ".a.mkv' -map 0:v -map 1:a -c copy",
             path);
    } else if (name == "piece.mkv") {
        Make(av + "-t 1 -c:v mpeg4 -c:a aac", path + ".whole.mkv");
        // cut inside the first cluster: the tracks are described, no packet is whole
        const std::string whole = ReadAll(path + ".whole.mkv");
        // Searched as the cluster's element ID; whatever comes before it is the header part of the
        // file.
        const size_t cluster = whole.find("\x1F\x43\xB6\x75");
        if (cluster == std::string::npos) throw std::runtime_error("no cluster in " + path);
        // Keeps the headers plus 24 bytes into the first cluster, too few for any packet to be
        // complete.
        std::ofstream(path, std::ios::binary) << whole.substr(0, cluster + 24);
    } else if (name == "corrupt.png") {
        Make("-f lavfi -i testsrc=size=64x48 -frames:v 1", path);
        const std::string png = ReadAll(path);
        const size_t idat = png.find("IDAT");
        if (idat == std::string::npos) throw std::runtime_error("no IDAT in " + path);
        std::string broken = png;
        for (size_t i = idat + 8; i < broken.size() - 16; ++i)  // the picture data, not its chunk header
            broken[i] = static_cast<char>(broken[i] ^ 0x5a);
        std::ofstream(path, std::ios::binary) << broken;
    } else if (name == "truncated.mp4") {
        // the index is at the front, so the file opens and promises 6 s
        Make(av + "-t 6 -c:v mpeg4 -c:a aac -movflags +faststart", path);
        // Truncating to 60 % keeps the index at the front, which still describes all 6 s.
        fs::resize_file(path, fs::file_size(path) * 6 / 10);
    } else if (name == "av4.mp4") {
        Make(av + "-t 4 -c:v mpeg4 -g 25 -c:a aac -ac 2 -b:a 64k", path);
    } else if (name == "vbr.mp3") {
        // no header states the length: the demuxer guesses it from the first bit rate (8 s of 62 s)
        const std::string mp3 = "-ac 1 -c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3";
        Make("-f lavfi -i sine=frequency=440:sample_rate=44100:d=2 -b:a 320k " + mp3, path + ".a");
        Make("-f lavfi -i sine=frequency=440:sample_rate=44100:d=60 -b:a 32k " + mp3, path + ".b");
        // About 80000 bytes at 320 kb/s plus 240000 bytes at 32 kb/s make 320000 bytes; read at
        // the first rate of 40000 bytes per second, that gives the guessed 8 s.
        Concatenate({path + ".a", path + ".b"}, path);
    } else if (name == "long.h264") {
        Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 40 -c:v libx264 -preset ultrafast -f h264", path);
    } else if (name == "restart.ts") {
        // four copies of one 20 s part: the times restart three times, the span from the times says 20 s
        Make(
            "-f lavfi -i testsrc=size=64x48:rate=5 -f lavfi -i sine=sample_rate=8000 -t 20 -c:v mpeg2video "
            "-c:a mp2 -f mpegts",
            path + ".part");
        // Each copy starts its times from the same value, so the first-to-last time span covers
        // one 20 s part of the 80 s.
        Concatenate({path + ".part", path + ".part", path + ".part", path + ".part"}, path);
    } else if (name == "tiny.mp3") {
        Make("-f lavfi -i sine=sample_rate=8000:d=0.2 -ac 1 -c:a libmp3lame -b:a 16k", path);
    } else if (name == "video.mp4") {
        Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg4", path);
    } else if (name == "odd.mp4") {
        Make(
            "-f lavfi -i testsrc=size=321x241:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg4 "
            "-c:a aac",
            path);
    } else if (name == "wide.mp4") {
        Make(
            "-f lavfi -i testsrc=size=480x270:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg4 "
            "-c:a aac",
            path);
    } else {
        throw std::runtime_error("unknown fixture " + name);
    }
}

}  // namespace

// Generation runs while the lock is held, so two threads asking for the same name never build it
// twice; a throwing Generate leaves no entry, and the next call tries again.
std::string Input(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const std::string path = Dir() + "/" + name;
    Generate(name, path);
    made[name] = path;
    return path;
}

// The atomic counter makes each path unique within the process even for equal names, e.g.
// out1-jump.mp4 then out2-jump.mp4; nothing is created.
std::string Output(const std::string& name) {
    static std::atomic<int> counter{0};
    return Dir() + "/out" + std::to_string(++counter) + "-" + name;
}

// True for any existing directory entry, not just regular files.
bool Exists(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

engine::TTerminateInfo Convert(const std::string& input, const std::string& output,
                               const engine::TOutputOptions& options, std::string* setupError) {
    return Convert(std::vector<std::string>{input}, output, options, setupError);
}

engine::TTerminateInfo Convert(const std::vector<std::string>& inputs, const std::string& output,
                               const engine::TOutputOptions& options, std::string* setupError) {
    engine::TFFEncoder encoder;
    engine::TTerminateInfo result;
    // -2 marks that no task notice has arrived yet; the callback replaces result only with notices
    // for a task (index 0 or more), not with the -1 notice.
    result.TaskIndex = -2;
    encoder.OnTerminate = [&](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) result = info;
    };
    int task = encoder.AddTask(inputs.at(0));
    // The first failing AddInputFile sets task to -1, which stops the loop and sends the call into
    // the setup-failure branch below.
    for (size_t i = 1; task >= 0 && i < inputs.size(); ++i)
        if (!encoder.AddInputFile(task, inputs[i])) task = -1;
    // Setup failures never start the task; the returned result carries the encoder's message while
    // TaskIndex stays -2.
    if (task < 0 || !encoder.SetOutputFile(task, output, &options)) {
        if (setupError) *setupError = encoder.LastErrMsg();
        result.ErrorOccurred = true;
        result.ErrorMessage = encoder.LastErrMsg();
        return result;
    }
    // The returned result is whatever the callback stored by the time StartTask returns.
    encoder.StartTask(0);
    return result;
}

Facts Probe(const std::string& path) {
    Facts f;
    engine::TFFDecoder dec;
    // A file the decoder cannot load returns default Facts with opened false and no ffprobe calls.
    if (!dec.LoadFile(path)) return f;
    f.opened = true;
    dec.GetFileStreamInfo(f.file);
    f.videoStreams = dec.VideoStreamCount();
    f.audioStreams = dec.AudioStreamCount();
    if (f.videoStreams > 0) dec.GetVideoStreamInfo(-1, f.video);
    if (f.audioStreams > 0) dec.GetAudioStreamInfo(-1, f.audio);
    // Codec names come from ffprobe, separately from the engine decoder, so they are filled in
    // even when no stream of that kind was counted (then empty).
    f.vcodec = StreamEntry(path, "v", "codec_name");
    f.acodec = StreamEntry(path, "a", "codec_name");
    return f;
}

// csv=p=0 prints only the values, comma-separated; "profile,level" returning "Main,30\n" becomes
// "Main,30" after trimming.
std::string StreamEntry(const std::string& path, const char* kind, const char* entries) {
    std::string value = Capture(std::string("ffprobe -v error -select_streams ") + kind +
                                ":0 -show_entries stream=" + entries + " -of csv=p=0 '" + path + "'");
    // Trailing commas are stripped along with newlines.
    while (!value.empty() && (value.back() == '\n' || value.back() == ','))
        value.pop_back();
    return value;
}

// Reads the command's standard output until end of stream; a command that cannot be started gives
// an empty string, and the exit status is ignored.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<int16_t> DecodeS16(const std::string& path) {
    const std::string raw =
        Capture("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -acodec pcm_s16le -");
    // An odd trailing byte is dropped; the little-endian samples are copied byte-for-byte into
    // host int16_t values.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

LogLines::LogLines(engine::TLogLevel atLeast) {
    logger_.SetLogLevel(atLeast);
    // The callback may run on engine threads, so each append takes lock_, the same lock Lines and
    // Count use.
    logger_.SetOnLog([this](engine::TLogSender, engine::TThreadID, engine::TLogLevel, const std::string& m) {
        std::lock_guard<std::mutex> g(lock_);
        lines_.push_back(m);
    });
}

std::vector<std::string> LogLines::Lines() const {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
}

// Counts lines rather than occurrences: a line containing text twice adds one.
int LogLines::Count(const std::string& text) const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (const std::string& l : lines_)
        n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace encfix
