// The download run's direct links: a link of another site that names a media file (or any such link while
// yt-dlp is missing) is fetched through the run's own transfer into the same row and part-file rules. Its
// answer must be media by its type (checked when the headers arrive) and by its first bytes (the engine's
// probe, when the first block is in); otherwise the transfer stops and the link goes on to yt-dlp when there
// is one, or fails with the reason.
#include <QUrl>

#include "app/FileNameBytes.h"

#include <QCoreApplication>
#include "download/DownloadRun.h"
#include "download/LinkList.h"
#include "download/MediaCheck.h"
#include "download/PartFile.h"
#include "download/VideoInfo.h"
#include "download/YtDlp.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "DownloadRunDirect".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(DownloadRunDirect)
};
}  // namespace

namespace {

// The extension a media type stands for, when the address names none.
QString ExtensionOfType(const std::string& contentType) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"video/webm", "webm"}, {"audio/webm", "webm"},     {"video/x-matroska", "mkv"},
        {"audio/mpeg", "mp3"},  {"audio/mp4", "m4a"},       {"audio/ogg", "ogg"},
        {"video/ogg", "ogv"},   {"video/x-flv", "flv"},     {"video/quicktime", "mov"},
        {"video/mp2t", "ts"},   {"video/x-msvideo", "avi"}, {"audio/flac", "flac"},
        {"audio/wav", "wav"},   {"audio/x-wav", "wav"},     {"video/3gpp", "3gp"},
    };
    const std::string type = contentType.substr(0, contentType.find(';'));
    for (const auto& [name, extension] : kTypes)
        if (QString::fromStdString(type).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(extension);
    return {};
}

}  // namespace

void DownloadRun::StartDirectLink() {
    direct_ = true;
    directRefused_.clear();
    directChecked_ = false;
    const QUrl url(currentLink_.trimmed());
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    directExtension_ = KnownDownloadExtension(extension) ? u'.' + extension : QString();
    const QString title = dot > 0 && !directExtension_.isEmpty() ? name.left(dot) : name;
    const int row = g_.DownloadIndex;
    view_.SetDownloadRowText(row, colName, title);
    view_.SetDownloadRowText(row, colURL, currentLink_);
    RowUpdate getting;
    getting.status = QString::fromLatin1(status::kGettingInfo);
    UpdateDownloadRow(getting);
    const PartFileResult part = ReservePartFile(
        DownloadFileName(title, directExtension_.isEmpty() ? QStringLiteral(".mp4") : directExtension_,
                         g_.OutputURLDir, QStringLiteral("video")));
    if (part.path.isEmpty()) {
        Log(part.error);
        LinkFails();
        return;
    }
    partPath_ = part.path;
    WinHTTPDownload.URL = url.toEncoded().toStdString();
    WinHTTPDownload.OutputFileName = app::FileNameToStd(partPath_);
    if (!WinHTTPDownload.StartTransfer(false)) DownloadFailed();
}

void DownloadRun::DirectHeaders(int status, const std::string& contentType, bool& continueDownload) {
    if (!direct_ || status < 200 || status >= 300) return;
    if (!MediaContentType(contentType)) {
        directRefused_ = Tr::tr("the address is no media file (the server calls it %1)")
                             .arg(QString::fromStdString(contentType.empty() ? "nothing" : contentType));
        continueDownload = false;
        return;
    }
    if (directExtension_.isEmpty()) {
        const QString byType = ExtensionOfType(contentType);
        directExtension_ = u'.' + (byType.isEmpty() ? QStringLiteral("mp4") : byType);
    }
}

bool DownloadRun::DirectFirstBytes() {
    if (directChecked_) return directRefused_.isEmpty();
    directChecked_ = true;
    if (StartLooksLikeMedia(partPath_)) return true;
    directRefused_ = Tr::tr("the address is no media file (its first bytes are none)");
    WinHTTPDownload.AbortTransfer(false, false);
    return false;
}

void DownloadRun::DirectNotMedia(const QString& why) {
    RemovePartFile(std::exchange(partPath_, QString()));
    direct_ = false;
    if (!MayGoOn()) return;
    // A page behind the address: yt-dlp may know the site.
    if (HandOverToYtDlp()) return;
    Log(why.isEmpty() ? Tr::tr("the address is no media file") : why);
    LinkFails();
}

}  // namespace download
