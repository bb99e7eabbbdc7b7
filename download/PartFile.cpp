/*
 * Manages the temporary .part file a download is written into: reserving a name based on the
 * target plus ".part", moving the finished file to its final name without replacing anything, and
 * deleting a leftover. Reservation goes through core::ReserveCounterName with a create callback
 * that returns an errno value, 0 meaning success. CommitPartFile syncs the file first, then asks
 * finalPath for a name on each attempt, because another process can take a name between choosing
 * and moving.
 */
#include "download/PartFile.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"
#include "core/FilePlacement.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "PartFile".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(PartFile)
};
}  // namespace

namespace {

// Each EEXIST from the move uses one attempt; once all are used, the commit fails with EEXIST.
constexpr int kAttempts = 16;  // names taken by someone else between choosing and moving

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

PartFileResult ReservePartName(const QString& targetPath, const std::function<int(const QByteArray&)>& create,
                               const QString& kind) {
    const QString part = targetPath + QStringLiteral(".part");
    try {
        const std::string path = core::ReserveCounterName(
            app::FileNameToStd(part),
            [&](const std::string& name) { return create(QByteArray::fromStdString(name)); });
        return {app::FileNameFromStd(path), {}};
    } catch (const core::PlacementError& e) {
        const QString folder = app::AddTrailingBackslash(QFileInfo(targetPath).path());
        // The message names the kind of object, the target's folder with a trailing separator, and
        // the system error text.
        return {{}, Tr::tr("cannot create a %1 in %2: %3").arg(kind, folder, ErrorText(e.error()))};
    }
}

PartFileResult ReservePartFile(const QString& targetPath) {
    return ReservePartName(
        targetPath,
        [](const QByteArray& path) {
            const int fd =
                ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) return errno;
            ::close(fd);
            return 0;
        },
        QStringLiteral("file"));
}

PartFileResult CommitPartFile(const QString& partPath, const std::function<QString()>& finalPath) {
    const std::string part = app::FileNameToStd(partPath);
    // a regular file is on the disk before it takes its name (a work folder's media is one too)
    int error = core::SyncFile(part);
    // The loop runs only while error is 0: a failed sync skips it, and any error other than EEXIST
    // leaves it at once.
    for (int i = 0; i < kAttempts && error == 0; ++i) {
        const QString target = finalPath();
        error = core::MoveNoReplace(part, app::FileNameToStd(target));
        if (error == 0) return {target, {}};
        if (error != EEXIST) break;
        error = 0;
    }
    // Reaching here with error 0 means every attempt met an existing name, so EEXIST is reported.
    if (error == 0) error = EEXIST;
    return {{}, Tr::tr("cannot move %1 to its name: %2").arg(partPath, ErrorText(error))};
}

void RemovePartFile(const QString& partPath) {
    if (partPath.isEmpty()) return;
    const QByteArray path = app::FileNameToBytes(partPath);
    struct stat st {};
    // lstat does not follow a link, so only a regular file at that exact path is unlinked; a link
    // or folder under the name is left alone.
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.constData());
}

}  // namespace download
