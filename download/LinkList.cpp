/*
 * Implements the link list's rules as plain string functions: recognising service or other-site
 * links, splitting pasted text into lines with quoted runs kept whole, appending non-duplicate
 * links while reporting refusals through a callback, choosing the row to select after removal, and
 * vetting fetch addresses. Pasted text goes through SplitPastedText and then AddLinks.
 */
#include "download/LinkList.h"

#include <QUrl>
#include <algorithm>

#include "download/VideoInfo.h"
#include "download/YtDlp.h"

namespace download {

bool IsVideoLink(const QString& line) {
    const QString lower = line.toLower();
    return lower.contains(QLatin1String("http")) && lower.contains(QLatin1String(kServiceDomain));
}

QStringList SplitPastedText(const QString& text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (!line.isEmpty()) lines << line;
            line.clear();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            // Only a quote that has its pair keeps the run together; a lone one is an ordinary character.
            const qsizetype close = text.indexOf(c, i + 1);
            if (close > i) {
                // The run keeps both quotes and everything between them, CR and LF included, and i
                // jumps to the closing quote; for example a"x LF y"b stays one line.
                line += QStringView(text).mid(i, close - i + 1);
                i = close;
                continue;
            }
        }
        line += c;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

QString RefusalMessage(const QString& line, const char* reason) {
    return line + QStringLiteral("\n\r\n\r") + QLatin1String(reason);
}

QStringList AddLinks(const QStringList& lines, QStringList& rows,
                     const std::function<bool(const QString&)>& refuse, bool otherSites) {
    QStringList added;
    for (const QString& line : lines) {
        const bool link = IsVideoLink(line) || (otherSites && IsOtherSiteLink(line));
        // Each line is checked against rows as rows grows, so a line pasted twice in one batch is
        // refused the second time.
        const char* reason = !link                                    ? kNotALink
                             : rows.contains(line, Qt::CaseSensitive) ? kAlreadyListed
                                                                      : nullptr;
        if (reason) {
            // A false answer stops the whole batch; lines appended before it stay in rows and in
            // the result.
            if (!refuse(RefusalMessage(line, reason))) break;
            continue;
        }
        rows << line;
        added << line;
    }
    return added;
}

int RowAfterRemove(const QList<int>& removed, int rowCount) {
    if (rowCount <= 0) return -1;
    if (removed.isEmpty()) return -1;
    const int smallest = *std::min_element(removed.begin(), removed.end());
    // Example: rows 2 and 5 removed with 3 rows left gives min(2, 2) = 2; with 2 rows left it
    // gives 1.
    return std::min(smallest, rowCount - 1);
}

bool NamesMediaFile(const QString& link) {
    if (!IsOtherSiteLink(link)) return false;
    const QString name = QUrl(link.trimmed()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 rejects a name that is only an extension such as ".mp4"; the extension is
    // lower-cased before the lookup.
    return dot > 0 && KnownDownloadExtension(name.mid(dot + 1).toLower());
}

bool IsWebAddress(const QString& address) {
    const auto scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0) return !address.isEmpty();
    const QString name = address.left(scheme).toLower();
    return name == QLatin1String("http") || name == QLatin1String("https");
}

}  // namespace download
