#pragma once
// Translations: the program's texts in the user's language. The translations are the .qm files in
// "translations/" beside the executable (made from resources/translations/*.ts by the build); Qt's own
// dialogs and buttons take Qt's translations of the system. The engine's log lines stay English.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace app {

// Installs the translations for `locale` into the application (which must exist) and returns the files
// taken. English is the source language: it gets only its plural forms ("1 file", "2 files"), which
// also serve any language without a translation of its own. Calling it again replaces the earlier set.
QStringList InstallTranslations(const QString& programDir, const QLocale& locale = QLocale::system());

}  // namespace app
