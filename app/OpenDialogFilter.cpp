/*
 * Holds the open dialog's filter as one "name|patterns|name|patterns" string and derives two
 * things from it. NameFiltersFromPairs turns the pairs into the toolkit's name filters with
 * translated names. MatchesOpenDialogFilter takes the first pair's patterns as the set of accepted
 * extensions.
 */
#include "app/OpenDialogFilter.h"

#include <QCoreApplication>

namespace app {

// The descriptions here are the lookup keys for translation, so each must match its entry in
// kFilterNames exactly, or it shows untranslated.
const QString kOpenDialogFilter = QStringLiteral(
    "All Supported "
    "Formats|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;"
    "*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*."
    "MP2;"
    "*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|All Video Formats (all "
    "types)|*.AVI;*.AVM;*.ASF;"
    "*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*."
    "NSV;"
    "*.SWF;|All Audio Formats (all types)|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;"
    "*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|All Files|*.*");

// The filters' names, for the translation files; NameFiltersFromPairs shows them translated.
[[maybe_unused]] constexpr const char* kFilterNames[] = {
    QT_TRANSLATE_NOOP("OpenDialogFilter", "All Supported Formats"),
    QT_TRANSLATE_NOOP("OpenDialogFilter", "All Video Formats (all types)"),
    QT_TRANSLATE_NOOP("OpenDialogFilter", "All Audio Formats (all types)"),
    QT_TRANSLATE_NOOP("OpenDialogFilter", "All Files"),
};

QStringList NameFiltersFromPairs(const QString& pairs) {
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    // The loop steps by pairs, and i + 1 < size drops a trailing name that has no pattern part.
    // The empty piece after each list's final ";" is skipped by SkipEmptyParts.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            patterns.append(pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*")
                                                                      : pattern.trimmed());
        }
        // Translation takes the source text as the key, which is why the names are registered
        // under the same context.
        const QString name = QCoreApplication::translate("OpenDialogFilter", parts[i].toUtf8().constData());
        filters.append(name + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

bool MatchesOpenDialogFilter(const QString& fileName) {
    // Built once, on the first call, from section 1, the first pair's pattern list.
    static const QStringList extensions = [] {
        QStringList list;
        for (const QString& pattern : kOpenDialogFilter.section(u'|', 1, 1).split(u';', Qt::SkipEmptyParts))
            list.append(pattern.trimmed().mid(1).toLower());  // "*.AVI" -> ".avi"
        return list;
    }();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = fileName.lastIndexOf(u'/');
    // A dot before the last slash belongs to a folder, so "a.b/file" has no extension. "Clip.Mp4"
    // gives ".mp4", which matches.
    if (dot < 0 || dot < slash) return false;
    return extensions.contains(fileName.mid(dot).toLower());
}

}  // namespace app
