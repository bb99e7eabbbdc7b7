/*
 * Loads the skin's images from one folder: four PNG files through LoadPngImage, and the main
 * bitmap plus the numbered min, close and bottom bitmaps through LoadBitmap. Loading stops at the
 * first file that fails. The BMP reader writes its message to error, and the PNG loader is handed
 * the same error pointer. Images read before the failure stay in images.
 */
#include "ui/SkinImages.h"

#include <QCoreApplication>

#include <QImageReader>

#include "app/UtilFuncs.h"
#include "ui/PngImage.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "SkinImages".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(SkinImages)
};
}  // namespace

namespace {

bool LoadBitmap(const QString& path, QImage* out, QString* error) {
    QImageReader reader(path, "BMP");
    *out = reader.read();
    if (out->isNull()) {
        *error = Tr::tr("Cannot read the image \"%1\": %2").arg(path, reader.errorString());
        return false;
    }
    *out = out->convertToFormat(QImage::Format_RGB32);
    return true;
}

}  // namespace

bool LoadSkinImages(const QString& skinFolder, SkinImages* images, QString* error) {
    // File names are appended straight to this string, so the folder must end in a separator.
    const QString dir = app::AddTrailingBackslash(skinFolder);
    auto png = [&](const char* name, QImage* out) {
        *out = LoadPngImage(dir + QLatin1String(name), error);
        return !out->isNull();
    };
    auto bmp = [&](const QString& name, QImage* out) { return LoadBitmap(dir + name, out, error); };
    if (!png("toplogo.png", &images->topLogo) || !png("leftlogo.png", &images->leftLogo) ||
        !png("downloadyoutube.png", &images->downloadVideo) ||
        !png("youtubeconvert.png", &images->convertVideo) ||
        !bmp(QStringLiteral("main.bmp"), &images->main)) {
        return false;
    }
    // Numbering starts at 1: min_1 to min_3, close_1 to close_3, then bottom_1 to bottom_4.
    for (int i = 0; i < 3; ++i) {
        if (!bmp(QStringLiteral("min_%1.bmp").arg(i + 1), &images->min[i])) return false;
        if (!bmp(QStringLiteral("close_%1.bmp").arg(i + 1), &images->close[i])) return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!bmp(QStringLiteral("bottom_%1.bmp").arg(i + 1), &images->bottom[i])) return false;
    }
    return true;
}

}  // namespace ui
