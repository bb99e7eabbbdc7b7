/*
 * Builds the program's folder paths from its own location, the user's special folders and the
 * edition title. SettingsFolderName makes a title into one safe folder name; EnsureSettingsFolder
 * and DataFolderName both build on it.
 */
#include "app/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"
#include "core/ProgramFolder.h"

namespace app {

QString ProgramFolder() {
    // Before the application object exists, core::ProgramFolder is used instead.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    QString folder = QString::fromStdString(core::ProgramFolder());
    // A lone "/" keeps its slash.
    if (folder.endsWith(u'/') && folder.size() > 1) folder.chop(1);
    return folder;
}

QString SettingsFolderName(const QString& appData, const QString& title) {
    QString name = title;
    name.replace(u'/', u' ');
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u' ';
    // One folder name: never longer than a name may be.
    name = FitFileName(name, u"");
    // A title must never lead outside the config folder or into it directly.
    const QString bare = name.trimmed();
    // For example, a title of "..", or one that becomes only blanks, falls back to the fixed name.
    if (bare.isEmpty() || bare == u"." || bare == u"..") name = QString::fromLatin1(kFallbackSettingsFolder);
    return AddTrailingBackslash(AddTrailingBackslash(appData) + name);
}

QString EnsureSettingsFolder(const QString& appData, const QString& title) {
    const QString folder = SettingsFolderName(appData, title);
    // An existing folder is used as it is; mkpath also creates missing parents.
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) return folder;
    return AddTrailingBackslash(appData);
}

QString DataFolderName(const QString& title) {
    QString base = FileNameFromStd(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "");
    // An unset or relative XDG_DATA_HOME, such as "data", is ignored.
    if (!base.startsWith(u'/'))
        base =
            FileNameFromStd(std::getenv("HOME") ? std::getenv("HOME") : "") + QStringLiteral("/.local/share");
    return SettingsFolderName(base, title);
}

QString SkinFolderName(const QString& programDir, const QString& res) {
    return AddTrailingBackslash(programDir) + QStringLiteral("sounds/res") + res + u'/';
}

QString EngineLibraryFolder(const QString& programDir) {
    return AddTrailingBackslash(programDir) + QStringLiteral("lib");
}

}  // namespace app
