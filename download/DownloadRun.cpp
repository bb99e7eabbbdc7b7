/*
 * Drives a run over the download list one row at a time on the main thread. A video-site link is
 * fetched as a watch page, then as its information document, then as media attempts in quality
 * order; other links go directly to a file, or are handed to yt-dlp. Three transfer components
 * report back through handlers wired in the constructor, and each outcome ends in DownloadDone,
 * LinkFails or Aborted. LinkEnded then advances g_.DownloadIndex and posts the next link. The
 * run's state is g_ (index, counts, quality attempt, stream slots), partPath_ (the reserved part
 * file), running_ and cancelRequested_, and posted steps check alive_ so that none runs after
 * destruction.
 */
#include "download/DownloadRun.h"

#include <QCoreApplication>

#include <algorithm>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"
#include "core/Dispatcher.h"
#include "download/FileWrite.h"
#include "download/LinkList.h"
#include "download/MediaCheck.h"
#include "download/PartFile.h"
#include "download/Quality.h"
#include "download/VideoInfo.h"
#include "download/YtDlp.h"
#include "download/YtDlpLink.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "DownloadRun".
struct Tr {
    // The macro gives Tr a static tr(), so the free functions and lambdas here can translate
    // without being QObject members.
    Q_DECLARE_TR_FUNCTIONS(DownloadRun)
};
}  // namespace

namespace {

// The agent string every component sends with its requests.
constexpr const char* kAgent = "[Quorvane]";
// The media arrives in 64 KiB blocks: each block costs one progress round trip to the main thread, and at the
// component's default of 4096 bytes those round trips, not the network, bound the speed.
constexpr std::int64_t kMediaBlockSize = 65536;

// Settings shared by all three components. An empty OutputFileName keeps a body in memory; only
// StartMediaAttempt later points WinHTTPDownload at a file.
void Configure(net::TWinHTTP& component) {
    component.AcceptTypes = "*/*";
    component.Agent = kAgent;
    component.InternetOptions = net::TInternetOptions{net::ioIgnoreCertificateInvalid, net::ioKeepConnection};
    component.ShowGoOnlineMessage = true;
    component.OutputFileName.clear();
    // A server that never answers, stops sending or only trickles ends the transfer instead of holding the
    // run.
    component.StallSeconds = net::kDownloadStallSeconds;
    component.StallMinimumBytes = net::kDownloadStallMinimumBytes;
    component.StallWindowSeconds = net::kDownloadStallWindowSeconds;
}

// Copies the whole stream into an array of stream->Size() bytes. It rewinds before and after
// reading, so the stream is left at its start; a null stream gives an empty array.
QByteArray StreamBytes(net::TStream* stream) {
    if (!stream) return {};
    QByteArray bytes(static_cast<qsizetype>(stream->Size()), '\0');
    stream->Seek(0);
    stream->Read(bytes.data(), bytes.size());
    stream->Seek(0);
    return bytes;
}

// Only the status is set, so UpdateDownloadRow changes the status column and label and leaves the
// other columns and labels as they are.
RowUpdate StatusOnly(const char* text) {
    RowUpdate update;
    update.status = QString::fromLatin1(text);
    return update;
}

// "64 MB", or the bytes of a limit that is no whole number of megabytes.
QString LimitText(std::int64_t bytes) {
    // For example, 67108864 gives "64 MB", while 1000000 (not a whole number of megabytes) and
    // anything below 1048576 give the byte count.
    if (bytes >= 1048576 && bytes % 1048576 == 0) return QStringLiteral("%1 MB").arg(bytes / 1048576);
    return Tr::tr("%1 bytes").arg(bytes);
}

// Addresses are Latin-1 carriers of the bytes the service sent.
std::string AddressBytes(const QString& address) {
    // toLatin1 turns each character back into the one byte it carries.
    return address.toLatin1().toStdString();
}

}  // namespace

// The average over the whole transfer, not the current rate. When elapsed is 0 or less, the raw
// kilobytes are shown instead of dividing by zero. Example: 204800 bytes in 4 s is 200 KB / 4 =
// "50.00 KB/s".
QString SpeedText(std::int64_t bytesRead, std::int64_t elapsedSeconds) {
    const double kilobytes = static_cast<double>(bytesRead) / 1024.0;
    const double rate = elapsedSeconds > 0 ? kilobytes / static_cast<double>(elapsedSeconds) : kilobytes;
    return QString::number(rate, 'f', 2) + QStringLiteral(" KB/s");
}

// Example: 1572864 bytes gives "1.50MB", with no blank before the unit, unlike SpeedText.
QString SizeText(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2) + QStringLiteral("MB");
}

// Wires each component to this run's steps. Only the media component gets the larger block size;
// the page and the information document keep the component default.
DownloadRun::DownloadRun(app::TGlobalVars& globals, DownloadView& view) : g_(globals), view_(view) {
    Configure(WinHTTPGetInfoFileURL);
    Configure(WinHTTPDownloadInfoFile);
    Configure(WinHTTPDownload);
    WinHTTPDownload.TransferBufferSize = kMediaBlockSize;

    WinHTTPGetInfoFileURL.OnProgress = [this](net::TComponent*, const std::string&, std::int64_t dataSize,
                                              std::int64_t bytesRead, std::int64_t elapsed, std::int64_t,
                                              std::uint8_t, float, net::TStream*) {
        GetInfoFileURLProgress(dataSize, bytesRead, elapsed);
    };
    WinHTTPGetInfoFileURL.OnDone = [this](net::TComponent*, const std::string&, std::int64_t,
                                          net::TStream* s) { GetInfoFileURLDone(s); };
    // A watch page that cannot be fetched fails the link at once; unlike the information document,
    // it gets no yt-dlp fallback.
    WinHTTPGetInfoFileURL.OnAnyError = [this](net::TComponent*) { LinkFails(); };
    WinHTTPGetInfoFileURL.OnAborted = [this](net::TComponent*) { Aborted(); };
    ConnectLogging(WinHTTPGetInfoFileURL, Tr::tr("the video page"));

    WinHTTPDownloadInfoFile.OnDone = [this](net::TComponent*, const std::string&, std::int64_t,
                                            net::TStream* s) { DownloadInfoFileDone(s); };
    // When the information document fails, yt-dlp is tried first, and the link fails only when
    // yt-dlp cannot take it over.
    WinHTTPDownloadInfoFile.OnAnyError = [this](net::TComponent*) {
        if (!HandOverToYtDlp()) LinkFails();
    };
    WinHTTPDownloadInfoFile.OnAborted = [this](net::TComponent*) { Aborted(); };
    ConnectLogging(WinHTTPDownloadInfoFile, Tr::tr("the video information"));

    WinHTTPDownload.OnProgress = [this](net::TComponent*, const std::string&, std::int64_t dataSize,
                                        std::int64_t bytesRead, std::int64_t elapsed, std::int64_t timeLeft,
                                        std::uint8_t percent, float, net::TStream*) {
        DownloadProgress(dataSize, bytesRead, elapsed, timeLeft, percent);
    };
    WinHTTPDownload.OnDone = [this](net::TComponent*, const std::string& contentType, std::int64_t,
                                    net::TStream* s) { DownloadDone(contentType, s); };
    WinHTTPDownload.OnAnyError = [this](net::TComponent*) { DownloadFailed(); };
    // An abort counts as a refused direct file only when the link is direct, a refusal reason was
    // recorded and the user did not cancel. Any other abort ends the whole run.
    WinHTTPDownload.OnAborted = [this](net::TComponent*) {
        if (direct_ && !directRefused_.isEmpty() && !cancelRequested_)
            DirectNotMedia(directRefused_);
        else
            Aborted();
    };
    // DirectHeaders receives the status, the content type and continueDownload by reference, so it
    // decides whether the transfer goes on.
    WinHTTPDownload.OnHeaderInfo =
        [this](net::TComponent*, int status, const std::string&, const std::string& contentType,
               const std::string&, const std::string&, std::int64_t, const std::string&, net::TDateTime,
               net::TDateTime, net::TDateTime, const std::string&,
               bool& continueDownload) { DirectHeaders(status, contentType, continueDownload); };
    // A transfer ended early after its headers is treated as a refused direct file, with the
    // recorded reason.
    WinHTTPDownload.OnDoneInterrupted = [this](net::TComponent*) { DirectNotMedia(directRefused_); };
    ConnectLogging(WinHTTPDownload, QString());
}

// alive_ goes false first, so steps already posted do nothing. The update thread is told to cancel
// before it is joined, or join could wait on it.
DownloadRun::~DownloadRun() {
    *alive_ = false;
    updateCancel_ = true;
    if (updater_.joinable()) updater_.join();
    ytdlp_.reset();
    // No handler may reach this object or the view any more; the workers are stopped and joined before the
    // file being received goes.
    for (net::TWinHTTP* component : {&WinHTTPGetInfoFileURL, &WinHTTPDownloadInfoFile, &WinHTTPDownload}) {
        component->OnProgress = nullptr;
        component->OnDone = nullptr;
        component->OnAnyError = nullptr;
        component->OnAborted = nullptr;
        component->OnHeaderInfo = nullptr;
        component->OnDoneInterrupted = nullptr;
        component->OnHTTPError = nullptr;
        component->OnConnLost = nullptr;
        component->OnHostUnreachable = nullptr;
        component->OnOutputFileError = nullptr;
        component->AbortTransfer(false, true);
    }
    RemovePartFile(partPath_);
}

void DownloadRun::ConnectLogging(net::TWinHTTP& component, const QString& what) {
    // The outcome events come before OnAnyError (the output-file error after it); each says why in the log.
    auto subject = [this, what] { return what.isEmpty() ? AttemptSubject() : what; };
    component.OnHTTPError = [this, subject](net::TComponent*, int code, net::TStream*) {
        // kStatusProtocolError gets its own text; any other code is shown as its number.
        if (code == net::kStatusProtocolError)
            Log(Tr::tr("%1 could not be loaded: the server's answer broke the HTTP protocol").arg(subject()));
        else
            Log(Tr::tr("%1 could not be loaded: the server answered with status %2")
                    .arg(subject())
                    .arg(code));
    };
    component.OnConnLost = [this, subject](net::TComponent*, const std::string&, std::int64_t size,
                                           std::int64_t read, net::TStream*) {
        // With a known length: "cut off after 1000 of 5000 bytes". With size 0 or less the total
        // is left out.
        Log(size > 0 ? Tr::tr("%1 was cut off after %2 of %3 bytes").arg(subject()).arg(read).arg(size)
                     : Tr::tr("%1 was cut off after %2 bytes").arg(subject()).arg(read));
    };
    component.OnHostUnreachable = [this, subject](net::TComponent*) {
        Log(Tr::tr("%1 could not be loaded: the server could not be reached").arg(subject()));
    };
    // component is captured by reference; it is a member of this object, and the destructor clears
    // this handler.
    component.OnOutputFileError = [this, subject, &component](net::TComponent*) {
        // A page or document read into memory fails this way only by being larger than it may be (a page
        // that never ends); media goes to a file in the download folder.
        if (component.OutputFileName.empty())
            Log(Tr::tr("%1 was not loaded: the server sent more than %2")
                    .arg(subject(), LimitText(component.MemoryOutputLimit)));
        else
            Log(Tr::tr("%1 could not be written to the download folder").arg(subject()));
    };
}

// The log subject for the media transfer: "the file" for a direct link, otherwise the video with
// the tag of the current quality attempt.
QString DownloadRun::AttemptSubject() const {
    if (direct_) return Tr::tr("the file");
    return Tr::tr("the video %1").arg(AttemptTag(g_.QualityAttempt, g_.QualityOrder));
}

QString DownloadRun::CurrentName() const {
    // Empty when the index is outside the rows (after the last link, say), so Log still works
    // then.
    if (g_.DownloadIndex < 0 || g_.DownloadIndex >= view_.DownloadRowCount()) return {};
    return view_.DownloadRowText(g_.DownloadIndex, colName);
}

void DownloadRun::Log(const QString& what) {
    const QString name = CurrentName();
    view_.LogDownloadLine(Tr::tr("Download of \"%1\": %2").arg(name, what));
}

// Runs a member step later through the main dispatcher, after the current handler has returned
// rather than inside it. The lambda holds its own copy of alive_, whose flag the destructor
// clears, so a step queued before destruction is skipped.
void DownloadRun::Post(void (DownloadRun::*step)()) {
    core::mainDispatcher().post([this, step, alive = alive_] {
        if (*alive) (this->*step)();
    });
}

// ---- the run ----------------------------------------------------------------------------------------

void DownloadRun::StartDownloadRun() {
    // Every per-run field is reset before the first step is posted. running_ must be true by then,
    // because that step begins with MayGoOn.
    view_.ClearDownloadRows();
    const QStringList links = view_.Links();
    for (const QString& link : links)
        view_.AddDownloadRow(InitialRow(link));
    g_.DownloadCount = static_cast<int32_t>(links.size());
    g_.DownloadIndex = 0;
    g_.DownloadSucceeded = 0;
    updateTried_ = false;
    updateCancel_ = false;
    expanded_.clear();
    linkDepth_.clear();
    expandedRows_ = 0;
    running_ = true;
    cancelRequested_ = false;
    Post(&DownloadRun::NextLinkMessage);
}

// One text per column. The link goes first, and NextLinkMessage reads it back from the name
// column.
QStringList DownloadRun::InitialRow(const QString& link) const {
    return {link,
            QString::fromLatin1(status::kWaiting),
            QStringLiteral("0 KB"),
            QStringLiteral("0 KB/s"),
            QStringLiteral("0%"),
            QStringLiteral("...")};
}

QString DownloadRun::QualitySummaryText(bool preferQuality) const {
    return QualitySummary(preferQuality, g_.QualityOrder);
}

// This only flags the cancel and asks each worker to stop. The run ends when an abort event
// reaches Aborted, or when the next step's MayGoOn sees the flag.
void DownloadRun::AbortTransfers() {
    if (!running_) return;
    cancelRequested_ = true;
    updateCancel_ = true;
    if (ytdlp_ && ytdlp_->child) ytdlp_->child->Stop();
    WinHTTPGetInfoFileURL.AbortTransfer(false, false);
    WinHTTPDownloadInfoFile.AbortTransfer(false, false);
    WinHTTPDownload.AbortTransfer(false, false);
}

// Every step calls this before starting work. A pending cancel ends the run here, so it takes
// effect at the next step even when no transfer was active to raise an abort.
bool DownloadRun::MayGoOn() {
    if (!running_) return false;
    if (!cancelRequested_) return true;
    EndRun();
    return false;
}

// Writes to the current row only. Empty or non-positive fields leave what is shown, and the status
// and speed also go to the labels; an index outside the rows does nothing.
void DownloadRun::UpdateDownloadRow(const RowUpdate& u) {
    const int row = g_.DownloadIndex;
    if (row < 0 || row >= view_.DownloadRowCount()) return;
    if (!u.status.isEmpty()) {
        view_.SetDownloadRowText(row, colStatus, u.status);
        view_.SetDownloadLabel(lblStatus, u.status);
    }
    if (u.size > 0) view_.SetDownloadRowText(row, colSize, SizeText(u.size));
    if (!u.speed.isEmpty()) {
        view_.SetDownloadRowText(row, colSpeed, u.speed);
        view_.SetDownloadLabel(lblSpeed, u.speed);
    }
    if (u.percent > 0) {
        view_.SetDownloadRowText(row, colProgress, QString::number(u.percent) + u'%');
        view_.SetDownloadProgress(u.percent);
    }
    if (u.elapsed > 0) view_.SetDownloadLabel(lblElapsedTime, app::FormatSeconds(u.elapsed));
    // The component reports minus the elapsed time when the length is unknown: no time left to show then.
    if (u.timeLeft > 0) view_.SetDownloadLabel(lblTimeLeft, app::FormatSeconds(u.timeLeft));
}

void DownloadRun::NextLinkMessage() {
    // The per-link state is cleared before MayGoOn, so even a cancelled run leaves nothing of the
    // previous link behind.
    g_.ClearStreamSlots();
    videoId_.clear();
    direct_ = false;
    if (!MayGoOn()) return;
    if (g_.DownloadIndex >= view_.DownloadRowCount()) return;
    const QString link = view_.DownloadRowText(g_.DownloadIndex, colName);
    view_.SetDownloadLabel(lblCurrentFile, link);
    // Nothing of the previous link's transfer stays shown for this one.
    for (const DownloadLabel label : {lblSpeed, lblElapsedTime, lblTimeLeft, lblQuality})
        view_.SetDownloadLabel(label, QString());
    view_.SetDownloadProgress(0);
    if (!IsWebAddress(link)) {
        Log(Tr::tr("only web addresses (http or https) are fetched"));
        LinkFails();
        return;
    }
    currentLink_ = link;
    // A link of another site: a media file's address is fetched directly, a page goes to yt-dlp (or is
    // tried directly while there is none).
    if (!IsVideoLink(link)) {
        // A link naming a media file always goes direct. A page goes direct only while no yt-dlp
        // is found; otherwise it goes to yt-dlp, and the link fails if the hand-over does not
        // happen.
        if (NamesMediaFile(link) || FindYtDlp(g_.YtDlpPath, g_.YtDlpKeptFolder).isEmpty())
            StartDirectLink();
        else if (!HandOverToYtDlp())
            LinkFails();
        return;
    }
    // A video-site link starts with its watch page; GetInfoFileURLDone continues from there.
    WinHTTPGetInfoFileURL.URL = AddressBytes(link);
    WinHTTPGetInfoFileURL.StartTransfer(false);
}

void DownloadRun::GetInfoFileURLProgress(std::int64_t dataSize, std::int64_t bytesRead,
                                         std::int64_t elapsed) {
    UpdateDownloadRow({.status = QString::fromLatin1(status::kGettingURLs),
                       .size = dataSize,
                       .speed = SpeedText(bytesRead, elapsed)});
}

// The title and the information address are written into the row before MayGoOn, so a cancelled
// row still shows them. The next transfer reads its address back from the URL column.
void DownloadRun::GetInfoFileURLDone(net::TStream* stream) {
    const WatchPage page = ReadWatchPage(StreamBytes(stream));
    const int row = g_.DownloadIndex;
    if (row < 0 || row >= view_.DownloadRowCount()) return;
    view_.SetDownloadRowText(row, colName, page.title);
    view_.SetDownloadLabel(lblCurrentFile, page.title);
    view_.SetDownloadRowText(row, colURL, page.infoAddress);
    videoId_ = page.videoId;
    if (!MayGoOn()) return;
    WinHTTPDownloadInfoFile.URL = AddressBytes(view_.DownloadRowText(row, colURL));
    WinHTTPDownloadInfoFile.StartTransfer(false);
}

void DownloadRun::DownloadInfoFileDone(net::TStream* stream) {
    try {
        // Fills the stream slots in g_. On failure they are cleared again, so no half-read slots
        // reach a quality attempt.
        ParseVideoInfo(StreamBytes(stream), g_);
    } catch (const VideoInfoError& e) {
        g_.ClearStreamSlots();
        Log(Tr::tr("the video information could not be read (%1)").arg(QString::fromStdString(e.what())));
        LinkFails();
        return;
    }
    // Today's service answers without a stream map: yt-dlp knows how to get the video.
    const bool noStream =
        g_.StreamDefault.isEmpty() && std::all_of(g_.StreamSlots.begin(), g_.StreamSlots.end(),
                                                  [](const QString& slot) { return slot.isEmpty(); });
    if (noStream && HandOverToYtDlp()) return;
    UpdateDownloadRow(StatusOnly(status::kAnalyzed));
    view_.SetDownloadProgress(0);
    // With the preference on, attempts start at 1 and NextQualityMessage walks up to
    // kQualityCount. Without it only attempt 0 is tried, because DownloadFailed then fails the
    // link.
    g_.QualityAttempt = g_.PreferYouTubeQuality ? 1 : 0;
    view_.SetDownloadLabel(lblQuality, QualityLabel(AttemptTag(g_.QualityAttempt, g_.QualityOrder)));
    if (!MayGoOn()) return;
    StartMediaAttempt();
}

void DownloadRun::StartMediaAttempt() {
    const QString url = AttemptURL(g_.QualityAttempt, g_.QualityOrder, g_);
    const QString tag = AttemptTag(g_.QualityAttempt, g_.QualityOrder);
    // A quality the video does not offer fails at once, as would an address that is not a web address.
    QString why;
    if (url.isEmpty() && !g_.PreferYouTubeQuality) {
        why = Tr::tr("%1 is not offered").arg(tag);
    } else if (url.isEmpty()) {
        DownloadFailed();  // the next quality follows; the link's failure says why when none is left
        return;
    } else if (!IsWebAddress(url)) {
        why = Tr::tr("%1 has an address that is not a web address").arg(tag);
    }
    if (why.isEmpty()) {
        const QString target = DownloadFileName(
            CurrentName(), AttemptExtension(g_.QualityAttempt, g_.QualityOrder), g_.OutputURLDir, videoId_);
        // The part file is reserved beside the final name. partPath_ takes the result even when it
        // is empty, and an empty path means the reservation failed.
        const PartFileResult part = ReservePartFile(target);
        if (part.path.isEmpty()) why = part.error;
        partPath_ = part.path;
    }
    if (!why.isEmpty()) {
        Log(why);
        DownloadFailed();
        return;
    }
    WinHTTPDownload.URL = AddressBytes(url);
    WinHTTPDownload.OutputFileName = app::FileNameToBytes(partPath_).toStdString();
    // A transfer that cannot start counts as a failed attempt, and DownloadFailed removes the part
    // file.
    if (!WinHTTPDownload.StartTransfer(false)) DownloadFailed();
}

void DownloadRun::DownloadProgress(std::int64_t dataSize, std::int64_t bytesRead, std::int64_t elapsed,
                                   std::int64_t timeLeft, int percent) {
    if (direct_) {
        // For a direct link, DirectFirstBytes runs on every progress event, and a false result
        // stops this update from being shown.
        if (!DirectFirstBytes()) return;
        UpdateDownloadRow({.status = QString::fromLatin1(status::kDownloading),
                           .size = dataSize,
                           .timeLeft = timeLeft,
                           .elapsed = elapsed,
                           .percent = percent,
                           .speed = SpeedText(bytesRead, elapsed)});
        return;
    }
    view_.SetDownloadLabel(lblQuality, QualityLabel(AttemptTag(g_.QualityAttempt, g_.QualityOrder)));
    UpdateDownloadRow({.status = QString::fromLatin1(status::kDownloading),
                       .size = dataSize,
                       .timeLeft = timeLeft,
                       .elapsed = elapsed,
                       .percent = percent,
                       .speed = SpeedText(bytesRead, elapsed)});
}

void DownloadRun::DownloadDone(const std::string& contentType, net::TStream* stream) {
    // Taking the path out of partPath_ leaves it empty, so DownloadFailed's own RemovePartFile on
    // partPath_ removes nothing a second time.
    const QString part = std::exchange(partPath_, QString());
    if (stream) {
        // The component kept the body in memory (it could not open the file itself): write it out here.
        const QString error = WriteFileBytes(part, StreamBytes(stream), FileWriteMode::ReplaceReserved);
        if (!error.isEmpty()) {
            Log(Tr::tr("%1 could not be written: %2").arg(app::FileNameForDisplay(part), error));
            RemovePartFile(part);
            partPath_.clear();
            DownloadFailed();
            return;
        }
    }
    // A success status says nothing about what came: only media is kept, anything else is a failed attempt.
    const QString notMedia = WhyNotMedia(part, contentType);
    if (!notMedia.isEmpty()) {
        Log(Tr::tr("%1 was not kept: %2").arg(AttemptSubject(), notMedia));
        RemovePartFile(part);
        DownloadFailed();
        return;
    }
    const QString title = CurrentName();
    const QString extension =
        direct_ ? directExtension_ : AttemptExtension(g_.QualityAttempt, g_.QualityOrder);
    // The final name is built from the row's current title and either the direct link's extension
    // or the attempt's extension.
    const PartFileResult saved =
        CommitPartFile(part, [&] { return DownloadFileName(title, extension, g_.OutputURLDir, videoId_); });
    if (saved.path.isEmpty()) {
        Log(saved.error);
        RemovePartFile(part);
        DownloadFailed();
        return;
    }
    // The success is recorded and counted before LinkEnded moves the index on.
    g_.DownloadedFiles.append(saved.path);
    UpdateDownloadRow(StatusOnly(status::kFinish));
    ++g_.DownloadSucceeded;
    LinkEnded();
}

void DownloadRun::DownloadFailed() {
    // The part file goes even when the run has already ended. With the preference on, a video link
    // posts the next quality, so the failing handler returns before the next attempt starts.
    RemovePartFile(std::exchange(partPath_, QString()));
    if (!running_) return;
    if (g_.PreferYouTubeQuality && !direct_)
        Post(&DownloadRun::NextQualityMessage);
    else
        LinkFails();
}

void DownloadRun::NextQualityMessage() {
    if (!MayGoOn()) return;
    // Example: after attempt 2 fails, k becomes 3. Once k exceeds kQualityCount, every quality has
    // been tried. TryNextText gets k - 1, the attempt that just failed.
    const int k = ++g_.QualityAttempt;
    if (k > app::kQualityCount) {
        Log(Tr::tr("no quality of the video could be downloaded"));
        LinkFails();
        return;
    }
    view_.SetDownloadLabel(lblQuality, TryNextText(k - 1, g_.QualityOrder));
    view_.SetDownloadProgress(0);
    StartMediaAttempt();
}

void DownloadRun::LinkFails() {
    if (!running_) return;
    // The install hint is logged with every failed link while yt-dlp cannot be found.
    if (FindYtDlp(g_.YtDlpPath, g_.YtDlpKeptFolder).isEmpty()) Log(YtDlpInstallHint());
    UpdateDownloadRow(StatusOnly(status::kFailed));
    // A failed row shows no progress it did not make good (a transfer that reached its end and was then
    // refused, say).
    if (g_.DownloadIndex >= 0 && g_.DownloadIndex < view_.DownloadRowCount())
        view_.SetDownloadRowText(g_.DownloadIndex, colProgress, QStringLiteral("0%"));
    view_.SetDownloadProgress(0);
    LinkEnded();
}

// The next link is posted rather than called, so its transfer starts only after the current
// handler returns. Going past the last row ends the run.
void DownloadRun::LinkEnded() {
    ++g_.DownloadIndex;
    if (g_.DownloadIndex >= view_.DownloadRowCount())
        EndRun();
    else
        Post(&DownloadRun::NextLinkMessage);
}

void DownloadRun::Aborted() {
    RemovePartFile(std::exchange(partPath_, QString()));
    // "cancelled" is logged at most once, because EndRun clears running_.
    if (running_) Log(Tr::tr("cancelled"));
    EndRun();
}

// Does nothing once the run has ended, so several failure paths may call it. cancelRequested_ is
// reset here, so the next run starts without a stale cancel.
void DownloadRun::EndRun() {
    if (!running_) return;
    running_ = false;
    cancelRequested_ = false;
    view_.DownloadRunEnded();
}

}  // namespace download
