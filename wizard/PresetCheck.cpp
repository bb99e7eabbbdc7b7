/*
 * Compares the preset table with the FFmpeg libraries linked in, to find rows that cannot be
 * served for lack of a muxer or encoder and rows whose audio is written with another codec than
 * their container's own. A row's container comes from its own file format, else the format's
 * common file format, guessed together with the format's extension. Missing reports the first gap
 * in a row, audio before video, and AudioStandIn reports the codec swap. The public functions run
 * these checks over one preset or over all of OutputFormats and phrase the results as English
 * lines.
 */
#include "wizard/PresetCheck.h"

#include <string>

#include "engine/options/LegacyOptions.h"
#include "wizard/PresetTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace wizard {

namespace {

// What is missing to serve the settings in this format, empty when nothing is.
QString Missing(const OutputFormat& format, const PresetSettings& common, const PresetSettings& row) {
    const char* fileFormat = row.FileFormat ? row.FileFormat : common.FileFormat;
    // av_guess_format matches on a file name, so the extension gets a dummy base: ".mp4" becomes
    // "x.mp4".
    const std::string probeName = std::string("x") + format.Extension;
    const AVOutputFormat* container = av_guess_format(fileFormat, probeName.c_str(), nullptr);
    if (!container)
        return QStringLiteral("no muxer for ") +
               QString::fromLatin1(fileFormat ? fileFormat : format.Extension);

    // Checks one media kind. A named codec, the row's before the common one, must exist as an
    // encoder once engine::ResolveEncoderName has mapped it. With no name, the container must have
    // a default encoder of that kind. Returns an empty string when served, else the reason.
    auto encoder = [&](const char* rowName, const char* commonName, AVMediaType kind) -> QString {
        const char* name = rowName ? rowName : commonName;
        if (name) {
            const std::string resolved = engine::ResolveEncoderName(name);
            return avcodec_find_encoder_by_name(resolved.c_str()) ? QString()
                                                                  : QStringLiteral("no encoder ") + name;
        }
        if (engine::DefaultEncoderFor(container, kind) == AV_CODEC_ID_NONE)
            return QStringLiteral("no default %1 encoder of %2")
                .arg(QLatin1String(av_get_media_type_string(kind)), QLatin1String(container->name));
        return QString();
    };
    QString missing = encoder(row.AudioCodec, common.AudioCodec, AVMEDIA_TYPE_AUDIO);
    // A disc target brings its own video encoder: MPEG-1 for VCD, MPEG-2 for SVCD and DVD.
    const char* targetVideo = row.Target == 1 ? "mpeg1video" : row.Target > 1 ? "mpeg2video" : nullptr;
    // Video is checked only when audio passed and the format is not audio-class, so at most one
    // reason is reported per row and the video codec of an audio format is never checked.
    if (missing.isEmpty() && format.Class != app::fcAudio)
        missing = encoder(targetVideo ? targetVideo : row.VideoCodec, common.VideoCodec, AVMEDIA_TYPE_VIDEO);
    return missing;
}

// Same container lookup as at the top of Missing, without the reason text; nullptr when no muxer
// matches.
const AVOutputFormat* ContainerOf(const OutputFormat& format, const PresetSettings& common,
                                  const PresetSettings& row) {
    const char* fileFormat = row.FileFormat ? row.FileFormat : common.FileFormat;
    return av_guess_format(fileFormat, (std::string("x") + format.Extension).c_str(), nullptr);
}

// The container's own audio codec and the one written in its place, when the row leaves the audio codec
// to a container whose own has no encoder here.
bool AudioStandIn(const OutputFormat& format, const PresetSettings& row, AVCodecID& own, AVCodecID& used) {
    // a row that keeps the source's sound encodes none (its own log lines name a stream it must encode)
    if (row.AudioCodec || format.Common.AudioCodec || row.KeepStreams) return false;
    const AVOutputFormat* container = ContainerOf(format, format.Common, row);
    if (!container || container->audio_codec == AV_CODEC_ID_NONE) return false;
    // own and used are written before the final test, so the caller's variables change even when
    // the result is false.
    own = container->audio_codec;
    used = engine::DefaultEncoderFor(container, AVMEDIA_TYPE_AUDIO);
    // True only when the container names its own audio codec, a default encoder exists, and that
    // default differs from the container's own codec.
    return own != used && used != AV_CODEC_ID_NONE;
}

}  // namespace

QString PresetFallbackNote(const OutputFormat& format, int presetIndex, int audioBitrate) {
    const Preset* preset = FindPreset(format, presetIndex);
    if (!preset) return QString();
    const QString name =
        QStringLiteral("%1 \"%2\"").arg(QLatin1String(format.Name), QString::fromUtf8(preset->Label));
    // The source-rate WMA row is reported with the rate it will get, in kb/s by integer division:
    // 192000 gives " at 192 kb/s", and a rate of 0 or less drops that part.
    if (preset->Settings.AudioBitrateFromSource && std::string(format.Name) == "WMA") {
        const QString rate =
            audioBitrate > 0 ? QStringLiteral(" at %1 kb/s").arg(audioBitrate / 1000) : QString();
        return name + QStringLiteral(": this FFmpeg has no lossless WMA encoder; the output is lossy WMA 2%1")
                          .arg(rate);
    }
    AVCodecID own = AV_CODEC_ID_NONE, used = AV_CODEC_ID_NONE;
    if (AudioStandIn(format, preset->Settings, own, used))
        return name + QStringLiteral(": this FFmpeg has no %1 encoder; the audio is written as %2")
                          .arg(QLatin1String(avcodec_get_name(own)), QLatin1String(avcodec_get_name(used)));
    return QString();
}

// Gathers, per format, the indexes of rows whose audio is swapped into one line; rows 3 and 5 of a
// format would read "presets 3, 5".
QStringList PresetFallbacks() {
    QStringList lines;
    for (const OutputFormat& format : OutputFormats()) {
        QStringList rows;
        AVCodecID own = AV_CODEC_ID_NONE, used = AV_CODEC_ID_NONE;
        for (size_t i = 0; i < format.Presets.size(); ++i)
            if (AudioStandIn(format, format.Presets[i].Settings, own, used)) rows << QString::number(i);
        if (!rows.isEmpty())
            lines << QStringLiteral(
                         "%1 presets %2: this FFmpeg has no %3 encoder; their audio is written as %4")
                         .arg(QLatin1String(format.Name), rows.join(QStringLiteral(", ")),
                              QLatin1String(avcodec_get_name(own)), QLatin1String(avcodec_get_name(used)));
    }
    return lines;
}

QStringList UnservablePresets() {
    QStringList lines;
    for (const OutputFormat& format : OutputFormats()) {
        for (size_t i = 0; i < format.Presets.size(); ++i) {
            // Each row is checked together with its format's common values, so a common codec name
            // covers a row that names none.
            const QString missing = Missing(format, format.Common, format.Presets[i].Settings);
            if (!missing.isEmpty())
                lines << QStringLiteral("Preset not available: %1 \"%2\" (%3)")
                             .arg(QLatin1String(format.Name), QString::fromUtf8(format.Presets[i].Label),
                                  missing);
        }
    }
    return lines;
}

// Unservable rows come first, then the fallback lines.
QStringList StartupPresetNotes() {
    return UnservablePresets() + PresetFallbacks();
}

}  // namespace wizard
