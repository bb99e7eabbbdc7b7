// The yt-dlp the program keeps: updated from a stand-in release on a loopback server, verified against the
// release's checksum list, and left as it was by every fault (a wrong checksum, a cut file, a server error, a
// stall, a file that does not run, no server at all).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "LoopbackServer.h"
#include "app/FileNameBytes.h"
#include "download/YtDlp.h"
#include "download/YtDlpKeeper.h"

using namespace std::chrono_literals;
using namespace download;
using reeltest::LoopbackServer;

namespace {

std::string Reply(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string Sums(const std::string& program) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(program), QCryptographicHash::Sha256).toHex();
    return "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef  yt-dlp.exe\n" +
           hash.toStdString() + "  yt-dlp\n";
}

// The stand-in release is reached directly, whatever proxy another test of this program left set.
void Direct() {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(YtDlpKeeper, UpdatesOnlyWithAVerifiedWorkingRelease) {
    Direct();
    LoopbackServer server;
    QTemporaryDir dir;
    const QString kept = dir.path() + "/data/Edition/";
    const std::string current = "#!/bin/sh\necho 2026.12.01\n";
    const std::string newer = "#!/bin/sh\necho 2026.12.24\n";

    struct Case {
        const char* what;
        std::string program;  // the whole reply for /NAME/yt-dlp
        std::string sums;     // the whole reply for /NAME/SHA2-256SUMS
        std::chrono::milliseconds hold{0};
        const char* error;  // part of the reason; nullptr: the update succeeds
        const char* version;
    } cases[] = {
        {"good", Reply(current), Reply(Sums(current)), 0ms, nullptr, "2026.12.01"},
        {"wrong checksum", Reply(newer), Reply(Sums(current)), 0ms, "does not match its checksum", nullptr},
        {"no line for the file", Reply(newer), Reply("abc  yt-dlp\n"), 0ms, "names no yt-dlp", nullptr},
        {"cut short", Reply(newer).substr(0, Reply(newer).size() - 5), Reply(Sums(newer)), 0ms,
         "could not be fetched", nullptr},
        {"server error", Reply("oops", "500 Internal Server Error"), Reply(Sums(newer)), 0ms, "status 500",
         nullptr},
        {"checksum list missing", Reply(newer), Reply("gone", "404 Not Found"), 0ms, "status 404", nullptr},
        {"stall", Reply(newer).substr(0, 60), Reply(Sums(newer)), 20000ms, "stopped sending", nullptr},
        {"does not run", Reply("#!/bin/sh\nexit 3\n"), Reply(Sums("#!/bin/sh\nexit 3\n")), 0ms,
         "does not run here", nullptr},
        {"newer", Reply(newer), Reply(Sums(newer)), 0ms, nullptr, "2026.12.24"},
    };
    std::string expected;  // what the kept copy holds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "/" + QByteArray(c.what).toPercentEncoding().toStdString();
        server.Canned(name + "/yt-dlp", c.program, c.hold);
        server.Canned(name + "/SHA2-256SUMS", c.sums);
        const YtDlpUpdateResult result =
            UpdateKeptYtDlp(QString::fromStdString(server.Url(name)), kept, nullptr, 2);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
        } else {
            EXPECT_TRUE(result.ok) << result.error.toStdString();
            EXPECT_EQ(result.version, c.version);
            expected = c.program.substr(c.program.find("\r\n\r\n") + 4);
        }
        EXPECT_EQ(Read(KeptYtDlpPath(kept)).toStdString(), expected);
        // Nothing fetched is left beside it.
        EXPECT_EQ(QDir(kept).entryList(QDir::Files | QDir::Hidden), QStringList{"yt-dlp"});
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(KeptYtDlpPath(kept)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The kept copy comes before a stored path and PATH.
    EXPECT_EQ(FindYtDlp("/bin/sh", kept), KeptYtDlpPath(kept));
    EXPECT_EQ(FindYtDlp("/bin/sh", dir.path() + "/nothing/"), "/bin/sh");

    // No server at all, and an address that is no web address.
    const YtDlpUpdateResult offline = UpdateKeptYtDlp("http://127.0.0.1:9/release", kept, nullptr, 2);
    EXPECT_FALSE(offline.ok);
    EXPECT_TRUE(offline.error.startsWith("the checksum list could not be fetched"))
        << offline.error.toStdString();
    EXPECT_FALSE(UpdateKeptYtDlp("file:///etc", kept).ok);
    EXPECT_EQ(Read(KeptYtDlpPath(kept)).toStdString(), expected);
}

// The data folder's name need not be UTF-8: the copy is written, asked for its version and found by its
// name's own bytes.
TEST(YtDlpKeeper, AKeptFolderWhoseNameIsNotUtf8) {
    Direct();
    LoopbackServer server;
    QTemporaryDir dir;
    const std::string program = "#!/bin/sh\necho 2026.12.24\n";
    server.Canned("/r/yt-dlp", Reply(program));
    server.Canned("/r/SHA2-256SUMS", Reply(Sums(program)));
    const QByteArray folder = dir.path().toUtf8() + "/caf\xe9/";
    const QString kept = app::FileNameFromBytes(folder);
    const YtDlpUpdateResult result =
        UpdateKeptYtDlp(QString::fromStdString(server.Url("/r")), kept, nullptr, 2);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.version, "2026.12.24");
    struct stat st {};
    EXPECT_EQ(::stat((folder + "yt-dlp").constData(), &st), 0);
    EXPECT_EQ(FindYtDlp(QString(), kept), KeptYtDlpPath(kept));
}

TEST(YtDlpKeeper, ReleaseAddressAndChecksumLines) {
    EXPECT_EQ(YtDlpReleaseUrl("", ""), kStableReleaseUrl);
    EXPECT_EQ(YtDlpReleaseUrl("", "Nightly"), kNightlyReleaseUrl);
    EXPECT_EQ(YtDlpReleaseUrl(" http://127.0.0.1:8/r ", "nightly"), "http://127.0.0.1:8/r");
    const QByteArray hash(64, 'a');
    EXPECT_EQ(ChecksumFor(hash + " *yt-dlp\r\n", "yt-dlp"), hash);
    EXPECT_EQ(ChecksumFor(QByteArray(64, 'b') + "  yt-dlp_linux\n" + hash + "  yt-dlp\n", "yt-dlp"), hash);
    EXPECT_EQ(ChecksumFor(QByteArray(64, 'g') + "  yt-dlp\n", "yt-dlp"), "");  // not hex
    EXPECT_EQ(ChecksumFor(QByteArray(63, 'a') + "  yt-dlp\n", "yt-dlp"), "");
}

}  // namespace
