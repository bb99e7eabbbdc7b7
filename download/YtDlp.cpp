/*
 * Builds yt-dlp's command lines, turns the stored quality order into its format choice, and reads
 * what it prints back. The data goes through the functions in order: FormatSelector feeds
 * InfoArguments, that call's JSON goes to ParseYtDlpInfo, and the chosen format and its label come
 * from the parsed YtDlpInfo. DownloadArguments then makes yt-dlp print progress lines headed by
 * kProgressMark, which ParseProgressLine reads back. Its standard error lines go through
 * ErrorLineText, SaysJsRuntimeMissing and IsExtractorFailure. There is no shared state beyond
 * constant tables and function-local static regular expressions.
 */
#include "download/YtDlp.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <array>
#include <cmath>

#include "app/FileNameBytes.h"
#include "download/VideoInfo.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "YtDlp".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(YtDlp)
};
}  // namespace

namespace {

// The service's streams as yt-dlp lists them: the format id is the stream tag.
struct KnownStream {
    // The tag is also the number yt-dlp accepts as a format id. The height and container are used
    // only when this stream heads the order (or is the default), to build the fallback HeightRule.
    int itag;
    int height;
    const char* container;
};
// Indexed by quality type.
// clang-format off
constexpr std::array<KnownStream, app::kQualityCount> kKnownStreams{{
    {6,  360,  "flv"},
    {18, 360,  "mp4"},
    {35, 480,  "flv"},
    {22, 720,  "mp4"},
    {13, 144,  "3gp"},
    {17, 144,  "3gp"},
    {34, 360,  "flv"},
    {37, 1080, "mp4"},
}};
// clang-format on
constexpr KnownStream kDefaultStream{5, 240, "flv"};

// The progress line the download call prints, one per update: downloaded, total, estimated total, speed, time
// left and elapsed time; yt-dlp writes "NA" for a value it does not know.
constexpr const char* kProgressMark = "[reelwright-progress]";

// Best video merged with best audio, then one format with both, each at or under the height (a format of
// unknown height counts as fitting); the containers first, in their order.
QString HeightRule(int height, const QStringList& containers) {
    const QString h = QStringLiteral("[height<=?%1]").arg(height);
    QStringList parts;
    for (const QString& container : containers) {
        const QString c = QStringLiteral("[ext=%1]").arg(container);
        // MP4 takes the M4A audio without a change of container.
        if (container == QLatin1String("mp4")) parts << QStringLiteral("bv*%1%2+ba[ext=m4a]").arg(h, c);
        parts << QStringLiteral("b%1%2").arg(h, c);
    }
    parts << QStringLiteral("bv*%1+ba").arg(h) << QStringLiteral("b%1").arg(h);
    // For HeightRule(360, {"mp4"}) this gives
    // "bv*[height<=?360][ext=mp4]+ba[ext=m4a]/b[height<=?360][ext=mp4]/bv*[height<=?360]+ba/b[height<=?360]".
    // yt-dlp takes the first alternative that matches.
    return parts.join(u'/');
}

// Gives "[HQ5]" for the default stream's tag and QualityTag(type) for a tag in kKnownStreams.
// Otherwise the id is shown in brackets as it stands: a merged id such as "137+140" fails toInt,
// so the loop (which checks ok) never runs and the result is "[137+140]".
QString KnownTag(const QString& formatId) {
    bool ok = false;
    const int itag = formatId.toInt(&ok);
    if (ok && itag == kDefaultStream.itag) return QStringLiteral("[HQ5]");
    for (int type = 0; ok && type < app::kQualityCount; ++type)
        if (kKnownStreams[type].itag == itag) return QualityTag(type);
    return QStringLiteral("[%1]").arg(formatId);
}

// yt-dlp writes "none" for a stream a format lacks, so both "none" and an empty text count as no
// known codec.
bool Known(const QString& codec) {
    return !codec.isEmpty() && codec != QLatin1String("none");
}

// Matched by prefix, first entry in table order wins, so "avc1.64001F" becomes "H.264". A codec
// matching no prefix is shown as yt-dlp named it.
QString VideoCodecName(const QString& codec) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"avc", "H.264"}, {"h264", "H.264"}, {"hev", "H.265"}, {"hvc", "H.265"}, {"h265", "H.265"},
        {"vp09", "VP9"},  {"vp9", "VP9"},    {"vp8", "VP8"},   {"av01", "AV1"},  {"flv", "H.263"},
    };
    for (const auto& [prefix, name] : kNames)
        if (codec.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return QString::fromLatin1(name);
    return codec;
}

// "none" means the chosen format carries no sound; an empty codec means yt-dlp did not say.
QString AudioCodecName(const QString& codec) {
    if (codec == QLatin1String("none")) return Tr::tr("no audio");
    if (codec.isEmpty()) return Tr::tr("audio as offered");
    static const std::pair<const char*, const char*> kNames[] = {
        {"mp4a", "AAC"},      {"aac", "AAC"}, {"opus", "Opus"},
        {"vorbis", "Vorbis"}, {"mp3", "MP3"}, {"ac-3", "AC-3"},
    };
    for (const auto& [prefix, name] : kNames)
        if (codec.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return QString::fromLatin1(name);
    return codec;
}

// A whole, non-negative number of a progress field; nothing for "NA" or anything else.
std::optional<double> Number(const QString& field) {
    bool ok = false;
    const double value = field.toDouble(&ok);
    // The cap keeps the later casts to std::int64_t in range, and keeps downloaded * 100 in
    // ParseProgressLine under the int64 maximum (9e15 * 100 = 9e17).
    if (!ok || !std::isfinite(value) || value < 0 || value > 9.0e15) return std::nullopt;
    return value;
}

}  // namespace

// Tried in order: the kept copy (a regular, executable file, checked through stat so a link to one
// counts), then the stored path, then PATH. An empty result means none was found.
QString FindYtDlp(const QString& storedPath, const QString& keptFolder) {
    if (!keptFolder.isEmpty()) {
        // Through the name's bytes: the data folder's name need not be UTF-8.
        const QByteArray kept = app::FileNameToBytes(keptFolder + QStringLiteral("yt-dlp"));
        struct stat st {};
        if (::stat(kept.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(kept.constData(), X_OK) == 0)
            return keptFolder + QStringLiteral("yt-dlp");
    }
    // A stored path of blanks only is skipped; a relative one is resolved against the current
    // folder by absoluteFilePath.
    if (!storedPath.trimmed().isEmpty()) {
        const QFileInfo stored(storedPath.trimmed());
        if (stored.isFile() && stored.isExecutable()) return stored.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
}

QString YtDlpInstallHint() {
    return Tr::tr(
        "yt-dlp would let the program download this link: let the program fetch a current one (\"Update "
        "downloader\" on the download page, or \"reelwright-cli --update-downloader\"), install it (\"sudo "
        "apt install yt-dlp\", which is often too old for today's sites) or name it as YtDlpPath in the "
        "section "
        "System of system.dat");
}

bool IsOtherSiteLink(const QString& line) {
    const QUrl url(line.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// yt-dlp reads "/" as "else". With order {3, 1} and the preference on, this gives "22/18/" +
// HeightRule(720, {"mp4"}) + "/wv*+ba/w". If every entry is out of range, first stays
// kDefaultStream, so the rule uses 240 lines and FLV.
QString FormatSelector(bool preferQuality, const QualityOrder& order) {
    QStringList choices;
    KnownStream first = kDefaultStream;
    if (preferQuality) {
        bool haveFirst = false;
        for (const uint8_t type : order) {
            if (type >= app::kQualityCount) continue;
            if (!haveFirst) first = kKnownStreams[type];
            haveFirst = true;
            choices << QString::number(kKnownStreams[type].itag);
        }
        choices << HeightRule(first.height, {QString::fromLatin1(first.container)});
    } else {
        choices << QString::number(kDefaultStream.itag)
                << HeightRule(kDefaultStream.height, {QStringLiteral("flv"), QStringLiteral("mp4")});
    }
    // The last resort is the worst video merged with the worst audio, else the worst single
    // format, so some format is always chosen.
    choices << QStringLiteral("wv*+ba/w");
    return choices.join(u'/');
}

// "--" ends the options, so a link beginning with "-" is still read as the link. "--flat-playlist"
// lists a playlist's entries without reading each entry's page.
QStringList InfoArguments(const QString& link, const QString& selector, int socketTimeoutSeconds) {
    return {QStringLiteral("--dump-single-json"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("--flat-playlist"),
            QStringLiteral("--format"),
            selector,
            QStringLiteral("--socket-timeout"),
            QString::number(socketTimeoutSeconds),
            QStringLiteral("--"),
            link};
}

// The output name "media.%(ext)s" is what FinishedWorkMedia looks for afterwards. "--newline" puts
// each update on a line of its own. The "download:" prefix applies the template to download
// progress, making each line the mark plus six fields, the seven fields ParseProgressLine expects.
QStringList DownloadArguments(const QString& infoFile, const QString& formatId, const QString& workFolder,
                              int socketTimeoutSeconds) {
    return {QStringLiteral("--load-info-json"), infoFile, QStringLiteral("--format"), formatId,
            // Every file of the download, the pieces and the merged result, stays inside the work folder.
            QStringLiteral("--paths"), workFolder, QStringLiteral("--paths"),
            QStringLiteral("temp:") + workFolder, QStringLiteral("--output"),
            QLatin1String(kWorkMediaName) + QStringLiteral(".%(ext)s"), QStringLiteral("--no-playlist"),
            // Dated when downloaded, as the built-in path's files are, not by the server.
            QStringLiteral("--no-mtime"), QStringLiteral("--socket-timeout"),
            QString::number(socketTimeoutSeconds), QStringLiteral("--newline"), QStringLiteral("--progress"),
            QStringLiteral("--progress-template"),
            QStringLiteral("download:%1 %(progress.downloaded_bytes)s %(progress.total_bytes)s "
                           "%(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s "
                           "%(progress.elapsed)s")
                .arg(QLatin1String(kProgressMark))};
}

std::optional<YtDlpInfo> ParseYtDlpInfo(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    YtDlpInfo info;
    info.title = o.value(QLatin1String("title")).toString();
    const QString type = o.value(QLatin1String("_type")).toString();
    // A playlist returns before the format check, so it needs no format_id or ext.
    if (type == QLatin1String("playlist") || type == QLatin1String("multi_video")) {
        info.playlist = true;
        for (const QJsonValue& v : o.value(QLatin1String("entries")).toArray()) {
            const QJsonObject e = v.toObject();
            QString url = e.value(QLatin1String("url")).toString();
            // The entry's "url" is preferred, then "webpage_url". An entry with neither as an
            // http(s) link is dropped.
            if (!IsOtherSiteLink(url)) url = e.value(QLatin1String("webpage_url")).toString();
            if (IsOtherSiteLink(url))
                info.entries.push_back({url, e.value(QLatin1String("title")).toString()});
        }
        return info;
    }
    // yt-dlp numbers the videos of a page's media elements even when there is only one ("Harbour Walk (1)",
    // id "walk-1"): the page's one video is saved under the page's own title.
    static const QLatin1String kFirstOfPage(" (1)");
    // All three must hold: the page-media extractor, an id ending "-1", and a title ending " (1)".
    // Any other title is kept whole.
    if (o.value(QLatin1String("extractor_key")).toString() == QLatin1String("HTML5MediaEmbed") &&
        o.value(QLatin1String("id")).toString().endsWith(QLatin1String("-1")) &&
        info.title.endsWith(kFirstOfPage))
        info.title.chop(kFirstOfPage.size());
    info.formatId = o.value(QLatin1String("format_id")).toString();
    info.extension = o.value(QLatin1String("ext")).toString();
    // A single video without a chosen format or extension is not taken as an information document.
    // Absent width and height become 0 through toInt.
    if (info.formatId.isEmpty() || info.extension.isEmpty()) return std::nullopt;
    info.width = o.value(QLatin1String("width")).toInt();
    info.height = o.value(QLatin1String("height")).toInt();
    info.videoCodec = o.value(QLatin1String("vcodec")).toString();
    info.audioCodec = o.value(QLatin1String("acodec")).toString();
    return info;
}

// For format "18", ext "mp4", vcodec "avc1.42001E", 640 x 360 and acodec "mp4a.40.2", the
// container is "MP4" (".mp4" minus its dot, upper case) plus "(H.264)". The picture is "640 x 360"
// and the sound "AAC". With only a height the picture reads "360p".
QString YtDlpQualityLabel(const YtDlpInfo& info) {
    // The container as the saved file will be named (the information's own text may hold anything).
    QString container = CleanMediaExtension(info.extension).mid(1).toUpper();
    if (Known(info.videoCodec)) container += QStringLiteral("(%1)").arg(VideoCodecName(info.videoCodec));
    const QString picture = info.width > 0 && info.height > 0
                                ? QStringLiteral("%1 x %2").arg(info.width).arg(info.height)
                            : info.height > 0 ? QStringLiteral("%1p").arg(info.height)
                                              : Tr::tr("size as offered");
    return QStringLiteral("%1 - (%2, %3, %4)")
        .arg(KnownTag(info.formatId), container, picture, AudioCodecName(info.audioCodec));
}

// simplified() trims and collapses runs of blanks, so the split gives exactly the mark and six
// fields. A line whose downloaded field is not a number is not a progress line.
std::optional<YtDlpProgress> ParseProgressLine(const QString& line) {
    const QStringList fields = line.simplified().split(u' ');
    if (fields.size() != 7 || fields[0] != QLatin1String(kProgressMark)) return std::nullopt;
    const auto downloaded = Number(fields[1]);
    if (!downloaded) return std::nullopt;
    YtDlpProgress p;
    p.downloaded = static_cast<std::int64_t>(*downloaded);
    // The exact size is preferred, then yt-dlp's estimate. When neither is known, total and
    // percent stay 0.
    const auto total = Number(fields[2]) ? Number(fields[2]) : Number(fields[3]);
    p.total = total ? static_cast<std::int64_t>(*total) : 0;
    p.speed = Number(fields[4]).value_or(0);
    p.eta = static_cast<std::int64_t>(Number(fields[5]).value_or(0));
    p.elapsed = static_cast<std::int64_t>(Number(fields[6]).value_or(0));
    // With 512 bytes of 2048 the result is 25. An estimate smaller than what has already arrived
    // would give more than 100, so the value is capped.
    if (p.total > 0) p.percent = static_cast<int>(std::min<std::int64_t>(p.downloaded * 100 / p.total, 100));
    return p;
}

// Looked for in the order deno, node, nodejs. "nodejs" is reported as "node:PATH", for example
// "node:/usr/bin/nodejs", since the runtime is the same.
QString FindJsRuntime() {
    for (const char* name : {"deno", "node", "nodejs"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return QStringLiteral("%1:%2").arg(QLatin1String(name) == QLatin1String("deno") ? "deno" : "node",
                                               path);
    }
    return {};
}

QStringList JsRuntimeArguments(const QString& runtime) {
    if (runtime.isEmpty()) return {};
    return {QStringLiteral("--js-runtimes"), runtime};
}

QString JsRuntimeHint() {
    return Tr::tr(
        "this site needs a JavaScript runtime beside yt-dlp: install Deno (https://deno.com) or Node.js "
        "(\"sudo apt install nodejs\")");
}

// Both parts must appear, case ignored: the words "JavaScript runtime" and one of the failure
// phrases. A line naming the runtime without any of them does not count.
bool SaysJsRuntimeMissing(const QString& line) {
    return line.contains(QLatin1String("JavaScript runtime"), Qt::CaseInsensitive) &&
           (line.contains(QLatin1String("no supported"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("could not be found"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("not found"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("requires"), Qt::CaseInsensitive));
}

// The reason must begin with a bracketed extractor name and a blank. After that, any listed phrase
// puts the fault on the video, the account or the address. "[site] abc: Private video" gives
// false; "[site] abc: Unable to extract player" gives true.
bool IsExtractorFailure(const QString& reason) {
    // "[site] id: Unable to extract ...", "[site] id: nsig extraction failed ...": the extractor speaks
    // first.
    static const QRegularExpression kExtractor(QStringLiteral("^\\[[^\\]]+\\] "));
    if (!kExtractor.match(reason).hasMatch()) return false;
    static const char* const kNotTheExtractor[] = {"HTTP Error 4",
                                                   "404",
                                                   "Not Found",
                                                   "Private video",
                                                   "is private",
                                                   "unavailable",
                                                   "removed",
                                                   "Sign in",
                                                   "log in",
                                                   "login",
                                                   "members",
                                                   "copyright",
                                                   "your country",
                                                   "geo restrict",
                                                   "geo-restrict",
                                                   "Unsupported URL",
                                                   "confirm your age",
                                                   "age-restricted",
                                                   "Premieres",
                                                   "live event",
                                                   "Unable to download webpage"};
    for (const char* words : kNotTheExtractor)
        if (reason.contains(QLatin1String(words), Qt::CaseInsensitive)) return false;
    return true;
}

std::optional<QString> ErrorLineText(const QString& line) {
    static const QLatin1String kError("ERROR: ");
    // The prefix must open the line exactly, in capitals. Only the text after it is kept.
    if (!line.startsWith(kError)) return std::nullopt;
    return WithoutYtDlpAdvice(line.mid(kError.size()));
}

QString WithoutYtDlpAdvice(const QString& text) {
    QString reason = text;
    // "...; please report this issue on https://github.com/..., filling out the appropriate issue template.
    // Confirm you are on the latest version using yt-dlp -U": meant for yt-dlp's own users, not ours.
    static const QRegularExpression kReport(QStringLiteral("[;,.]?\\s*please report this issue\\b.*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Removes from "please report this issue" to the end of the text, together with one ";", ","
    // or "." and the blanks before it. "Unable to extract x; please report this issue on ..."
    // becomes "Unable to extract x".
    reason.remove(kReport);
    static const QRegularExpression kAdvice(
        QStringLiteral(
            "\\s*(Confirm you are on the latest version|Make sure you are using the latest version|"
            "Use -U to update|You can use -U|see https://github\\.com/yt-dlp/yt-dlp#update)[^.;]*[.;]?"),
        QRegularExpression::CaseInsensitiveOption);
    // Each update hint is removed up to and including the next "." or ";", wherever it stands.
    // Trimming then drops the blanks left at either end.
    reason.remove(kAdvice);
    return reason.trimmed();
}

}  // namespace download
