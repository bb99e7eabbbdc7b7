/*
 * Writes a whole byte buffer to a file opened through its name's raw bytes, retrying short and
 * interrupted writes; it returns the system error text of the first failure, or an empty string on
 * success.
 */
#include "download/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/FileNameBytes.h"

namespace download {

QString WriteFileBytes(const QString& path, const QByteArray& bytes, FileWriteMode mode) {
    // CreateNew fails on any existing name; the other mode needs the file to exist and empties it;
    // O_NOFOLLOW refuses a link in either mode.
    const int flags =
        O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (mode == FileWriteMode::CreateNew ? O_CREAT | O_EXCL : O_TRUNC);
    const int fd = ::open(app::FileNameToBytes(path).constData(), flags, 0600);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return QString::fromLocal8Bit(std::strerror(error));
        }
        done += n;
    }
    if (::close(fd) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

}  // namespace download
