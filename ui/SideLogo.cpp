/*
 * Builds the side logo's two lines of words from the edition profile and paints them onto the logo
 * card. SideLogoWordsFor picks the headline from the profile's Merge and Download switches and
 * counts the offered formats for the subline. DrawSideLogo then lays those words out either as a
 * banner beside the emblem or centred below it, depending on the card's height.
 */
#include "ui/SideLogo.h"

#include <QCoreApplication>

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "SideLogo".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(SideLogo)
};
}  // namespace

namespace {

// Cards lower than this are banners: the emblem at the left, the words beside it.
constexpr int kBannerHeight = 200;
const QColor kHeadColor(Qt::white);
const QColor kSubColor(0xAE, 0xBA, 0xD6);

QFont WordsFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

template <typename Flags>
int Offered(const Flags& flags) {
    // Counts the entries that are true; flags {true, false, true} give 2.
    return int(std::count(flags.begin(), flags.end(), true));
}

}  // namespace

SideLogoWords SideLogoWordsFor(const app::EditionProfile& profile) {
    SideLogoWords words;
    words.headline = profile.Merge ? Tr::tr("Join.") : Tr::tr("Convert.");
    if (profile.Download) words.headline += Tr::tr(" Download.");
    const int formats =
        Offered(profile.VideoFormats) + Offered(profile.DeviceFormats) + Offered(profile.AudioFormats);
    words.subline =
        formats == 1 ? Tr::tr("1 format, one wizard") : Tr::tr("%1 formats, one wizard").arg(formats);
    return words;
}

QImage DrawSideLogo(const QImage& card, const SideLogoWords& words) {
    if (card.isNull()) return card;
    // The card is painted on as a converted copy, so the caller's image stays untouched.
    QImage picture = card.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = picture.width(), h = picture.height();
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (h < kBannerHeight) {
        // Beside the emblem: the first sentence bold, the rest below it in the lighter colour.
        const int split = words.headline.indexOf(u' ');
        const QString first = split < 0 ? words.headline : words.headline.left(split);
        const QString second = split < 0 ? words.subline : words.headline.mid(split + 1);
        const QRectF upper(66, 0, w - 70, h / 2.0 + 2), lower(66, h / 2.0 + 2, w - 70, h / 2.0);
        p.setFont(WordsFont(14, true));
        p.setPen(kHeadColor);
        p.drawText(upper, Qt::AlignLeft | Qt::AlignBottom,
                   p.fontMetrics().elidedText(first, Qt::ElideRight, int(upper.width())));
        p.setPen(kSubColor);
        p.drawText(lower, Qt::AlignLeft | Qt::AlignTop,
                   p.fontMetrics().elidedText(second, Qt::ElideRight, int(lower.width())));
        return picture;
    }
    // The words start at 296 on tall cards, but always leave 42 pixels (rows of 22 and 20) above
    // the bottom; a card 300 high starts them at 258.
    const int top = std::min(296, h - 42);
    p.setFont(WordsFont(15, true));
    p.setPen(kHeadColor);
    p.drawText(QRectF(0, top, w, 22), Qt::AlignHCenter,
               p.fontMetrics().elidedText(words.headline, Qt::ElideRight, w - 8));
    p.setFont(WordsFont(12, false));
    p.setPen(kSubColor);
    p.drawText(QRectF(0, top + 22, w, 20), Qt::AlignHCenter,
               p.fontMetrics().elidedText(words.subline, Qt::ElideRight, w - 8));
    return picture;
}

}  // namespace ui
