#include "download/MediaCheck.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include "app/FileNameBytes.h"
#include "core/Text.h"
#include "engine/loading/LibraryLoader.h"
#include "engine/probe/MediaFileCheck.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "MediaCheck".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(MediaCheck)
};
}  // namespace

namespace {

bool IsHtmlType(const std::string& contentType) {
    const std::string type = core::ToLower(core::Trim(contentType.substr(0, contentType.find(';'))));
    return type == "text/html" || type == "application/xhtml+xml";
}

// The first bytes of an HTML document: blanks and a byte-order mark, then a tag that starts one.
bool LooksLikeHtml(QByteArray head) {
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    head = head.trimmed().left(64).toLower();
    for (const char* start : {"<!doctype html", "<html", "<head", "<body", "<title", "<!--", "<?xml"})
        if (head.startsWith(start)) return true;
    return false;
}

// The file's size and first bytes, read through its name's own bytes (a folder name need not be UTF-8).
struct Head {
    bool readable = false;
    std::int64_t size = 0;
    QByteArray bytes;
};
Head ReadHead(const QString& path, qsizetype bytes = 512) {
    Head head;
    const int fd = ::open(app::FileNameToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return head;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.readable = true;
        head.size = st.st_size;
        head.bytes.resize(bytes);
        const ssize_t n = ::read(fd, head.bytes.data(), head.bytes.size());
        head.bytes.resize(n > 0 ? n : 0);
    }
    ::close(fd);
    return head;
}

}  // namespace

QString WhyNotMedia(const QString& path, const std::string& contentType) {
    const Head head = ReadHead(path);
    if (!head.readable) return Tr::tr("the received file cannot be read back");
    if (head.size == 0) return Tr::tr("the server sent an empty answer");
    if (IsHtmlType(contentType) || LooksLikeHtml(head.bytes))
        return Tr::tr("the server sent a web page instead of the video");
    // Without the media libraries nothing can tell media from anything else: nothing is kept as a video.
    if (!engine::AVLibLoaded()) return Tr::tr("the media libraries are not loaded to check it");
    const std::string why = engine::WhyNotPlayableMedia(app::FileNameToStd(path));
    if (!why.empty()) return Tr::tr("the received file is no video: %1").arg(QString::fromStdString(why));
    return {};
}

bool MediaContentType(const std::string& contentType) {
    const std::string type = core::ToLower(core::Trim(contentType.substr(0, contentType.find(';'))));
    if (type.empty() || type.starts_with("video/") || type.starts_with("audio/"))
        return !type.ends_with("mpegurl");
    for (const char* plain : {"application/octet-stream", "binary/octet-stream", "application/mp4",
                              "application/ogg", "application/x-matroska", "application/x-flv",
                              "application/x-mpegts", "application/force-download"})
        if (type == plain) return true;
    return false;
}

bool StartLooksLikeMedia(const QString& path) {
    const Head head = ReadHead(path, 65536);
    if (!head.readable || head.bytes.isEmpty() || LooksLikeHtml(head.bytes)) return false;
    return engine::AVLibLoaded() &&
           engine::LooksLikeMediaStart(reinterpret_cast<const std::uint8_t*>(head.bytes.constData()),
                                       static_cast<std::size_t>(head.bytes.size()));
}

}  // namespace download
