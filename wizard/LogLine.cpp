#include "wizard/LogLine.h"

#include <QCoreApplication>

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "LogLine".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(LogLine)
};
}  // namespace

QString FormatEngineLogLine(uint64_t threadId, int levelOrdinal, const std::string& message, int file) {
    const QString prefix = QStringLiteral("#%1.%2: ").arg(threadId).arg(levelOrdinal);
    const QString fileTag = file >= 0 ? Tr::tr("File (%1): ").arg(file) : QString();
    return prefix + fileTag + QString::fromStdString(message);
}

}  // namespace wizard
