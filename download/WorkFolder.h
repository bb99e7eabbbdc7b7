#pragma once
// The folder a yt-dlp download works in: a hidden ".NAME.part-XXXXXX" beside its target (NAME the target's
// file name, XXXXXX random), a folder rather than a file because yt-dlp writes several files on the way (the
// pieces of a merge, its own ".part" files). It is created new (never an existing one), removed as a whole
// when the download fails or is cancelled, and only the finished media leaves it, moved to its final name
// without replacing anything. Names are handled as bytes throughout: the download folder's name need not be
// UTF-8.

#include <QString>

#include "download/PartFile.h"

namespace download {

// Creates a new, empty hidden work folder beside the target path.
PartFileResult ReserveWorkFolder(const QString& targetPath);

// The finished media yt-dlp left in the work folder: "media.EXTENSION", or else the one media file there;
// empty when there is none. Links are never taken.
QString FinishedWorkMedia(const QString& workFolder, const QString& extension);

// Removes the folder and what is in it; links inside are removed, never followed.
void RemoveWorkFolder(const QString& workFolder);

}  // namespace download
