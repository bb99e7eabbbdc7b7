#include "download/WorkFolder.h"

#include <QCoreApplication>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/FileNameBytes.h"
#include "download/YtDlp.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "WorkFolder".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(WorkFolder)
};
}  // namespace

namespace {

// The names in a folder (without "." and ".."), as names.
QStringList FolderEntries(int dirFd) {
    QStringList names;
    const int fd = ::dup(dirFd);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names << app::FileNameFromBytes(e->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes what the folder holds, depth first, without following a link (the folder itself stays).
void EmptyFolder(int dirFd, int depth) {
    for (const QString& name : FolderEntries(dirFd)) {
        const QByteArray bytes = app::FileNameToBytes(name);
        struct stat st {};
        if (::fstatat(dirFd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) && depth < 32) {
            const int sub =
                ::openat(dirFd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                EmptyFolder(sub, depth + 1);
                ::close(sub);
            }
            ::unlinkat(dirFd, bytes.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, bytes.constData(), 0);
        }
    }
}

}  // namespace

PartFileResult ReserveWorkFolder(const QString& targetPath) {
    const qsizetype slash = targetPath.lastIndexOf(u'/');
    const QString folder = targetPath.left(slash + 1);
    const QString name = targetPath.mid(slash + 1);
    // mkdtemp makes a new folder of its own (mode 0700) under a random name; never an existing one.
    QByteArray path =
        app::FileNameToBytes(folder + app::FitFileName(u'.' + name, QStringLiteral(".part-XXXXXX")));
    if (!::mkdtemp(path.data()))
        return {{},
                Tr::tr("cannot create a folder in %1: %2")
                    .arg(app::FileNameForDisplay(folder), QString::fromLocal8Bit(std::strerror(errno)))};
    return {app::FileNameFromBytes(path), {}};
}

QString FinishedWorkMedia(const QString& workFolder, const QString& extension) {
    const QString dir = workFolder.endsWith(u'/') ? workFolder : workFolder + u'/';
    const int fd = ::open(app::FileNameToBytes(workFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    auto regularFile = [fd](const QString& name) {
        struct stat st {};
        return ::fstatat(fd, app::FileNameToBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode);
    };
    const QString stem = QLatin1String(kWorkMediaName) + u'.';
    QString found;
    if (regularFile(stem + extension)) {
        found = dir + stem + extension;
    } else {
        // A merge may end in another container than the information named; pieces and unfinished files are
        // not media.
        int count = 0;
        for (const QString& name : FolderEntries(fd)) {
            if (!name.startsWith(stem) || name.endsWith(QLatin1String(".part")) ||
                name.endsWith(QLatin1String(".ytdl")) || name.contains(QLatin1String(".temp.")) ||
                name.count(u'.') != 1 || !regularFile(name))
                continue;
            ++count;
            found = dir + name;
        }
        if (count != 1) found.clear();  // more than one: none is surely the result
    }
    ::close(fd);
    return found;
}

void RemoveWorkFolder(const QString& workFolder) {
    if (workFolder.isEmpty()) return;
    const QByteArray path = app::FileNameToBytes(workFolder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolder(fd, 0);
    ::close(fd);
    ::rmdir(path.constData());
}

}  // namespace download
