#pragma once
// Writing a small file whole through its name's bytes (a download folder's name need not be UTF-8, and Qt's
// file classes would lose such bytes).

#include <QByteArray>
#include <QString>

namespace download {

enum class FileWriteMode {
    CreateNew,       // a new file; an existing name (a link too) fails
    ReplaceReserved  // the empty file reserved for it before; a link is not followed
};

// Writes the bytes and closes the file; the reason when anything fails, an empty text otherwise.
QString WriteFileBytes(const QString& path, const QByteArray& bytes, FileWriteMode mode);

}  // namespace download
