#include "download/YtDlpKeeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QProcess>
#include <cerrno>
#include <cstring>

#include "app/FileNameBytes.h"
#include "net/FetchBody.h"

namespace download {

namespace {

constexpr std::int64_t kMaxProgramBytes = 128ll << 20;
constexpr std::int64_t kMaxSumsBytes = 1 << 20;
constexpr int kVersionSeconds = 60;

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The version the program at path answers, or nothing when it does not run as yt-dlp.
QString AskVersion(const QString& path, QString* error) {
    QProcess process;
    process.setProgram(app::FileNameForDisplay(path) == path ? path : QString());
    if (process.program().isEmpty()) {
        *error = QStringLiteral("its folder's name cannot be handed to a program");
        return {};
    }
    process.setArguments({QStringLiteral("--version")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(kVersionSeconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("the new yt-dlp did not answer --version");
        return {};
    }
    const QString version = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || version.isEmpty() ||
        version.contains(u'\n')) {
        *error = QStringLiteral("the new yt-dlp does not run here (--version: %1)")
                     .arg(QString::fromUtf8(process.readAllStandardError()).trimmed().left(200));
        return {};
    }
    return version;
}

}  // namespace

QString KeptYtDlpPath(const QString& keptFolder) {
    return keptFolder + QStringLiteral("yt-dlp");
}

QString YtDlpReleaseUrl(const QString& storedUrl, const QString& channel) {
    if (!storedUrl.trimmed().isEmpty()) return storedUrl.trimmed();
    return QString::fromLatin1(channel.trimmed().compare(QLatin1String("nightly"), Qt::CaseInsensitive) == 0
                                   ? kNightlyReleaseUrl
                                   : kStableReleaseUrl);
}

QByteArray ChecksumFor(const QByteArray& sums, const QByteArray& fileName) {
    for (const QByteArray& line : sums.split('\n')) {
        // "<64 hex digits><blank><blank or *><name>"
        const QByteArray trimmed = line.trimmed();
        if (trimmed.size() < 66) continue;
        const QByteArray hash = trimmed.left(64).toLower();
        QByteArray name = trimmed.mid(64).trimmed();
        if (name.startsWith('*')) name.remove(0, 1);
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
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

YtDlpUpdateResult UpdateKeptYtDlp(const QString& releaseUrl, const QString& keptFolder,
                                  const std::atomic<bool>* cancel, int stallSeconds) {
    YtDlpUpdateResult result;
    const std::string base = releaseUrl.trimmed().toStdString();
    auto fail = [&](const QString& why) {
        result.error = why;
        return result;
    };
    if (!base.starts_with("https://") && !base.starts_with("http://"))
        return fail(QStringLiteral("the release address is no web address: %1").arg(releaseUrl));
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
        return fail(QStringLiteral("the checksum list could not be fetched: %1")
                        .arg(QString::fromStdString(sumsFetch.error)));
    const QByteArray expected = ChecksumFor(sums, "yt-dlp");
    if (expected.isEmpty()) return fail(QStringLiteral("the checksum list names no yt-dlp"));

    if (!app::MakeFolders(keptFolder))
        return fail(
            QStringLiteral("cannot create %1: %2").arg(app::FileNameForDisplay(keptFolder), SystemError()));
    // A hidden new file beside the kept copy, so that putting it in place is one rename on one file system.
    QByteArray temp = app::FileNameToBytes(keptFolder + QStringLiteral(".yt-dlp.new-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot create a file in %1: %2")
                        .arg(app::FileNameForDisplay(keptFolder), SystemError()));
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
            for (std::size_t done = 0; done < size;) {
                const ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return written = false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        },
        cancel, stallSeconds);
    const bool synced = written && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!fetch.ok)
        return fail(
            QStringLiteral("yt-dlp could not be fetched: %1").arg(QString::fromStdString(fetch.error)));
    if (!synced || !closed)
        return fail(QStringLiteral("the new yt-dlp could not be written: %1").arg(SystemError()));
    if (hash.result().toHex() != expected)
        return fail(QStringLiteral("the fetched yt-dlp does not match its checksum (incomplete or altered)"));
    if (::chmod(temp.constData(), 0755) != 0)
        return fail(QStringLiteral("the new yt-dlp cannot be made executable: %1").arg(SystemError()));

    QString why;
    const QString version = AskVersion(app::FileNameFromBytes(temp), &why);
    if (version.isEmpty()) return fail(why);
    // The program's own copy, never a user's file: replacing it in one step leaves either the old or the
    // new one, never a part.
    if (::rename(temp.constData(), app::FileNameToBytes(KeptYtDlpPath(keptFolder)).constData()) != 0)
        return fail(QStringLiteral("the new yt-dlp cannot be put in place: %1").arg(SystemError()));
    guard.keep = true;
    result.ok = true;
    result.version = version;
    return result;
}

}  // namespace download
