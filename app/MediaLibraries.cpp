/*
 * Wraps the engine's media library loader for Qt callers, converting the folder path and, when a
 * load fails, the engine's last error message.
 */
#include "app/MediaLibraries.h"

#include "engine/loading/LibraryLoader.h"

namespace app {

bool MediaLibrariesLoaded() {
    return engine::AVLibLoaded();
}

bool LoadMediaLibraries(const QString& libraryFolder, QString* message) {
    if (engine::LoadAVLib(libraryFolder.toStdString())) return true;
    if (message) *message = QString::fromStdString(engine::AVLibLastErrMsg());
    return false;
}

}  // namespace app
