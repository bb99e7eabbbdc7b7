#include "wizard/RunEndNotice.h"

#include <QCoreApplication>
#include <QStringList>

namespace wizard {

namespace {

QString Tr(const char* text, int n) {
    return QCoreApplication::translate("RunEndNotice", text, nullptr, n);
}

}  // namespace

RunEndNotice ConversionEndNotice(int succeeded, int failed, int cancelled) {
    QStringList parts{Tr("%n file(s) converted", succeeded)};
    if (failed > 0) parts << Tr("%n failed", failed);
    if (cancelled > 0) parts << Tr("%n cancelled", cancelled);
    const bool allDone = failed == 0 && cancelled == 0;
    return {allDone ? QCoreApplication::translate("RunEndNotice", "Conversion finished")
                    : QCoreApplication::translate("RunEndNotice", "Conversion ended with problems"),
            parts.join(QStringLiteral(", "))};
}

RunEndNotice DownloadEndNotice(int succeeded, int failed) {
    QStringList parts{Tr("%n file(s) downloaded", succeeded)};
    if (failed > 0) parts << Tr("%n failed", failed);
    return {failed == 0 ? QCoreApplication::translate("RunEndNotice", "Download finished")
                        : QCoreApplication::translate("RunEndNotice", "Download ended with problems"),
            parts.join(QStringLiteral(", "))};
}

}  // namespace wizard
