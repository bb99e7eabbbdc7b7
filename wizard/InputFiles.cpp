#include "wizard/InputFiles.h"

#include <QCoreApplication>

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "app/FileNameBytes.h"
#include "app/OpenDialogFilter.h"
#include "app/UtilFuncs.h"
#include "engine/probe/MediaProbe.h"

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "InputFiles".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(InputFiles)
};
}  // namespace

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

QString KnownNumber(int64_t value) {
    return value >= 0 ? QString::number(value) : QString();
}

// The thumbnail of a video: the picture next after the middle of the file, or an empty picture.
engine::TBitmap MiddlePicture(engine::TFFDecoder& decoder, int videoIndex) {
    engine::TBitmap picture;
    engine::TFileStreamInfo file;
    decoder.GetFileStreamInfo(file);
    // A still image cannot seek; its one picture is decoded all the same.
    decoder.Seek(0, file.Duration / 2);
    if (decoder.Decode(videoIndex) && decoder.CopyToBitmap(picture))
        return ScaleDownToFit(picture, kThumbnailWidth, kThumbnailHeight);
    return engine::TBitmap();
}

// A song's cover picture, read from the start (it comes before the sound); empty when it cannot be read.
engine::TBitmap CoverPicture(engine::TFFDecoder& decoder, int coverIndex) {
    engine::TBitmap picture;
    decoder.Seek(0, 0);
    if (decoder.Decode(coverIndex) && decoder.CopyToBitmap(picture))
        return ScaleDownToFit(picture, kThumbnailWidth, kThumbnailHeight);
    return engine::TBitmap();
}

}  // namespace

QString DurationText(int64_t microseconds) {
    return microseconds >= 0 ? app::FormatMicroseconds(microseconds) : Tr::tr("Duration is not preseted");
}

QString BitRateText(int bitsPerSecond) {
    return bitsPerSecond >= 1 ? Tr::tr("%1 Kbps").arg(bitsPerSecond / 1000)
                              : Tr::tr("Bit rate is not preseted");
}

QString PictureSizeText(int width, int height) {
    if (width <= 0 || height <= 0) return QStringLiteral("-");
    return QString::number(width) + u'x' + QString::number(height);
}

QString AspectRatioText(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) return QStringLiteral("-");
    // The shapes screens and films are known by, matched within half a percent.
    struct Named {
        double value;
        const char* text;
    };
    static const Named kShapes[] = {
        {1.0, "1:1"},       {5.0 / 4, "5:4"},   {4.0 / 3, "4:3"}, {3.0 / 2, "3:2"},    {16.0 / 10, "16:10"},
        {16.0 / 9, "16:9"}, {1.85, "1.85:1"},   {2.0, "2:1"},     {64.0 / 27, "21:9"}, {2.35, "2.35:1"},
        {2.39, "2.39:1"},   {9.0 / 16, "9:16"}, {3.0 / 4, "3:4"}};
    for (const Named& shape : kShapes)
        if (std::abs(ratio / shape.value - 1.0) < 0.005) return QLatin1String(shape.text);
    return QString::number(ratio, 'f', 2) + QStringLiteral(":1");
}

const engine::TBitmap* ThumbnailList::Add(engine::TBitmap picture) {
    pictures_.push_back(std::make_unique<engine::TBitmap>(std::move(picture)));
    return pictures_.back().get();
}

engine::TBitmap ScaleDownToFit(const engine::TBitmap& picture, int maxWidth, int maxHeight) {
    if (picture.Empty() || picture.BitsPixel != 24 ||
        (picture.Width <= maxWidth && picture.Height <= maxHeight))
        return picture;
    // The larger reduction of the two sides decides, so the whole picture fits.
    const double scale = std::min(double(maxWidth) / picture.Width, double(maxHeight) / picture.Height);
    const int w = std::max(1, int(picture.Width * scale + 0.5));
    const int h = std::max(1, int(picture.Height * scale + 0.5));
    engine::TBitmap out;
    out.Resize(w, h, 24);
    for (int y = 0; y < h; ++y) {
        const int y0 = int(int64_t(y) * picture.Height / h);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * picture.Height / h));
        uint8_t* dst = out.Line(y);
        for (int x = 0; x < w; ++x) {
            const int x0 = int(int64_t(x) * picture.Width / w);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * picture.Width / w));
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* src = picture.Line(sy) + x0 * 3;
                for (int sx = x0; sx < x1; ++sx, src += 3) {
                    sum[0] += src[0];
                    sum[1] += src[1];
                    sum[2] += src[2];
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                dst[x * 3 + c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

QString MinimizeName(const QString& path, int maxWidth, const std::function<int(const QString&)>& measure) {
    const QString sep = QStringLiteral("/");
    const QString ellipsis = QStringLiteral("...");
    const int cut = path.lastIndexOf(sep);
    QString dir = path.left(cut + 1);
    const QString name = path.mid(cut + 1);
    QString result = path;
    while (!dir.isEmpty() && measure(result) > maxWidth) {
        if (dir == sep + ellipsis + sep) {
            dir = ellipsis + sep;  // the root goes last but one
        } else if (dir == ellipsis + sep) {
            dir.clear();
        } else {
            // Drop the first folder after the root (or an earlier "..."), and stand "..." in its place.
            const bool rooted = dir.startsWith(sep);
            QString rest = rooted ? dir.mid(1) : dir;
            if (rest.startsWith(ellipsis + sep)) rest = rest.mid(ellipsis.size() + 1);
            const int next = rest.indexOf(sep);
            rest = next >= 0 ? rest.mid(next + 1) : QString();
            dir = (rooted ? sep : QString()) + ellipsis + sep + rest;
        }
        result = dir + name;
    }
    return result;
}

namespace {

bool IsFolder(const QString& path) {
    struct stat st;
    return stat(app::FileNameToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Name order as people read it: runs of digits compare by their value ("clip2" before "clip10"), the rest
// without regard to case; names equal so far compare as they are.
bool NameBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size()) return da.size() < db.size();
            if (const int c = da.compare(db); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;
}

void CollectMediaFiles(const QString& folder, QStringList& out, int depth) {
    constexpr int kMaxDepth = 64;  // deeper trees are not media libraries; a bound for odd file systems
    if (depth > kMaxDepth) return;
    const QByteArray folderBytes = app::FileNameToBytes(folder);
    DIR* dir = opendir(folderBytes.constData());
    if (!dir) return;
    struct Entry {
        QString name;
        bool folder;
    };
    std::vector<Entry> entries;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // hidden, and the program's own temporary outputs
        const QByteArray full = folderBytes + '/' + QByteArray(e->d_name);
        struct stat st;
        if (lstat(full.constData(), &st) != 0) continue;
        bool isFolder = S_ISDIR(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            // A link to a file is that file; a link to a folder could loop.
            struct stat target;
            if (stat(full.constData(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
            isFolder = false;
        } else if (!isFolder && !S_ISREG(st.st_mode)) {
            continue;
        }
        entries.push_back({app::FileNameFromBytes(QByteArrayView(e->d_name)), isFolder});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); });
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const Entry& entry : entries) {
        if (entry.folder)
            CollectMediaFiles(prefix + entry.name, out, depth + 1);
        else if (app::MatchesOpenDialogFilter(entry.name))
            out.append(prefix + entry.name);
    }
}

}  // namespace

QStringList ExpandFolders(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (IsFolder(path))
            CollectMediaFiles(path, files, 0);
        else
            files.append(path);
    }
    return files;
}

QStringList FilterDroppedFiles(const QStringList& paths) {
    QStringList taken;
    for (const QString& path : paths) {
        if (IsFolder(path))
            taken.append(ExpandFolders({path}));
        else if (app::IsKnownMediaExtension(app::FileExt(path)))
            taken.append(path);
    }
    return taken;
}

QStringList FilesFromCommandLine(const QStringList& arguments, const QString& workingDir) {
    QStringList files;
    const QDir base(workingDir);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString path = arguments[i];
        if (path.isEmpty()) continue;
        if (path.startsWith(QLatin1String("file:"))) {
            // Raw bytes beyond ASCII are encoded first: QUrl would read them as text.
            QByteArray address;
            for (const char c : app::FileNameToBytes(path)) {
                const auto byte = static_cast<unsigned char>(c);
                address += byte > 0x20 && byte < 0x7F
                               ? QByteArray(1, c)
                               : '%' + QByteArray::number(byte, 16).rightJustified(2, '0');
            }
            path = app::FileNameFromUrl(QUrl::fromEncoded(address));
        }
        files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return files;
}

ProbeResult ProbeInputFile(InputProbeContext& context, const QString& path) {
    engine::TFFDecoder& decoder = context.decoder;
    ProbeResult result;
    try {
        if (!decoder.LoadFile(app::FileNameToStd(path))) {
            result.error = app::FileNameFromStd(decoder.LastErrMsg());
            return result;
        }
    } catch (const std::exception& e) {
        // The media libraries are not loaded.
        result.error = path + QStringLiteral(": ") + QString::fromStdString(e.what());
        return result;
    }
    // a song's cover picture is not a video: such a file is listed as audio, with the cover as its picture
    const int videoIndex = decoder.MainVideoStreamIndex();
    const int coverIndex = decoder.FirstVideoStreamIndex();
    const int audioIndex = decoder.FirstAudioStreamIndex();
    if (videoIndex < 0 && audioIndex < 0) {
        // A container the libraries open but with nothing in it to convert (a text file they take for a
        // subtitle or data stream): refused like an unreadable file rather than listed as an empty row.
        result.error = Tr::tr("%1: no audio or video stream found").arg(path);
        decoder.CloseFile();
        return result;
    }

    InputItem item;
    item.AudioOnly = videoIndex < 0;
    engine::TBitmap picture = item.AudioOnly
                                  ? coverIndex >= 0 ? CoverPicture(decoder, coverIndex) : engine::TBitmap()
                                  : MiddlePicture(decoder, videoIndex);
    item.Thumbnail =
        context.thumbnails.Add(item.AudioOnly && picture.Empty() ? context.audioPicture : picture);

    engine::TFileStreamInfo file;
    decoder.GetFileStreamInfo(file);
    engine::TVideoStreamInfo video;
    if (videoIndex >= 0) decoder.GetVideoStreamInfo(videoIndex, video);
    engine::TAudioStreamInfo audio;
    decoder.GetAudioStreamInfo(audioIndex, audio);

    item.FileFullName = path;
    item.FileMinName = context.shortenPath ? context.shortenPath(path) : path;
    item.Duration = Tr::tr("Duration: %1").arg(DurationText(file.Duration));
    if (item.AudioOnly) {
        item.Bitrate = Tr::tr("Audio Bit rate: %1").arg(BitRateText(audio.BitRate));
        item.Dimension = Tr::tr("Audio Encoder: %1").arg(Text(audio.CodecName));
    } else {
        item.Bitrate = Tr::tr("Bit rate: %1").arg(BitRateText(video.BitRate));
        item.Dimension = Tr::tr("Dimension: %1 x %2").arg(video.Width).arg(video.Height);
    }
    item.FileSize = KnownNumber(decoder.FileSize());
    item.VideoEncoder = Text(video.CodecName);
    item.AudioChannels = KnownNumber(audio.Channels);
    item.AudioSampleRate = KnownNumber(audio.SampleRate);
    item.AudioBitrate = audio.BitRate >= 1 ? BitRateText(audio.BitRate) : QString();
    item.AudioEncoder = Text(audio.CodecName);
    if (video.FrameRateNum > 0 && video.FrameRateDen > 0)
        item.FrameRate = QString::number(double(video.FrameRateNum) / video.FrameRateDen, 'g', 6);
    item.RealDuration = file.Duration >= 0 ? file.Duration : 0;
    item.Width = video.Width;
    item.Height = video.Height;
    item.AspectRatio = video.DisplayAspectRatio;
    decoder.CloseFile();
    result.item = std::move(item);
    return result;
}

QStringList AddInputFilesTo(InputListModel& list, InputProbeContext& context, const QStringList& paths) {
    QStringList failed;
    for (const QString& path : paths) {
        ProbeResult probe = ProbeInputFile(context, path);
        if (!probe.item) {
            if (context.logLine) context.logLine(Tr::tr("File load error: %1").arg(probe.error));
            failed.append(probe.error);
            continue;
        }
        list.Append(std::move(*probe.item));
    }
    return failed;
}

}  // namespace wizard
