// The transfer component against the loopback server: outcomes and their event order, output
// files, aborts, resume, authentication, redirects and what goes out on the wire.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "core/Dispatcher.h"
#include "net/CurlSession.h"
#include "net/WinHTTP.h"

using namespace std::chrono_literals;
using namespace net;
using reeltest::LoopbackServer;
namespace fs = std::filesystem;

namespace {

std::string streamText(TStream* stream) {
    if (!stream) return "<nil>";
    std::string out(static_cast<std::size_t>(stream->Size()), '\0');
    stream->Seek(0);
    stream->Read(out.data(), stream->Size());
    return out;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records every event of a component as a line, in order.
struct Recorder {
    std::vector<std::string> events;
    std::string body;  // the stream of OnDone, OnConnLost or OnHTTPError
    std::int64_t fileSize = -1, bytesRead = -1;
    int progressCalls = 0;
    bool progressSizeUnknownFigures = true;  // EstimatedTimeLeft == -ElapsedTime and 0 % throughout

    explicit Recorder(TWinHTTP& h) {
        h.OnDone = [this](TComponent*, const std::string&, std::int64_t size, TStream* s) {
            events.push_back("Done");
            fileSize = size;
            body = streamText(s);
        };
        h.OnConnLost = [this](TComponent*, const std::string&, std::int64_t size, std::int64_t read,
                              TStream* s) {
            events.push_back("ConnLost");
            fileSize = size;
            bytesRead = read;
            body = s ? streamText(s) : "";
        };
        h.OnHTTPError = [this](TComponent*, int code, TStream* s) {
            events.push_back("HTTPError " + std::to_string(code));
            body = streamText(s);
        };
        h.OnHostUnreachable = [this](TComponent*) { events.push_back("HostUnreachable"); };
        h.OnOutputFileError = [this](TComponent*) { events.push_back("OutputFileError"); };
        h.OnAnyError = [this](TComponent*) { events.push_back("AnyError"); };
        h.OnDoneInterrupted = [this](TComponent*) { events.push_back("DoneInterrupted"); };
        h.OnAborted = [this](TComponent*) { events.push_back("Aborted"); };
        h.OnProgress = [this](TComponent*, const std::string&, std::int64_t, std::int64_t,
                              std::int64_t elapsed, std::int64_t left, std::uint8_t percent, float,
                              TStream*) {
            EXPECT_TRUE(core::mainDispatcher().isMainThread());
            ++progressCalls;
            if (left != -elapsed || percent != 0) progressSizeUnknownFigures = false;
        };
    }
};

bool waitIdle(TWinHTTP& h) {
    return core::mainDispatcher().waitUntil([&] { return !h.Active() && !h.Running(); }, 60s);
}

// Lets the main thread serve what is left (hand-overs of a worker that ends on its own).
void settle() {
    core::mainDispatcher().waitUntil([] { return false; }, 50ms);
}

// A loopback listener that takes connections (the kernel completes them) and never says a word.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};

    SilentListener() {
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            Close();
    }
    ~SilentListener() { Close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool ok() const { return fd >= 0; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

class WinHTTPTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("reel-net-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> run(TWinHTTP& h, Recorder& rec) {
        EXPECT_TRUE(h.StartTransfer());
        EXPECT_TRUE(waitIdle(h));
        settle();
        return rec.events;
    }

    LoopbackServer server;
    fs::path dir;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(WinHTTPTest, OutcomesAndTheirEventOrder) {
    struct Case {
        std::string url;
        bool toFile;
        Events events;
        std::int64_t fileSize;
        bool fileRemains;
    };
    const std::string port = std::to_string(server.Port());
    const Case cases[] = {
        {server.Url("/body?size=100000"), false, {"Done"}, 100000, false},
        {server.Url("/body?size=100000"), true, {"Done"}, 100000, true},
        {"127.0.0.1:" + port + "/body?size=10", false, {"Done"}, 10, false},  // no "://": http
        {server.Url("/nolength?size=50000"), true, {"Done"}, 50000, true},
        {server.Url("/short?size=10000&send=3000"), true, {"ConnLost", "AnyError"}, 10000, true},
        {server.Url("/missing"), true, {"HTTPError 404", "AnyError"}, -1, false},
        {"http://no-such-host.invalid/", true, {"HostUnreachable", "AnyError"}, -1, false},
        {"http://127.0.0.1:1/", false, {"HostUnreachable", "AnyError"}, -1, false},  // nothing listens
        {server.Url("/brokenchunks?size=5000"), false, {"ConnLost", "AnyError"}, 0, false},
        // cut off before its first byte: no empty file is left behind
        {server.Url("/short?size=10000&send=0"), true, {"ConnLost", "AnyError"}, 10000, false},
        {server.Url("/hugelength?send=5000"), false, {"ConnLost", "AnyError"}, 100ll << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = c.url;
        const fs::path out = dir / "out.bin";
        fs::remove(out);
        if (c.toFile) h.OutputFileName = out.string();
        h.Timeouts.ConnectTimeout = 20000;  // a machine whose name server does not answer still ends the case
        EXPECT_EQ(run(h, rec), c.events);
        if (c.fileSize >= 0) {
            EXPECT_EQ(rec.fileSize, c.fileSize);
        }
        EXPECT_EQ(fs::exists(out), c.fileRemains);
        if (c.events[0] == "Done") {
            EXPECT_EQ(c.toFile ? fileText(out) : rec.body, LoopbackServer::Body(0, c.fileSize));
        }
    }
}

TEST_F(WinHTTPTest, DetailsOfTheFailureOutcomes) {
    {  // body cut short: the partial file stays, marked incomplete (no read-only bit by default)
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/short?size=10000&send=3000");
        h.OutputFileName = (dir / "short.bin").string();
        run(h, rec);
        EXPECT_EQ(rec.bytesRead, 3000);
        EXPECT_EQ(fileText(dir / "short.bin"), LoopbackServer::Body(0, 3000));
    }
    {  // the error page reaches OnHTTPError
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/missing");
        run(h, rec);
        EXPECT_NE(rec.body.find("404 Not Found"), std::string::npos);
        EXPECT_EQ(h.Status(), 404);
    }
    {  // an announced size far beyond memory is not allocated up front
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/hugelength?send=5000");
        run(h, rec);
        EXPECT_EQ(rec.bytesRead, 5000);
        EXPECT_EQ(rec.body, LoopbackServer::Body(0, 5000));
    }
    {  // without a Content-Length, every progress event reports an unknown size
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/nolength?size=50000");
        run(h, rec);
        EXPECT_EQ(rec.progressCalls, (50000 + 4095) / 4096);
        EXPECT_TRUE(rec.progressSizeUnknownFigures);
    }
}

TEST_F(WinHTTPTest, ReadOnlyAttributeMarksTheFileWhileItIsIncomplete) {
    auto writable = [](const fs::path& p) {
        return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    for (const bool cutShort : {true, false}) {
        SCOPED_TRACE(cutShort ? "cut short" : "complete");
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url(cutShort ? "/short?size=10000&send=3000" : "/body?size=10000");
        h.OutputFileName = (dir / (cutShort ? "short.bin" : "whole.bin")).string();
        h.OutputFileAttributes.Incomplete = {atrArchive, atrReadOnly};
        run(h, rec);
        ASSERT_TRUE(fs::exists(h.OutputFileName));
        EXPECT_EQ(writable(h.OutputFileName), !cutShort);
    }
}

TEST_F(WinHTTPTest, ACompletionHandlerThatThrowsIsAnErrorAndTheComponentStaysUsable) {
    TWinHTTP h;
    Recorder rec(h);
    auto done = h.OnDone;
    h.OnDone = [&](TComponent* s, const std::string& t, std::int64_t size, TStream* stream) {
        done(s, t, size, stream);
        throw std::runtime_error("cannot write the downloaded file");
    };
    h.URL = server.Url("/body?size=100");
    EXPECT_EQ(run(h, rec), (Events{"Done", "AnyError"}));
    EXPECT_FALSE(h.Active());
    h.OnDone = done;
    EXPECT_EQ(run(h, rec), (Events{"Done", "AnyError", "Done"}));
}

TEST_F(WinHTTPTest, OutputFolderMissingIsAnOutputFileError) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=1000");
    h.OutputFileName = (dir / "no-such-folder" / "out.bin").string();
    EXPECT_EQ(run(h, rec), (Events{"AnyError", "OutputFileError"}));
    EXPECT_FALSE(h.Active());
}

TEST_F(WinHTTPTest, StartWhileActiveIsRefusedAndChangesNothing) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/slow?size=20000&chunk=2000&delay=20");
    ASSERT_TRUE(h.StartTransfer());
    h.URL = server.Url("/missing");
    EXPECT_FALSE(h.StartTransfer());
    EXPECT_FALSE(h.StartTransferRange(5, 10));
    ASSERT_TRUE(waitIdle(h));
    settle();
    EXPECT_EQ(rec.events, Events{"Done"});
    EXPECT_EQ(rec.fileSize, 20000);
}

TEST_F(WinHTTPTest, HeaderInfoSeesTheResponseAndCanStopTheTransfer) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=100000");
    h.OutputFileName = (dir / "out.bin").string();
    int status = 0;
    std::int64_t length = 0;
    std::string type, etag, raw;
    TDateTime date = 0, modified = 0;
    h.OnHeaderInfo = [&](TComponent*, int code, const std::string& rawHeaders, const std::string& contentType,
                         const std::string&, const std::string&, std::int64_t contentLength,
                         const std::string&, TDateTime d, TDateTime m, TDateTime, const std::string& e,
                         bool& continueDownload) {
        status = code;
        raw = rawHeaders;
        type = contentType;
        length = contentLength;
        date = d;
        modified = m;
        etag = e;
        continueDownload = false;
    };
    EXPECT_EQ(run(h, rec), Events{"DoneInterrupted"});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, 100000);
    EXPECT_EQ(type, "application/octet-stream");
    EXPECT_EQ(etag, "\"reel\"");
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    const TDateTime expected = EncodeDateTime(1994, 11, 6, 8, 49, 37) + CurrentLocalBiasMinutes() / 1440.0;
    EXPECT_NEAR(date, expected, 1e-6);
    EXPECT_NEAR(modified, expected, 1e-6);
    EXPECT_EQ(rec.progressCalls, 0);
    EXPECT_EQ(h.BytesRead(), 0);
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

TEST_F(WinHTTPTest, SoftAbortDuringTheBodyDeletesTheFileAndReportsOnlyAborted) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/slow?size=200000&chunk=4096&delay=10");
    h.OutputFileName = (dir / "out.bin").string();
    auto progress = h.OnProgress;
    h.OnProgress = [&](TComponent* s, const std::string& t, std::int64_t a, std::int64_t b, std::int64_t c,
                       std::int64_t d, std::uint8_t e, float f, TStream* g) {
        progress(s, t, a, b, c, d, e, f, g);
        if (rec.progressCalls == 2) h.AbortTransfer(true, false);
    };
    EXPECT_EQ(run(h, rec), Events{"Aborted"});
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
    EXPECT_FALSE(h.Active());
}

TEST_F(WinHTTPTest, ImmediateAbortKeepsThePartialFileUnlessAskedToDelete) {
    for (const bool fromHandler : {false, true}) {
        SCOPED_TRACE(fromHandler ? "from OnProgress" : "from the main loop");
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/slow?size=400000&chunk=4096&delay=10");
        h.OutputFileName = (dir / "out.bin").string();
        auto progress = h.OnProgress;
        h.OnProgress = [&](TComponent* s, const std::string& t, std::int64_t a, std::int64_t b,
                           std::int64_t c, std::int64_t d, std::uint8_t e, float f, TStream* g) {
            progress(s, t, a, b, c, d, e, f, g);
            if (fromHandler && rec.progressCalls == 2) h.AbortTransfer(false, true);
        };
        ASSERT_TRUE(h.StartTransfer());
        if (!fromHandler) {
            ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return rec.progressCalls >= 2; }, 60s));
            h.AbortTransfer(false, true);
            EXPECT_FALSE(h.Running());  // stopped and joined
        }
        ASSERT_TRUE(waitIdle(h));
        settle();
        const int callsAtAbort = rec.progressCalls;
        settle();
        EXPECT_EQ(rec.events, Events{"Aborted"});
        EXPECT_EQ(rec.progressCalls, callsAtAbort);
        EXPECT_TRUE(fs::exists(dir / "out.bin"));
        EXPECT_GE(fs::file_size(dir / "out.bin"), 4096u);
    }
}

TEST_F(WinHTTPTest, RangeAtTheEndOfACompleteFileLeavesItUntouched) {
    const fs::path out = dir / "out.bin";
    {
        std::ofstream f(out, std::ios::binary);
        f << LoopbackServer::Body(0, 1000);
    }
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=1000");
    h.OutputFileName = out.string();
    ASSERT_TRUE(h.StartTransferRange(1000, 0));
    ASSERT_TRUE(waitIdle(h));
    settle();
    EXPECT_EQ(rec.events, (Events{"AnyError", "OutputFileError"}));
    EXPECT_EQ(fileText(out), LoopbackServer::Body(0, 1000));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("range"), "bytes=1000-");
    EXPECT_EQ(requests[1].headers.at("range"), "bytes=0-");
}

TEST_F(WinHTTPTest, ResumeVerifiesTheFirstBlockAndStartsAgainOnADifference) {
    const std::uint64_t size = 20000;
    for (const bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "file differs" : "file matches");
        const fs::path out = dir / "out.bin";
        {
            std::string head = LoopbackServer::Body(0, 8192);
            if (corrupt) head[5000] ^= 0x55;
            std::ofstream f(out, std::ios::binary | std::ios::trunc);
            f << head;
        }
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/body?size=" + std::to_string(size));
        h.OutputFileName = out.string();
        ASSERT_TRUE(h.StartTransferRange(4096, 0));
        ASSERT_TRUE(waitIdle(h));
        settle();
        EXPECT_EQ(rec.events, Events{"Done"});
        EXPECT_EQ(rec.fileSize, corrupt ? 20000 : 20000);
        EXPECT_EQ(fileText(out), LoopbackServer::Body(0, size));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);  // matching resume; differing resume and its fresh start
    EXPECT_EQ(requests[0].headers.at("range"), "bytes=4096-");
    EXPECT_EQ(requests[1].headers.at("range"), "bytes=4096-");
    EXPECT_EQ(requests[2].headers.count("range"), 0u);
}

TEST_F(WinHTTPTest, AResumeAnsweredFromAnotherOffsetStartsAgain) {
    // The pattern repeats every 251 bytes, so an answer 251 bytes off passes the first-block check.
    const fs::path out = dir / "out.bin";
    {
        std::ofstream f(out, std::ios::binary);
        f << LoopbackServer::Body(0, 8192);
    }
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=20000&shift=251");
    h.OutputFileName = out.string();
    ASSERT_TRUE(h.StartTransferRange(4096, 0));
    ASSERT_TRUE(waitIdle(h));
    settle();
    EXPECT_EQ(rec.events, Events{"Done"});
    EXPECT_EQ(fileText(out), LoopbackServer::Body(0, 20000));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.count("range"), 0u);
}

TEST_F(WinHTTPTest, AResumedBodyThatStopsEarlyIsALostConnectionAndKeepsTheFile) {
    const fs::path out = dir / "out.bin";
    {
        std::ofstream f(out, std::ios::binary);
        f << LoopbackServer::Body(0, 8192);
    }
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=20000&send=6000");
    h.OutputFileName = out.string();
    ASSERT_TRUE(h.StartTransferRange(4096, 0));
    ASSERT_TRUE(waitIdle(h));
    settle();
    EXPECT_EQ(rec.events, (Events{"ConnLost", "AnyError"}));
    EXPECT_EQ(rec.bytesRead, 6000);
    EXPECT_EQ(fileText(out), LoopbackServer::Body(0, 4096 + 6000));
}

// Replies that break the protocol, stalls and lengths that cannot be trusted.
TEST_F(WinHTTPTest, MisbehavingServersGetAnHonestOutcome) {
    const std::string bigLine = "X-Filler: " + std::string(1 << 20, 'a') + "\r\n";
    struct Case {
        const char* name;
        std::string reply;
        std::chrono::milliseconds hold;
        Events events;
        std::string body;  // what OnDone delivers into the file
    };
    const std::string protocolError = "HTTPError " + std::to_string(kStatusProtocolError);
    const Case cases[] = {
        {"not-http", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0ms, {protocolError, "AnyError"}, ""},
        {"huge-header-line",
         "HTTP/1.1 200 OK\r\n" + bigLine + "Content-Length: 2\r\n\r\nok",
         0ms,
         {protocolError, "AnyError"},
         ""},
        {"negative-length",
         "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello",
         0ms,
         {protocolError, "AnyError"},
         ""},
        // The server stays silent for longer than a test waits: only the stall limit ends these.
        {"headers-stall", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 120s, {protocolError, "AnyError"}, ""},
        {"body-stall",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         120s,
         {"ConnLost", "AnyError"},
         ""},
        // A length that does not fit a signed 64-bit size is unknown: the body is read to its end.
        {"length-19-digits",
         "HTTP/1.1 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\nhello",
         0ms,
         {"Done"},
         "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name;
        server.Canned(path, c.reply, c.hold);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url(path);
        h.StallSeconds = 1;
        const fs::path out = dir / (std::string(c.name) + ".bin");
        h.OutputFileName = out.string();
        EXPECT_EQ(run(h, rec), c.events);
        if (c.events[0] == "Done") {
            EXPECT_EQ(rec.fileSize, static_cast<std::int64_t>(c.body.size()));
            EXPECT_EQ(fileText(out), c.body);
        } else if (c.events[0] == "ConnLost") {
            EXPECT_EQ(fileText(out), "abc");  // the partial file stays
        } else {
            EXPECT_EQ(h.Status(), kStatusProtocolError);
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

// A body the server encoded arrives decoded; a partial answer nobody asked for is no file.
TEST_F(WinHTTPTest, EncodedAndPartialAnswersAreTakenForWhatTheyHold) {
    // "decoded body " four times, gzip-compressed.
    const std::string gzip = [] {
        const char* hex = "1f8b08000000000002ff4b494dce4f494d5148ca4fa95448218e03003b5fdbce34000000";
        std::string bytes;
        for (const char* p = hex; p[0] && p[1]; p += 2)
            bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        return bytes;
    }();
    struct Case {
        const char* name;
        std::string reply;
        Events events;
        std::string body;  // the file OnDone leaves
    };
    const std::string rejected = "HTTPError " + std::to_string(kStatusProtocolError);
    const Case cases[] = {
        {"gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip.size()) +
             "\r\n\r\n" + gzip,
         {"Done"},
         "decoded body decoded body decoded body decoded body "},
        {"gzip-without-length",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzip,
         {"Done"},
         "decoded body decoded body decoded body decoded body "},
        {"broken-gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello",
         {"ConnLost", "AnyError"},
         ""},
        {"unknown-encoding",
         "HTTP/1.1 200 OK\r\nContent-Encoding: x-reel\r\nContent-Length: 5\r\n\r\nhello",
         {"ConnLost", "AnyError"},
         ""},
        {"unasked-206-garbage-range",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes garbage\r\nContent-Length: 5\r\n\r\nhello",
         {rejected, "AnyError"},
         ""},
        {"unasked-206-part",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\nContent-Length: 5\r\n\r\nhello",
         {rejected, "AnyError"},
         ""},
        {"unasked-206-elsewhere",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\nhello",
         {rejected, "AnyError"},
         ""},
        {"unasked-206-without-range",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\nhello",
         {rejected, "AnyError"},
         ""},
        {"unasked-206-whole",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 5\r\n\r\nhello",
         {"Done"},
         "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name;
        server.Canned(path, c.reply);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url(path);
        const fs::path out = dir / (std::string(c.name) + ".bin");
        h.OutputFileName = out.string();
        EXPECT_EQ(run(h, rec), c.events);
        if (c.events[0] == "Done") {
            EXPECT_EQ(fileText(out), c.body);
            EXPECT_EQ(rec.fileSize, static_cast<std::int64_t>(c.body.size()));
        } else if (c.events[0] == rejected) {
            EXPECT_FALSE(fs::exists(out));
        }
    }
    // What was asked for still arrives: a range from 100 on.
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=1000");
    h.Range.StartRange = 100;
    EXPECT_EQ(run(h, rec), Events{"Done"});
    EXPECT_EQ(rec.body, LoopbackServer::Body(100, 900));
}

// A server that never answers the TLS handshake, and one that trickles two bytes a second: the stall limits
// end both (libcurl alone would wait minutes for the first and for ever for the second).
TEST_F(WinHTTPTest, StallLimitsBoundTheHandshakeAndATrickle) {
    const SilentListener listener;
    ASSERT_TRUE(listener.ok());

    struct Case {
        const char* name;
        std::string url;
        int idleSeconds;
        int windowSeconds;
        Events events;
    };
    const Case cases[] = {
        {"silent TLS server",
         "https://" + listener.HostPort() + "/video",
         1,
         0,
         {"HostUnreachable", "AnyError"}},
        {"two bytes a second",
         server.Url("/slow?size=100000&chunk=2&delay=1000"),
         30,
         2,
         {"ConnLost", "AnyError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = c.url;
        h.StallSeconds = c.idleSeconds;
        h.StallMinimumBytes = 1024;
        h.StallWindowSeconds = c.windowSeconds;
        EXPECT_EQ(run(h, rec), c.events);
    }
}

TEST_F(WinHTTPTest, MemoryOutputIsCappedAndTheExcessIsAnError) {
    struct Case {
        std::string url;
        Events events;
    } cases[] = {
        {server.Url("/nolength?size=50000"), {"AnyError", "OutputFileError"}},
        {server.Url("/body?size=50000"), {"AnyError", "OutputFileError"}},
        {server.Url("/body?size=10000"), {"Done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = c.url;
        h.MemoryOutputLimit = 20000;
        EXPECT_EQ(run(h, rec), c.events);
    }
}

TEST_F(WinHTTPTest, OnlyHttpAndHttpsAreSpokenAndFilesAreNotWrittenThroughSymlinks) {
    // A listener that never answers: any attempt to talk to it shows as a pending connection.
    SilentListener listener;
    ASSERT_TRUE(listener.ok());
    const std::string hostPort = listener.HostPort();
    for (const std::string scheme : {"dict", "gopher", "ftp", "telnet", "ldap", "smb", "tftp"}) {
        SCOPED_TRACE(scheme);
        TWinHTTP h;
        Recorder rec(h);
        h.URL = scheme + "://" + hostPort + "/x";
        h.StallSeconds = 1;
        EXPECT_EQ(run(h, rec), (Events{"HostUnreachable", "AnyError"}));
    }
    pollfd p{listener.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection was made";
    listener.Close();

    const fs::path victim = dir / "victim.txt";
    {
        std::ofstream f(victim);
        f << "keep me";
    }
    fs::create_symlink(victim, dir / "out.bin");
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=1000");
    h.OutputFileName = (dir / "out.bin").string();
    EXPECT_EQ(run(h, rec), (Events{"AnyError", "OutputFileError"}));
    EXPECT_EQ(fileText(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / "out.bin"));
}

TEST_F(WinHTTPTest, PasswordRequestGetsTheRealmAndTryAgainResends) {
    {
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/auth");
        std::string realm;
        h.OnPasswordRequest = [&](TComponent*, const std::string& r, bool& tryAgain) {
            EXPECT_TRUE(core::mainDispatcher().isMainThread());
            realm = r;
            h.Username = "user";
            h.Password = "secret";
            tryAgain = true;
        };
        EXPECT_EQ(run(h, rec), Events{"Done"});
        EXPECT_EQ(realm, "Reel Test");
        EXPECT_EQ(rec.body, "welcome");
    }
    {  // without a handler a 401 is an HTTP error like any other
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/auth");
        EXPECT_EQ(run(h, rec), (Events{"HTTPError 401", "AnyError"}));
        EXPECT_EQ(rec.body, "denied");
    }
    {  // credentials in the URL are used from the start
        TWinHTTP h;
        Recorder rec(h);
        h.URL = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/auth";
        EXPECT_EQ(run(h, rec), Events{"Done"});
    }
}

TEST_F(WinHTTPTest, ProxyAuthenticationAndTheBypassList) {
    auto viaProxy = [&](TWinHTTP& h) {
        h.URL = "http://video.reel.test/body?size=10";  // resolved by the proxy, not here
        h.Proxy.AccessType = atUseProxy;
        h.Proxy.ProxyServer = "127.0.0.1";
        h.Proxy.ProxyPort = server.Port();
    };
    {
        TWinHTTP h;
        Recorder rec(h);
        viaProxy(h);
        int asked = 0;
        h.OnProxyAuthenticationRequest = [&](TComponent*, std::string& user, std::string& password,
                                             bool& tryAgain) {
            ++asked;
            user = "proxyuser";
            password = "proxypass";
            tryAgain = true;
        };
        EXPECT_EQ(run(h, rec), Events{"Done"});
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(rec.body, LoopbackServer::Body(0, 10));
        EXPECT_EQ(h.Proxy.ProxyUsername, "proxyuser");  // the handler's answer stays in the settings
    }
    {
        TWinHTTP h;
        Recorder rec(h);
        viaProxy(h);
        EXPECT_EQ(run(h, rec), (Events{"HTTPError 407", "AnyError"}));
    }
    {  // the default bypass list sends 127.0.0.1 past a proxy that does not exist
        TWinHTTP h;
        Recorder rec(h);
        h.URL = server.Url("/body?size=10");
        h.Proxy.AccessType = atUseProxy;
        h.Proxy.ProxyServer = "127.0.0.1";
        h.Proxy.ProxyPort = 1;
        EXPECT_EQ(run(h, rec), Events{"Done"});
    }
}

TEST_F(WinHTTPTest, RedirectIsFollowedAndReportedOnTheWorker) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/redirect?to=/body?size=10");
    std::string newUrl;
    bool onWorker = false;
    std::vector<int> codes;
    h.OnRedirected = [&](TComponent*, const std::string& url) {
        newUrl = url;
        onWorker = !core::mainDispatcher().isMainThread();
    };
    h.OnStatus = [&](TComponent*, int code, const std::string& text) {
        codes.push_back(code);
        EXPECT_EQ(text, StatusText(code));
    };
    EXPECT_EQ(run(h, rec), Events{"Done"});
    EXPECT_EQ(rec.body, LoopbackServer::Body(0, 10));
    EXPECT_EQ(newUrl, server.Url("/body?size=10"));
    EXPECT_TRUE(onWorker);
    for (const int code : {60, 20, 21, 30, 31, 40, 41, 110, 100, 70})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST_F(WinHTTPTest, RequestCarriesMethodHeadersRangeAndEscapedQuery) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/echo?q=a b#c+d&p=50%25");
    h.POSTData = "a=1&b=2";
    h.Agent = "Test Agent";
    h.Referer = "http://referrer.example/";
    h.AddHeaders = {"X-Reel: yes"};
    h.Range.StartRange = 10;
    h.Range.EndRange = 20;
    EXPECT_EQ(run(h, rec), Events{"Done"});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/echo?q=a%20b%23c%2Bd&p=50%25");
    EXPECT_EQ(r.body, "a=1&b=2");
    EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.headers.at("user-agent"), "Test Agent");
    EXPECT_EQ(r.headers.at("referer"), "http://referrer.example/");
    EXPECT_EQ(r.headers.at("accept"), "text/html, */*");
    EXPECT_EQ(r.headers.at("x-reel"), "yes");
    EXPECT_EQ(r.headers.at("range"), "bytes=10-20");
}

TEST_F(WinHTTPTest, LocalFilesAreReadLikeResponses) {
    const fs::path in = dir / "in.bin";
    {
        std::ofstream f(in, std::ios::binary);
        f << LoopbackServer::Body(0, 9000);
    }
    {
        TWinHTTP h;
        Recorder rec(h);
        h.URL = "file://" + in.string();
        EXPECT_EQ(run(h, rec), Events{"Done"});
        EXPECT_EQ(rec.body, LoopbackServer::Body(0, 9000));
    }
    {
        TWinHTTP h;
        Recorder rec(h);
        h.URL = "file://" + (dir / "missing.bin").string();
        EXPECT_EQ(run(h, rec), (Events{"HTTPError 404", "AnyError"}));
    }
}

TEST_F(WinHTTPTest, ForceWaitReturnsAfterTheCompletion) {
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=30000");
    EXPECT_TRUE(h.StartTransfer(true));
    EXPECT_EQ(rec.events, Events{"Done"});
    EXPECT_FALSE(h.Active());
}

TEST_F(WinHTTPTest, WaitTimeoutStopsTheTransferSilentlyAndAllowsANewStart) {
    TWinHTTP h;
    Recorder rec(h);
    h.OnProgress = nullptr;  // no hand-overs while the body trickles in
    h.URL = server.Url("/slow?size=100000&chunk=100&delay=50");
    h.OutputFileName = (dir / "out.bin").string();
    h.SetWaitThread(true);
    h.SetWaitTimeout(300);
    int expired = 0;
    h.OnWaitTimeoutExpired = [&](TComponent* sender, bool&) {
        EXPECT_EQ(sender, &h);
        ++expired;
    };
    EXPECT_FALSE(h.StartTransfer());
    settle();
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(h.Active());
    EXPECT_FALSE(h.Running());
    h.SetWaitThread(false);
    h.URL = server.Url("/body?size=10");
    EXPECT_EQ(run(h, rec), Events{"Done"});
}

TEST_F(WinHTTPTest, FailedWriteRemovesThePartialFile) {
    // A file-size limit makes the writes fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    TWinHTTP h;
    Recorder rec(h);
    h.URL = server.Url("/body?size=100000");
    h.OutputFileName = (dir / "out.bin").string();
    const auto events = run(h, rec);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(events, (Events{"AnyError", "OutputFileError"}));
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

TEST_F(WinHTTPTest, DestroyingTheComponentDuringATransferEndsItWithoutEvents) {
    Recorder* rec = nullptr;
    {
        TWinHTTP h;
        Recorder r(h);
        rec = &r;
        h.URL = server.Url("/slow?size=400000&chunk=4096&delay=10");
        h.OutputFileName = (dir / "out.bin").string();
        ASSERT_TRUE(h.StartTransfer());
        ASSERT_TRUE(core::mainDispatcher().waitUntil([&] { return r.progressCalls >= 1; }, 60s));
        h.OnProgress = nullptr;
        h.OnAborted = [](TComponent*) { ADD_FAILURE() << "no event after destruction"; };
    }
    (void)rec;
    settle();
}
