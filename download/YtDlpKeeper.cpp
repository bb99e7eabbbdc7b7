/*
 * Fetches a single-file yt-dlp release, checks it and swaps it in for the copy kept in a folder,
 * and reports where that copy lies and when it was last put in place. UpdateKeptYtDlp drives the
 * whole path. The checksum list comes first, then the program is streamed into a hidden temporary
 * file and hashed as it arrives. The file is then flushed, compared with the list's line, made
 * executable and run once through AskVersion, and only then does a single rename replace the kept
 * copy. A guard object unlinks the temporary file on every early return, and all calls block until
 * the fetches and the version check end.
 */
#include "download/YtDlpKeeper.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>

#include <QCryptographicHash>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/FileNameBytes.h"
#include "net/FetchBody.h"

// The spawned version check gets this process's environment unchanged.
extern char** environ;

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "YtDlpKeeper".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(YtDlpKeeper)
};
}  // namespace

namespace {

// Size caps passed to the fetches: 128 << 20 is 128 MiB for the program, and 1 << 20 is 1 MiB for
// the checksum list.
constexpr std::int64_t kMaxProgramBytes = 128ll << 20;
constexpr std::int64_t kMaxSumsBytes = 1 << 20;
// Bounds the whole --version run, reading included, not each single read.
constexpr int kVersionSeconds = 60;

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What the program at path prints to its standard output for --version (at most 4 KiB), or nothing when it
// does not run, fails, or takes longer than the limit (then it is killed). Its name goes as its own bytes.
QString AskVersion(const QString& path, QString* error) {
    // Both the spawned path and argv[0] are the path's own bytes, not a re-encoded form.
    const std::string program = app::FileNameToStd(path);
    int out[2];
    // Close-on-exec keeps both pipe ends out of any other child spawned meanwhile. The duplicate
    // made onto descriptor 1 below does not carry the flag, so this child still gets its output
    // end.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *error = Tr::tr("cannot ask the new yt-dlp for its version: %1").arg(SystemError());
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so the program cannot wait on a terminal. Standard error
    // goes there too, so only standard output is captured.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is run as given, with no PATH search.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        *error =
            Tr::tr("the new yt-dlp cannot be started: %1").arg(QString::fromLocal8Bit(std::strerror(rc)));
        return {};
    }
    QByteArray answer;
    // One deadline covers the whole answer, so each poll waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kVersionSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        // A poll failure other than an interruption ends reading, and the exit status check below
        // then decides.
        if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        char chunk[1024];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means end of file: the child has closed its output, normally by exiting.
        if (n <= 0) break;
        // Past 4096 bytes the output is still read but dropped, so the child never blocks on a
        // full pipe and can exit.
        if (answer.size() < 4096) answer.append(chunk, static_cast<qsizetype>(n));
    }
    ::close(out[0]);
    // The child is killed only on timeout, but waitpid reaps it in either case, so no exited child
    // is left behind.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const QString version = QString::fromUtf8(answer).trimmed();
    if (timedOut) {
        *error = Tr::tr("the new yt-dlp did not answer --version");
        return {};
    }
    // The answer must be one non-empty line from a clean exit. A crash, a non-zero status or a
    // multi-line message such as a traceback is refused, and at most 200 characters of it go into
    // the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || version.isEmpty() || version.contains(u'\n')) {
        *error = Tr::tr("the new yt-dlp does not run here (--version: %1)").arg(version.left(200));
        return {};
    }
    return version;
}

}  // namespace

QString KeptYtDlpPath(const QString& keptFolder) {
    // Plain concatenation: keptFolder must already end with a separator, e.g. "/data/app/" gives
    // "/data/app/yt-dlp".
    return keptFolder + QStringLiteral("yt-dlp");
}

QString YtDlpReleaseUrl(const QString& storedUrl, const QString& channel) {
    // A stored address wins when it has any non-blank text, and it is returned trimmed.
    if (!storedUrl.trimmed().isEmpty()) return storedUrl.trimmed();
    // Only "nightly", in any letter case and ignoring surrounding blanks, picks the nightly
    // address. An empty or any other channel gives the stable one.
    return QString::fromLatin1(channel.trimmed().compare(QLatin1String("nightly"), Qt::CaseInsensitive) == 0
                                   ? kNightlyReleaseUrl
                                   : kStableReleaseUrl);
}

QByteArray ChecksumFor(const QByteArray& sums, const QByteArray& fileName) {
    for (const QByteArray& line : sums.split('\n')) {
        // "<64 hex digits><blank><blank or *><name>"
        const QByteArray trimmed = line.trimmed();
        // 64 hex digits plus a separator plus at least one name character make 66, so shorter
        // lines cannot hold an entry and are skipped.
        if (trimmed.size() < 66) continue;
        const QByteArray hash = trimmed.left(64).toLower();
        // Trimming drops the blank between hash and name, and a leading '*' is removed next. So
        // "<hash>  yt-dlp" and "<hash> *yt-dlp" both yield the name yt-dlp.
        QByteArray name = trimmed.mid(64).trimmed();
        if (name.startsWith('*')) name.remove(0, 1);
        // The name must match exactly, and the first line naming the file decides. If that line's
        // hash is not hex, the result is empty even when a later line matches.
        if (name != fileName) continue;
        bool hex = true;
        for (const char c : hash)
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        return hex ? hash : QByteArray();
    }
    return {};
}

QDateTime KeptYtDlpTime(const QString& keptFolder) {
    struct stat st {};
    if (::stat(app::FileNameToBytes(KeptYtDlpPath(keptFolder)).constData(), &st) != 0) return {};
    // The kept copy's modification time in whole seconds. The rename keeps the time of the
    // temporary file's last write.
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

YtDlpUpdateResult UpdateKeptYtDlp(const QString& releaseUrl, const QString& keptFolder,
                                  const std::atomic<bool>* cancel, int stallSeconds) {
    YtDlpUpdateResult result;
    const std::string base = releaseUrl.trimmed().toStdString();
    // Every failure returns through here, so the result carries ok false and only the error text.
    auto fail = [&](const QString& why) {
        result.error = why;
        return result;
    };
    // toStdString yields UTF-8. Only http and https addresses are accepted, compared
    // case-sensitively.
    if (!base.starts_with("https://") && !base.starts_with("http://"))
        return fail(Tr::tr("the release address is no web address: %1").arg(releaseUrl));
    // Adds the slash only when it is missing, so ".../download" and ".../download/" both lead to
    // ".../download/SHA2-256SUMS".
    const std::string folder = base.ends_with('/') ? base : base + '/';

    QByteArray sums;
    const net::FetchResult sumsFetch = net::FetchBody(
        folder + "SHA2-256SUMS", kMaxSumsBytes,
        [&](const char* data, std::size_t size) {
            sums.append(data, static_cast<qsizetype>(size));
            return true;
        },
        cancel, stallSeconds);
    if (!sumsFetch.ok)
        return fail(Tr::tr("the checksum list could not be fetched: %1")
                        .arg(QString::fromStdString(sumsFetch.error)));
    // The checksum is known before any program byte arrives, so the program can be hashed while it
    // streams.
    const QByteArray expected = ChecksumFor(sums, "yt-dlp");
    if (expected.isEmpty()) return fail(Tr::tr("the checksum list names no yt-dlp"));

    if (!app::MakeFolders(keptFolder))
        return fail(Tr::tr("cannot create %1: %2").arg(app::FileNameForDisplay(keptFolder), SystemError()));
    // A hidden new file beside the kept copy, so that putting it in place is one rename on one file system.
    QByteArray temp = app::FileNameToBytes(keptFolder + QStringLiteral(".yt-dlp.new-XXXXXX"));
    // mkostemp replaces the XXXXXX inside temp's own buffer. From here on temp holds the real name
    // used by chmod, AskVersion, rename and the guard.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(
            Tr::tr("cannot create a file in %1: %2").arg(app::FileNameForDisplay(keptFolder), SystemError()));
    // Unlinks the temporary file on any return before keep is set, which covers every fail path
    // below.
    struct Temp {
        QByteArray path;
        bool keep = false;
        ~Temp() {
            if (!keep) ::unlink(path.constData());
        }
    } guard{temp};

    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool written = true;
    const net::FetchResult fetch = net::FetchBody(
        folder + "yt-dlp", kMaxProgramBytes,
        [&](const char* data, std::size_t size) {
            hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
            // Loops on short writes and retries an interrupted write. A zero or failed write
            // records the failure in written, and the callback returns false to FetchBody.
            for (std::size_t done = 0; done < size;) {
                const ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return written = false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        },
        cancel, stallSeconds);
    // fsync runs only after a complete write, so the bytes are on disk before rename can make the
    // name point at them. The descriptor is closed in every case.
    const bool synced = written && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!fetch.ok)
        return fail(Tr::tr("yt-dlp could not be fetched: %1").arg(QString::fromStdString(fetch.error)));
    if (!synced || !closed) return fail(Tr::tr("the new yt-dlp could not be written: %1").arg(SystemError()));
    // toHex gives lower-case digits, the same form ChecksumFor returns, so a plain byte compare is
    // enough.
    if (hash.result().toHex() != expected)
        return fail(Tr::tr("the fetched yt-dlp does not match its checksum (incomplete or altered)"));
    if (::chmod(temp.constData(), 0755) != 0)
        return fail(Tr::tr("the new yt-dlp cannot be made executable: %1").arg(SystemError()));

    QString why;
    // The candidate runs from its temporary name, so one that does not start or answer here never
    // replaces a working copy.
    const QString version = AskVersion(app::FileNameFromBytes(temp), &why);
    if (version.isEmpty()) return fail(why);
    // The program's own copy, never a user's file: replacing it in one step leaves either the old or the
    // new one, never a part.
    if (::rename(temp.constData(), app::FileNameToBytes(KeptYtDlpPath(keptFolder)).constData()) != 0)
        return fail(Tr::tr("the new yt-dlp cannot be put in place: %1").arg(SystemError()));
    // After the rename the temporary name no longer exists, and keep stops the guard from
    // unlinking it.
    guard.keep = true;
    result.ok = true;
    result.version = version;
    return result;
}

}  // namespace download
