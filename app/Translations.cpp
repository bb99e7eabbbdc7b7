/*
 * Loads the program's and Qt's translations for a locale and installs them into the running
 * application. It returns the paths of the files that loaded. The translators are kept in a static
 * list that owns them, because the application only holds pointers. Each call first removes and
 * frees the previous set, so repeated calls never stack translators.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

#include "app/UtilFuncs.h"

namespace app {

namespace {

// The application holds raw pointers to installed translators, so they must stay alive here until
// removed.
std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// The path is read before the pointer is moved into the list. Only translators that loaded go
// through here.
void Take(std::unique_ptr<QTranslator> translator, QStringList& files) {
    files << translator->filePath();
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
}

}  // namespace

QStringList InstallTranslations(const QString& programDir, const QLocale& locale) {
    for (const auto& translator : Installed())
        QCoreApplication::removeTranslator(translator.get());
    Installed().clear();

    QStringList files;
    const QString folder = AddTrailingBackslash(programDir) + QStringLiteral("translations");
    // Installed first, asked last: the English plural forms answer what the user's language leaves open.
    auto english = std::make_unique<QTranslator>();
    if (english->load(QStringLiteral("reelwright_en"), folder)) Take(std::move(english), files);
    // English and the C locale get no Qt or own translation beyond the English plural file.
    if (locale.language() != QLocale::English && locale.language() != QLocale::C) {
        // QTranslator tries the locale's UI languages in turn (de_AT, de, ...).
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            Take(std::move(qt), files);
        auto own = std::make_unique<QTranslator>();
        if (own->load(locale, QStringLiteral("reelwright"), QStringLiteral("_"), folder))
            Take(std::move(own), files);
    }
    return files;
}

}  // namespace app
