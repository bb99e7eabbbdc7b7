#include "wizard/RunEndNotice.h"

#include <QCoreApplication>
#include <QStringList>

namespace wizard {

namespace {

// The texts of this file as the user reads them, translated in the context "RunEndNotice"; English is
// translated too, for its plural forms.
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(RunEndNotice)
};

}  // namespace

RunEndNotice ConversionEndNotice(int succeeded, int failed, int cancelled) {
    QStringList parts{Tr::tr("%n file(s) converted", nullptr, succeeded)};
    if (failed > 0) parts << Tr::tr("%n failed", nullptr, failed);
    if (cancelled > 0) parts << Tr::tr("%n cancelled", nullptr, cancelled);
    const bool allDone = failed == 0 && cancelled == 0;
    return {allDone ? Tr::tr("Conversion finished") : Tr::tr("Conversion ended with problems"),
            parts.join(QStringLiteral(", "))};
}

RunEndNotice DownloadEndNotice(int succeeded, int failed) {
    QStringList parts{Tr::tr("%n file(s) downloaded", nullptr, succeeded)};
    if (failed > 0) parts << Tr::tr("%n failed", nullptr, failed);
    return {failed == 0 ? Tr::tr("Download finished") : Tr::tr("Download ended with problems"),
            parts.join(QStringLiteral(", "))};
}

}  // namespace wizard
