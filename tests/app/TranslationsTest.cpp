// The program's texts in the user's language, from the translations the build staged beside the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "app/Translations.h"
#include "wizard/RunEndNotice.h"

namespace {

struct Restore {
    ~Restore() { app::InstallTranslations(QString(), QLocale::c()); }
};

TEST(Translations, TheUsersLanguageIsShownAndEnglishGetsItsPluralForms) {
    struct Case {
        const char* locale;
        const char* next;     // a page button
        const char* notice;   // the end-of-run note's counts
        const char* noLimit;  // a text the page logic reads back
    };
    const Case cases[] = {
        {"de_DE", "Weiter", "12 Dateien umgewandelt, 1 fehlgeschlagen", "Keine Grenze"},
        {"de_AT", "Weiter", "12 Dateien umgewandelt, 1 fehlgeschlagen", "Keine Grenze"},
        {"en_US", "Next", "12 files converted, 1 failed", "No limit"},
        // A language without a translation of its own reads English, plurals included.
        {"fr_FR", "Next", "12 files converted, 1 failed", "No limit"},
    };
    Restore restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QStringList files =
            app::InstallTranslations(REEL_STAGE_DIR, QLocale(QString::fromLatin1(c.locale)));
        EXPECT_FALSE(files.isEmpty());
        EXPECT_EQ(QCoreApplication::translate("PageButtons", "Next"), c.next);
        EXPECT_EQ(wizard::ConversionEndNotice(12, 1, 0).body, c.notice);
        EXPECT_EQ(QCoreApplication::translate("FitSize", "No limit"), c.noLimit);
    }
    app::InstallTranslations(REEL_STAGE_DIR, QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(wizard::ConversionEndNotice(1, 0, 0).body, "1 file converted");
    EXPECT_EQ(wizard::DownloadEndNotice(2, 0).body, "2 files downloaded");
}

TEST(Translations, WithoutTranslationFilesTheSourceTextsStay) {
    Restore restore;
    // Qt's own translations of its dialogs may still come from the system.
    for (const QString& file :
         app::InstallTranslations(QStringLiteral("/nonexistent"), QLocale(QStringLiteral("de_DE"))))
        EXPECT_FALSE(file.contains(QLatin1String("reelwright"))) << file.toStdString();
    EXPECT_EQ(QCoreApplication::translate("PageButtons", "Next"), "Next");
}

}  // namespace
