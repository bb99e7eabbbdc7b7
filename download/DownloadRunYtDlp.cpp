// The download run's yt-dlp source: a link the service's exchange cannot serve, or a link of another site,
// goes through two calls of yt-dlp in the same row: the information (title, the format the quality order
// chooses, or a playlist's entries), then the download from that information into a work folder beside the
// target. The finished media is moved to its name like the built-in path's; a failure, a stall or a cancel
// ends the child's whole process group and removes the work folder.
#include <algorithm>

#include "app/FileNameBytes.h"

#include <QCoreApplication>
#include "app/UtilFuncs.h"
#include "core/Dispatcher.h"
#include "download/DownloadRun.h"
#include "download/FileWrite.h"
#include "download/LinkList.h"
#include "download/MediaCheck.h"
#include "download/VideoInfo.h"
#include "download/YtDlp.h"
#include "download/YtDlpKeeper.h"
#include "download/YtDlpLink.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "DownloadRunYtDlp".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(DownloadRunYtDlp)
};
}  // namespace

namespace {

constexpr const char* kInfoFileName = "info.json";
// An information document is far smaller, even a long playlist's; a child that writes more is stopped.
constexpr qsizetype kMaxAnswerBytes = 256 << 20;
// After the download, yt-dlp merges picture and sound with ffmpeg without a word; a long video takes a while.
constexpr int kPostProcessingStallSeconds = 600;

RowUpdate Status(const char* text) {
    RowUpdate update;
    update.status = QString::fromLatin1(text);
    return update;
}

QString ExitText(const ChildExit& exit, int stallSeconds) {
    if (exit.stalled) return Tr::tr("yt-dlp gave no sign for %1 s and was ended").arg(stallSeconds);
    if (exit.signal != 0) return Tr::tr("yt-dlp was ended by signal %1").arg(exit.signal);
    return Tr::tr("yt-dlp ended with status %1").arg(exit.exitCode);
}

}  // namespace

bool DownloadRun::HandOverToYtDlp() {
    const QString program = FindYtDlp(g_.YtDlpPath, g_.YtDlpKeptFolder);
    if (program.isEmpty()) return false;
    if (!MayGoOn()) return true;
    ytdlp_ = std::make_unique<YtDlpLink>();
    ytdlp_->program = program;
    ytdlp_->link = currentLink_;
    UpdateDownloadRow(Status(IsVideoLink(currentLink_) ? status::kGettingURLs : status::kGettingInfo));
    RunYtDlp(RuntimeArguments() + InfoArguments(currentLink_,
                                                FormatSelector(g_.PreferYouTubeQuality, g_.QualityOrder),
                                                YtDlpStallSeconds),
             &DownloadRun::YtDlpInfoEnded);
    return true;
}

bool DownloadRun::RunYtDlp(const QStringList& arguments, void (DownloadRun::*ended)(const ChildExit&)) {
    // Names (the program, the work folder, the information file) reach the child as their own bytes.
    std::vector<std::string> argv{app::FileNameToStd(ytdlp_->program)};
    for (const QString& a : arguments)
        argv.push_back(app::FileNameToStd(a));
    ChildProcess::Handlers handlers;
    handlers.onStdoutLine = [this](const std::string& line) {
        YtDlpOutputLine(QString::fromStdString(line));
    };
    handlers.onStderrLine = [this](const std::string& bytes) {
        const QString line = QString::fromStdString(bytes);
        if (auto error = ErrorLineText(line)) ytdlp_->lastError = *error;
        if (SaysJsRuntimeMissing(line)) ytdlp_->jsRuntimeMissing = true;
    };
    handlers.onExit = [this, ended](const ChildExit& exit) { (this->*ended)(exit); };
    ytdlp_->child = std::make_unique<ChildProcess>();
    std::string error;
    if (ytdlp_->child->Start(argv, std::move(handlers), YtDlpStallSeconds, &error)) return true;
    YtDlpFails(QString::fromStdString(error));
    return false;
}

void DownloadRun::YtDlpOutputLine(const QString& line) {
    if (!ytdlp_->downloading) {
        ytdlp_->answer += line.toUtf8();
        ytdlp_->answer += '\n';
        if (ytdlp_->answer.size() > kMaxAnswerBytes && !ytdlp_->answerTooLarge) {
            ytdlp_->answerTooLarge = true;
            ytdlp_->child->Stop();
        }
        return;
    }
    if (line.startsWith(QLatin1String("[Merger]")) || line.startsWith(QLatin1String("[Fixup")))
        ytdlp_->child->SetStallSeconds(std::max(YtDlpStallSeconds, kPostProcessingStallSeconds));
    const auto progress = ParseProgressLine(line);
    if (!progress) return;
    view_.SetDownloadLabel(lblQuality, YtDlpQualityLabel(ytdlp_->info));
    RowUpdate update;
    update.status = QString::fromLatin1(status::kDownloading);
    update.size = progress->total;
    update.timeLeft = progress->eta;
    update.elapsed = progress->elapsed;
    update.percent = progress->percent;
    update.speed = progress->speed > 0
                       ? QString::number(progress->speed / 1024.0, 'f', 2) + QStringLiteral(" KB/s")
                       : SpeedText(progress->downloaded, progress->elapsed);
    UpdateDownloadRow(update);
}

bool DownloadRun::YtDlpEndedWell(const ChildExit& exit) {
    if (ytdlp_->answerTooLarge) {
        YtDlpFails(Tr::tr("its answer was larger than %1 MiB").arg(kMaxAnswerBytes >> 20));
        return false;
    }
    if (exit.stopped) {
        ytdlp_.reset();
        Aborted();
        return false;
    }
    if (exit.stalled || exit.exitCode != 0) {
        QString why = !exit.stalled && !ytdlp_->lastError.isEmpty() ? ytdlp_->lastError
                                                                    : ExitText(exit, YtDlpStallSeconds);
        if (ytdlp_->jsRuntimeMissing && FindJsRuntime().isEmpty())
            why += QStringLiteral("; ") + JsRuntimeHint();
        if (!exit.stalled && UpdateYtDlpAndRetry(why)) return false;
        // Another yt-dlp than the program's own, failing on the site's pages: a current one may read them.
        if (!exit.stalled && IsExtractorFailure(why) &&
            (g_.YtDlpKeptFolder.isEmpty() || ytdlp_->program != KeptYtDlpPath(g_.YtDlpKeptFolder)))
            why += Tr::tr(
                "; a current yt-dlp may read this site: \"Update downloader\" on the download page fetches "
                "one");
        YtDlpFails(why);
        return false;
    }
    return true;
}

QStringList DownloadRun::RuntimeArguments() const {
    // Only a current yt-dlp knows the option (older ones stop at it); the program's own copy is current.
    if (!ytdlp_ || g_.YtDlpKeptFolder.isEmpty() || ytdlp_->program != KeptYtDlpPath(g_.YtDlpKeptFolder))
        return {};
    return JsRuntimeArguments(FindJsRuntime());
}

bool DownloadRun::UpdateYtDlpAndRetry(const QString& reason) {
    if (updateTried_ || !IsExtractorFailure(reason) || g_.YtDlpKeptFolder.isEmpty() ||
        ytdlp_->program != KeptYtDlpPath(g_.YtDlpKeptFolder))
        return false;
    const QDateTime kept = KeptYtDlpTime(g_.YtDlpKeptFolder);
    if (!kept.isValid() || kept.secsTo(QDateTime::currentDateTime()) < kUpdateAfterSeconds) return false;
    updateTried_ = true;
    Log(Tr::tr("yt-dlp: %1; yt-dlp is more than a day old: it is updated and the link tried again")
            .arg(reason));
    ytdlp_.reset();
    RowUpdate update;
    update.status = QString::fromLatin1(status::kUpdatingYtDlp);
    UpdateDownloadRow(update);
    const QString url = YtDlpReleaseUrl(g_.YtDlpReleaseURL, g_.YtDlpChannel);
    const QString folder = g_.YtDlpKeptFolder;
    // Fetching takes a while: off the main thread, which keeps the window alive.
    updater_ = std::thread([this, url, folder, alive = alive_] {
        const YtDlpUpdateResult result = UpdateKeptYtDlp(url, folder, &updateCancel_);
        core::mainDispatcher().post([this, alive, result] {
            if (*alive) YtDlpUpdateEnded(result.ok, result.ok ? result.version : result.error);
        });
    });
    return true;
}

void DownloadRun::YtDlpUpdateEnded(bool ok, const QString& versionOrError) {
    if (updater_.joinable()) updater_.join();
    if (!MayGoOn()) return;
    if (!ok) {
        Log(Tr::tr("yt-dlp could not be updated: %1").arg(versionOrError));
        LinkFails();
        return;
    }
    Log(Tr::tr("yt-dlp was updated to %1; the link is tried again").arg(versionOrError));
    if (!HandOverToYtDlp()) LinkFails();
}

void DownloadRun::YtDlpFails(const QString& why) {
    Log(Tr::tr("yt-dlp: %1").arg(why));
    ytdlp_.reset();
    LinkFails();
}

void DownloadRun::YtDlpInfoEnded(const ChildExit& exit) {
    if (!YtDlpEndedWell(exit)) return;
    const auto info = ParseYtDlpInfo(ytdlp_->answer);
    if (!info) {
        YtDlpFails(Tr::tr("its answer could not be read"));
        return;
    }
    if (info->playlist) {
        ExpandPlaylist(*info);
        return;
    }
    ytdlp_->info = *info;
    const int row = g_.DownloadIndex;
    view_.SetDownloadRowText(row, colName, info->title);
    view_.SetDownloadLabel(lblCurrentFile, info->title);
    view_.SetDownloadRowText(row, colURL, currentLink_);
    UpdateDownloadRow(Status(status::kAnalyzed));
    view_.SetDownloadProgress(0);
    view_.SetDownloadLabel(lblQuality, YtDlpQualityLabel(*info));
    if (!MayGoOn()) {
        ytdlp_.reset();
        return;
    }
    StartYtDlpDownload();
}

void DownloadRun::StartYtDlpDownload() {
    const YtDlpInfo& info = ytdlp_->info;
    const PartFileResult work =
        ReserveWorkFolder(DownloadFileName(CurrentName(), u'.' + info.extension, g_.OutputURLDir));
    if (work.path.isEmpty()) {
        YtDlpFails(work.error);
        return;
    }
    ytdlp_->workFolder = work.path;
    // The download reads the information it was chosen from instead of asking the site again.
    const QString infoFile = app::AddTrailingBackslash(work.path) + QLatin1String(kInfoFileName);
    const QString written = WriteFileBytes(infoFile, ytdlp_->answer, FileWriteMode::CreateNew);
    if (!written.isEmpty()) {
        YtDlpFails(Tr::tr("cannot write %1: %2").arg(app::FileNameForDisplay(infoFile), written));
        return;
    }
    ytdlp_->downloading = true;
    RunYtDlp(RuntimeArguments() + DownloadArguments(infoFile, info.formatId, work.path, YtDlpStallSeconds),
             &DownloadRun::YtDlpDownloadEnded);
}

void DownloadRun::YtDlpDownloadEnded(const ChildExit& exit) {
    if (!YtDlpEndedWell(exit)) return;
    const QString media = FinishedWorkMedia(ytdlp_->workFolder, ytdlp_->info.extension);
    if (media.isEmpty()) {
        YtDlpFails(Tr::tr("it ended without a finished file"));
        return;
    }
    // What yt-dlp saved passes the same check as the built-in downloads before it takes a final name.
    const QString notMedia = WhyNotMedia(media, std::string());
    if (!notMedia.isEmpty()) {
        YtDlpFails(Tr::tr("its file was not kept: %1").arg(notMedia));
        return;
    }
    const QString title = CurrentName();
    const QString extension = media.mid(media.lastIndexOf(u'.'));
    const PartFileResult saved =
        CommitPartFile(media, [&] { return DownloadFileName(title, extension, g_.OutputURLDir); });
    if (saved.path.isEmpty()) {
        YtDlpFails(saved.error);
        return;
    }
    ytdlp_.reset();
    g_.DownloadedFiles.append(saved.path);
    UpdateDownloadRow(Status(status::kFinish));
    ++g_.DownloadSucceeded;
    LinkEnded();
}

void DownloadRun::ExpandPlaylist(const YtDlpInfo& info) {
    const int depth = linkDepth_.value(currentLink_, 0) + 1;
    if (expanded_.contains(currentLink_)) {
        YtDlpFails(Tr::tr("the playlist was already listed in this run"));
        return;
    }
    expanded_.insert(currentLink_);
    if (depth > kMaxPlaylistDepth) {
        YtDlpFails(Tr::tr("playlists inside playlists go deeper than %1 levels").arg(kMaxPlaylistDepth));
        return;
    }
    // Links listed before in this run (the rows' own, and earlier lists' entries) are not listed again.
    QSet<QString> listed(expanded_);
    for (int row = 0; row < view_.DownloadRowCount(); ++row) {
        listed.insert(view_.DownloadRowText(row, colURL));
        if (row > g_.DownloadIndex) listed.insert(view_.DownloadRowText(row, colName));
    }
    QStringList links;
    bool cut = false;
    for (const YtDlpEntry& entry : info.entries) {
        if (entry.url == currentLink_ || listed.contains(entry.url) || links.contains(entry.url)) continue;
        if (expandedRows_ + links.size() >= kMaxPlaylistRows) {
            cut = true;
            break;
        }
        links << entry.url;
    }
    if (links.isEmpty()) {
        YtDlpFails(info.entries.empty() ? Tr::tr("the playlist holds no videos")
                                        : Tr::tr("the playlist holds no videos not listed already"));
        return;
    }
    if (cut)
        Log(Tr::tr("only the first %1 videos of playlists are downloaded in one run").arg(kMaxPlaylistRows));
    ytdlp_.reset();
    for (const QString& link : links)
        linkDepth_.insert(link, depth);
    expandedRows_ += static_cast<int>(links.size());
    // The playlist's row becomes its first video and the others follow it, so the run's totals count videos.
    const int row = g_.DownloadIndex;
    view_.SetDownloadRowText(row, colName, links.first());
    for (int i = 1; i < links.size(); ++i)
        view_.InsertDownloadRow(row + i, InitialRow(links[i]));
    g_.DownloadCount += static_cast<int32_t>(links.size() - 1);
    Post(&DownloadRun::NextLinkMessage);
}

}  // namespace download
